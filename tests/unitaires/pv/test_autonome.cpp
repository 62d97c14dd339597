/*
 * Checks the autonomous PV sizing by running small cases whose results can be worked out by hand.
 * A shared builder turns the default study into a sizing input, and most cases alter one part of
 * it before calling the sizing and reading the result or the refusal. The monthly balance is
 * tested apart, on hand-written month rows, so it does not depend on what the sizing produces.
 * Months are indexed from 0 throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "commun/erreurs.h"
#include "pv/autonome.h"

namespace {

using namespace merivo::pv;

// Each call returns a fresh input, so a test may alter it freely. Sunshine is the same for all
// twelve months and the performance ratio is fixed at 0.75, which keeps expected productions
// simple products.
EntreeDimensionnementPvAutonome entreeParDefaut(double hse = 4.5) {
    auto s = saisiePvAutonomeParDefaut();
    EntreeDimensionnementPvAutonome e;
    for (auto& a : s.appareils) e.appareils.push_back(versAppareilDimensionnement(a));
    e.joursAutonomie = s.joursAutonomie;
    e.hseParMois = std::vector<double>(12, hse);
    e.pr = 0.75;
    // Dereferenced unchecked: the default study must name a known battery preset, since an unknown
    // key yields an empty optional.
    e.batterie = *presetBatterie(s.batterie);
    e.puissanceModuleWc = s.moduleWc;
    e.couts = CoutsDimensionnement{s.couts.kwcInstalle, s.couts.kwhBatterie, s.couts.onduleurParKw, s.couts.kwhEvite};
    return e;
}

TEST(PvAutonome, MomentsEtPresets) {
    auto soir = profil24Moment("soir");
    auto jour = profil24Moment("jour");
    double nSoir = 0, nJour = 0;
    for (int h = 0; h < 24; ++h) {
        nSoir += soir[h];
        nJour += jour[h];
    }
    // The sum fixes the number of hours and the next two checks fix the edges: 18 and 22 are
    // inside the evening, 17 and 23 outside.
    EXPECT_EQ(nSoir, heuresSoir);
    EXPECT_EQ(soir[18] + soir[22], 2);
    EXPECT_EQ(soir[17] + soir[23], 0);
    EXPECT_EQ(nJour, heuresJour);
    EXPECT_EQ(jour[7] + jour[17], 2);
    EXPECT_EQ(profil24Moment("jour_nuit")[3], 1);
    EXPECT_EQ(partNuitMoment("jour"), 0);
    EXPECT_EQ(partNuitMoment("soir"), 1);
    // Day covers hours 7 to 17 inclusive, 11 hours, so a round-the-clock appliance has 24 − 11 =
    // 13 night hours.
    EXPECT_DOUBLE_EQ(partNuitMoment("jour_nuit"), 13.0 / 24);
    auto plomb = *presetBatterie("plomb");
    EXPECT_EQ(plomb.profondeurDecharge, 0.5);
    EXPECT_EQ(plomb.rendementBatterie, 0.8);
    EXPECT_EQ(plomb.rendementOnduleur, 0.92);
    EXPECT_FALSE(presetBatterie("nickel").has_value());
}

TEST(PvAutonome, EtudeParDefaut) {
    auto r = dimensionnerPvAutonome(entreeParDefaut());
    EXPECT_DOUBLE_EQ(r.bilan.energieJourKwh, 1.8);
    EXPECT_DOUBLE_EQ(r.bilan.energieNuitKwh, 1.1125);
    EXPECT_DOUBLE_EQ(r.bilan.pointeKw, 0.21);
    EXPECT_NEAR(r.capaciteBatterieKwh, 2.63158, 5e-6);
    // 1.9236 / (4.5 × 0.75) ≈ 0.570 kWc is needed; with 0.55 kWc modules that is 1.04, rounded up
    // to 2.
    EXPECT_EQ(r.nombreModules, 2);
    EXPECT_DOUBLE_EQ(r.puissanceChampKwc, 1.1);
    EXPECT_DOUBLE_EQ(r.puissanceOnduleurKw, 0.21);
    EXPECT_EQ(r.hseDimensionnementKwhM2J, 4.5);
    // With twelve equal months the tie goes to the first.
    EXPECT_EQ(r.moisDefavorable, 0);
    // Besoin des panneaux S = 1,8 + 1,1125 × (1/0,9 − 1) ≈ 1,9236 kWh/j.
    EXPECT_NEAR(r.parMois[0].besoinPvKwh / 31, 1.9236, 5e-5);
    EXPECT_DOUBLE_EQ(r.parMois[1].consommationKwh, 1.8 * 28);
    EXPECT_DOUBLE_EQ(r.prodMoisKwh[0], 1.1 * 4.5 * 0.75 * 31);
    // Capped at 1, although 1.1 × 4.5 × 0.75 ≈ 3.71 kWh a day is well above the need.
    EXPECT_EQ(r.tauxAutonomie, 1);
    double somme = 0;
    for (double p : r.prodMoisKwh) somme += p;
    EXPECT_DOUBLE_EQ(r.productibleAnnuelKwh, somme);
    ASSERT_TRUE(r.economie.has_value());
    EXPECT_DOUBLE_EQ(r.economie->coutInstallationUsd, 1.1 * 7740000 + r.capaciteBatterieKwh * 3440000 + 0.21 * 2580000);
    EXPECT_DOUBLE_EQ(r.economie->economiesAnnuellesUsd, 1.8 * 365 * 3440);
}

TEST(PvAutonome, MoisDefavorableEtMoyenne) {
    auto e = entreeParDefaut();
    e.hseParMois = {5, 5, 5, 4, 5, 5, 4, 5, 5, 5, 5, 5};
    EXPECT_EQ(dimensionnerPvAutonome(e).moisDefavorable, 3);  // le premier des deux
    e.baseDimensionnement = "moyenne_annuelle";
    auto r = dimensionnerPvAutonome(e);
    EXPECT_FALSE(r.moisDefavorable.has_value());
    EXPECT_DOUBLE_EQ(r.hseDimensionnementKwhM2J, 58.0 / 12);
    // Sur la moyenne, un mois sombre n'est pas couvert : couverture partielle.
    e.hseParMois[5] = 0.5;
    r = dimensionnerPvAutonome(e);
    // Two modules yield 1.1 × 0.5 × 0.75 ≈ 0.41 kWh a day in that month, against a need of about
    // 1.92.
    EXPECT_LT(r.parMois[5].couverture, 1);
    EXPECT_LT(r.tauxAutonomie, 1);
}

TEST(PvAutonome, AppareilsTousNuls) {
    auto e = entreeParDefaut();
    for (auto& a : e.appareils) a.puissanceW = 0;
    auto r = dimensionnerPvAutonome(e);
    EXPECT_EQ(r.capaciteBatterieKwh, 0);
    EXPECT_EQ(r.nombreModules, 0);
    EXPECT_EQ(r.puissanceChampKwc, 0);
    // A month without need counts as fully covered, yet the overall rate below is 0, so the two
    // must not be derived from each other.
    for (auto& m : r.parMois) EXPECT_EQ(m.couverture, 1);
    EXPECT_EQ(r.tauxAutonomie, 0);
    EXPECT_EQ(r.economie->coutInstallationUsd, 0);
    // No consumption means no savings, hence a payback time that is infinite rather than zero.
    EXPECT_TRUE(std::isinf(r.economie->tempsRetourAns));
    e.couts.reset();
    EXPECT_FALSE(dimensionnerPvAutonome(e).economie.has_value());
}

// Ensoleillement nul, module nul, mauvais compte de mois : refus motivé, jamais
// un nombre de modules tiré d'un infini.
TEST(PvAutonome, RefusDuDimensionnement) {
    struct Cas {
        const char* nom;
        void (*modifier)(EntreeDimensionnementPvAutonome&);
        const char* message;
    } cas[] = {
        {"ensoleillement nul", [](EntreeDimensionnementPvAutonome& e) { e.hseParMois[4] = 0; },
         "nombre de modules non calculable (résultat infini)"},
        {"ensoleillement et besoin nuls",
         [](EntreeDimensionnementPvAutonome& e) {
             // Zero need over zero sunshine gives 0/0, which is not a number, whereas a positive
             // need over zero gives infinity; the two have distinct messages.
             e.hseParMois[4] = 0;
             for (auto& a : e.appareils) a.heuresParJour = 0;
         },
         "nombre de modules non calculable (résultat indéterminé)"},
        {"module de 0 Wc", [](EntreeDimensionnementPvAutonome& e) { e.puissanceModuleWc = 0; },
         "puissance de module invalide (Wc <= 0)"},
        {"onze mois", [](EntreeDimensionnementPvAutonome& e) { e.hseParMois.pop_back(); },
         "12 HSE mensuelles attendues, 11 reçues"},
    };
    for (auto& k : cas) {
        auto e = entreeParDefaut();
        k.modifier(e);
        try {
            dimensionnerPvAutonome(e);
            // Reached only if the sizing returned without throwing; otherwise a missing refusal
            // would pass unnoticed.
            ADD_FAILURE() << k.nom;
        } catch (const merivo::ErreurDomaine& x) {
            EXPECT_EQ(std::string(x.what()), k.message) << k.nom;
        }
    }
}

// Le mois serré est le premier des plus faibles ; un besoin nul compte pour
// une couverture pleine et ne donne aucune marge ; sans mois, tout vaut zéro.
TEST(PvAutonome, BilanMensuel) {
    // Surplus counts production beyond the need, not beyond consumption: the first case gives 15 −
    // 10 = 5 and its two short months add nothing. The tight month follows production over need,
    // uncapped: in the second case both coverages are 1, but 12/10 = 1.2 loses to the 1 assigned
    // to a zero need, so month 1 is chosen with margin 0.
    struct Cas {
        const char* nom;
        std::vector<MoisDimensionnement> parMois;  // {mois, production, consommation, besoin, couverture}
        double conso, surplus;
        std::vector<int> deficit;
        int moisSerre;
        double marge;
    } cas[] = {
        {"égalité : le premier",
         {{0, 15, 8, 10, 1}, {1, 8, 9, 10, 0.8}, {2, 16, 9, 20, 0.8}},
         26, 5, {1, 2}, 1, 8.0 / 10 - 1},
        {"besoin nul", {{0, 12, 10, 10, 1}, {1, 3, 0, 0, 1}}, 10, 5, {}, 1, 0},
        {"aucun mois", {}, 0, 0, {}, 0, 0},
    };
    for (const auto& k : cas) {
        ResultatDimensionnementPvAutonome r{};
        r.parMois = k.parMois;
        const auto b = bilanMensuel(r);
        EXPECT_DOUBLE_EQ(b.consommationAnnuelleKwh, k.conso) << k.nom;
        EXPECT_DOUBLE_EQ(b.surplusKwh, k.surplus) << k.nom;
        EXPECT_EQ(b.moisDeficit, k.deficit) << k.nom;
        EXPECT_EQ(b.moisSerre, k.moisSerre) << k.nom;
        EXPECT_DOUBLE_EQ(b.margeMoisSerre, k.marge) << k.nom;
    }
}

}  // namespace
