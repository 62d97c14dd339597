// Relevé détaillé : coupures, calendrier, statistiques, semaine critique et
// égalité des totaux avec la répartition horaire.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "commun/erreurs.h"
#include "minireseau/releve.h"

using namespace merivo;

namespace {

// Série sans PV ni stockage dont le non-servi de chaque heure vaut la charge.
struct Serie {
    std::vector<double> pv, charge;
    std::vector<std::int32_t> mois, heures;
};

Serie deficits(const std::vector<double>& manque) {
    Serie s;
    for (std::size_t i = 0; i < manque.size(); ++i) {
        s.pv.push_back(0);
        s.charge.push_back(manque[i]);
        s.mois.push_back(1);
        s.heures.push_back(static_cast<std::int32_t>(i % 24));
    }
    return s;
}

EntreeReleve entree(const Serie& s, double capacite = 0) {
    EntreeReleve e;
    e.pvKw = s.pv;
    e.chargeKw = s.charge;
    e.mois = s.mois;
    e.heures = s.heures;
    e.capaciteUtileKwh = capacite;
    e.periode = {"2001-01", "2001-12"};
    e.anneeHorizon = 5;
    return e;
}

// Une année calendaire depuis un mois donné, jours de 24 h, 30 jours par mois.
Serie annees(int moisDebut, int nombreMois, double pv, double charge) {
    Serie s;
    int m = moisDebut;
    for (int k = 0; k < nombreMois; ++k) {
        for (int j = 0; j < 30; ++j)
            for (int h = 0; h < 24; ++h) {
                s.pv.push_back(h >= 8 && h < 16 ? pv : 0);
                s.charge.push_back(charge);
                s.mois.push_back(m);
                s.heures.push_back(h);
            }
        m = m % 12 + 1;
    }
    return s;
}

}  // namespace

TEST(Releve, ClassesDeCoupures) {
    const Serie s = deficits({0, 0.5, 0.5, 0, 0.0005, 2, 0});
    const ResultatReleve r = simulerReleve(entree(s));
    const double annees = 7.0 / 8760;
    EXPECT_DOUBLE_EQ(r.releve.coupures.nombreAn, 2 / annees);
    EXPECT_DOUBLE_EQ(r.releve.coupures.heuresAn, 3 / annees);
    ASSERT_TRUE(r.releve.coupures.plusLongue);
    EXPECT_EQ(r.releve.coupures.plusLongue->heures, 2);
    EXPECT_EQ(r.releve.coupures.plusLongue->energieKwh, 1);
    EXPECT_EQ(r.releve.coupures.plusLongue->debut.heure, 1);
    EXPECT_EQ(r.releve.coupures.plusLongue->debut.annee, 2001);
    EXPECT_DOUBLE_EQ(r.releve.coupures.classes[0].nombreAn, 1 / annees);  // 1 h
    EXPECT_DOUBLE_EQ(r.releve.coupures.classes[1].nombreAn, 1 / annees);  // 2 h → classe 3
    EXPECT_FALSE(r.releve.coupures.classes[5].jusquaH);
    EXPECT_DOUBLE_EQ(r.totaux.nonServieEnergieKwh, 3.0005);
    // Seuil exact : 0,001 kWh n'est pas une heure de coupure et ferme l'événement.
    const ResultatReleve seuil = simulerReleve(entree(deficits({1, 0.001, 1})));
    EXPECT_DOUBLE_EQ(seuil.releve.coupures.nombreAn, 2 / (3.0 / 8760));
}

TEST(Releve, LongueursDeClasses) {
    const struct {
        int heures;
        int classe;
    } cas[] = {{1, 0}, {2, 1}, {3, 1}, {24, 4}, {25, 5}};
    for (const auto& c : cas) {
        std::vector<double> manque(c.heures, 1.0);
        manque.push_back(0);
        const ResultatReleve r = simulerReleve(entree(deficits(manque)));
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(r.releve.coupures.classes[k].nombreAn > 0, k == c.classe) << c.heures << " h, classe " << k;
    }
    // Deux événements de même longueur : le premier est le plus long.
    const ResultatReleve r = simulerReleve(entree(deficits({2, 2, 0, 3, 3})));
    EXPECT_EQ(r.releve.coupures.plusLongue->energieKwh, 4);
}

