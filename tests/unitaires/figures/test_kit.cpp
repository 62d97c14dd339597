// Kit des figures : échelle des axes, écriture des coordonnées et des textes,
// et les règles de dessin de chaque graphique sur de petites données.
#include <gtest/gtest.h>

#include <cmath>

#include "figures/kit.h"
#include "outils_figures.h"

using namespace merivo;
using namespace merivo::figures;
using essais::attributs;
using essais::compter;
using essais::textes;

TEST(EchelleAxe, PasEtGraduationsRonds) {
    struct Cas {
        double min, max;
        int n;
        double pas, emin, emax;
        std::vector<double> graduations;
    };
    const Cas cas[] = {
        {0, 37, 4, 10, 0, 40, {0, 10, 20, 30, 40}},
        // 0,005 × 3 s'arrondit à 0,015 et non à 0,015000000000000001.
        {0, 0.013, 4, 0.005, 0, 0.015, {0, 0.005, 0.01, 0.015}},
        // Intervalle vide : pris jusqu'à min + 1.
        {5, 5, 4, 0.2, 5, 6, {5, 5.2, 5.4, 5.6, 5.8, 6}},
        {0, 1e-9, 4, 2e-10, 0, 1e-9, {0, 2e-10, 4e-10, 6e-10, 8e-10, 1e-9}},
        // 20 donnerait cinq intervalles pour trois demandés : 25.
        {12, 87, 3, 25, 0, 100, {0, 25, 50, 75, 100}},
        // Une valeur non finie ne laisse pas l'axe sans graduation.
        {0, NAN, 4, 0.2, 0, 1, {0, 0.2, 0.4, 0.6, 0.8, 1}},
    };
    for (const auto& c : cas) {
        const Echelle e = echelleAxe(c.min, c.max, c.n);
        EXPECT_DOUBLE_EQ(e.pas, c.pas) << c.min << ".." << c.max;
        EXPECT_DOUBLE_EQ(e.min, c.emin);
        EXPECT_DOUBLE_EQ(e.max, c.emax);
        EXPECT_EQ(e.graduations, c.graduations) << c.min << ".." << c.max;
    }
}

TEST(EchelleAxe, DecimalesDuPas) {
    const std::pair<double, int> cas[] = {{10, 0}, {1, 0}, {2.5, 1}, {0.2, 1}, {0.25, 2}, {0.005, 3}, {0.1 + 0.2, 1}};
    for (auto [pas, d] : cas) EXPECT_EQ(decimalesPas(pas), d) << pas;
}

TEST(EcritureSvg, CoordonneesAuDixiemeSansMoinsZero) {
    const std::pair<double, const char*> cas[] = {
        {12, "12"},      {12.34, "12.3"}, {12.35, "12.4"}, {12.25, "12.3"}, {-12.25, "-12.2"},
        {-0.04, "0"},    {-0.05, "0"},    {-0.06, "-0.1"}, {0.1 + 0.2, "0.3"}, {1e6 + 0.05, "1000000.1"},
        {NAN, "0"},      {INFINITY, "0"},
    };
    for (auto [v, attendu] : cas) EXPECT_EQ(coordonnee(v), attendu) << v;
}

TEST(EcritureSvg, TextesEchappesEtControlesRetires) {
    EXPECT_EQ(echapperXml("A & B <C> \"d\" 'e'"), "A &amp; B &lt;C&gt; &quot;d&quot; &#39;e&#39;");
    EXPECT_EQ(echapperXml(std::string("Kan\x01kan\tné") + '\0'), "Kankan\tné");
    // Une monnaie saisie avec des caractères spéciaux reste du XML valide.
    DonneesCoutFiabilite d{{{100, 200, 0.01, 1000}, {120, 200, 0.005, 1200}}, std::nullopt, 0.01, "F<CFA> & \"co\""};
    const auto f = graphiqueCoutFiabilite(d);
    ASSERT_EQ(f.dessins.size(), 1u);
    EXPECT_TRUE(essais::xmlBienForme(f.dessins[0]));
    EXPECT_NE(f.dessins[0].find("F&lt;CFA&gt; &amp; &quot;co&quot;"), std::string::npos);
}

