// Bornes physiques des champs des trois études, par le pont : chaque champ
// borné reçoit une valeur juste dedans (gardée) et une juste dehors (refusée
// avec sa phrase, l'étude inchangée) ; une étude enregistrée avant les bornes
// s'ouvre telle quelle, montre le refus de son champ, et son calcul refuse en
// le nommant.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commandes/services.h"
#include "commandes/table.h"
#include "essai/banc_commandes.h"
#include "commun/erreurs.h"
#include "etudes/bornes.h"
#include "etudes/chemins.h"

namespace {

using json = nlohmann::json;
using merivo::ModuleEtude;
namespace fs = std::filesystem;

class BornesTest : public essai::BancCommandes {
protected:
    // Le document tel que la projection le montre.
    json document(const std::string& module) {
        if (module == "minireseau") return ok("parcours.etat")["etude"];
        return ok("pv.etat", {{"module", module}})["saisie"];
    }
    json ecrire(const std::string& module, const std::string& chemin, const json& valeur) {
        if (module == "minireseau") return appeler("parcours.modifier", {{"chemin", chemin}, {"valeur", valeur}});
        return appeler("pv.modifier", {{"module", module}, {"chemin", chemin}, {"valeur", valeur}});
    }
    // Enregistre l'étude du module sous `nom`, y remplace un membre du
    // document écrit (comme l'aurait laissé une version d'avant les bornes)
    // et rouvre le fichier.
    json rouvrirAvec(const std::string& module, const std::string& nom, const std::string& membre, const json& valeur) {
        EXPECT_TRUE(ecrire(module, "site.nom", nom).contains("ok"));
        const auto r = ok("etudes.enregistrer", {{"module", module}});
        const auto chemin = r["chemin"].get<std::string>();
        json fichier;
        std::ifstream(chemin) >> fichier;
        EXPECT_TRUE(remplacer(fichier, membre, valeur)) << membre;
        std::ofstream(chemin) << fichier.dump(2);
        ok("etudes.nouvelle", {{"module", module}});
        return ok("etudes.ouvrir", {{"chemin", chemin}})["projection"];
    }
    // Remplace la première occurrence du membre « parent.cle » dans le fichier.
    static bool remplacer(json& j, const std::string& membre, const json& valeur) {
        const auto point = membre.find('.');
        const auto parent = membre.substr(0, point), cle = membre.substr(point + 1);
        if (j.is_object()) {
            if (j.contains(parent) && j[parent].is_object() && j[parent].contains(cle)) {
                j[parent][cle] = valeur;
                return true;
            }
            for (auto& [k, v] : j.items())
                if (remplacer(v, membre, valeur)) return true;
        } else if (j.is_array()) {
            for (auto& v : j)
                if (remplacer(v, membre, valeur)) return true;
        }
        return false;
    }

