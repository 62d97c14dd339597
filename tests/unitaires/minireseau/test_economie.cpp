// Carburant, LCOE et indicateurs : exemples chiffrés et refus.
#include <gtest/gtest.h>

#include "commun/erreurs.h"
#include "minireseau/economie.h"

using namespace merivo;

namespace {

std::string refusCarburant(double P, double f50, double f100) {
    try {
        courbeCarburant(P, {f50, f100});
    } catch (const ErreurMinireseau& e) {
        EXPECT_EQ(e.code(), "CARBURANT_INVALIDE");
        return e.what();
    }
    return "";
}

std::string refusLcoe(EntreeLcoe::Couts c, EntreeLcoe::Energie e) {
    try {
        calculerLcoe({std::move(c), std::move(e)});
    } catch (const ErreurMinireseau& x) {
        EXPECT_EQ(x.code(), "LCOE_INVALIDE");
        return x.what();
    }
    return "";
}

ConfigurationRetenue retenue() {
    ConfigurationRetenue r;
    r.champKwc = 50;
    r.stockageKwh = 200;
    r.demandeKwhAn = 1200;
    r.nonServieEnergieKwhAn = 100;
    r.serviGroupeKwhAn = 300;
    r.chargeGroupeKwhAn = 50;
    r.dissipeGroupeKwhAn = 10;
    r.heuresGroupeAn = 200;
    r.energieDechargeeKwhAn = 20000;
    r.bilanAnnee1.productionKwhAn = 80000;
    return r;
}

}  // namespace

TEST(Carburant, CourbeEtBilan) {
    const CourbeCarburant c = courbeCarburant(100, {15, 27});
    EXPECT_DOUBLE_EQ(c.penteLParKwh, 0.24);
    EXPECT_NEAR(c.ordonneeLParHParKw, 0.03, 1e-15);
    const BilanCarburant b = calculerBilanCarburant(100, 2000, 80000, {15, 27, 1.2, 2.6});
    EXPECT_NEAR(b.litresAn, 25200, 1e-9);
    EXPECT_NEAR(*b.coutAn, 25200 * 1.2, 1e-9);
    EXPECT_NEAR(*b.co2KgAn, 25200 * 2.6, 1e-9);
    const BilanCarburant vide = calculerBilanCarburant(100, 10, 0, {15, 27, std::nullopt, std::nullopt});
    EXPECT_NEAR(vide.litresAn, 30, 1e-12);
    EXPECT_FALSE(vide.litresParKwhProduit);
    EXPECT_FALSE(vide.coutAn);
}

TEST(Carburant, Refus) {
    EXPECT_EQ(refusCarburant(0, 10, 20), "puissance nominale invalide (0 kW)");
    EXPECT_EQ(refusCarburant(100, -1, 20), "consommation à demi-charge invalide (-1 L/h)");
    EXPECT_EQ(refusCarburant(100, 10, 10),
              "consommation à pleine charge (10 L/h) : elle doit excéder la demi-charge (10 L/h), une courbe "
              "décroissante avec la charge n'existe pas");
    EXPECT_EQ(refusCarburant(100, 10, 21),
              "points incompatibles avec la courbe linéaire : F_100 (21) > 2 x F_50 (10) donnerait une consommation à vide négative");
    EXPECT_EQ(refusCarburant(100, 10, 20), "");
    EXPECT_EQ(courbeCarburant(100, {10, 20}).ordonneeLParHParKw, 0);
    try {
        calculerBilanCarburant(100, -1, 5, {15, 27, std::nullopt, std::nullopt});
        FAIL();
    } catch (const ErreurMinireseau& e) {
        EXPECT_EQ(std::string(e.what()), "agrégats invalides (heures -1, énergie 5)");
    }
}

// La frontière F100 = 2 × F50 est une courbe valide (consommation à vide nulle)
// quelle que soit la puissance : jamais refusée sur un arrondi.
TEST(Carburant, FrontiereSansBruit) {
    for (double P : {3.0, 7.0, 13.0, 27.5, 33.3, 101.0, 0.7})
        for (double f50 : {0.1, 0.7, 3.3, 7.15, 11.3, 17.1}) {
            EXPECT_EQ(refusCarburant(P, f50, 2 * f50), "") << P << " " << f50;
            EXPECT_GE(courbeCarburant(P, {f50, 2 * f50}).ordonneeLParHParKw, 0);
        }
}