TEST(GraphiqueBarres, GeometrieEtReference) {
    DonneesBarres d;
    d.barres = {{"a", "A", 10, "dix"}, {"b", "", 30, "trente", true}, {"c", "C", -5, "négatif"}};
    d.unite = "kWh";
    d.aria = "Essai";
    d.reference = 35;
    const auto f = graphiqueBarres(d, 656);
    const auto& svg = f.dessins.at(0);
    // Créneau (656 − 56) / 3 = 200 ; barres de 128 px centrées en 148, 348, 548.
    EXPECT_EQ(attributs(svg, "rect", "x"), (std::vector<std::string>{"84", "284", "484"}));
    EXPECT_EQ(attributs(svg, "rect", "width"), (std::vector<std::string>{"128", "128", "128"}));
    // Échelle 0–40 sur 154 px : y(10) = 137,5 → 137.5, y(30) = 60,5 ; la
    // barre négative n'a pas de hauteur négative.
    EXPECT_EQ(attributs(svg, "rect", "y"), (std::vector<std::string>{"137.5", "60.5", "195.3"}));
    EXPECT_EQ(attributs(svg, "rect", "height"), (std::vector<std::string>{"38.5", "115.5", "0"}));
    EXPECT_EQ(attributs(svg, "rect", "fill"),
              (std::vector<std::string>{"var(--fig-seq-3)", "var(--fig-manque-marque)", "var(--fig-seq-3)"}));
    EXPECT_NE(svg.find("<title>trente</title>"), std::string::npos);
    // Étiquettes non vides seulement ; ligne de référence tiretée à y(35).
    const auto tx = textes(svg);
    EXPECT_EQ(std::count(tx.begin(), tx.end(), "A"), 1);
    EXPECT_EQ(std::count(tx.begin(), tx.end(), "C"), 1);
    EXPECT_NE(svg.find("y1=\"41.3\" x2=\"648\" y2=\"41.3\" stroke=\"var(--foreground)\" stroke-width=\"1.25\" "
                       "stroke-dasharray=\"4 3\""),
              std::string::npos);
}

TEST(GraphiqueBarres, ToutAZeroGardeSonAxe) {
    DonneesBarres d;
    d.barres = {{"a", "", 0, ""}, {"b", "", 0, ""}};
    const auto svg = graphiqueBarres(d).dessins.at(0);
    // Le maximum est pris à 1e-9 au moins : des graduations, donc des filets.
    EXPECT_GE(compter(svg, "stroke=\"var(--fig-grille-fine)\""), 2u);
    EXPECT_EQ(compter(svg, "NaN"), 0u);
}

TEST(CarteMoisHeure, CasesVidesCerneesEtCrans) {
    DonneesCarteMoisHeure d;
    d.valeurs[0][0] = 0;
    d.valeurs[0][1] = -3;
    d.valeurs[0][2] = 1;
    d.valeurs[0][3] = 2;
    d.valeurs[0][4] = 3;
    d.valeurs[0][5] = 4;
    d.teinte = Teinte::Manque;
    d.bornes = {1, 2, 3};
    d.formater = [](double v) { return std::to_string(static_cast<int>(v)) + " u"; };
    d.legende = {"a", "b", "c", "d"};
    const auto f = carteMoisHeure(d, 752);
    const auto fills = attributs(f.dessins.at(0), "rect", "fill");
    ASSERT_EQ(fills.size(), 288u);
    EXPECT_EQ(fills[0], "transparent");
    EXPECT_EQ(fills[1], "transparent");
    EXPECT_EQ(fills[2], "var(--fig-manque-pres)");
    EXPECT_EQ(fills[3], "var(--fig-manque-net)");
    EXPECT_EQ(fills[4], "var(--fig-manque-marque)");
    EXPECT_EQ(fills[5], "var(--fig-manque-fort)");
    // Une case vide porte un filet, une case pleine aucun.
    EXPECT_NE(f.dessins[0].find("fill=\"transparent\" stroke=\"var(--fig-grille-fine)\""), std::string::npos);
    EXPECT_NE(f.dessins[0].find("<title>janvier, 5 h : 4 u</title>"), std::string::npos);
    // Cases de (752 − 32) / 24 = 30 px ; étiquettes d'heures une sur trois.
    EXPECT_EQ(attributs(f.dessins[0], "rect", "width")[2], "29");
    const auto tx = textes(f.dessins[0]);
    EXPECT_EQ(tx.back(), "21 h");
    EXPECT_EQ(f.legende.size(), 4u);
    EXPECT_EQ(f.legende[3].couleur, "var(--fig-manque-fort)");
    // À l'export, une case vide est « none ».
    EXPECT_EQ(compter(empilerSvg(f), "fill=\"transparent\""), 0u);
    EXPECT_EQ(compter(empilerSvg(f), "fill=\"none\""), 24u * 12 - 4);
}

