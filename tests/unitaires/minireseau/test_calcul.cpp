// Le calcul lancé depuis la vue : résultat, empreinte et durée ; refus lisible
// (virgules décimales) ; un calcul par étude ; annulation ; commande du pont.
#include <gtest/gtest.h>

#include <thread>

#include "commandes/services.h"
#include "commandes/table.h"
#include "minireseau/calcul.h"
#include "ressource/fichier_ressource.h"
#include "essai/dossier_essai.h"
#include "fixture_moteur.h"

using namespace merivo;
using json = merivo::json;

namespace {

std::string texteRessource(const SerieHorairePartagee& serie) {
    const EntreesMoteur e = essais::entreesVillage(serie);
    FichierRessource f;
    f.metadonnees = JsonOrdonne::parse(R"({"identite":{"nom":"Essai","latitudeDeg":9.5,"longitudeDeg":-7.5},
        "edition":{"id":"e1","revisionSource":"r1"},
        "provenance":{"climatologieAuPoint":{},"climatologieSource":{},"sequenceType":{},"sequenceContraignant":{}}})");
    f.ressource = e.ressource;
    return ecrireFichierRessource(f);
}

json entreesJson(int horizon = 20) {
    json postes = json::array();
    postes.push_back({{"nom", "ménages"}, {"energieJourKwh", 200}, {"profil24", {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 4, 4, 3, 2, 1}}});
    json croissance = json::array();
    for (int a = 0; a < horizon; ++a) croissance.push_back(1 + 0.01 * a);
    return json{{"horizon", {{"annees", horizon}}},
                {"champ", {{"pr", 0.78}, {"conventionPr", "hors_corrections"}, {"inclinaisonDeg", 10}, {"degradationAnnuelle", 0.005}}},
                {"charge", {{"postes", postes}, {"facteurParMois", std::vector<double>(12, 1.0)}, {"croissance", {{"facteurParAnnee", croissance}}}}},
                {"stockage", {{"etaCharge", 0.95}, {"etaDecharge", 0.95}, {"profondeurDecharge", 0.8}, {"vieillissementAnnuel", 0.01}}},
                {"groupe", {{"puissanceKw", 30}, {"chargeMinimale", 0.3}, {"disponibilite", 0.9}}},
                {"grille", {{"champsKwc", essais::axe(40, 10, 12)}, {"stockagesKwh", essais::axe(100, 100, 10)}}},
                {"cible", {{"lpsp", 0.05}}},
                {"selection", {{"coutParKwc", 900}, {"coutParKwhUtile", 350}}}};
}

}  // namespace

TEST(Calcul, DepuisLeFichierDeRessource) {
    const auto serie = essais::enregistrementVingtCinqAns();
    const json demande{{"entrees", entreesJson()}, {"fichierRessource", texteRessource(serie)}};
    const IssueCalcul issue = lancerCalcul(demande);
    ASSERT_FALSE(issue.refus) << *issue.refus;
    ASSERT_TRUE(issue.range);
    EXPECT_GT(issue.range->dureeMs, 0);
    EXPECT_EQ(issue.range->empreinte.size(), 64u);
    EXPECT_EQ(issue.range->grille.champsKwc.size(), 12u);
    EXPECT_TRUE(issue.range->resultat.retenue);
    // Même demande, même empreinte ; une entrée changée, une autre.
    json autre = demande;
    autre["entrees"]["cible"]["lpsp"] = 0.02;
    const IssueCalcul b = lancerCalcul(autre);
    ASSERT_TRUE(b.range);
    EXPECT_NE(b.range->empreinte, issue.range->empreinte);
    json ailleurs = demande;
    ailleurs["etude"] = "autre";
    EXPECT_EQ(dimensionnerEtude(ailleurs).empreinte, issue.range->empreinte);
    const auto j = jsonIssue(issue);
    EXPECT_TRUE(j["resultat"]["retenue"]["releve"]["parMois"].is_array());
    EXPECT_EQ(j["resultat"]["engineVersion"], "2.0.0");
}

