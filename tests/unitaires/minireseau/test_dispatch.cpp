// Répartition horaire : exemples chiffrés, identités de conservation et cas
// limites du stockage et du groupe.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "commun/erreurs.h"
#include "minireseau/dispatch.h"

using namespace merivo;

namespace {

void verifierIdentites(const std::vector<double>& pv, const std::vector<double>& charge, const TotauxDispatch& t,
                       double etaC, double etaD) {
    // PV direct = charge en heure d'excédent, PV en heure de déficit.
    double pvTotal = 0, pvDirect = 0;
    for (std::size_t i = 0; i < pv.size(); ++i) {
        pvTotal += pv[i];
        pvDirect += pv[i] >= charge[i] ? charge[i] : pv[i];
    }
    const double tol = 1e-9 * (1 + pvTotal + t.demandeKwh);
    EXPECT_NEAR(pvTotal, pvDirect + t.energieChargeeKwh + t.ecretageKwh, tol);
    EXPECT_NEAR(t.socFinalKwh - t.socInitialKwh,
                etaC * (t.energieChargeeKwh + t.chargeGroupeKwh) - t.energieDechargeeKwh / etaD, tol);
    EXPECT_NEAR(t.demandeKwh, pvDirect + t.energieDechargeeKwh + t.serviGroupeKwh + t.energieNonServieKwh, tol);
    EXPECT_DOUBLE_EQ(t.ecretageKwh, t.ecreteSaturationKwh + t.ecretePuissanceKwh);
}

}  // namespace

TEST(Dispatch, ExempleStockageSeul) {
    const std::vector<double> pv{5, 0, 0}, charge{1, 9, 2};
    const TotauxDispatch t = simulerStockage(pv, charge, 10, 0.9, 0.9);
    EXPECT_DOUBLE_EQ(t.socInitialKwh, 5);
    EXPECT_DOUBLE_EQ(t.socFinalKwh, 0);
    EXPECT_DOUBLE_EQ(t.energieChargeeKwh, 4);
    EXPECT_NEAR(t.energieDechargeeKwh, 7.74, 1e-12);
    EXPECT_NEAR(t.nonServieEnergieKwh, 3.26, 1e-12);
    EXPECT_EQ(t.nonServiePuissanceKwh, 0);
    EXPECT_EQ(t.ecretageKwh, 0);
    EXPECT_NEAR(t.lpsp, 3.26 / 12, 1e-12);
    EXPECT_EQ(t.heuresGroupe, 0);
    verifierIdentites(pv, charge, t, 0.9, 0.9);
}

TEST(Dispatch, ExempleAvecGroupe) {
    const std::vector<double> pv{5, 0, 0}, charge{1, 9, 2};
    const TotauxDispatch t = simulerStockageGroupe(pv, charge, 10, 0.9, 0.9, GroupeEntrees{10, 0.3, 1});
    EXPECT_NEAR(t.serviGroupeKwh, 1.8506, 1e-12);
    EXPECT_NEAR(t.chargeGroupeKwh, 4.1494, 1e-12);
    EXPECT_EQ(t.dissipeGroupeKwh, 0);
    EXPECT_EQ(t.heuresGroupe, 2);
    EXPECT_EQ(t.demarragesGroupe, 1);
    EXPECT_NEAR(t.energieDechargeeKwh, 9.1494, 1e-12);
    EXPECT_NEAR(t.socFinalKwh, 2.16846, 1e-12);
    EXPECT_EQ(t.lpsp, 0);
    verifierIdentites(pv, charge, t, 0.9, 0.9);
}

TEST(Dispatch, ExempleLimitesDePuissance) {
    const std::vector<double> pv{12, 0}, charge{0, 6};
    const TotauxDispatch t = simulerStockage(pv, charge, 10, 1, 1, 4.0, 3.0);
    EXPECT_EQ(t.energieChargeeKwh, 4);
    EXPECT_EQ(t.ecretePuissanceKwh, 8);
    EXPECT_EQ(t.ecreteSaturationKwh, 0);
    EXPECT_EQ(t.energieDechargeeKwh, 3);
    EXPECT_EQ(t.nonServiePuissanceKwh, 3);
    EXPECT_EQ(t.nonServieEnergieKwh, 0);
    EXPECT_EQ(t.lpsp, 0.5);
    EXPECT_EQ(t.socFinalKwh, 6);
}

TEST(Dispatch, CapaciteNulleEtEgalites) {
    // Capacité nulle : tout excédent est saturation, tout déficit manque d'énergie,
    // même avec une limite de décharge.
    const TotauxDispatch nul = simulerStockage(std::vector<double>{3, 0}, std::vector<double>{1, 2}, 0, 0.9, 0.9,
                                               std::nullopt, 1.0);
    EXPECT_EQ(nul.ecreteSaturationKwh, 2);
    EXPECT_EQ(nul.nonServieEnergieKwh, 2);
    EXPECT_EQ(nul.nonServiePuissanceKwh, 0);
    EXPECT_EQ(nul.socInitialKwh, 0);
    EXPECT_EQ(nul.socFinalKwh, 0);
    // Excédent égal à la place : stocké en entier ; déficit égal au disponible : servi.
    const TotauxDispatch plein = simulerStockage(std::vector<double>{5, 0}, std::vector<double>{0, 10}, 10, 1, 1);
    EXPECT_EQ(plein.ecretageKwh, 0);
    EXPECT_EQ(plein.energieChargeeKwh, 5);
    EXPECT_EQ(plein.nonServieEnergieKwh, 0);
    EXPECT_EQ(plein.socFinalKwh, 0);
    // Limite de charge égale à la place : l'excédent est de la saturation.
    const TotauxDispatch lim = simulerStockage(std::vector<double>{8}, std::vector<double>{0}, 10, 1, 1, 5.0);
    EXPECT_EQ(lim.ecreteSaturationKwh, 3);
    EXPECT_EQ(lim.ecretePuissanceKwh, 0);
    // Demande nulle : LPSP 0.
    EXPECT_EQ(simulerStockage(std::vector<double>{0, 0}, std::vector<double>{0, 0}, 10, 1, 1).lpsp, 0);
}