TEST(Releve, CapaciteNulleEtSemaineSansDefaillance) {
    Serie s = annees(1, 1, 10, 1);  // PV abondant le jour, déficit la nuit
    for (double& c : s.charge) c = 0;
    const ResultatReleve r = simulerReleve(entree(s));
    EXPECT_FALSE(r.releve.stockage);
    EXPECT_FALSE(r.releve.carteEtatCharge);
    EXPECT_FALSE(r.releve.groupe);
    ASSERT_TRUE(r.releve.semaineCritique);
    EXPECT_EQ(r.releve.semaineCritique->critere, "stockage");
    EXPECT_EQ(r.releve.semaineCritique->debut.jour, 1);
    EXPECT_EQ(r.releve.semaineCritique->debut.heure, 0);
    EXPECT_EQ(r.releve.semaineCritique->pvKw.size(), 168u);
}

TEST(Releve, GroupeArreteEtStatistiques) {
    Serie s = annees(1, 1, 0, 0);
    EntreeReleve e = entree(s, 10);
    e.groupe = GroupeEntrees{5, 0.3, 1};
    const ResultatReleve r = simulerReleve(e);
    ASSERT_TRUE(r.releve.groupe);
    EXPECT_EQ(r.releve.groupe->heuresAn, 0);
    EXPECT_EQ(r.releve.groupe->chargeMoyenne, 0);
    ASSERT_TRUE(r.releve.stockage);
    EXPECT_EQ(r.releve.stockage->etatChargeMoyen, 0.5);
    EXPECT_EQ(r.releve.stockage->histogramme[5], 1);
}

TEST(Releve, StatistiquesDuGroupe) {
    // Sans stockage : heure 1, manque 2 sous un minimum de 5 (1 h au minimum,
    // charge 0,5) ; heure 2, manque 8 (charge 0,8) ; heure 3 sans manque.
    Serie s = deficits({2, 8, 0});
    EntreeReleve e = entree(s);
    e.groupe = GroupeEntrees{10, 0.5, 1};
    const ResultatReleve r = simulerReleve(e);
    const double annees = 3.0 / 8760;
    ASSERT_TRUE(r.releve.groupe);
    EXPECT_DOUBLE_EQ(r.releve.groupe->heuresAn, 2 / annees);
    EXPECT_DOUBLE_EQ(r.releve.groupe->demarragesAn, 1 / annees);
    EXPECT_DOUBLE_EQ(r.releve.groupe->heuresMinimumAn, 1 / annees);
    EXPECT_DOUBLE_EQ(r.releve.groupe->chargeMoyenne, 0.65);
    EXPECT_EQ(r.releve.groupe->histogrammeCharge[5], 0.5);
    EXPECT_EQ(r.releve.groupe->histogrammeCharge[8], 0.5);
    EXPECT_EQ(r.totaux.dissipeGroupeKwh, 3);
    EXPECT_DOUBLE_EQ(r.releve.parMois[0].groupeProduitKwh, 13 / annees);
    EXPECT_DOUBLE_EQ(r.releve.parMois[0].groupeKwh, 10 / annees);
    EXPECT_EQ(r.releve.parMois[0].lpsp, 0);
    EXPECT_FALSE(r.releve.pireMois);  // aucun non-servi
}

TEST(Releve, CalendrierDepuisJuilletEtPeriodeIllisible) {
    const Serie s = annees(7, 12, 3, 1);
    EntreeReleve e = entree(s, 5);
    e.periode = {"2003-07", "2004-06"};
    const ResultatReleve r = simulerReleve(e);
    ASSERT_EQ(r.releve.parAnnee.size(), 2u);
    EXPECT_EQ(r.releve.parAnnee[0].annee, 2003);
    EXPECT_EQ(r.releve.parAnnee[0].heures, 6 * 30 * 24);
    EXPECT_EQ(r.releve.parAnnee[1].annee, 2004);
    for (const auto& m : r.releve.parMois) {
        ASSERT_TRUE(m.pire);  // chaque mois a de la charge
        EXPECT_TRUE(m.pire->annee);
    }
    e.periode = {"juillet", "2004-06"};
    const ResultatReleve illisible = simulerReleve(e);
    EXPECT_FALSE(illisible.releve.parAnnee[0].annee);
    EXPECT_FALSE(illisible.releve.parMois[0].pire->annee);
    if (illisible.releve.semaineCritique) {
        EXPECT_FALSE(illisible.releve.semaineCritique->debut.annee);
    }
}