TEST(Calcul, RessourceEnLigne) {
    // Deux jours de ressource donnés en JSON plutôt qu'en fichier.
    json seq{{"mois", json::array()}, {"heures", json::array()}, {"ghi", json::array()}};
    for (int h = 0; h < 48; ++h) {
        seq["mois"].push_back(1);
        seq["heures"].push_back(h % 24);
        seq["ghi"].push_back(h % 24 >= 8 && h % 24 <= 16 ? 600 : 0);
    }
    const std::vector<double> clim(12, 2.7);
    json entrees = entreesJson(1);
    entrees["ressource"] = {{"climatologieHep", clim},
                            {"climatologieSourceHep", clim},
                            {"calage", nullptr},
                            {"enregistrementType", {{"periode", {{"debut", "2001-01"}, {"fin", "2001-01"}}}, {"sequence", seq}}},
                            {"enregistrementContraignant", {{"periode", {{"debut", "2001-01"}, {"fin", "2001-01"}}}, {"sequence", seq}}},
                            {"hepAnnuelleReconstituee", 2.7},
                            {"domaineValidite", {{"debut", "2001-01"}, {"fin", "2001-12"}}}};
    entrees["echellesCharge"] = json::array({1});
    IssueCalcul issue = lancerCalcul({{"entrees", entrees}});
    ASSERT_TRUE(issue.range) << issue.refus.value_or("");
    EXPECT_TRUE(issue.range->resultat.kParSaison.empty());
    EXPECT_EQ(issue.range->resultat.grilleLpsp.size(), 12u);
    // Un mois fractionnaire ne se lit pas comme un mois.
    entrees["ressource"]["enregistrementType"]["sequence"]["mois"][3] = 1.5;
    issue = lancerCalcul({{"entrees", entrees}});
    ASSERT_TRUE(issue.refus);
    EXPECT_EQ(*issue.refus, "mois invalide au pas 3 : 1,5");
    // Un nombre nul se lit NaN et tombe sous le contrôle de sa valeur.
    entrees["ressource"]["enregistrementType"]["sequence"]["mois"][3] = 1;
    entrees["cible"]["lpsp"] = nullptr;
    issue = lancerCalcul({{"entrees", entrees}});
    ASSERT_TRUE(issue.refus);
    EXPECT_EQ(*issue.refus, "cible LPSP hors bornes [0-1) : NaN");
}

TEST(Calcul, RefusLisibles) {
    const auto serie = essais::enregistrementVingtCinqAns();
    json entrees = entreesJson();
    entrees["stockage"]["etaCharge"] = 1.2;
    entrees["stockage"]["etaDecharge"] = 0.96;
    IssueCalcul issue = lancerCalcul({{"entrees", entrees}, {"fichierRessource", texteRessource(serie)}});
    ASSERT_TRUE(issue.refus);
    EXPECT_EQ(*issue.refus, "rendements hors bornes : charge 1,2, décharge 0,96");
    issue = lancerCalcul({{"entrees", entreesJson()}, {"fichierRessource", "pas une capsule"}});
    ASSERT_TRUE(issue.refus);
    EXPECT_EQ(*issue.refus, "repère de données absent");
    issue = lancerCalcul({{"entrees", entreesJson()}});  // ni ressource ni fichier
    ASSERT_TRUE(issue.refus);
    EXPECT_EQ(jsonIssue(issue).size(), 1u);
    EXPECT_EQ(*issue.refus, "Entrée du moteur illisible : entrees.ressource, membre manquant.");
    // Le refus d'une entrée mal formée nomme le membre fautif, jusque dans une liste.
    json malForme = entreesJson();
    malForme["charge"]["postes"][0]["nom"] = 3;
    issue = lancerCalcul({{"entrees", malForme}, {"fichierRessource", texteRessource(essais::enregistrementVingtCinqAns())}});
    ASSERT_TRUE(issue.refus);
    EXPECT_EQ(*issue.refus, "Entrée du moteur illisible : entrees.charge.postes[0].nom, texte attendu.");
}

TEST(Calcul, UnParEtudeEtAnnulation) {
    const auto serie = essais::enregistrementVingtCinqAns();
    const json demande{{"etude", "a"}, {"entrees", entreesJson()}, {"fichierRessource", texteRessource(serie)}};
    essai::DossierEssai dossier;
    Services services(dossier.chemin());
    nlohmann::ordered_json premier;
    std::thread fil([&] { premier = services.calculs.calculer("a", demande); });
    while (!services.calculs.annuler("a")) std::this_thread::yield();
    fil.join();
    EXPECT_EQ(premier, (nlohmann::ordered_json{{"annule", true}}));
    EXPECT_FALSE(services.calculs.annuler("a"));  // plus rien en cours
}

TEST(Calcul, CommandesDuPont) {
    essai::DossierEssai dossier;
    Services services(dossier.chemin());
    TableCommandes table;
    enregistrerToutesLesCommandes(table, services);
    const ContexteAppel ctx{"main", origineApplication};
    json reponse = json::parse(table.appeler(R"({"commande":"minireseau.annuler","args":{"etude":"x"}})", ctx, services).dump());
    EXPECT_EQ(reponse["ok"]["annule"], false);
    json entrees = entreesJson();
    entrees["grille"]["champsKwc"] = json::array();
    const json requete{{"commande", "minireseau.calculer"},
                       {"args", {{"etude", "x"}, {"entrees", entrees}, {"fichierRessource", texteRessource(essais::enregistrementVingtCinqAns())}}}};
    reponse = table.appeler(requete.dump(), ctx, services);
    EXPECT_EQ(reponse["ok"]["refus"], "axe champsKwc vide");
}