TEST(Lcoe, ExempleChiffre) {
    const ResultatLcoe r = calculerLcoe({{0.1, 1000, 100.0, std::nullopt, {{2, 200}}}, {1100, {1, 1.1}}});
    ASSERT_EQ(r.parAnnee.size(), 2u);
    EXPECT_DOUBLE_EQ(r.parAnnee[0].energieKwh, 1000);
    EXPECT_DOUBLE_EQ(r.parAnnee[1].energieKwh, 1100);
    EXPECT_DOUBLE_EQ(r.parAnnee[1].facteurActualisation, 1.21);
    EXPECT_EQ(r.parAnnee[1].remplacement, 200);
    EXPECT_NEAR(r.coutActualise, 1338.843, 1e-3);
    EXPECT_NEAR(r.energieActualiseeKwh, 1818.182, 1e-3);
    EXPECT_NEAR(r.lcoeParKwh, 0.73636, 1e-5);
    EXPECT_NEAR(r.partCapex, 0.7469, 1e-4);
    EXPECT_NEAR(r.partOpex, 0.1296, 1e-4);
    EXPECT_EQ(r.partCarburant, 0);
    EXPECT_NEAR(r.partRemplacement, 0.1235, 1e-4);
    // Taux nul : coût total / énergie totale ; deux remplacements la même année s'ajoutent.
    const ResultatLcoe z = calculerLcoe({{0, 1000, std::nullopt, std::nullopt, {{1, 50}, {1, 25}}}, {500, {1, 1}}});
    EXPECT_DOUBLE_EQ(z.lcoeParKwh, 1075.0 / 1000);
    EXPECT_EQ(z.parAnnee[0].remplacement, 75);
}

TEST(Lcoe, Refus) {
    const EntreeLcoe::Energie e{1000, {1, 1.1}};
    EXPECT_EQ(refusLcoe({8, 0, {}, {}, {}}, e),
              "taux d'actualisation 8 : une fraction est attendue (0,08 pour 8 %), une valeur au-dessus de 1 ressemble à "
              "une saisie en pourcentage");
    EXPECT_EQ(refusLcoe({0.08, 0, {}, {}, {}}, e), "");
    EXPECT_EQ(refusLcoe({-0.1, 0, {}, {}, {}}, e), "taux d'actualisation invalide (-0.1)");
    EXPECT_EQ(refusLcoe({0.1, -5, {}, {}, {}}, e), "CAPEX invalide (-5)");
    EXPECT_EQ(refusLcoe({0.1, 0, -1.0, {}, {}}, e), "OPEX invalide (-1)");
    EXPECT_EQ(refusLcoe({0.1, 0, {}, -2.0, {}}, e), "carburant invalide (-2)");
    EXPECT_EQ(refusLcoe({0.1, 0, {}, {}, {}}, {1000, {}}), "horizon vide : aucun facteur de croissance");
    EXPECT_EQ(refusLcoe({0.1, 0, {}, {}, {}}, {0, {1}}), "énergie servie invalide (0 kWh/an)");
    EXPECT_EQ(refusLcoe({0.1, 0, {}, {}, {}}, {10, {1, 0}}), "facteur de croissance de dernière année invalide (0)");
    EXPECT_EQ(refusLcoe({0.1, 0, {}, {}, {{3, 1}}}, e), "année de remplacement 3 hors de l'horizon [1, 2]");
    EXPECT_EQ(refusLcoe({0.1, 0, {}, {}, {{0, 1}}}, e), "année de remplacement 0 hors de l'horizon [1, 2]");
    EXPECT_EQ(refusLcoe({0.1, 0, {}, {}, {{1, -1}}}, e), "coût de remplacement invalide (-1)");
    EXPECT_EQ(refusLcoe({0.1, 0, {}, {}, {}}, {10, {-1, 1}}), "facteur de croissance invalide en année 1");
}

TEST(Economie, DeriveeDeLEtude) {
    DonneesEconomie d;
    d.coutParKwc = 1000;
    d.coutParKwhUtile = 300;
    d.facteurParAnnee = {1, 1.1};
    EXPECT_FALSE(deriverEconomie(d, retenue()));  // pas de bloc économique
    d.economie = EconomieMinireseau{};
    EXPECT_FALSE(deriverEconomie(d, retenue()));  // taux à saisir
    d.economie->tauxActualisation = 0.08;
    d.economie->anneeRemplacementStockage = 2;
    d.groupe = GroupeEtude{40.0, std::nullopt, std::nullopt, 1.5, std::nullopt};
    auto r = deriverEconomie(d, retenue());
    ASSERT_TRUE(r && r->reussi());
    EXPECT_TRUE(r->valeur().groupePresent);
    EXPECT_FALSE(r->valeur().carburantCompte);
    EXPECT_TRUE(r->valeur().remplacementCompte);
    EXPECT_EQ(r->valeur().resultat.parAnnee[1].remplacement, 200 * 300);
    EXPECT_DOUBLE_EQ(r->valeur().resultat.parAnnee[1].energieKwh, 1100);
    // Carburant refusé : refus avec virgules décimales.
    d.groupe = GroupeEtude{40.0, 10.5, 21.5, 1.5, std::nullopt};
    r = deriverEconomie(d, retenue());
    ASSERT_TRUE(r && r->echoue());
    EXPECT_EQ(r->message(), "points incompatibles avec la courbe linéaire : F_100 (21,5) > 2 x F_50 (10,5) donnerait une consommation à vide négative");
    // Carburant compté.
    d.groupe = GroupeEtude{40.0, 6.0, 11.0, 1.5, std::nullopt};
    r = deriverEconomie(d, retenue());
    ASSERT_TRUE(r && r->reussi());
    EXPECT_TRUE(r->valeur().carburantCompte);
    // Rien de servi : refus de l'énergie servie.
    ConfigurationRetenue rien = retenue();
    rien.nonServieEnergieKwhAn = rien.demandeKwhAn;
    r = deriverEconomie(d, rien);
    ASSERT_TRUE(r && r->echoue());
    EXPECT_EQ(r->message(), "énergie servie invalide (0 kWh/an)");
}

