// Règles des écrans de saisie du mini-réseau tenues par le cœur : renommage
// au choix d'une sous-préfecture, point posé, postes de charge et bilan, axe
// saisi, groupe et facteurs d'émission, bloc économique, coût du kWh.
#include <gtest/gtest.h>

#include <cmath>

#include "commun/erreurs.h"
#include "etudes/bornes.h"
#include "etudes/ecrans_minireseau.h"
#include "reference/base.h"
#include "reference/libelles.h"

using namespace merivo;
using json = nlohmann::json;

namespace {

const SousPrefecture& sp(std::size_t i) { return baseSousPrefectures().sousPrefectures.at(i); }

}  // namespace

TEST(EcransMinireseau, ChoixDeSousPrefectureRenommeCeQuiLaSuivait) {
    const auto& a = sp(0);
    const auto& b = sp(1);
    struct Cas {
        const char* nom;  // nom du site avant le second choix
        bool renomme;
    };
    const std::vector<Cas> cas{{"", true}, {"   ", true}, {a.nom.c_str(), true}, {"Mon village", false}};
    for (const auto& c : cas) {
        auto e = choisirSousPrefecture(etudeMinireseauParDefaut(), a);
        EXPECT_EQ(e.site.nom, libelleSousPrefecture(a));
        e.ressource.sousPrefecture->calee = true;
        e.site.nom = c.nom;
        e = choisirSousPrefecture(std::move(e), b);
        EXPECT_EQ(e.site.nom, c.renomme ? libelleSousPrefecture(b) : std::string(c.nom)) << c.nom;
        EXPECT_EQ(e.site.latitudeDeg, b.lat);
        EXPECT_EQ(e.site.longitudeDeg, b.lon);
        // Le calage demandé pour la précédente reste demandé.
        EXPECT_EQ(e.ressource.sousPrefecture, (SousPrefectureChoisie{b.pcode, true}));
    }
}

TEST(EcransMinireseau, UnPointAutreQueCeluiDeLaSousPrefectureAbandonneLeChoix) {
    const auto& a = sp(0);
    auto e = choisirSousPrefecture(etudeMinireseauParDefaut(), a);
    e = poserPoint(std::move(e), a.lat, a.lon);
    EXPECT_TRUE(e.ressource.sousPrefecture.has_value());
    e = poserPoint(std::move(e), a.lat + 0.01, a.lon);
    EXPECT_FALSE(e.ressource.sousPrefecture.has_value());
    EXPECT_EQ(e.site.latitudeDeg, a.lat + 0.01);
    // Illisible : refusé ici ; hors du globe, c'est la table des bornes qui
    // refuse l'écriture du point, avec sa phrase (essai des bornes).
    EXPECT_THROW(poserPoint(etudeMinireseauParDefaut(), std::nan(""), 0), ErreurEntree);
    EXPECT_THROW(refuserHorsBornes(ModuleEtude::minireseau, versJson(etudeMinireseauParDefaut()),
                                   versJson(poserPoint(etudeMinireseauParDefaut(), 91, 0))),
                 ErreurEntree);
}

TEST(EcransMinireseau, PostesOrigineEtBilanDeCharge) {
    auto e = ajouterPoste(etudeMinireseauParDefaut(), "menages");
    e = ajouterPoste(std::move(e), "productif");
    ASSERT_EQ(e.charge.postes.size(), 2u);
    EXPECT_EQ(e.charge.postes[0].nom, "Ménages");
    EXPECT_EQ(e.charge.postes[0].energieJourKwh, 0);
    EXPECT_EQ(origineProfil(e.charge.postes[1].profil24), "declare");
    // Un poids tapé fait une forme saisie, jusqu'à retrouver une forme du catalogue.
    auto poids = e.charge.postes[0].profil24;
    poids[3] = 2;
    EXPECT_EQ(origineProfil(poids), "saisi");
    poids[3] = 1;
    EXPECT_EQ(origineProfil(poids), "declare");

    // Un poste aux poids tous nuls n'entre pas dans le profil, mais compte au total.
    e.charge.postes[0].energieJourKwh = 48;  // 2 kW à chaque heure
    e.charge.postes[0].profil24.assign(24, 1);
    e.charge.postes[1].energieJourKwh = 100;
    e.charge.postes[1].profil24.assign(24, 0);
    const auto profil = profilAgrege(e.charge);
    for (double v : profil) EXPECT_DOUBLE_EQ(v, 2);
    e = changerDuree(std::move(e), 2);
    e.charge.croissance.facteurParAnnee = {1, 1.5};
    const auto c = projectionEcrans(e, nullptr, std::nullopt)["charge"];
    EXPECT_EQ(c["totalKwhJour"], 148);
    EXPECT_EQ(c["bilan"]["pointeKw"], 2);
    // 1,05 de novembre à avril, 0,97 de mai à octobre.
    const double annee1 = 148 * (1.05 * (31 + 28 + 31 + 30 + 30 + 31) + 0.97 * (31 + 30 + 31 + 31 + 30 + 31)) / 1000;
    EXPECT_NEAR(c["bilan"]["anneeUnMwh"].get<double>(), annee1, 1e-9);
    EXPECT_EQ(c["bilan"]["derniere"]["annee"], 2);
    EXPECT_NEAR(c["bilan"]["derniere"]["mwh"].get<double>(), annee1 * 1.5, 1e-9);
    EXPECT_EQ(c["postes"][1]["origine"], "saisi");

    e = retirerPoste(std::move(e), 0);
    EXPECT_EQ(e.charge.postes.size(), 1u);
    EXPECT_THROW(retirerPoste(e, 1), ErreurEntree);
    EXPECT_THROW(ajouterPoste(e, "usine"), ErreurEntree);
    EXPECT_TRUE(projectionEcrans(etudeMinireseauParDefaut(), nullptr, std::nullopt)["charge"]["bilan"].is_null());
}

