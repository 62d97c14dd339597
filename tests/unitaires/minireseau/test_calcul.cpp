// Le calcul lancé depuis l'étude : résultat, empreinte et durée ; refus
// lisible (virgules décimales) ; annulation ; lecteur de l'entrée JSON du
// moteur.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "commun/erreurs.h"
#include "etudes/entrees_etude.h"
#include "minireseau/json_moteur.h"
#include "../etudes/fixture_etude.h"

using namespace merivo;
using json = nlohmann::json;

namespace {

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
    const auto etude = essais::etudeVillage(essais::texteRessourcePoint(serie));
    const IssueCalcul issue = lancerCalcul(etude);
    ASSERT_FALSE(issue.refus) << *issue.refus;
    ASSERT_TRUE(issue.range);
    EXPECT_GT(issue.range->dureeMs, 0);
    EXPECT_EQ(issue.range->empreinte.size(), 64u);
    EXPECT_EQ(issue.range->grille.champsKwc.size(), 12u);
    EXPECT_TRUE(issue.range->resultat.retenue);
    // Une entrée changée, une autre empreinte ; le nom et la monnaie ne sont
    // pas des entrées du moteur.
    auto autre = etude;
    autre.cible.lpsp = 0.02;
    EXPECT_NE(dimensionnerEtude(autre).empreinte, issue.range->empreinte);
    auto renommee = etude;
    renommee.site.nom = "Autre nom";
    renommee = changerMonnaie(renommee, "EUR");
    EXPECT_EQ(dimensionnerEtude(renommee).empreinte, issue.range->empreinte);
    // L'empreinte du calcul est celle que la fraîcheur recalcule.
    EXPECT_EQ(fraicheurResultat(issue.range->empreinte, renommee), FraicheurResultat::frais);
    const auto j = versJson(issue);
    EXPECT_TRUE(j["resultat"]["retenue"]["releve"]["parMois"].is_array());
    EXPECT_EQ(j["resultat"]["engineVersion"], "2.0.0");
}

TEST(Calcul, LecteurDeLEntreeJsonDuMoteur) {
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
    const auto r = dimensionnerMinireseau(entreesDepuisJson(entrees));
    EXPECT_TRUE(r.kParSaison.empty());
    EXPECT_EQ(r.grilleLpsp.size(), 12u);
    // Un mois fractionnaire ne se lit pas comme un mois.
    entrees["ressource"]["enregistrementType"]["sequence"]["mois"][3] = 1.5;
    try {
        entreesDepuisJson(entrees);
        ADD_FAILURE() << "mois fractionnaire accepté";
    } catch (const ErreurMinireseau& e) {
        EXPECT_STREQ(e.what(), "mois invalide au pas 3 : 1.5");
    }
    // Un nombre nul se lit NaN et tombe sous le contrôle de sa valeur.
    entrees["ressource"]["enregistrementType"]["sequence"]["mois"][3] = 1;
    entrees["cible"]["lpsp"] = nullptr;
    try {
        dimensionnerMinireseau(entreesDepuisJson(entrees));
        ADD_FAILURE() << "cible nulle acceptée";
    } catch (const ErreurMinireseau& e) {
        EXPECT_STREQ(e.what(), "cible LPSP hors bornes [0-1) : NaN");
    }
    // Une entrée mal formée nomme le membre fautif, jusque dans une liste.
    json malForme = entrees;
    malForme["charge"]["postes"][0]["nom"] = 3;
    try {
        entreesDepuisJson(malForme);
        ADD_FAILURE() << "entrée mal formée acceptée";
    } catch (const ErreurDomaine& e) {
        EXPECT_STREQ(e.what(), "Entrée du moteur illisible : entrees.charge.postes[0].nom, texte attendu.");
    }
}

TEST(Calcul, RefusLisibles) {
    const auto texte = essais::texteRessourcePoint(essais::enregistrementVingtCinqAns());
    // Le refus montré est le message du moteur, chaque point entre deux
    // chiffres changé en virgule : ni ses mots (noms de code compris), ni
    // sa minuscule, ni l'absence de point final ne sont réécrits.
    const std::vector<std::pair<std::function<void(EtudeMinireseau&)>, std::string>> cas{
        {[](auto& e) { e.stockage.etaCharge = 1.2, e.stockage.etaDecharge = 0.96; },
         "rendements hors bornes : charge 1,2, décharge 0,96"},
        {[](auto& e) { e.charge.croissance.facteurParAnnee[0] = 2.5; }, "croissance : facteurParAnnee[0] doit valoir 1, reçu 2,5"},
        {[](auto& e) { e.stockage.puissanceChargeMaxKw = 0; },
         "puissanceChargeMaxKw présent et non strictement positif (0) : absent veut dire sans limite, un zéro briderait le "
         "stockage à puissance nulle"},
        {[](auto& e) { e.champ.degradationAnnuelle = 0.5; },
         "degradation du champ : le taux 0,5 annule la grandeur en année 20 (facteur -8,5000) avant la fin de l'horizon"},
    };
    IssueCalcul issue;
    for (const auto& [changer, refus] : cas) {
        auto etude = essais::etudeVillage(texte);
        changer(etude);
        issue = lancerCalcul(etude);
        ASSERT_TRUE(issue.refus) << refus;
        EXPECT_EQ(*issue.refus, refus);
    }
    // Un texte que le lecteur refuse : son message, pas une erreur.
    issue = lancerCalcul(essais::etudeVillage(std::make_shared<const std::string>("pas une capsule")));
    ASSERT_TRUE(issue.refus);
    EXPECT_EQ(*issue.refus, "repère de données absent");
    issue = lancerCalcul(essais::etudeVillage(nullptr));  // ni texte ni ressource
    ASSERT_TRUE(issue.refus);
    EXPECT_EQ(versJson(issue).size(), 1u);
    // Un texte qui sert un autre site ne calcule jamais.
    issue = lancerCalcul(essais::etudeVillage(texte, 10.5, -7.5));
    ASSERT_TRUE(issue.refus);
    EXPECT_NE(issue.refus->find("non résolue"), std::string::npos);
}

TEST(Calcul, Annulation) {
    const auto etude = essais::etudeVillage(essais::texteRessourcePoint(essais::enregistrementVingtCinqAns()));
    std::stop_source arret;
    IssueCalcul issue;
    std::thread fil([&] { issue = lancerCalcul(etude, arret.get_token()); });
    arret.request_stop();
    fil.join();
    EXPECT_TRUE(issue.annule);
    EXPECT_EQ(versJson(issue), (nlohmann::ordered_json{{"annule", true}}));
}
