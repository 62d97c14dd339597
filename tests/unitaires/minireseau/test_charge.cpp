// Modèle de charge : profil, facteurs mensuels, croissance et refus.
#include <gtest/gtest.h>

#include <vector>

#include "commun/erreurs.h"
#include "minireseau/charge.h"

using namespace merivo;

namespace {

std::vector<double> pic(int heure, double poids = 1) {
    std::vector<double> p(24, 0.0);
    p[heure] = poids;
    return p;
}

struct Sequence {
    std::vector<std::int32_t> mois, heures;
};

Sequence jours(int nombre, int moisDebut = 1) {
    Sequence s;
    for (int j = 0; j < nombre; ++j)
        for (int h = 0; h < 24; ++h) {
            s.mois.push_back(moisDebut + j % 12);
            s.heures.push_back(h);
        }
    return s;
}

std::string refus(const std::vector<PosteCharge>& postes, const std::vector<double>& mois) {
    try {
        verifierCharge(postes, mois);
    } catch (const ErreurMinireseau& e) {
        EXPECT_EQ(e.code(), "CHARGE_INVALIDE");
        return e.what();
    }
    return "";
}

}  // namespace

TEST(Charge, PicUniqueAMidi) {
    const Sequence s = jours(3);
    const SerieCharge c = serieChargeHoraire({{"pompe", 10, pic(12)}}, std::vector<double>(12, 1.0), s.mois, s.heures);
    EXPECT_EQ(c.profilJourneeKw[12], 10);
    EXPECT_EQ(c.profilJourneeKw[11], 0);
    EXPECT_EQ(c.pointeKw, 10);
    EXPECT_EQ(c.energieJourSimuleeKwh, 10);
    for (std::size_t i = 0; i < s.heures.size(); ++i) EXPECT_EQ(c.serieKw[i], s.heures[i] == 12 ? 10 : 0);
}

TEST(Charge, FormeProportionnelleEtFacteursMensuels) {
    const Sequence s = jours(2);
    std::vector<double> a(24, 1.0), b(24, 2.0);
    a[3] = 4;
    b[3] = 8;
    const auto ca = serieChargeHoraire({{"a", 12, a}}, std::vector<double>(12, 1.0), s.mois, s.heures);
    const auto cb = serieChargeHoraire({{"b", 12, b}}, std::vector<double>(12, 1.0), s.mois, s.heures);
    EXPECT_EQ(ca.profilJourneeKw, cb.profilJourneeKw);
    std::vector<double> fm(12, 1.0);
    fm[1] = 2;  // février : le second jour
    const auto cm = serieChargeHoraire({{"a", 12, a}}, fm, s.mois, s.heures);
    EXPECT_EQ(cm.profilJourneeKw, ca.profilJourneeKw);
    EXPECT_EQ(cm.pointeKw, ca.pointeKw);
    EXPECT_DOUBLE_EQ(cm.energieJourSimuleeKwh, 18);
    EXPECT_EQ(cm.serieKw[24 + 3], 2 * ca.serieKw[3]);
}

TEST(Charge, AnneeEtEchelle) {
    const Sequence s = jours(1);
    ChargeMinireseau ch{{{"a", 24, std::vector<double>(24, 1.0)}}, std::vector<double>(12, 1.0), {{1, 1.1, 1.2}}};
    const SerieCharge base = serieChargeAnnee(ch, s.mois, s.heures, 1);
    EXPECT_EQ(base.serieKw[0], 1);
    const SerieCharge a3 = serieChargeAnnee(ch, s.mois, s.heures, 3, 0.7);
    const double m = 1.2 * 0.7;
    EXPECT_EQ(a3.serieKw[5], base.serieKw[5] * m);
    EXPECT_EQ(a3.profilJourneeKw[5], base.profilJourneeKw[5] * m);
    EXPECT_EQ(a3.energieJourSimuleeKwh, base.energieJourSimuleeKwh * m);
    EXPECT_EQ(a3.pointeKw, base.pointeKw * m);
    EXPECT_NEAR(a3.pointeKw, 0.84, 1e-15);
}

TEST(Charge, Refus) {
    const std::vector<double> douze(12, 1.0);
    std::vector<double> moisNan = douze;
    moisNan[4] = std::nan("");
    std::vector<double> poidsNeg(24, 1.0);
    poidsNeg[2] = -1;
    const struct {
        std::vector<PosteCharge> postes;
        std::vector<double> mois;
        std::string message;
    } cas[] = {
        {{}, douze, "aucun poste de charge"},
        {{{"a", 1, pic(0)}}, std::vector<double>(11, 1.0), "12 facteurs mensuels attendus, 11 reçus"},
        {{{"a", 1, pic(0)}}, moisNan, "facteur mensuel invalide : NaN"},
        {{{"frigo", 1, std::vector<double>(23, 1.0)}}, douze, "poste frigo : 24 poids attendus, 23 reçus"},
        {{{"frigo", -0.5, pic(0)}}, douze, "poste frigo : énergie journalière invalide (-0.5)"},
        {{{"frigo", 1, poidsNeg}}, douze, "poste frigo : poids négatif"},
        {{{"frigo", 1, std::vector<double>(24, 0.0)}}, douze, "poste frigo : profil entièrement nul"},
    };
    for (const auto& c : cas) EXPECT_EQ(refus(c.postes, c.mois), c.message);
}

TEST(Charge, HeureEtMoisHorsBornes) {
    Sequence s = jours(1);
    s.heures[5] = 24;
    try {
        serieChargeHoraire({{"a", 1, pic(0)}}, std::vector<double>(12, 1.0), s.mois, s.heures);
        FAIL();
    } catch (const ErreurMinireseau& e) {
        EXPECT_EQ(std::string(e.what()), "heure invalide au pas 5 : 24");
    }
    s = jours(1);
    s.mois[7] = 13;  // indexerait au-delà des 12 facteurs
    EXPECT_THROW(serieChargeHoraire({{"a", 1, pic(0)}}, std::vector<double>(12, 1.0), s.mois, s.heures), ErreurMinireseau);
}

TEST(Charge, VieillissementEtMoyenneParHeure) {
    EXPECT_EQ(facteurVieillissement(0.01, 1), 1);
    EXPECT_DOUBLE_EQ(capaciteVieillie(100, 0.02, 6), 90);
    const std::vector<double> serie{1, 2, 3, 5};
    const std::vector<std::int32_t> heures{0, 1, 0, 1};
    const auto m = moyenneParHeure(serie, heures);
    EXPECT_EQ(m[0], 2);
    EXPECT_EQ(m[1], 3.5);
    EXPECT_EQ(m[2], 0);
}
