#include <gtest/gtest.h>

#include <cmath>

#include "commun/annulation.h"
#include "commun/erreurs.h"
#include "minireseau/charge.h"
#include "pv/evaluation.h"
#include "pv/simulation.h"
#include "caches_essai.h"
#include "ressource/capsule.h"
#include "ressource/transposition.h"

namespace {

using merivo::essais::capsulesEssai;
using merivo::essais::seriesEssai;


using namespace merivo;
using namespace merivo::pv;

TEST(SimulationPvAutonome, PostesDesAppareils) {
    std::vector<Appareil> a{{"  ", 100, 10, 1, "soir", std::nullopt},
                            {"Radio", 0, 5, 2, "jour", std::nullopt},
                            {" Pompe ", 500, 2, 1, "jour", std::nullopt}};
    auto p = postesDesAppareils(a);
    ASSERT_EQ(p.size(), 2u);  // la radio de 0 W est écartée
    EXPECT_EQ(p[0].nom, "appareil");
    EXPECT_EQ(p[1].nom, " Pompe ");  // un nom non blanc passe tel quel
    EXPECT_DOUBLE_EQ(p[0].energieJourKwh, 1);

    // Un appareil du soir de 1 kWh/j appelle 0,2 kW de 18 h à 22 h, rien ailleurs.
    std::vector<std::int32_t> mois(24, 1), heures(24);
    for (int h = 0; h < 24; ++h) heures[h] = h;
    auto serie = serieChargeHoraire({p[0]}, std::vector<double>(12, 1), mois, heures);
    for (int h = 0; h < 24; ++h) EXPECT_NEAR(serie.serieKw[h], (h >= 18 && h <= 22) ? 0.2 : 0, 1e-15) << h;
}

TEST(SimulationPvAutonome, RefusPropres) {
    EntreeSimulationPvAutonome e;
    e.appareils = {{"Lampe", 0, 5, 1, "soir", std::nullopt}};
    e.facteursPlan = std::vector<double>(12, 1);
    try {
        simulerPvAutonome(e);
        ADD_FAILURE();
    } catch (const RefusSimulation& x) {
        EXPECT_STREQ(x.what(), "aucun appareil ne consomme");
    }
    e.appareils[0].puissanceW = 10;
    e.facteursPlan.pop_back();
    try {
        simulerPvAutonome(e);
        ADD_FAILURE();
    } catch (const RefusSimulation& x) {
        EXPECT_STREQ(x.what(), "12 facteurs de plan attendus, 11 reçus");
    }
    // Capsule illisible : l'erreur du lecteur de fichier de ressource.
    e.facteursPlan.push_back(1);
    e.capsule = "pas une capsule";
    EXPECT_THROW(simulerPvAutonome(e), ErreurMinireseau);
}

class SimulationSurCapsule : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto& cache = capsulesEssai();
        const auto& sp = baseSousPrefectures().sousPrefectures.front();
        fichier_ = new FichierRessource(cache.fichier(cache.capsuleSousPrefecture(sp.pcode, true).poignee));
    }
    static void TearDownTestSuite() { delete fichier_; }

    static EntreeSimulationPvAutonome entree(const std::string& batterie) {
        auto s = saisiePvAutonomeParDefaut();
        s.batterie = batterie;
        s.ressource = RessourcePv{fichier_->ressource.climatologieHep, std::nullopt, "brut", std::nullopt, std::nullopt};
        const auto ev = evaluerPvAutonome(s);
        const auto& R = std::get<ResultatDimensionnementPvAutonome>(*ev.dimensionnement);
        EntreeSimulationPvAutonome e;
        e.appareils = s.appareils;
        e.puissanceChampKwc = R.puissanceChampKwc;
        e.capaciteBatterieKwh = R.capaciteBatterieKwh;
        e.batterie = *presetBatterie(batterie);
        e.facteursPlan = std::vector<double>(12, 1);
        return e;
    }
    static FichierRessource* fichier_;
};
FichierRessource* SimulationSurCapsule::fichier_ = nullptr;

