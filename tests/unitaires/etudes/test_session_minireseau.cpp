// L'étude de mini-réseau tenue par le cœur, par le pont : projection d'une
// étude neuve, résolution de la ressource (base sans réseau, serveur d'essai
// pour un point libre), texte gardé jusqu'à son remplacement, calcul
// asynchrone et ses révisions, suivi des modifications.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "essai/banc_commandes.h"
#include "essai/dossier_essai.h"
#include "serveur_tavik.h"
#include "commandes/services.h"
#include "commandes/table.h"
#include "derivation_cle.h"
#include "etudes/fichiers_etude.h"
#include "fixture_etude.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using json = nlohmann::json;
using merivo::ModuleEtude;

class SessionMinireseauTest : public ::testing::Test {
protected:
    SessionMinireseauTest() : services(dossier.chemin()) {
        services.delaiRepriseMs = 0;
        services.deriverCleCoffre = merivo::adapterDerivation(merivo::derive_vault_key);
        services.evenements.abonner([this](const std::string& nom, const json& donnees) {
            std::lock_guard l(verrou);
            evenements.emplace_back(nom, donnees);
        });
        merivo::enregistrerToutesLesCommandes(table, services);
        services.connexion.definirUrlCalage(serveur.url());
        appeler("preferences.definir", {{"cle", "socle.url"}, {"valeur", serveur.url()}});
        appeler("coffre.creer", {{"motDePasse", "mot de passe"}});
        appeler("coffre.cleAcces.definir", {{"valeur", "tavik_CLEDESSAIDEVINGTCARACTERES"}});
        serveur.oublierRequetes();
    }
    json appeler(const std::string& commande, const json& args = json::object()) {
        return essai::appelerCommande(table, services, commande, args);
    }
    json ok(const std::string& commande, const json& args = json::object()) {
        return essai::okCommande(table, services, commande, args);
    }
    json modifier(const std::string& chemin, const json& valeur) {
        return ok("parcours.modifier", {{"chemin", chemin}, {"valeur", valeur}});
    }
    json apresRepos() {
        session().attendreRepos();
        return ok("parcours.etat");
    }
    // La résolution émet son événement après avoir rendu la main (hors du
    // verrou de l'étude) : attendreRepos peut revenir juste avant lui.
    bool evenementRecu(const std::string& nom) {
        const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const auto noms = nomsEvenements();
            if (std::find(noms.begin(), noms.end(), nom) != noms.end()) return true;
            if (std::chrono::steady_clock::now() > fin) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    merivo::SessionMinireseau& session() { return services.etudes.minireseau(); }
    bool modifie() { return services.suivi.estModifie(ModuleEtude::minireseau); }
    json dernierChangement() {
        std::lock_guard l(verrou);
        for (auto it = evenements.rbegin(); it != evenements.rend(); ++it)
            if (it->first == "etude.changement") return it->second;
        return nullptr;
    }
    std::vector<std::string> nomsEvenements() {
        std::lock_guard l(verrou);
        std::vector<std::string> r;
        for (auto& [n, _] : evenements) r.push_back(n);
        return r;
    }

    // Les événements reçus vivent plus longtemps que les services, dont les
    // fils peuvent encore émettre pendant leur arrêt.
    std::mutex verrou;
    std::vector<std::pair<std::string, json>> evenements;
    essai::DossierEssai dossier;
    essai::ServeurTavik serveur;
    merivo::Services services;
    merivo::TableCommandes table;
};

TEST_F(SessionMinireseauTest, EtudeNeuve) {
    const auto p = ok("parcours.etat");
    EXPECT_EQ(p["porte"]["motifs"], json::parse(R"([{"code":"champs_a_remplir","maillons":["charge"],"registre":"saisie"},
        {"code":"ressource_non_resolue","maillons":[],"registre":"amont"}])"));
    EXPECT_EQ(p["etude"]["partage"]["confidentielle"], false);
    EXPECT_EQ(p["ressource"]["route"], nullptr);
    EXPECT_EQ(p["ressource"]["ligne"], nullptr);
    EXPECT_EQ(p["completude"]["charge"], "vide");
    EXPECT_EQ(p["etapeActive"], "site");
    EXPECT_FALSE(modifie());
    // Le champ vide de la climatologie dit qu'il attend.
    bool attente = false;
    for (auto& v : p["champsVides"])
        if (v["cle"] == "ressource.climatologie") attente = v["message"] == "parcours.ressource_manque_attente";
    EXPECT_TRUE(attente);
}

TEST_F(SessionMinireseauTest, SousPrefectureCaleeSansReseauPuisBrute) {
    auto p = modifier("ressource.sousPrefecture", {{"pcode", "GN00100101"}, {"calee", true}});
    // Les identifiants sont écrits tout de suite ; le texte suit en tâche de fond.
    EXPECT_EQ(p["etude"]["ressource"]["editionId"], "base-sous-prefectures:calage-guinee-v3:2026-09-12");
    EXPECT_EQ(p["etude"]["ressource"]["serieClimatologie"], "GN00100101_ghi_normale_1991_2020");
    EXPECT_EQ(p["ressource"]["route"], "sous-prefecture");
    const bool modifieApresChoix = modifie();
    p = apresRepos();
    EXPECT_EQ(p["ressource"]["mode"], "cale");
    EXPECT_EQ(p["ressource"]["texte"], "present");
    EXPECT_EQ(p["ressource"]["sertLeSite"], true);
    EXPECT_EQ(p["ressource"]["ligne"], json::parse(R"({"cle":"parcours.fichier_emise"})"));
    EXPECT_EQ(p["ressource"]["contenu"]["enregistrementType"]["heures"], 219144);
    EXPECT_EQ(p["ressource"]["contenu"]["calage"]["saisons"].size(), 12u);
    const auto serieSol = p["etude"]["ressource"]["serieSol"].get<std::string>();
    EXPECT_EQ(serieSol.rfind("calage-guinee-v3:", 0), 0u) << serieSol;
    EXPECT_EQ(p["etude"]["ressource"]["couverture"]["couvert"], true);
    EXPECT_EQ(p["porte"]["motifs"], json::parse(R"([{"code":"champs_a_remplir","maillons":["charge"],"registre":"saisie"}])"));
    // La résolution ne change pas l'état « modifié » : elle n'écrit que ce
    // que la signature ignore. Et aucun serveur n'a été appelé.
    EXPECT_EQ(modifie(), modifieApresChoix);
    EXPECT_TRUE(serveur.requetes().empty());
    // Un événement a porté la projection résolue.
    EXPECT_TRUE(evenementRecu("etude.changement"));

    p = modifier("ressource.sousPrefecture", {{"pcode", "GN00100101"}, {"calee", false}});
    p = apresRepos();
    EXPECT_EQ(p["ressource"]["mode"], "brut");
    EXPECT_TRUE(p["etude"]["ressource"]["serieSol"].is_null());
    EXPECT_TRUE(p["etude"]["ressource"]["couverture"].is_null());
    EXPECT_TRUE(serveur.requetes().empty());
}

// Une capsule de la base n'est pas tenue en texte par l'étude (8 Mo par
// étude ouverte) : son fichier d'étude l'écrit pourtant au caractère près,
// brute comme calée, et le relit comme un texte gardé.
TEST_F(SessionMinireseauTest, CapsuleEcriteALEnregistrementSansEtreTenue) {
    for (const bool calee : {true, false}) {
        SCOPED_TRACE(calee ? "calée" : "brute");
        modifier("ressource.sousPrefecture", {{"pcode", "GN00100101"}, {"calee", calee}});
        EXPECT_EQ(apresRepos()["ressource"]["texte"], "present");
        merivo::EtudeMinireseau e = *session().lireMemoireMinireseau().surface;
        EXPECT_FALSE(e.fichierTavik.texteLu);
        e.site.nom = "Boffa Centre";
        const auto poignee = services.capsules.capsuleSousPrefecture("GN00100101", calee).poignee;
        std::string fichier;
        merivo::ecrireTexteEtudeMinireseau([&](std::string_view m) { fichier += m; }, e, std::nullopt,
                                           "2026-03-14T09:26:53.589Z");
        const auto relu = merivo::lireTexteEtudeMinireseau(std::move(fichier), "/e/k.etude-v2.tavik.json");
        ASSERT_TRUE(relu.surface.fichierTavik.texteLu);
        EXPECT_TRUE(*relu.surface.fichierTavik.texteLu == *services.capsules.texte(poignee));
        EXPECT_EQ(relu.surface.fichierTavik.analyse->empreinteRessource, e.fichierTavik.analyse->empreinteRessource);
    }
}

TEST_F(SessionMinireseauTest, UneSaisieNeReordonnePasCeQueLaResolutionAEcrit) {
    // La couverture d'une sous-préfecture calée garde l'ordre de ses membres
    // (celui que le fichier d'étude écrit) d'une saisie à l'autre.
    modifier("ressource.sousPrefecture", {{"pcode", "GN00100101"}, {"calee", true}});
    apresRepos();
    const auto ressource = [&] { return merivo::versJson(*session().lireMemoireMinireseau().surface)["ressource"]; };
    const auto avant = ressource();
    ASSERT_TRUE(avant["couverture"].is_object());
    EXPECT_EQ(avant["couverture"].begin().key(), "localiteNom");
    modifier("champ.pr", 0.8);
    EXPECT_EQ(ressource().dump(), avant.dump());
}

TEST_F(SessionMinireseauTest, UneEtudeRouverteNEstPasModifieeParSaResolution) {
    auto e = merivo::etudeMinireseauParDefaut();
    e.site = {"Boffa", 10.18, -14.04};
    e.ressource.sousPrefecture = merivo::SousPrefectureChoisie{"GN00100101", true};
    session().ouvrir(e, std::nullopt);
    EXPECT_FALSE(modifie());
    const auto p = apresRepos();
    EXPECT_EQ(p["ressource"]["mode"], "cale");
    EXPECT_FALSE(modifie());
}

TEST_F(SessionMinireseauTest, PointLibreParLeServeur) {
    serveur.definirCapsule(*merivo::essais::texteRessourcePoint(merivo::essais::enregistrementVingtCinqAns(), 9.5, -13.25));
    modifier("site.latitudeDeg", 9.5);
    auto p = modifier("site.longitudeDeg", -13.25);
    EXPECT_EQ(p["ressource"]["route"], "point");
    p = apresRepos();
    EXPECT_EQ(p["ressource"]["sertLeSite"], true) << p["ressource"].dump();
    EXPECT_EQ(p["ressource"]["mode"], "brut");  // pas de jeton de calage
    EXPECT_TRUE(p["etude"]["ressource"]["couverture"].is_null());
    EXPECT_EQ(p["etude"]["ressource"]["serieClimatologie"], "gin_boffa_ghi_nasa_power_1991_2020");
    EXPECT_EQ(p["etude"]["ressource"]["editionId"], "tavik-gin-20260912");
    bool capsuleDemandee = false;
    for (auto& q : serveur.requetes()) capsuleDemandee |= q.chemin == "/v1/etudes/capsule";
    EXPECT_TRUE(capsuleDemandee);
}

// Hors du statut 503, la cause d'un échec est le message même de l'erreur,
// tel que le client l'écrit, sur la carte comme dans la provenance ; l'échec
// n'écrit rien au journal.
TEST_F(SessionMinireseauTest, EchecDuPointDitParLeMessageDuClient) {
    serveur.regler("/v1/etudes/capsule", {.status = 502});
    services.journal.vider();
    modifier("site.latitudeDeg", 9.5);
    modifier("site.longitudeDeg", -13.25);
    const auto p = apresRepos();
    EXPECT_EQ(p["ressource"]["erreur"]["message"], "Socle /v1/etudes/capsule a échoué (status 502).") << p["ressource"].dump();
    EXPECT_EQ(p["ressource"]["ligne"]["cause"], json::parse(R"({"texte":"Socle /v1/etudes/capsule a échoué (status 502)."})"));
    EXPECT_EQ(p["provenance"]["sections"][0]["blocs"][0]["texte"],
              "Émission impossible : Socle /v1/etudes/capsule a échoué (status 502).");
    EXPECT_TRUE(services.journal.lire().empty());
}

TEST_F(SessionMinireseauTest, TexteGardeJusquaSonRemplacement) {
    // Une étude de point libre rouverte alors que le serveur ne sert plus :
    // son texte reste (un enregistrement le réécrit) mais ne sert pas au
    // calcul ; la porte attend le texte que la résolution servira. Les
    // lignes d'état disent l'échec, comme la carte de ressource.
    serveur.regler("/v1/etudes/capsule", {.status = 503, .code = "PASSE_PLAT_INDISPONIBLE"});
    const auto texte = merivo::essais::texteRessourcePoint(merivo::essais::enregistrementVingtCinqAns());
    session().ouvrir(merivo::essais::etudeVillage(texte), std::nullopt);
    auto p = ok("parcours.etat");
    EXPECT_EQ(p["ressource"]["sertLeSite"], false);
    EXPECT_EQ(p["porte"]["motifs"][0]["code"], "ressource_non_resolue") << p["porte"].dump();
    p = apresRepos();
    // La capsule refusée a été demandée trois fois, comme toute requête aux serveurs.
    std::size_t demandes = 0;
    for (const auto& q : serveur.requetes()) demandes += q.chemin == "/v1/etudes/capsule";
    EXPECT_EQ(demandes, 3u);
    EXPECT_EQ(p["ressource"]["texte"], "present");
    EXPECT_EQ(p["ressource"]["sertLeSite"], false);
    EXPECT_FALSE(p["ressource"]["erreur"].is_null());
    EXPECT_EQ(p["ressource"]["statuts"]["climatologie"], "erreur");
    EXPECT_EQ(p["ressource"]["ligne"]["cle"], "parcours.fichier_emission_echec");
    EXPECT_EQ(p["ressource"]["ligne"]["cause"], json::parse(R"({"cle":"parcours.fichier_calage_indisponible"})"));
    EXPECT_EQ(p["provenance"]["sections"][0]["blocs"][0]["texte"],
              "Émission impossible : le calage en ligne n'est pas configuré sur le serveur");
    EXPECT_EQ(p["porte"]["peut"], false);
    EXPECT_EQ(p["porte"]["motifs"][0]["code"], "ressource_non_resolue");
    EXPECT_EQ(appeler("parcours.calculer")["erreur"]["code"], "ETUDE_NON_PRETE");
    EXPECT_EQ(session().lireMemoireMinireseau().surface->fichierTavik.texteLu, texte);
    // Enregistrée pendant l'attente, l'étude garde son texte et le contenu
    // qu'il porte.
    std::string fichier;
    merivo::ecrireTexteEtudeMinireseau([&](std::string_view m) { fichier += m; }, *session().lireMemoireMinireseau().surface, std::nullopt,
                                       "2026-03-14T09:26:53.589Z");
    const auto relu = merivo::lireTexteEtudeMinireseau(std::move(fichier), "/e/v.etude-v2.tavik.json");
    ASSERT_TRUE(relu.surface.fichierTavik.texteLu);
    EXPECT_EQ(*relu.surface.fichierTavik.texteLu, *texte);
    EXPECT_TRUE(relu.avecRessource);

    // Un autre point, puis le même : le texte reste gardé, jamais servi.
    modifier("site.latitudeDeg", 10.5);
    modifier("site.latitudeDeg", 9.5);
    p = apresRepos();
    EXPECT_EQ(p["ressource"]["texte"], "present");
    EXPECT_EQ(p["porte"]["peut"], false);

    // Le serveur sert à nouveau : actualiser résout le point, le texte servi
    // remplace le texte gardé et ouvre la porte, sans marquer l'étude.
    serveur.toutRetablir();
    serveur.definirCapsule(*texte);
    EXPECT_FALSE(modifie());
    ok("connexion.rafraichir");
    p = apresRepos();
    EXPECT_EQ(p["ressource"]["sertLeSite"], true) << p["ressource"].dump();
    EXPECT_EQ(p["porte"]["peut"], true) << p["porte"].dump();
    EXPECT_NE(session().lireMemoireMinireseau().surface->fichierTavik.texteLu, texte);
}

// Une section de l'onglet de provenance mise à plat : titre, blocs et
// messages, un élément par ligne, pour y chercher un texte.
std::string texteSection(const json& p, const std::string& cle) {
    std::string r;
    auto ajouter = [&](const json& j, auto&& soi) -> void {
        if (j.is_string()) r += j.get<std::string>() + "\n";
        else if (j.is_structured())
            for (const auto& x : j) soi(x, soi);
    };
    for (const auto& s : p["provenance"]["sections"])
        if (s["cle"] == cle) ajouter(s, ajouter);
    return r;
}

TEST_F(SessionMinireseauTest, OngletDeProvenanceSelonLaRoute) {
    struct Attendu {
        const char* section;
        const char* texte;
        bool present;
    };
    struct Cas {
        const char* nom;
        std::function<void()> preparer;
        std::vector<std::string> sections;
        std::vector<Attendu> attendus;
    };
    const std::vector<std::string> toutes{"fichier", "selection", "resolution", "climatologie-calage",
                                          "enregistrements", "corrections", "calage"};
    const std::vector<Cas> cas{
        {"sous-préfecture calée",
         [&] { modifier("ressource.sousPrefecture", {{"pcode", "GN00100101"}, {"calee", true}}); },
         toutes,
         {{"fichier", "La ressource est émise et calée.", true},
          {"selection", "Base des sous-préfectures intégrée au logiciel", true},
          {"selection", "Calage de la base, sur les stations au sol de la sous-région", true},
          {"resolution", "prise dans la base intégrée", true},
          {"resolution", "Localité", false},
          {"climatologie-calage", "Biais saisonnier, satellite moins sol", true},
          {"climatologie-calage", "Sans objet en brut", false},
          {"enregistrements", "Enregistrement type et enregistrement contraignant", true},
          {"enregistrements", "Un seul enregistrement tient les deux rôles", true},
          {"enregistrements", "Aucune année liante", true},
          {"corrections", "Aucune correction n'est appliquée", true},
          // Le calage au point est celui d'un verdict : la base n'en a pas.
          {"calage", "Non résolu.", true}}},
        {"sous-préfecture brute",
         [&] { modifier("ressource.sousPrefecture", {{"pcode", "GN00100101"}, {"calee", false}}); },
         toutes,
         {{"fichier", "La ressource est émise, brute, sans calage.", true},
          {"selection", "Sans objet en brut, la série sol est la couche calée.", true},
          {"climatologie-calage", "Sans objet en brut : aucune correction saisonnière n'est appliquée.", true}}},
        {"point calé",
         [&] {
             appeler("coffre.jetonCalage.definir", {{"valeur", "jeton-calage"}});
             serveur.definirCapsule(*merivo::essais::texteRessourcePoint(merivo::essais::enregistrementVingtCinqAns(), 9.5, -13.25));
             modifier("ressource.sousPrefecture", nullptr);
             modifier("champ.conventionPr", "hors_corrections");
             modifier("site", {{"nom", "Village"}, {"latitudeDeg", 9.5}, {"longitudeDeg", -13.25}});
         },
         toutes,
         {{"selection", "Résolution du point par le serveur de données", true},
          {"resolution", "Boffa", true},
          {"resolution", "12,5 km du site", true},
          {"resolution", "10 / -15", true},
          {"resolution", "même cellule que la localité", true},
          {"resolution", "Station de calage", true},
          {"resolution", "distance inconnue", true},
          {"corrections", "Corrections appliquées", true},
          {"calage", "Version calage-guinee-v3", true},
          {"calage", "médiane 3,1 %, p80 6,4 %", true},
          {"calage", "médiane 5,0 %, p80 9,5 %", true}}},
        {"serveur injoignable",
         [&] {
             serveur.regler("/v1/etudes/capsule", {.status = 500});
             serveur.regler("/v1/localites/resolution", {.status = 500});
             modifier("site.latitudeDeg", 8.5);
         },
         toutes,
         {{"fichier", "Émission impossible", true},
          {"resolution", "Posez le point du site pour obtenir son statut de couverture.", true},
          {"enregistrements", "Non servie : le serveur n'a pas répondu. Réessayez.", true},
          {"climatologie-calage", "Non servie : le serveur n'a pas répondu. Réessayez.", true},
          {"selection", "En attente du site posé et résolu.", true}}},
    };
    for (const auto& c : cas) {
        c.preparer();
        const auto p = apresRepos();
        std::vector<std::string> sections;
        for (const auto& s : p["provenance"]["sections"]) sections.push_back(s["cle"]);
        EXPECT_EQ(sections, c.sections) << c.nom;
        for (const auto& a : c.attendus)
            EXPECT_EQ(texteSection(p, a.section).find(a.texte) != std::string::npos, a.present)
                << c.nom << " / " << a.section << " : « " << a.texte << " » dans\n" << texteSection(p, a.section);
    }
    // Sans point posé : l'état vide seul.
    session().ouvrir(merivo::etudeMinireseauParDefaut(), std::nullopt);
    EXPECT_EQ(apresRepos()["provenance"]["vide"]["titre"], "Le site n'est pas encore posé");
}

TEST_F(SessionMinireseauTest, UneEtudeOuverteSansSiteNHeritePasDeLEchecDeLaPrecedente) {
    // Le serveur ne sert pas le point de l'étude en cours ; l'étude ouverte
    // ensuite n'a pas de site : rien ne lui a été demandé, rien n'a échoué.
    serveur.regler("/v1/etudes/capsule", {.status = 503});
    modifier("site", {{"nom", ""}, {"latitudeDeg", 10.5}, {"longitudeDeg", -7.5}});
    auto p = apresRepos();
    ASSERT_EQ(p["ressource"]["statuts"]["climatologie"], "erreur") << p["ressource"].dump();
    session().ouvrir(merivo::etudeMinireseauParDefaut(), std::nullopt);
    p = apresRepos();
    EXPECT_TRUE(p["ressource"]["erreur"].is_null()) << p["ressource"].dump();
    EXPECT_TRUE(p["ressource"]["statuts"]["climatologie"].is_null());
    EXPECT_EQ(p["ressource"]["enCours"], false);
    for (auto& v : p["champsVides"]) {
        if (v["cle"] == "ressource.climatologie") {
            EXPECT_EQ(v["message"], "parcours.ressource_manque_attente");
        }
    }
}

TEST_F(SessionMinireseauTest, CalculAsynchroneEtFraicheur) {
    const auto texte = merivo::essais::texteRessourcePoint(merivo::essais::enregistrementVingtCinqAns());
    serveur.definirCapsule(*texte);
    session().ouvrir(merivo::essais::etudeVillage(texte), std::nullopt);
    apresRepos();
    auto p = ok("parcours.calculer");
    EXPECT_EQ(p["calcul"]["enCours"], true);
    EXPECT_EQ(appeler("parcours.calculer")["erreur"]["message"], "Un calcul est déjà en cours pour cette étude.");
    p = apresRepos();
    EXPECT_EQ(p["calcul"]["enCours"], false);
    EXPECT_EQ(p["calcul"]["derniereIssue"], "pose");
    EXPECT_EQ(p["resultat"]["fraicheur"], "frais");
    EXPECT_GT(p["resultat"]["retenue"]["champKwc"].get<double>(), 0);
    // L'événement du résultat posé porte sa synthèse : la même que la vue
    // redemandée, pour la même révision.
    const auto evenement = dernierChangement();
    EXPECT_EQ(evenement["revision"], p["revision"]);
    EXPECT_EQ(evenement["resultats"], ok("parcours.resultats", {{"vue", "synthese"}}));
    EXPECT_EQ(evenement["resultats"]["vue"], "synthese");
    // Un résultat posé ouvre ses vues ; l'écran des coûts en tire ses montants.
    EXPECT_EQ(p["etapeActive"], "resultats");
    EXPECT_EQ(p["ecrans"]["rail"]["vuesResultats"][0], "synthese");
    const auto& couts = p["ecrans"]["couts"];
    EXPECT_EQ(couts["tailles"]["champKwc"], p["resultat"]["retenue"]["champKwc"]);
    EXPECT_DOUBLE_EQ(couts["montants"]["total"].get<double>(),
                     couts["montants"]["champ"].get<double>() + couts["montants"]["stockage"].get<double>());
    // Le LCOE suit un taux d'actualisation saisi, sans nouveau calcul.
    EXPECT_TRUE(couts["lcoe"].is_null());
    p = ok("parcours.intention", {{"nom", "modifierEconomie"}, {"args", {{"membre", "tauxActualisation"}, {"valeur", 0.08}}}});
    EXPECT_GT(p["ecrans"]["couts"]["lcoe"]["valeur"].get<double>(), 0);
    EXPECT_EQ(p["resultat"]["fraicheur"], "frais");
    // La monnaie n'est pas une entrée du moteur ; un poids de charge en est une.
    p = ok("parcours.intention", {{"nom", "choisirMonnaie"}, {"args", {{"monnaie", "EUR"}}}});
    EXPECT_EQ(p["resultat"]["fraicheur"], "frais");
    p = modifier("charge.postes[0].profil24[3]", 2.5);
    EXPECT_EQ(p["resultat"]["fraicheur"], "perime");
    const auto complet = ok("parcours.resultat");
    EXPECT_EQ(complet["fraicheur"], "perime");
    EXPECT_TRUE(complet["resultat"]["retenue"]["releve"]["parMois"].is_array());
}

TEST_F(SessionMinireseauTest, UnResultatNeSePosePasSurUnAutreEtat) {
    const auto texte = merivo::essais::texteRessourcePoint(merivo::essais::enregistrementVingtCinqAns());
    serveur.definirCapsule(*texte);
    session().ouvrir(merivo::essais::etudeVillage(texte), std::nullopt);
    apresRepos();
    // Une entrée changée pendant le calcul : le résultat est abandonné.
    ok("parcours.calculer");
    modifier("cible.lpsp", 0.04);
    auto p = apresRepos();
    EXPECT_EQ(p["calcul"]["derniereIssue"], "abandonne");
    EXPECT_TRUE(p["resultat"].is_null());
    EXPECT_FALSE(dernierChangement().contains("resultats"));
    // Une nouvelle étude pendant le calcul : abandonné aussi.
    ok("parcours.calculer");
    const auto generation = ok("parcours.nouvelle")["generation"];
    p = apresRepos();
    EXPECT_EQ(p["generation"], generation);
    EXPECT_TRUE(p["resultat"].is_null());
    // Annulé : rien ne se pose.
    session().ouvrir(merivo::essais::etudeVillage(texte), std::nullopt);
    apresRepos();
    ok("parcours.calculer");
    ok("parcours.annuler");
    p = apresRepos();
    EXPECT_EQ(p["calcul"]["derniereIssue"], "annule");
    EXPECT_TRUE(p["resultat"].is_null());
}

TEST_F(SessionMinireseauTest, UnRefusSeLitAuDimensionnementJusquaLaProchaineModification) {
    // Une sous-préfecture choisie sans son point : la mise au plan n'a pas de
    // latitude, le moteur refuse l'assemblage alors que la porte est ouverte.
    modifier("ressource.sousPrefecture", {{"pcode", "GN00100101"}, {"calee", false}});
    modifier("charge.postes", json::parse(R"([{"nom":"Ménages","energieJourKwh":100,
        "profil24":[1,1,1,1,1,2,5,4,2,2,2,2,2,2,2,2,3,6,14,16,15,12,8,4]}])"));
    ASSERT_EQ(apresRepos()["porte"]["peut"], true);
    ok("parcours.calculer");
    auto p = apresRepos();
    EXPECT_EQ(p["calcul"]["derniereIssue"], "refuse");
    EXPECT_EQ(p["etapeActive"], "simulation");
    const auto message = p["calcul"]["refus"];
    EXPECT_TRUE(message.is_string()) << p["calcul"].dump();
    // Aller et revenir ne le cache pas ; une modification quelconque, si.
    ok("parcours.intention", {{"nom", "choisirEtape"}, {"args", {{"etape", "charge"}}}});
    p = ok("parcours.intention", {{"nom", "choisirEtape"}, {"args", {{"etape", "simulation"}}}});
    EXPECT_EQ(p["calcul"]["refus"], message);
    p = modifier("site.nom", "Boffa");
    EXPECT_TRUE(p["calcul"]["refus"].is_null());
}