TEST(Releve, DatesDeLaCoupureEtDeLaSemaineCritique) {
    // Juillet 2003 à juin 2004, mois de 30 jours ; une seule coupure de 100 h
    // à partir du 10 février 2004 à 0 h (pas 5 256).
    Serie s = annees(7, 12, 0, 0);
    for (std::size_t i = 5256; i < 5356; ++i) s.charge[i] = 1;
    EntreeReleve e = entree(s);
    e.periode = {"2003-07", "2004-06"};
    const ResultatReleve r = simulerReleve(e);
    ASSERT_TRUE(r.releve.coupures.plusLongue);
    const DateReleve& d = r.releve.coupures.plusLongue->debut;
    EXPECT_EQ(d.annee, 2004);
    EXPECT_EQ(d.mois, 2);
    EXPECT_EQ(d.jour, 10);
    EXPECT_EQ(d.heure, 0);
    // Toutes les semaines qui couvrent la coupure ont la même somme : la plus
    // tôt gagne, celle du 8 février à minuit.
    ASSERT_TRUE(r.releve.semaineCritique);
    EXPECT_EQ(r.releve.semaineCritique->critere, "defaillance");
    EXPECT_EQ(r.releve.semaineCritique->debut.annee, 2004);
    EXPECT_EQ(r.releve.semaineCritique->debut.mois, 2);
    EXPECT_EQ(r.releve.semaineCritique->debut.jour, 8);
    EXPECT_EQ(r.releve.semaineCritique->nonServieKw[48], 1);
    EXPECT_EQ(r.releve.pireMois->annee, 2004);
    EXPECT_EQ(r.releve.pireMois->mois, 2);
}

TEST(Releve, SemaineCritiqueAbsente) {
    const Serie courte = deficits(std::vector<double>(167, 1.0));
    EXPECT_FALSE(simulerReleve(entree(courte)).releve.semaineCritique);
    // Minuit seulement trop tard pour tenir 168 h.
    Serie tard = deficits(std::vector<double>(200, 1.0));
    for (std::size_t i = 0; i < tard.heures.size(); ++i) tard.heures[i] = i == 100 ? 0 : 5;
    EXPECT_FALSE(simulerReleve(entree(tard)).releve.semaineCritique);
}

TEST(Releve, TotauxIdentiquesALaRepartition) {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> u(0, 1);
    Serie s = annees(1, 24, 0, 0);
    for (std::size_t i = 0; i < s.pv.size(); ++i) {
        const int h = s.heures[i];
        s.pv[i] = h >= 7 && h <= 18 ? 30 * u(gen) : 0;
        s.charge[i] = 4 + 6 * u(gen);
    }
    EntreeReleve e = entree(s, 40);
    e.etaCharge = 0.93;
    e.etaDecharge = 0.91;
    e.puissanceChargeMaxKw = 12;
    e.puissanceDechargeMaxKw = 8;
    e.groupe = GroupeEntrees{6, 0.4, 0.9};
    const ResultatReleve r = simulerReleve(e);
    const TotauxDispatch t = simulerStockageGroupe(s.pv, s.charge, 40, 0.93, 0.91, e.groupe, 12.0, 8.0);
    EXPECT_EQ(r.totaux.lpsp, t.lpsp);
    EXPECT_EQ(r.totaux.socFinalKwh, t.socFinalKwh);
    EXPECT_EQ(r.totaux.serviGroupeKwh, t.serviGroupeKwh);
    EXPECT_EQ(r.totaux.ecretageKwh, t.ecretageKwh);
    EXPECT_EQ(r.totaux.demarragesGroupe, t.demarragesGroupe);
    e.groupe.reset();
    const TotauxDispatch sans = simulerStockage(s.pv, s.charge, 40, 0.93, 0.91, 12.0, 8.0);
    EXPECT_EQ(simulerReleve(e).totaux.lpsp, sans.lpsp);
}

TEST(Releve, SeriesDesaligneesEtIndicesHorsBornes) {
    Serie s = deficits({1, 1, 1});
    s.mois.pop_back();
    try {
        simulerReleve(entree(s));
        FAIL();
    } catch (const ErreurMinireseau& e) {
        EXPECT_EQ(std::string(e.what()), "séries du relevé désalignées (pv 3, charge 3, mois 2, heures 3)");
    }
    s = deficits({1, 1, 1});
    s.mois[2] = 13;  // indexerait hors des douze mois
    EXPECT_THROW(simulerReleve(entree(s)), ErreurMinireseau);
    s = deficits({1, 1, 1});
    s.heures[1] = -1;
    EXPECT_THROW(simulerReleve(entree(s)), ErreurMinireseau);
}