namespace {

SemaineCritique semaineEssai() {
    SemaineCritique s;
    s.critere = "defaillance";
    s.debut = {std::nullopt, 2, 27, 0};
    for (int i = 0; i < heuresSemaine; ++i) {
        s.pvKw.push_back(i % 24 > 6 && i % 24 < 18 ? 40 : 0);
        s.chargeKw.push_back(20);
        s.etatChargeKwh.push_back(50 + (i % 24));
        s.groupeKw.push_back(i % 24 == 20 ? 15 : 0);
        s.nonServieKw.push_back(i == 30 ? 5 : 0);
    }
    return s;
}

}  // namespace

TEST(SemaineCritique, DeuxPanneauxAvecStockage) {
    const auto f = graphiqueSemaineCritique(semaineEssai(), 100.0, true);
    ASSERT_EQ(f.dessins.size(), 2u);
    EXPECT_EQ(dimensionSvg(f.dessins[0], "width"), 760);
    EXPECT_EQ(dimensionSvg(f.dessins[0], "height"), 190);
    EXPECT_EQ(dimensionSvg(f.dessins[1], "height"), 130);
    // Un jour non servi : une barre de 3 px ; sept lignes de jour par panneau.
    EXPECT_EQ(compter(f.dessins[0], "fill=\"var(--fig-manque-marque)\""), 1u);
    EXPECT_EQ(compter(f.dessins[0], "stroke=\"var(--fig-grille-fine)\""), 7u + 5);  // jours + filets de l'axe
    // Sept dates sous le stockage, à partir du 27 février (année 2001 : pas de 29).
    const auto tx = textes(f.dessins[1]);
    EXPECT_EQ(std::vector<std::string>(tx.end() - 7, tx.end()),
              (std::vector<std::string>{"27 février", "28 février", "1 mars", "2 mars", "3 mars", "4 mars", "5 mars"}));
    std::vector<std::string> cles;
    for (const auto& e : f.legende) cles.push_back(e.cle);
    EXPECT_EQ(cles, (std::vector<std::string>{"pv", "charge", "groupe", "non_servie", "stock"}));
    // La PV est tracée en dernier, par-dessus la demande et le groupe.
    EXPECT_GT(f.dessins[0].rfind("var(--fig-serie-1)"), f.dessins[0].rfind("stroke-dasharray=\"4 3\""));
}

TEST(SemaineCritique, SansStockageUnSeulPanneau) {
    const auto f = graphiqueSemaineCritique(semaineEssai(), std::nullopt, false);
    EXPECT_EQ(f.dessins.size(), 1u);
    for (const auto& e : f.legende) {
        EXPECT_NE(e.cle, "stock");
        EXPECT_NE(e.cle, "groupe");
    }
}

TEST(DateDecalee, CalendrierCivil) {
    EXPECT_EQ(dateDecalee({std::nullopt, 2, 28, 0}, 1), (JourMois{1, 3}));
    EXPECT_EQ(dateDecalee({2004, 2, 28, 0}, 1), (JourMois{29, 2}));
    EXPECT_EQ(dateDecalee({2010, 12, 30, 5}, 3), (JourMois{2, 1}));
    EXPECT_EQ(dateDecalee({2010, 6, 15, 0}, 0), (JourMois{15, 6}));
}

TEST(ProductionBesoin, DeficitSeulementQuandUnMoisManque) {
    DonneesProductionBesoin d;
    d.productionKwh.fill(100);
    d.besoinKwh.fill(80);
    d.aria = "Production et besoin";
    d.legendeProduction = "Production";
    d.legendeBesoin = "Besoin";
    d.legendeDeficit = "Non couvert";
    EXPECT_EQ(graphiqueProductionBesoin(d).legende.size(), 2u);
    d.besoinKwh[6] = 1500.4;
    const auto f = graphiqueProductionBesoin(d);
    EXPECT_EQ(f.legende.size(), 3u);
    EXPECT_EQ(compter(f.dessins[0], "fill=\"var(--fig-manque-net)\""), 1u);
    EXPECT_NE(f.dessins[0].find("<title>juillet : 100 kWh produits, 1\u00a0500 kWh de besoin</title>"), std::string::npos);
}