TEST_F(SessionMinireseauTest, ModificationsParCheminEtIntentions) {
    auto r0 = ok("parcours.etat")["revision"].get<int>();
    auto p = modifier("champ.pr", 0.8);
    EXPECT_EQ(p["etude"]["champ"]["pr"], 0.8);
    EXPECT_GT(p["revision"].get<int>(), r0);
    EXPECT_TRUE(modifie());
    p = modifier("champ.pr", 0.78);
    EXPECT_FALSE(modifie());  // revenu à la base
    // Retirer un membre facultatif : absent, pas null.
    modifier("cible.lpspPuissance", 0.01);
    p = ok("parcours.modifier", {{"chemin", "cible.lpspPuissance"}});
    EXPECT_FALSE(p["etude"]["cible"].contains("lpspPuissance"));
    p = modifier("groupe", {{"puissanceKw", nullptr}, {"chargeMinimale", 0}, {"disponibilite", 1}});
    EXPECT_EQ(p["completude"]["groupe"], "partiel");
    EXPECT_EQ(p["porte"]["motifs"][0]["maillons"], json::parse(R"(["charge","groupe"])"));

    struct Refus {
        json args;
        const char* extrait;
    };
    const std::vector<Refus> refus{
        {{{"chemin", "champ.pr"}, {"valeur", "0,8"}}, "champ.pr"},
        {{{"chemin", "champ.inconnu"}, {"valeur", 1}}, "champ.inconnu"},
        {{{"chemin", "charge.postes[4].nom"}, {"valeur", "x"}}, "charge.postes[4].nom"},
        {{{"chemin", "fichierTavik"}, {"valeur", "texte"}}, "non modifiable"},
        {{{"chemin", "ressource.editionId"}, {"valeur", "x"}}, "non modifiable"},
        {{{"chemin", "partage"}, {"valeur", {{"uid", "x"}}}}, "non modifiable"},
        {{{"chemin", "plan"}}, "plan"},
        {{{"chemin", "charge..postes"}, {"valeur", 1}}, "mal formé"},
        {{{"valeur", 1}}, "chemin"},
    };
    for (const auto& r : refus) {
        const auto e = appeler("parcours.modifier", r.args);
        EXPECT_EQ(e["erreur"]["code"], "ARGUMENTS_INVALIDES") << r.args.dump();
        EXPECT_NE(e["erreur"]["message"].get<std::string>().find(r.extrait), std::string::npos) << e.dump();
    }
    // Une durée démesurée est refusée au champ, avant d'être construite ;
    // l'étude garde sa durée.
    const auto dureeAvant = ok("parcours.etat")["etude"]["horizon"];
    for (const double annees : {1e12, 500.0}) {
        const auto e = appeler("parcours.intention", {{"nom", "changerDuree"}, {"args", {{"annees", annees}}}});
        EXPECT_EQ(e["erreur"]["code"], "VALEUR_HORS_BORNES") << annees;
        EXPECT_EQ(e["erreur"]["chemin"], "horizon.annees") << annees;
    }
    EXPECT_EQ(ok("parcours.etat")["etude"]["horizon"], dureeAvant);
    auto e = appeler("parcours.intention", {{"nom", "inconnue"}});
    EXPECT_EQ(e["erreur"]["code"], "ARGUMENTS_INVALIDES");
    p = ok("parcours.intention", {{"nom", "changerDuree"}, {"args", {{"annees", 3}}}});
    EXPECT_EQ(p["etude"]["charge"]["croissance"]["facteurParAnnee"], json::parse("[1,1,1]"));
    p = ok("parcours.intention", {{"nom", "choisirEtape"}, {"args", {{"etape", "charge"}}}});
    EXPECT_EQ(p["etapeActive"], "charge");
    // Une réponse reste petite : ni série horaire ni texte de ressource.
    EXPECT_LT(p.dump().size(), 16000u);
}

