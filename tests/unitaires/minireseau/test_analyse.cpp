// Lecture d'un résultat : Pareto, nappe, crans de marge, frontière et
// avertissements.
#include <gtest/gtest.h>

#include <limits>

#include "minireseau/analyse.h"

using namespace merivo;

TEST(Analyse, CransDeMarge) {
    const struct {
        double lpsp, cible;
        const char* cran;
    } cas[] = {
        {0.001, 0.02, "tient_fort"}, {0.005, 0.02, "tient_marque"}, {0.01, 0.02, "tient_net"},
        {0.015, 0.02, "tient_pres"}, {0.02, 0.02, "tient_pres"},    {0.025, 0.02, "manque_pres"},
        {0.04, 0.02, "manque_net"},  {0.1, 0.02, "manque_marque"},  {0.2, 0.02, "manque_fort"},
        {0, 0.001, "tient_fort"},    {0, 0, "tient_pres"},          {0.001, 0, "manque_fort"},
    };
    for (const auto& c : cas) EXPECT_EQ(cranMarge(c.lpsp, c.cible), c.cran) << c.lpsp << " / " << c.cible;
}

TEST(Analyse, EchelleDeCibles) {
    EXPECT_EQ(echelleCibles(0.02), (std::vector<double>{0.1, 0.05, 0.02, 0.01, 0.005, 0.001}));
    EXPECT_EQ(echelleCibles(0.03), (std::vector<double>{0.1, 0.05, 0.03, 0.02, 0.01, 0.005, 0.001}));
}

TEST(Analyse, ParetoEtMoinsCher) {
    const GrilleMoteur axes{{10, 20}, {50, 100}};
    // Tous les coûts égaux : un seul point, la plus basse LPSP, la première.
    auto points = pointsGrille({{0.3, 0.1}, {0.1, 0.2}}, axes, 0, 0);
    auto front = frontPareto(points);
    ASSERT_EQ(front.size(), 1u);
    EXPECT_EQ(front[0].champKwc, 10);
    EXPECT_EQ(front[0].stockageKwh, 100);
    points = pointsGrille({{0.3, 0.1}, {0.2}}, axes, 100, 10);  // cellule manquante : +∞
    EXPECT_EQ(points[3].lpsp, std::numeric_limits<double>::infinity());
    front = frontPareto(points);
    ASSERT_EQ(front.size(), 2u);  // 1 500 (0,3) puis 2 000 (0,1) ; 2 500 (0,2) dominé
    EXPECT_EQ(front[1].cout, 2000);
    const auto m = moinsCherSousCible(points, 0.2);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cout, 2000);
    EXPECT_FALSE(moinsCherSousCible(points, 0.05));
}

TEST(Analyse, NappeEtFrontiere) {
    const auto nappe = nappeAnnotee({{0.01, 0.1}, {0.1, 0.01}}, {{10, 20}, {50, 100}}, 0.05);
    EXPECT_TRUE(nappe[0][0].tient);
    EXPECT_FALSE(nappe[0][1].tient);
    EXPECT_EQ(nappe[1][0].champKwc, 20);
    EXPECT_EQ(nappe[0][1].cran, "manque_net");
    const std::vector<SegmentFrontiere> attendu{
        {"horizontale", 0, 0}, {"verticale", 0, 0}, {"horizontale", 0, 1}, {"verticale", 1, 0}};
    EXPECT_EQ(frontiereNappe({{true, false}, {false, true}}), attendu);
}

namespace {

ResultatDimensionnement resultatAvecRetenue() {
    ResultatDimensionnement r;
    r.axesEnButee = {"champ_min", "stockage_max"};
    r.qualification.parMaillon = {{"ressource", "declare"}, {"corrections_thermique", "absent"}};
    r.qualification.substitutions = {{"corrections_thermique", "ratio thermique", "facteur 1 (aucune correction thermique)"}};
    ConfigurationRetenue c;
    c.champKwc = 50;
    c.stockageKwh = 100;
    c.demandeKwhAn = 1000;
    c.epreuveCharge = {{0.7, 0, 0}, {1, 0, 0.01}, {1.3, 0.2, 0.08}, {1.5, 0.3, 0.12}};
    c.releve.parAnnee.resize(2);
    for (int m = 0; m < 12; ++m) {
        c.releve.parMois[m].mois = m + 1;
        c.releve.parMois[m].pire = PireAnnee{2001, m == 6 || m == 7 ? 0.09 : 0.01};
    }
    r.retenue = c;
    return r;
}

std::vector<std::string> codes(const std::vector<Avertissement>& a) {
    std::vector<std::string> v;
    for (const auto& x : a) v.push_back(x.code);
    return v;
}

}  // namespace

TEST(Avertissements, OrdreEtParametres) {
    ContexteAvertissements etude;
    etude.couvert = false;
    etude.mode = "cale";
    etude.confianceGhi = "incertitude_elevee";
    const auto a = listerAvertissements(resultatAvecRetenue(), etude, std::string("perime"), 0.05);
    EXPECT_EQ(codes(a), (std::vector<std::string>{"butee", "fraicheur_perime", "hors_domaine", "calage_incertain",
                                                  "maillon_absent", "charge_ecartee", "substitution", "mois_au_dela",
                                                  "lcoe_absent"}));
    EXPECT_EQ(a[0].parametres["axes"], "champ_min,stockage_max");
    EXPECT_EQ(a[4].etape, "site");
    EXPECT_EQ(a[5].parametres["echelle"], 1.3);
    EXPECT_EQ(a[7].parametres["mois"], "7,8");
    EXPECT_EQ(a[7].parametres["nombre"], 2);
    EXPECT_FALSE(a[1].etape);
    EXPECT_EQ(compterAvertissements(a), 6);
}

TEST(Avertissements, SansConfigurationEtEconomie) {
    ResultatDimensionnement r;
    ContexteAvertissements etude;
    etude.couvert = std::nullopt;  // couverture inconnue : pas d'alerte hors domaine
    const auto a = listerAvertissements(r, etude, std::nullopt, 0.05);
    EXPECT_EQ(codes(a), (std::vector<std::string>{"sans_config"}));
    // Un seul an de relevé : pas de « mois_au_dela ».
    ResultatDimensionnement un = resultatAvecRetenue();
    un.retenue->releve.parAnnee.resize(1);
    un.axesEnButee.clear();
    un.qualification = {};
    etude.economie.groupe = GroupeEtude{40.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    etude.economie.economie = EconomieMinireseau{0.08, std::nullopt, std::nullopt, std::nullopt};
    etude.economie.facteurParAnnee = {1};
    EXPECT_EQ(codes(listerAvertissements(un, etude, std::string("frais"), 0.05)),
              (std::vector<std::string>{"charge_ecartee", "carburant_non_compte"}));
    // Carburant refusé : erreur en tête, et le LCOE refusé aussi.
    etude.economie.groupe = GroupeEtude{40.0, 10.0, 25.0, 1.0, std::nullopt};
    const auto b = listerAvertissements(un, etude, std::nullopt, 0.05);
    EXPECT_EQ(codes(b), (std::vector<std::string>{"carburant_refus", "lcoe_refus", "charge_ecartee"}));
    EXPECT_EQ(b[0].etape, "groupe");
}