// Chaque saisie de l'étude entre dans le LCOE à sa place : le CAPEX porte le
// complément, l'OPEX et le carburant (deux montants annuels de même forme)
// ne s'échangent pas, le remplacement tombe l'année dite.
TEST(Economie, ChaqueSaisieCompteASaPlace) {
    DonneesEconomie d;
    d.coutParKwc = 1000;
    d.coutParKwhUtile = 300;
    d.facteurParAnnee = {1, 1.1};
    d.economie = EconomieMinireseau{0.1, 100.0, 5000.0, 2.0};
    // 40 kW, 6 et 11 L/h : 0,025 L/h par kW à vide et 0,25 L/kWh ; 200 h et
    // 360 kWh donnent 290 L, soit 435 par an à 1,5 le litre.
    d.groupe = GroupeEtude{40.0, 6.0, 11.0, 1.5, std::nullopt};
    const auto r = deriverEconomie(d, retenue());
    ASSERT_TRUE(r && r->reussi());
    const ResultatLcoe& l = r->valeur().resultat;
    const double capex = 50 * 1000 + 200 * 300 + 5000;
    const double opex = 100 / 1.1 + 100 / 1.21, carburant = 435 / 1.1 + 435 / 1.21, remplacement = 200 * 300 / 1.21;
    const double total = capex + opex + carburant + remplacement;
    EXPECT_NEAR(l.coutActualise, total, 1e-6);
    EXPECT_NEAR(l.energieActualiseeKwh, 1000 / 1.1 + 1100 / 1.21, 1e-9);
    EXPECT_NEAR(l.lcoeParKwh, total / (1000 / 1.1 + 1100 / 1.21), 1e-9);
    EXPECT_NEAR(l.partCapex, capex / total, 1e-12);
    EXPECT_NEAR(l.partOpex, opex / total, 1e-12);
    EXPECT_NEAR(l.partCarburant, carburant / total, 1e-12);
    EXPECT_NEAR(l.partRemplacement, remplacement / total, 1e-12);
    ASSERT_EQ(l.parAnnee.size(), 2u);
    EXPECT_EQ(l.parAnnee[0].remplacement, 0);
    EXPECT_NEAR(l.parAnnee[0].carburant, 435, 1e-9);
    EXPECT_EQ(l.parAnnee[1].opex, 100);
    EXPECT_TRUE(r->valeur().carburantCompte && r->valeur().opexCompte && r->valeur().complementCompte);
}

TEST(Economie, IndicateursEtFourchette) {
    ConfigurationRetenue r = retenue();
    IndicateursRetenue i = indicateursRetenue(r);
    EXPECT_DOUBLE_EQ(i.yfKwhParKwcAn, 1600);
    EXPECT_NEAR(i.facteurCapacite, 0.1826, 1e-4);
    EXPECT_DOUBLE_EQ(i.cyclesEquivalentsAn, 100);
    r.stockageKwh = 0;
    EXPECT_EQ(indicateursRetenue(r).cyclesEquivalentsAn, 0);
    const auto f = fourchetteProduction(CouvertureResidus{true, 6.0, 3.0}, 100000);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->basseKwhAn, 94000);
    EXPECT_DOUBLE_EQ(f->hauteKwhAn, 106000);
    EXPECT_FALSE(fourchetteProduction(CouvertureResidus{std::nullopt, 6.0, 3.0}, 1));
    EXPECT_FALSE(fourchetteProduction(CouvertureResidus{false, 6.0, 3.0}, 1));
    EXPECT_FALSE(fourchetteProduction(CouvertureResidus{true, std::nullopt, 3.0}, 1));
}