TEST_F(SessionMinireseauTest, NouvelleEtudeEtSuivi) {
    modifier("site.nom", "Kindia");
    EXPECT_TRUE(ok("suivi.etat")["modules"]["minireseau"]["modifie"]);
    const auto compteur = ok("suivi.etat")["modules"]["minireseau"]["compteurEcran"].get<int>();
    services.suivi.definirCheminEtude(ModuleEtude::minireseau, "/etudes/kindia.etude-v2.tavik.json");
    const auto p = ok("parcours.nouvelle");
    EXPECT_EQ(p["etude"]["site"]["nom"], "");
    const auto s = ok("suivi.etat")["modules"]["minireseau"];
    EXPECT_EQ(s["modifie"], false);
    EXPECT_TRUE(s["chemin"].is_null());
    EXPECT_EQ(s["compteurEcran"], compteur + 1);
    const auto noms = nomsEvenements();
    EXPECT_NE(std::find(noms.begin(), noms.end(), "suivi.changement"), noms.end());
}

}  // namespace

// Les vues de résultats et leurs figures par le pont : rien avant le calcul,
// puis des rubriques écrites et des figures que leur source désigne ; un
// coût changé donne une autre source, pour que la vue ne montre pas l'ancien
// dessin gardé en cache.
TEST_F(SessionMinireseauTest, VuesDeResultatsEtLeursFiguresParLePont) {
    const auto texte = merivo::essais::texteRessourcePoint(merivo::essais::enregistrementVingtCinqAns());
    serveur.definirCapsule(*texte);
    session().ouvrir(merivo::essais::etudeVillage(texte), std::nullopt);
    apresRepos();
    const auto vide = ok("parcours.resultats");
    EXPECT_EQ(vide["vide"], true);
    EXPECT_EQ(vide["titre"], "Aucun résultat pour l'instant");
    const auto sansResultat = appeler("figures.dessiner", {{"figure", {{"type", "resultat"}, {"nom", "nappe"}}}});
    EXPECT_EQ(sansResultat["erreur"]["code"], "ARGUMENTS_INVALIDES");

    ok("parcours.calculer");
    apresRepos();
    const auto synthese = ok("parcours.resultats", {{"vue", "synthese"}});
    EXPECT_EQ(synthese["vide"], false);
    EXPECT_EQ(synthese["rubriques"][0]["titre"], "Configuration retenue");
    EXPECT_TRUE(synthese["avis"].empty());
    const auto arbitrage = ok("parcours.resultats", {{"vue", "arbitrage"}});
    json source;
    for (const auto& b : arbitrage["rubriques"][0]["blocs"])
        if (b["type"] == "figure") source = b["source"];
    ASSERT_EQ(source["nom"], "nappe");
    const auto figure = ok("figures.dessiner", {{"figure", source}, {"largeur", 500}});
    EXPECT_NE(figure["svg"][0].get<std::string>().find("<svg"), std::string::npos);
    EXPECT_EQ(appeler("figures.dessiner", {{"figure", {{"type", "resultat"}, {"nom", "inconnue"}}}})["erreur"]["code"],
              "ARGUMENTS_INVALIDES");

    modifier("selection.coutParKwc", 950);
    const auto apresCout = ok("parcours.resultats", {{"vue", "arbitrage"}});
    EXPECT_NE(apresCout["rubriques"][0]["blocs"].back()["source"]["version"], source["version"]);
    modifier("charge.postes[0].profil24[3]", 2.5);
    const auto perime = ok("parcours.resultats", {{"vue", "mois"}});
    EXPECT_EQ(perime["fraicheur"], "perime");
    EXPECT_EQ(perime["avis"].back(), "Périmé. Une entrée a changé depuis le calcul ; relancez.");
}
