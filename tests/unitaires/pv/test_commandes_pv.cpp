#include <gtest/gtest.h>

#include "commandes/services.h"
#include "commandes/table.h"
#include "essai/dossier_essai.h"
#include "pv/documents.h"
#include "pv/site_base.h"

namespace {

using merivo::json;

class CommandesPv : public ::testing::Test {
protected:
    CommandesPv() : services(dossier.chemin()) { merivo::enregistrerToutesLesCommandes(table, services); }
    json appeler(const std::string& commande, const json& args) {
        return table.appeler(json{{"commande", commande}, {"args", args}}.dump(),
                             {"main", merivo::origineApplication}, services);
    }
    essai::DossierEssai dossier;
    merivo::Services services;
    merivo::TableCommandes table;
};

TEST_F(CommandesPv, EvaluerUnChamp) {
    auto saisie = json(merivo::pv::versJson(merivo::pv::saisiePvChampParDefaut()));
    auto r = appeler("pv.evaluer", {{"module", "pv-champ"}, {"saisie", saisie}});
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    EXPECT_EQ(r["ok"]["conception"]["nombreStrings"], 5);
    EXPECT_EQ(r["ok"]["conception"]["nombreModules"], 105);
    EXPECT_EQ(r["ok"]["nomenclature"]["structure"][0]["quantite"], 237.3);
    EXPECT_EQ(r["ok"]["nomenclature"]["materielPrincipal"],
              json::parse(R"({"modules": {"quantite": 105, "puissanceCreteW": 550, "nombreStrings": 5,
                  "modulesParString": 21}, "onduleurs": {"quantite": 2, "puissanceAcNomW": 50000}})"));
    EXPECT_EQ(r["ok"]["valeurs"]["hseMoyenne"], 5.2);

    // Module de 0 Wc : une réponse, pas une erreur ; la conception est indisponible.
    saisie["module"]["puissanceCreteW"] = 0;
    r = appeler("pv.evaluer", {{"module", "pv-champ"}, {"saisie", saisie}});
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    EXPECT_TRUE(r["ok"]["conception"].is_null());
    EXPECT_EQ(r["ok"]["indisponible"]["motif"], "puissance de module invalide (Wc <= 0)");
}

TEST_F(CommandesPv, EvaluerUneInstallationAutonome) {
    auto saisie = json(merivo::pv::versJson(merivo::pv::saisiePvAutonomeParDefaut()));
    saisie["ressource"] = {{"hepParMois", std::vector<double>(12, 4.5)}, {"temperatures", nullptr}, {"mode", "brut"}};
    auto r = appeler("pv.evaluer", {{"module", "pv-autonome"}, {"saisie", saisie}});
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    EXPECT_EQ(r["ok"]["dimensionnement"]["nombreModules"], 2);
    EXPECT_EQ(r["ok"]["dimensionnement"]["puissanceChampKwc"], 1.1);
    EXPECT_EQ(r["ok"]["energieJourParAppareilKwh"], json::parse("[0.3, 1.5]"));
}

// Étude par défaut posée sur la première sous-préfecture de la base, calée.
json saisieSurSousPrefecture() {
    const auto& sp = merivo::baseSousPrefectures().sousPrefectures.front();
    auto s = merivo::pv::saisiePvAutonomeParDefaut();
    s.site.latitudeDeg = sp.lat;
    s.site.longitudeDeg = sp.lon;
    s.site.sousPrefecture = std::optional<std::string>{sp.pcode};
    s.ressource = merivo::pv::ressourceDepuisSousPrefecture(sp, true);
    return json(merivo::pv::versJson(s));
}

TEST_F(CommandesPv, SimulerPuisComparerLesEmpreintes) {
    auto saisie = saisieSurSousPrefecture();
    auto r = appeler("pv.simuler", {{"saisie", saisie}});
    ASSERT_TRUE(r.contains("ok")) << r.dump().substr(0, 300);
    ASSERT_TRUE(r["ok"].contains("resultat")) << r["ok"].dump().substr(0, 300);
    EXPECT_GT(r["ok"]["resultat"]["releve"]["parAnnee"].size(), 20u);
    EXPECT_EQ(r["ok"]["profondeurDecharge"], 0.8);
    const auto empreinte = r["ok"]["empreinte"];

    auto ev = appeler("pv.evaluer", {{"module", "pv-autonome"}, {"saisie", saisie}});
    EXPECT_EQ(ev["ok"]["empreinteSimulation"], empreinte);
    EXPECT_EQ(ev["ok"]["simulationEnCours"], false);
    // Changer l'inclinaison périme la simulation.
    saisie["plan"]["inclinaisonDeg"] = 15;
    ev = appeler("pv.evaluer", {{"module", "pv-autonome"}, {"saisie", saisie}});
    EXPECT_NE(ev["ok"]["empreinteSimulation"], empreinte);
}

TEST_F(CommandesPv, SimulationRefuseeOuAnnulee) {
    // Sans ressource : pas de dimensionnement, donc pas de simulation.
    auto vierge = json(merivo::pv::versJson(merivo::pv::saisiePvAutonomeParDefaut()));
    auto r = appeler("pv.simuler", {{"saisie", vierge}});
    EXPECT_EQ(r["ok"]["refus"], "aucun dimensionnement : posez le point et listez au moins un appareil");

    // Un point libre : la capsule viendrait du serveur de données.
    auto libre = saisieSurSousPrefecture();
    libre["site"]["sousPrefecture"] = nullptr;
    r = appeler("pv.simuler", {{"saisie", libre}});
    ASSERT_TRUE(r["ok"].contains("refus"));
    EXPECT_FALSE(r["ok"].contains("resultat"));

    // Une annulation arrivée pendant la lecture de la capsule : réponse « annulée ».
    services.simulationsPvAutonome.definirFournisseur([this](const merivo::pv::SaisiePvAutonome&) {
        EXPECT_TRUE(services.simulationsPvAutonome.enCours());
        appeler("pv.annulerSimulation", json::object());
        return std::shared_ptr<const merivo::FichierRessource>();
    });
    r = appeler("pv.simuler", {{"saisie", saisieSurSousPrefecture()}});
    EXPECT_EQ(r["ok"], json({{"annulee", true}}));
    EXPECT_FALSE(services.simulationsPvAutonome.enCours());
}

TEST_F(CommandesPv, ArgumentsRefuses) {
    auto r = appeler("pv.evaluer", {{"module", "minireseau"}, {"saisie", json::object()}});
    EXPECT_EQ(r["erreur"]["code"], "ARGUMENTS_INVALIDES");
    EXPECT_EQ(r["erreur"]["chemin"], "args.module");
    // Le document lui-même est lu par le lecteur des études : le membre
    // fautif est nommé sous les arguments, comme la table nomme les siens.
    r = appeler("pv.evaluer", {{"module", "pv-champ"}, {"saisie", {{"site", 3}}}});
    EXPECT_EQ(r["erreur"]["type"], "ErreurEntree");
    EXPECT_EQ(r["erreur"]["code"], "ARGUMENTS_INVALIDES");
    EXPECT_EQ(r["erreur"]["chemin"], "args.saisie.site");
    auto saisie = json(merivo::pv::versJson(merivo::pv::saisiePvAutonomeParDefaut()));
    saisie["appareils"][1]["moment"] = "matin";
    r = appeler("pv.simuler", {{"saisie", saisie}});
    EXPECT_EQ(r["erreur"]["chemin"], "args.saisie.appareils[1].moment");
    EXPECT_FALSE(services.simulationsPvAutonome.enCours());
}

}  // namespace