namespace {

GrilleMoteur grilleReguliere(int champs, int stockages) {
    return {essais::axe(10, 10, champs), essais::axe(100, 100, stockages)};
}

}  // namespace

TEST(NappeLpsp, CentColonnesGardentDesCasesDeSixPixels) {
    const auto grille = grilleReguliere(3, 100);
    std::vector<std::vector<double>> lpsp(3, std::vector<double>(100, 0.01));
    const auto f = nappeLpsp({&lpsp, &grille, 0.05, std::nullopt, std::nullopt}, 560);
    const auto& svg = f.dessins.at(0);
    // (560 − 68) / 100 < 6 : cases de 6 px (4 de rect), dessin élargi à 668.
    EXPECT_EQ(attributs(svg, "rect", "width")[0], "4");
    EXPECT_EQ(dimensionSvg(svg, "width"), 668);
    // Une étiquette de stockage toutes les ceil(34 / 6) = 6 colonnes : 17 étiquettes.
    const auto tx = textes(svg);
    EXPECT_EQ(std::count(tx.begin(), tx.end(), "100"), 1);
    EXPECT_EQ(std::count(tx.begin(), tx.end(), "700"), 1);
    EXPECT_EQ(std::count(tx.begin(), tx.end(), "200"), 0);
    EXPECT_EQ(std::count(tx.begin(), tx.end(), "1\u00a0300"), 1);
}

TEST(NappeLpsp, ClassesFrontiereEtMarques) {
    const auto grille = grilleReguliere(2, 3);
    // Ligne du bas (petit champ) défaillante, ligne du haut admissible.
    std::vector<std::vector<double>> lpsp{{0.4, 0.09, 0.06}, {0.04, 0.001, 0}};
    const auto f = nappeLpsp({&lpsp, &grille, 0.05, TaillesConfiguration{20, 300}, TaillesConfiguration{20, 100}}, 560);
    const auto& svg = f.dessins.at(0);
    EXPECT_NE(svg.find("class=\"figure-nappe\""), std::string::npos);
    const auto fills = attributs(svg, "rect", "fill");
    EXPECT_EQ(fills, (std::vector<std::string>{"var(--fig-manque-fort)", "var(--fig-manque-net)", "var(--fig-manque-pres)",
                                               "var(--fig-tient-pres)", "var(--fig-tient-fort)", "var(--fig-tient-fort)"}));
    // Trois segments horizontaux entre les deux lignes, à y(0) = 8 + 26.
    EXPECT_EQ(compter(svg, "y1=\"34\" x2="), 3u);
    EXPECT_NE(svg.find("<title>20 kWc, 200 kWh : défaillance 0,10\u00a0%</title>"), std::string::npos);
    EXPECT_EQ(compter(svg, "<circle"), 1u);
    EXPECT_EQ(compter(svg, "stroke-width=\"1.8\""), 1u);
    EXPECT_EQ(f.legende.size(), 4u);
    EXPECT_EQ(f.note, "Rouge, au-dessus de la cible 5,0\u00a0% ; bleu, sous la cible. La frontière reste ouverte au bord de la grille.");
    // Une retenue hors des axes n'a pas d'anneau ; une grille vide rien.
    const auto hors = nappeLpsp({&lpsp, &grille, 0.05, TaillesConfiguration{25, 300}, std::nullopt}, 560);
    EXPECT_EQ(compter(hors.dessins.at(0), "<circle"), 0u);
    const std::vector<std::vector<double>> vide;
    EXPECT_TRUE(nappeLpsp({&vide, &grille, 0.05, std::nullopt, std::nullopt}).dessins.empty());
}