// Plomb : capacité utile = moitié de la nominale ; rendements de charge et de
// décharge √0,8 chacun, vérifiés par le bilan de l'énergie stockée.
TEST_F(SimulationSurCapsule, PlombSurVingtCinqAns) {
    const auto e = entree("plomb");
    const auto r = simulerPvAutonome(e, *fichier_);
    EXPECT_DOUBLE_EQ(r.capaciteUtileKwh, e.capaciteBatterieKwh * 0.5);
    EXPECT_EQ(r.rendementOnduleur, 0.92);
    EXPECT_NEAR(r.releve.annees, 219144.0 / 8760, 1e-12);
    EXPECT_EQ(r.releve.periode.debut, fichier_->ressource.enregistrementContraignant.periode.debut);
    ASSERT_TRUE(r.releve.stockage.has_value());
    EXPECT_FALSE(r.releve.groupe.has_value());
    EXPECT_GE(r.totaux.lpsp, 0);
    EXPECT_LE(r.totaux.lpsp, 1);
    // La charge vue côté continu : l'énergie des appareils divisée par le rendement de l'onduleur.
    EXPECT_NEAR(r.totaux.demandeKwh, 1.8 / 0.92 * 219144 / 24, 1e-6);
    const double eta = std::sqrt(0.8);
    EXPECT_NEAR(r.totaux.socFinalKwh - r.totaux.socInitialKwh,
                r.totaux.energieChargeeKwh * eta - r.totaux.energieDechargeeKwh / eta, 1e-6);
    EXPECT_DOUBLE_EQ(r.totaux.socInitialKwh, r.capaciteUtileKwh / 2);
}

// Le texte de la capsule, relu, donne exactement la même simulation.
TEST_F(SimulationSurCapsule, DepuisLeTexteDeLaCapsule) {
    auto& cache = capsulesEssai();
    const auto& sp = baseSousPrefectures().sousPrefectures.front();
    auto e = entree("lithium");
    e.capsule = *cache.texte(cache.capsuleSousPrefecture(sp.pcode, true).poignee);
    const auto a = simulerPvAutonome(e);
    const auto b = simulerPvAutonome(e, *fichier_);
    EXPECT_EQ(a.totaux.lpsp, b.totaux.lpsp);
    EXPECT_EQ(a.totaux.ecretageKwh, b.totaux.ecretageKwh);
    EXPECT_EQ(a.releve.coupures.heuresAn, b.releve.coupures.heuresAn);
}

// Production horaire : l'éclairement transposé au site, porté au plan par le
// facteur de son mois, × PR × kWc. Des facteurs tous différents d'un mois à
// l'autre montrent un décalage de mois ou une série non transposée.
TEST_F(SimulationSurCapsule, ProductionAuPlanParMois) {
    auto e = entree("lithium");
    for (int m = 0; m < 12; ++m) e.facteursPlan[m] = 0.7 + 0.05 * m;
    const auto r = simulerPvAutonome(e, *fichier_);
    const auto t = transposerRessource(fichier_->ressource);
    const auto& site = t.contraignant;
    double attendu = 0;
    for (std::size_t h = 0; h < site.ghiSite.size(); ++h)
        attendu += site.ghiSite[h] * e.facteursPlan[site.mois()[h] - 1] / 1000 * 0.75 * e.puissanceChampKwc;
    double produit = 0;
    for (auto& a : r.releve.parAnnee) produit += a.productionKwh;
    EXPECT_NEAR(produit, attendu, 1e-9 * attendu);
    EXPECT_GT(attendu, 0);
}

TEST_F(SimulationSurCapsule, AnnulationEntreDeuxEtapes) {
    std::stop_source arret;
    EXPECT_NO_THROW(simulerPvAutonome(entree("lithium"), *fichier_, arret.get_token()));
    arret.request_stop();
    EXPECT_THROW(simulerPvAutonome(entree("lithium"), *fichier_, arret.get_token()), CalculAnnule);
}

}  // namespace