TEST(Dispatch, GroupeChargeMinimaleEtDemarrages) {
    // Heures : déficit, déficit, excédent, déficit, déficit servi par le stockage.
    const std::vector<double> pv{0, 0, 10, 0, 0}, charge{5, 5, 0, 5, 1};
    // Minimum 0 : la sortie égale le manque, rien n'est stocké ni dissipé.
    const TotauxDispatch t0 = simulerStockageGroupe(pv, charge, 0, 1, 1, GroupeEntrees{10, 0, 1});
    EXPECT_EQ(t0.serviGroupeKwh, 16);
    EXPECT_EQ(t0.chargeGroupeKwh + t0.dissipeGroupeKwh, 0);
    EXPECT_EQ(t0.heuresGroupe, 4);
    EXPECT_EQ(t0.demarragesGroupe, 2);  // l'heure d'excédent arrête le groupe
    // Minimum 1 : toute la puissance disponible, l'excédent est dissipé sans stockage.
    const TotauxDispatch t1 = simulerStockageGroupe(pv, charge, 0, 1, 1, GroupeEntrees{10, 1, 0.8});
    EXPECT_EQ(t1.serviGroupeKwh, 16);
    EXPECT_EQ(t1.dissipeGroupeKwh, 4 * 8 - 16);
    // Un déficit couvert par le stockage arrête aussi le groupe.
    const std::vector<double> pv2{0, 0, 0}, charge2{5, 1, 5};
    const TotauxDispatch t2 = simulerStockageGroupe(pv2, charge2, 2, 1, 1, GroupeEntrees{10, 0.5, 1});
    EXPECT_EQ(t2.heuresGroupe, 2);
    EXPECT_EQ(t2.demarragesGroupe, 2);
}

TEST(Dispatch, GroupeEtCauseDuManque) {
    // Décharge bridée à 1 kW : le groupe comble tout, rien ne reste non servi.
    const TotauxDispatch plein = simulerStockageGroupe(std::vector<double>{0}, std::vector<double>{4}, 10, 1, 1,
                                                       GroupeEntrees{10, 0, 1}, std::nullopt, 1.0);
    EXPECT_EQ(plein.nonServiePuissanceKwh + plein.nonServieEnergieKwh, 0);
    EXPECT_EQ(plein.serviGroupeKwh, 3);
    // Groupe trop petit : le reste garde la cause « puissance » du stockage.
    const TotauxDispatch court = simulerStockageGroupe(std::vector<double>{0}, std::vector<double>{4}, 10, 1, 1,
                                                       GroupeEntrees{2, 0, 1}, std::nullopt, 1.0);
    EXPECT_EQ(court.nonServiePuissanceKwh, 1);
    EXPECT_EQ(court.nonServieEnergieKwh, 0);
}

TEST(Dispatch, SansGroupeIdentiqueAuStockageSeul) {
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(0, 10);
    std::vector<double> pv(500), charge(500);
    for (std::size_t i = 0; i < pv.size(); ++i) {
        pv[i] = (i % 24 > 6 && i % 24 < 18) ? u(gen) : 0;
        charge[i] = u(gen) / 2;
    }
    const TotauxDispatch a = simulerStockage(pv, charge, 20, 0.95, 0.92, 3.0, 4.0);
    const TotauxDispatch b = simulerStockageGroupe(pv, charge, 20, 0.95, 0.92, std::nullopt, 3.0, 4.0);
    EXPECT_EQ(a.lpsp, b.lpsp);
    EXPECT_EQ(a.socFinalKwh, b.socFinalKwh);
    EXPECT_EQ(a.ecretageKwh, b.ecretageKwh);
    verifierIdentites(pv, charge, a, 0.95, 0.92);
    const TotauxDispatch g = simulerStockageGroupe(pv, charge, 20, 0.95, 0.92, GroupeEntrees{3, 0.4, 0.9}, 3.0, 4.0);
    verifierIdentites(pv, charge, g, 0.95, 0.92);
    // Sortie du groupe = servi + stocké + dissipé (vérifié par le bilan du stockage ci-dessus).
    EXPECT_GT(g.heuresGroupe, 0);
}

TEST(Dispatch, SeriesDesalignees) {
    const std::vector<double> vide, un{1}, deux{1, 2};
    for (auto [pv, ch] : {std::pair{vide, vide}, std::pair{un, deux}}) {
        try {
            simulerStockage(pv, ch, 1, 1, 1);
            FAIL();
        } catch (const ErreurMinireseau& e) {
            EXPECT_EQ(e.code(), "SEQUENCE_INCOHERENTE");
            EXPECT_EQ(std::string(e.what()),
                      "séries PV (" + std::to_string(pv.size()) + ") et charge (" + std::to_string(ch.size()) + ") désalignées");
        }
    }
}
