// Grille automatique : exemples chiffrés, pré-dimensionnement impossible,
// alertes d'une grille manuelle et bornes non finies refusées.
#include <gtest/gtest.h>

#include <limits>

#include "commun/erreurs.h"
#include "minireseau/grille_auto.h"

using namespace merivo;

namespace {

void attendreAxe(const PlageAxe& a, double min, double max, double pas) {
    EXPECT_EQ(a.min, min);
    EXPECT_EQ(a.max, max);
    EXPECT_EQ(a.pas, pas);
}

DonneesPreDimensionnement etude() {
    DonneesPreDimensionnement e;
    e.energiesJourKwh = {100.0, 50.0};
    e.climatologie = std::vector<double>{5, 5.5, 6, 6, 5.5, 5, 4.5, 4, 4.5, 5, 5, 5};
    e.facteurParMois.assign(12, 1.0);
    e.facteurParMois[2] = 1.2;
    e.facteurParAnnee = {1.0, 1.1};
    e.degradationAnnuelle = 0.01;
    e.horizonAnnees = 2;
    e.pr = 0.75;
    return e;
}

}  // namespace

TEST(GrilleAuto, ExemplesChiffres) {
    const std::vector<double> echelles{0.7, 1, 1.3};
    GrilleAuto g = grilleAutomatique({71, 400}, echelles);
    attendreAxe(g.champ, 30, 150, 10);
    attendreAxe(g.stockage, 25, 625, 50);
    g = grilleAutomatique({10, 50}, echelles);
    attendreAxe(g.champ, 5, 21, 1);
    attendreAxe(g.stockage, 5, 75, 5);
    // Échelles absentes ou toutes non positives : 1 pour les deux bouts.
    EXPECT_TRUE(memeAxe(grilleAutomatique({71, 400}, std::nullopt).champ,
                        grilleAutomatique({71, 400}, std::vector<double>{-1, 0}).champ));
    attendreAxe(grilleAutomatique({71, 400}, std::nullopt).champ, 55, 115, 5);  // 56,8 à 113,6
}

TEST(GrilleAuto, BornesNonFiniesRefusees) {
    const double infini = std::numeric_limits<double>::infinity();
    EXPECT_THROW(axeArrondi(1, infini), ErreurMinireseau);
    EXPECT_THROW(axeArrondi(std::numeric_limits<double>::quiet_NaN(), 10), ErreurMinireseau);
    // Une borne finie immense se termine.
    EXPECT_LE((1e300 - axeArrondi(1, 1e300).min) / axeArrondi(1, 1e300).pas, 20);
}

TEST(GrilleAuto, PreDimensionnement) {
    const auto pre = preDimensionner(etude());
    ASSERT_TRUE(pre);
    // Mois le plus défavorable : août (4 kWh/m²/j) ; mars a la plus forte charge.
    const double vieillissement = 1 - 0.01 * (2 - 1);
    EXPECT_DOUBLE_EQ(pre->champKwc, 150 * 1.0 * 1.1 / (4 * 1.0 * 0.75 * vieillissement));
    EXPECT_DOUBLE_EQ(pre->journeeKwh, 150 * 1.2 * 1.1);
    // Cas impossibles : aucune grille, aucune alerte.
    std::vector<DonneesPreDimensionnement> impossibles(5, etude());
    impossibles[0].energiesJourKwh.clear();
    impossibles[1].climatologie.reset();
    (*impossibles[2].climatologie)[3] = 0;
    impossibles[3].planActif = true;  // sans latitude
    impossibles[4].planActif = true;
    impossibles[4].latitudeDeg = -5;  // refusé par le contrôle du plan
    impossibles[4].orientationDeg = 0;
    impossibles[4].fractionDiffuse = 0.3;
    impossibles[4].albedo = 0.2;
    impossibles[4].inclinaisonDeg = 10;
    for (const auto& e : impossibles) {
        EXPECT_FALSE(preDimensionner(e));
        EXPECT_FALSE(appliquerGrilleAuto(true, e, std::nullopt, {}, {}));
        EXPECT_TRUE(detecterAlertesGrille(false, e, {1}, {1}).empty());
    }
}

TEST(GrilleAuto, ApplicationEtAlertes) {
    const DonneesPreDimensionnement e = etude();
    const auto pre = *preDimensionner(e);
    const auto g = appliquerGrilleAuto(true, e, std::nullopt, {}, {});
    ASSERT_TRUE(g);
    EXPECT_FALSE(appliquerGrilleAuto(true, e, std::nullopt, g->champ, g->stockage));  // inchangée
    EXPECT_FALSE(appliquerGrilleAuto(false, e, std::nullopt, {}, {}));
    EXPECT_TRUE(detecterAlertesGrille(true, e, {1}, {1}).empty());
    // Dernier champ égal au besoin, premier à 1,25 fois : pas d'alerte.
    EXPECT_TRUE(detecterAlertesGrille(false, e, {1.25 * pre.champKwc, pre.champKwc * 2}, {}).empty());
    auto a = detecterAlertesGrille(false, e, {1, 2}, {0.1 * pre.journeeKwh});
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].cle, "champ_trop_petit");
    EXPECT_EQ(a[0].borne, 2);
    EXPECT_EQ(a[1].cle, "stockage_trop_petit");
    a = detecterAlertesGrille(false, e, {2 * pre.champKwc}, {2 * pre.journeeKwh});
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].cle, "champ_trop_grand");
    EXPECT_EQ(a[1].cle, "stockage_trop_grand");
    EXPECT_EQ(a[1].besoin, pre.journeeKwh);
    // Axe sans valeur : pas d'alerte pour lui.
    EXPECT_EQ(detecterAlertesGrille(false, e, {}, {2 * pre.journeeKwh}).size(), 1u);
}