    // Un poste, un groupe, un appareil : les lignes que certains champs demandent.
    void preparer(const std::string& chemin) {
        if (chemin.starts_with("groupe.")) ok("parcours.intention", {{"nom", "ajouterGroupe"}, {"args", json::object()}});
        if (chemin.starts_with("charge.postes"))
            ok("parcours.intention", {{"nom", "ajouterPoste"}, {"args", {{"type", "menages"}}}});
        if (chemin.starts_with("appareils"))
            ok("pv.modifier", {{"module", "pv-autonome"},
                               {"chemin", "appareils"},
                               {"valeur", json::array({{{"nom", "Lampe"}, {"puissanceW", 15}, {"heuresParJour", 5},
                                                         {"quantite", 2}, {"moment", "soir"}}})}});
    }
};

struct CasBorne {
    std::string module, chemin;
    json dedans, dehors;
    std::string libelle;  // la phrase nomme le champ
};

TEST_F(BornesTest, UneEtudeNeuveEstDansSesBornes) {
    EXPECT_EQ(ok("parcours.etat")["bornes"], json::object());
    for (const auto& module : {"pv-autonome", "pv-champ"}) EXPECT_EQ(ok("pv.etat", {{"module", module}})["bornes"], json::object()) << module;
}

TEST_F(BornesTest, ChaqueChampGardeSaValeurDedansEtRefuseCelleDeDehors) {
    const std::vector<CasBorne> cas{
        // Mini-réseau
        {"minireseau", "site.latitudeDeg", 90, 95, "Latitude"},
        {"minireseau", "site.longitudeDeg", -180, -180.5, "Longitude"},
        {"minireseau", "horizon.annees", 100, 101, "Durée du projet"},
        {"minireseau", "champ.pr", 1, 5, "Ratio de performance"},
        {"minireseau", "champ.pr", 0.01, 0, "Ratio de performance"},
        {"minireseau", "champ.inclinaisonDeg", 90, 200, "Inclinaison des modules"},
        {"minireseau", "champ.inclinaisonDeg", 0, -1, "Inclinaison des modules"},
        {"minireseau", "champ.degradationAnnuelle", 0, -0.01, "Dégradation annuelle"},
        {"minireseau", "plan.fractionDiffuse", 1, 1.01, "Fraction diffuse"},
        {"minireseau", "plan.albedo", 0, -0.1, "Albédo du sol"},
        {"minireseau", "charge.postes[0].energieJourKwh", 1e9, -50, "Énergie du poste"},
        {"minireseau", "charge.postes[0].profil24[3]", 0, -1, "Poids horaire"},
        {"minireseau", "charge.facteurParMois[0]", 0, -1, "Facteur du mois"},
        {"minireseau", "stockage.etaCharge", 1, -1, "Rendement de charge"},
        {"minireseau", "stockage.etaDecharge", 1, 1.2, "Rendement de décharge"},
        {"minireseau", "stockage.profondeurDecharge", 1, 0, "Profondeur de décharge"},
        {"minireseau", "stockage.vieillissementAnnuel", 0, -0.5, "Vieillissement annuel"},
        {"minireseau", "stockage.puissanceChargeMaxKw", 0, -1, "Puissance max en charge"},
        {"minireseau", "groupe.puissanceKw", 0, -10, "Puissance nominale du groupe"},
        {"minireseau", "groupe.chargeMinimale", 1, 1.5, "Charge minimale du groupe"},
        {"minireseau", "groupe.disponibilite", 0, -0.1, "Disponibilité du groupe"},
        {"minireseau", "groupe.prixLitreCarburant", 0, -1, "Prix du litre"},
        {"minireseau", "cible.lpsp", 1, 1.5, "Délestage admis"},
        {"minireseau", "selection.coutParKwc", 0, -1, "Coût par kWc"},
        // Installation autonome
        {"pv-autonome", "plan.inclinaisonDeg", 90, 90.5, "Inclinaison"},
        {"pv-autonome", "appareils[0].puissanceW", 0, -80, "Puissance de l'appareil"},
        {"pv-autonome", "appareils[0].heuresParJour", 24, 25, "Heures par jour"},
        {"pv-autonome", "appareils[0].quantite", 0, -1, "Quantité"},
        {"pv-autonome", "joursAutonomie", 0.5, 0, "Jours d'autonomie"},
        {"pv-autonome", "moduleWc", 1, -550, "Puissance module"},
        {"pv-autonome", "couts.kwhBatterie", 0, -1, "Coût de la batterie"},
        // Champ PV
        {"pv-champ", "kWcCible", 0, -1, "Puissance cible"},
        {"pv-champ", "temperaturesSaisies.tMinC", -273.15, -300, "Température minimale"},
        // Les températures de l'étude neuve : 15 °C au froid, 40 °C au chaud.
        {"pv-champ", "temperaturesSaisies.tMinC", 40, 200, "Température minimale : 200 °C n'est pas possible, la température minimale ne dépasse pas la température maximale ambiante (40 °C)."},
        {"pv-champ", "temperaturesSaisies.tMaxC", 15, 10, "Température maximale ambiante : 10 °C n'est pas possible"},
        {"pv-champ", "module.iscA", 14, -14, "Isc"},
        {"pv-champ", "module.vmpV", 49.4, 60, "Vmp"},
        {"pv-champ", "module.vocV", 41.8, 41.7, "Voc"},
        {"pv-champ", "module.impA", 14, 14.1, "Imp"},
        {"pv-champ", "module.puissanceCreteW", 1, 0, "Puissance crête"},
        {"pv-champ", "onduleur.puissanceAcNomW", 0, -1, "Puissance AC"},
        {"pv-champ", "pertes[1].fraction", 1, 1.5, "Perte"},
        {"pv-champ", "nomenclature.longueurStringM", 0, -30, "Longueur string"},
        {"pv-champ", "nomenclature.chuteMaxDcPct", 100, 0, "Chute max DC"},
        {"pv-champ", "nomenclature.facteurDeratage", 1, 1.1, "Facteur de dératage"},
        {"pv-champ", "nomenclature.tensionAcV", 1, 0, "Tension AC"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.module + " " + c.chemin + " " + c.dehors.dump());
        ok("etudes.nouvelle", {{"module", c.module}});
        preparer(c.chemin);
        const auto avant = document(c.module);
        const bool modifieAvant = services.suivi.estModifie(*merivo::moduleDepuisId(c.module));

        const auto refus = ecrire(c.module, c.chemin, c.dehors);
        ASSERT_TRUE(refus.contains("erreur")) << refus.dump();
        EXPECT_EQ(refus["erreur"]["code"], "VALEUR_HORS_BORNES");
        EXPECT_EQ(refus["erreur"]["chemin"], c.chemin);
        const auto phrase = refus["erreur"]["message"].get<std::string>();
        EXPECT_EQ(phrase.rfind(c.libelle, 0), 0u) << phrase;
        EXPECT_EQ(document(c.module), avant);
        EXPECT_EQ(services.suivi.estModifie(*merivo::moduleDepuisId(c.module)), modifieAvant);

        ASSERT_TRUE(ecrire(c.module, c.chemin, c.dedans).contains("ok"));
        const auto lu = merivo::valeurAuChemin(nlohmann::ordered_json(document(c.module)), merivo::decouperChemin(c.chemin));
        ASSERT_TRUE(lu.has_value());
        EXPECT_EQ(lu->get<double>(), c.dedans.get<double>());
    }
}

// Les intentions qui écrivent un champ borné suivent la même table : la durée
// avant son arrondi, le point posé hors du globe, une ligne de l'étude qui en
// porte déjà une hors bornes retirée sans refus.
TEST_F(BornesTest, LesIntentionsRefusentDeLaMemePhrase) {
    ok("etudes.nouvelle", {{"module", "minireseau"}});
    // Une durée démesurée est refusée au champ, de sa phrase, avant que sa
    // liste de facteurs ne se construise ; le siècle tout juste passe.
    for (const auto& [annees, debut] : std::vector<std::pair<double, std::string>>{
             {-3, "Durée du projet : -3 n'est pas possible"},
             {5000, "Durée du projet : 5\u00a0000 n'est pas possible, la valeur doit être comprise entre 0 et 100"},
             {1e9, "Durée du projet : 1\u00a0000\u00a0000\u00a0000 n'est pas possible"}}) {
        const auto duree = appeler("parcours.intention", {{"nom", "changerDuree"}, {"args", {{"annees", annees}}}});
        EXPECT_EQ(duree["erreur"]["code"], "VALEUR_HORS_BORNES") << annees;
        EXPECT_EQ(duree["erreur"]["message"].get<std::string>().rfind(debut, 0), 0u) << duree.dump();
    }
    ASSERT_TRUE(appeler("parcours.intention", {{"nom", "changerDuree"}, {"args", {{"annees", 100}}}}).contains("ok"));
    EXPECT_EQ(ok("parcours.etat")["etude"]["charge"]["croissance"]["facteurParAnnee"].size(), 100u);

    for (const auto& module : {"minireseau", "pv-champ"}) {
        SCOPED_TRACE(module);
        const auto point = std::string(module) == "minireseau"
                               ? appeler("parcours.intention", {{"nom", "poserPoint"}, {"args", {{"latitudeDeg", 95}, {"longitudeDeg", 0}}}})
                               : appeler("pv.intention", {{"module", module}, {"nom", "poserPoint"}, {"args", {{"latitudeDeg", 95}, {"longitudeDeg", 0}}}});
        EXPECT_EQ(point["erreur"]["code"], "VALEUR_HORS_BORNES");
        EXPECT_EQ(point["erreur"]["message"],
                  "Latitude : 95 n'est pas possible, la valeur doit être comprise entre -90 et 90 (au-delà des pôles, le point "
                  "n'est plus sur le globe).");
    }

    // Deux postes, dont le premier tenu hors bornes par un fichier d'avant :
    // on le retire (les chemins des suivants se décalent) et on corrige l'autre.
    const json poste{{"nom", "A"}, {"energieJourKwh", -50}, {"profil24", json::array()}};
    json postes = json::array({poste, poste});
    postes[1]["energieJourKwh"] = 10;
    const auto avant = nlohmann::ordered_json::parse(R"({"charge":{"postes":[]}})");
    auto apres = avant;
    apres["charge"]["postes"] = postes;
    EXPECT_THROW(merivo::refuserHorsBornes(ModuleEtude::minireseau, avant, apres), merivo::ErreurEntree);
    auto retire = apres;
    retire["charge"]["postes"].erase(0);
    auto retireAutre = apres;
    retireAutre["charge"]["postes"].erase(1);
    EXPECT_NO_THROW(merivo::refuserHorsBornes(ModuleEtude::minireseau, apres, retire));
    EXPECT_NO_THROW(merivo::refuserHorsBornes(ModuleEtude::minireseau, apres, retireAutre));
    // Une seconde valeur hors bornes, même égale à la première, est refusée.
    auto seconde = apres;
    seconde["charge"]["postes"][1]["energieJourKwh"] = -50;
    try {
        merivo::refuserHorsBornes(ModuleEtude::minireseau, apres, seconde);
        ADD_FAILURE() << "seconde valeur hors bornes acceptée";
    } catch (const merivo::ErreurEntree& e) {
        EXPECT_EQ(e.details()["chemin"], "charge.postes[1].energieJourKwh");
    }
}

// Une étude enregistrée avant les bornes : elle s'ouvre telle quelle, le
// champ porte son refus, et le calcul refuse en le nommant au lieu de rendre
// un résultat.
TEST_F(BornesTest, UnFichierHorsBornesSOuvreEtSonCalculRefuseEnNommantLeChamp) {
    reponses->preparer(etudes);
    ok("etudes.changerDossier");

    auto p = rouvrirAvec("minireseau", "Village", "champ.pr", 5);
    EXPECT_EQ(p["etude"]["champ"]["pr"], 5);
    EXPECT_EQ(p["bornes"]["champ.pr"].get<std::string>().rfind("Ratio de performance : 5 n'est pas possible", 0), 0u);
    EXPECT_FALSE(p["porte"]["peut"]);
    bool nomme = false;
    for (const auto& m : p["porte"]["motifs"])
        if (m["code"] == "valeur_refusee")
            nomme = m["maillons"] == json::array({"champ"}) && m["champs"][0]["chemin"] == "champ.pr";
    EXPECT_TRUE(nomme) << p["porte"].dump();
    const auto calcul = appeler("parcours.calculer");
    EXPECT_NE(calcul["erreur"]["message"].get<std::string>().find("Ratio de performance : 5"), std::string::npos);
    EXPECT_FALSE(services.suivi.estModifie(ModuleEtude::minireseau));

    p = rouvrirAvec("pv-champ", "Champ", "module.vmpV", 60);
    EXPECT_EQ(p["saisie"]["module"]["vmpV"], 60);
    EXPECT_TRUE(p["bornes"].contains("module.vmpV"));
    EXPECT_TRUE(p["evaluation"]["conception"].is_null());
    EXPECT_EQ(p["evaluation"]["indisponible"]["motif"].get<std::string>().rfind("Vmp : 60 V n'est pas possible", 0), 0u);

    p = rouvrirAvec("pv-autonome", "Maison", "saisie.moduleWc", -550);
    EXPECT_EQ(p["saisie"]["moduleWc"], -550);
    EXPECT_EQ(p["evaluation"]["indisponible"]["motif"].get<std::string>().rfind("Puissance module : -550", 0), 0u);
    const auto simulation = appeler("pv.calculer", {{"module", "pv-autonome"}});
    EXPECT_NE(simulation["erreur"]["message"].get<std::string>().find("Puissance module : -550"), std::string::npos);
}

// Les champs que l'écran montre dans une autre unité que le document : la
// perte se lit et se saisit en pour cent, et son refus parle en pour cent.
TEST_F(BornesTest, UnePerteSeSaisitEtSeRefuseEnPourCent) {
    ok("etudes.nouvelle", {{"module", "pv-champ"}});
    const auto modifier = [&](const json& args) {
        return appeler("pv.intention", {{"module", "pv-champ"}, {"nom", "modifierPerte"}, {"args", args}});
    };
    const auto p = modifier({{"cle", "salissure"}, {"pourcent", 1.5}})["ok"];
    ASSERT_FALSE(p.is_null());
    const auto& pertes = p["saisie"]["pertes"];
    std::size_t i = 0;
    while (i < pertes.size() && pertes[i]["cle"] != "salissure") ++i;
    ASSERT_LT(i, pertes.size());
    EXPECT_EQ(pertes[i]["fraction"], 0.015);
    EXPECT_EQ(p["pertesEnPourcent"][i], (json{{"cle", "salissure"}, {"pourcent", 1.5}}));

    // Une fraction tenue avec plus de précision se montre à deux décimales.
    ASSERT_TRUE(ecrire("pv-champ", "pertes[" + std::to_string(i) + "].fraction", 0.012345).contains("ok"));
    EXPECT_EQ(ok("pv.etat", {{"module", "pv-champ"}})["pertesEnPourcent"][i]["pourcent"], 1.23);

    const auto refus = modifier({{"cle", "salissure"}, {"pourcent", 150}});
    EXPECT_EQ(refus["erreur"]["code"], "VALEUR_HORS_BORNES");
    EXPECT_EQ(refus["erreur"]["message"],
              "Perte : 150\u00a0% n'est pas possible, la valeur doit être comprise entre 0\u00a0% et 100\u00a0% (c'est une part de "
              "l'énergie).");
    EXPECT_EQ(modifier({{"cle", "inconnue"}, {"pourcent", 2}})["erreur"]["code"], "ARGUMENTS_INVALIDES");
}

// Un prix s'édite sans décimale quand il est entier, avec deux sinon.
TEST_F(BornesTest, LesDecimalesDesPrixViennentDuCoeur) {
    ok("etudes.nouvelle", {{"module", "pv-autonome"}});
    auto couts = document("pv-autonome")["couts"];
    couts["kwcInstalle"] = 900;
    couts["kwhEvite"] = 0.4;
    const auto p = ok("pv.modifier", {{"module", "pv-autonome"}, {"chemin", "couts"}, {"valeur", couts}});
    EXPECT_EQ(p["decimalesPrix"]["kwcInstalle"], 0);
    EXPECT_EQ(p["decimalesPrix"]["kwhEvite"], 2);
}

}  // namespace