TEST(EcransMinireseau, UneBorneSaisieFigeLaGrilleSeulementSiElleChange) {
    const auto neuve = etudeMinireseauParDefaut();
    auto e = modifierAxe(neuve, "champ", {.min = neuve.grille.champ.min});
    EXPECT_EQ(e.grille.automatique, std::optional<bool>(true));
    e = modifierAxe(std::move(e), "champ", {.max = 155.0});
    EXPECT_EQ(e.grille.automatique, std::optional<bool>(false));
    EXPECT_EQ(e.grille.champ, (PlageGrille{70, 155, 10}));
    // Une cellule effacée rend la borne nulle : c'est aussi un changement.
    auto f = modifierAxe(neuve, "stockage", {.pas = std::optional<double>()});
    EXPECT_EQ(f.grille.stockage.pas, std::nullopt);
    EXPECT_EQ(f.grille.automatique, std::optional<bool>(false));
    EXPECT_THROW(modifierAxe(neuve, "groupe", {}), ErreurEntree);

    const auto s = projectionEcrans(e, nullptr, std::nullopt)["simulation"];
    EXPECT_EQ(s["bornesNonAtteintes"], json::parse(R"([{"axe":"champ","dernier":150}])"));
    EXPECT_EQ(s["configurations"]["total"], 9 * 9);
    // Sans poste de charge, ni pré-dimensionnement ni alerte.
    EXPECT_TRUE(s["equilibreKwc"].is_null());
    EXPECT_TRUE(s["journeeKwh"].is_null());
    EXPECT_TRUE(s["alertes"].empty());
}

TEST(EcransMinireseau, GroupeEtFacteursEmission) {
    auto e = choisirFacteurEmission(etudeMinireseauParDefaut(), "giec-2006-gazole");
    EXPECT_FALSE(e.groupe.has_value());  // sans groupe, rien ne s'écrit
    e = ajouterGroupe(std::move(e));
    e = choisirFacteurEmission(std::move(e), "giec-2006-gazole");
    EXPECT_EQ(json(**e.groupe->facteurEmissionKgParL).dump(), "2.676492");
    EXPECT_EQ(e.groupe->facteurEmissionSource, std::optional<std::optional<std::string>>("GIEC 2006, gazole (dérivé)"));
    // Une valeur tapée, même égale à celle de la bibliothèque, n'est plus sourcée.
    e = saisirFacteurEmission(std::move(e), 2.676492);
    ASSERT_TRUE(e.groupe->facteurEmissionSource.has_value());
    EXPECT_FALSE(e.groupe->facteurEmissionSource->has_value());
    EXPECT_THROW(choisirFacteurEmission(e, "inconnu"), ErreurEntree);

    e.groupe->prixLitreCarburant = std::optional<double>(12000);
    e = ajouterGroupe(retirerGroupe(std::move(e)));
    EXPECT_EQ(*e.groupe, (GroupeMinireseau{std::nullopt, 0, 1, {}, {}, {}, {}, {}}));
}

TEST(EcransMinireseau, LaPremiereSaisieEconomiqueCreeLeBloc) {
    const auto e = modifierEconomie(etudeMinireseauParDefaut(), "opexAnnuel", 1000.0);
    ASSERT_TRUE(e.economie.has_value());
    EXPECT_EQ(e.economie->opexAnnuel, 1000.0);
    EXPECT_FALSE(e.economie->tauxActualisation.has_value());
    EXPECT_FALSE(e.economie->capexComplement.has_value());
    EXPECT_THROW(modifierEconomie(e, "inconnu", 1.0), ErreurEntree);
    // Sans résultat, pas de taille ni de montant, mais le complément saisi se montre.
    const auto c = projectionEcrans(modifierEconomie(e, "capexComplement", 5e6), nullptr, std::nullopt)["couts"];
    EXPECT_TRUE(c["tailles"].is_null());
    EXPECT_TRUE(c["montants"]["total"].is_null());
    EXPECT_EQ(c["montants"]["complement"], 5e6);
    EXPECT_TRUE(c["lcoe"].is_null());
}

TEST(EcransMinireseau, CoutDuKwhSansDecimaleAPartirDeCent) {
    struct Cas {
        double valeur;
        const char* texte;
    };
    for (const auto& c : std::vector<Cas>{{152.4, "152"}, {100, "100"}, {0.1234, "0,123"}})
        EXPECT_EQ(formaterLcoe(c.valeur), c.texte) << c.valeur;
}

TEST(EcransMinireseau, CatalogueDesEcrans) {
    const auto c = catalogueParcours();
    EXPECT_EQ(c["typesPostes"].size(), 4u);
    EXPECT_EQ(c["typesPostes"][0]["type"], "menages");
    EXPECT_EQ(c["bibliothequeFacteursEmission"][1]["valeurKgParL"], 2.66155);
    EXPECT_EQ(c["monnaies"], json::parse(R"(["GNF","USD","EUR","XOF"])"));
}