TEST(CoutFiabilite, FrontTropDefaillantNeDessineRien) {
    DonneesCoutFiabilite d{{{10, 100, 0.07, 5000}, {20, 100, 0.04, 9000}}, std::nullopt, 0.01, "GNF"};
    // Limite max(3 × 1 %, 2 %) = 3 % : aucun point en dessous.
    const auto f = graphiqueCoutFiabilite(d);
    EXPECT_TRUE(f.dessins.empty());
    EXPECT_TRUE(f.legende.empty());
    d.front.push_back({40, 200, 0.02, 20'000'000});
    d.retenue = PointGrille{40, 200, 0.02, 20'000'000};
    const auto g = graphiqueCoutFiabilite(d);
    ASSERT_EQ(g.dessins.size(), 1u);
    // Coûts de dix millions ou plus : en millions.
    EXPECT_EQ(textes(g.dessins[0]).front(), "millions GNF");
    EXPECT_NE(g.dessins[0].find("<title>40 kWc, 200 kWh : 2,0\u00a0%, 20\u00a0000\u00a0000 GNF</title>"), std::string::npos);
    EXPECT_EQ(compter(g.dessins[0], "r=\"6\""), 1u);
}

TEST(LpspMensuel, AnneauxDeLaPireAnneeSeulementSiDemandes) {
    std::array<BilanMoisReleve, 12> mois{};
    for (int m = 0; m < 12; ++m) mois[m].lpsp = 0.01 * m;
    mois[3].pire = PireAnnee{2007, 0.2};
    mois[4].pire = PireAnnee{2008, 0};
    const auto avec = graphiqueLpspMensuel(mois, 0.05, true);
    EXPECT_EQ(compter(avec.dessins[0], "<circle"), 1u);
    EXPECT_NE(avec.dessins[0].find("<title>avril 2007 : 20,00\u00a0%</title>"), std::string::npos);
    EXPECT_EQ(avec.legende.size(), 3u);
    const auto sans = graphiqueLpspMensuel(mois, 0.05, false);
    EXPECT_EQ(compter(sans.dessins[0], "<circle"), 0u);
    EXPECT_EQ(sans.legende.back().libelle, "Cible annuelle, 5,0\u00a0%");
}

TEST(Instances, LpspAnnuelEtiquettesEtPireAnnee) {
    Releve r;
    for (int a = 0; a < 25; ++a) r.parAnnee.push_back({2001 + a, 8760, 0, 0, a == 6 || a == 9 ? 0.08 : 0.01});
    r.parAnnee.back().heures = 4000;
    const auto f = graphiqueLpspAnnuel(r, 0.05);
    const auto& svg = f.dessins.at(0);
    // 25 années : une étiquette toutes les trois, depuis la première.
    const auto tx = textes(svg);
    EXPECT_EQ(std::count(tx.begin(), tx.end(), "2001"), 1);
    EXPECT_EQ(std::count(tx.begin(), tx.end(), "2004"), 1);
    EXPECT_EQ(std::count(tx.begin(), tx.end(), "2002"), 0);
    // Égalité : la première des deux pires années est mise en avant.
    EXPECT_EQ(compter(svg, "fill=\"var(--fig-manque-marque)\""), 1u);
    EXPECT_NE(svg.find("<title>2007 : 8,0\u00a0%</title></rect>"), std::string::npos);
    EXPECT_NE(svg.find("2025 : 1,0\u00a0% (année partielle)"), std::string::npos);
    EXPECT_EQ(f.legende.at(1).libelle, "Année la plus défavorable (2007)");
    // Une seule année complète : pas de pire année.
    Releve une;
    une.parAnnee = {{2001, 8760, 0, 0, 0.3}, {2002, 100, 0, 0, 0.5}};
    EXPECT_EQ(graphiqueLpspAnnuel(une, 0.05).legende.size(), 2u);
}

TEST(Instances, CartesEtHistogrammes) {
    Carte ns{};
    ns[5][19] = 12;
    ns[5][20] = 3;
    const auto carte = carteHoraireNonServie(ns);
    EXPECT_EQ(carte.legende[0].libelle, "jusqu'à 3,0\u00a0kWh");
    EXPECT_EQ(carte.legende[3].libelle, "jusqu'à 12,0\u00a0kWh");
    EXPECT_NE(carte.dessins[0].find("<title>juin, 19 h : 12,0\u00a0kWh/an</title>"), std::string::npos);
    StatsStockage s;
    s.histogramme[9] = 0.5;
    const auto h = histogrammeEtatCharge(s);
    EXPECT_NE(h.dessins[0].find("<title>De 90 à 100\u00a0% : 50,0\u00a0% du temps</title>"), std::string::npos);
    EXPECT_NE(h.dessins[0].find(">90\u2013100</text>"), std::string::npos);
}
