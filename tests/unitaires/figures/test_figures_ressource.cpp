// Figures de la ressource d'un site : barres de la carte, histogramme et
// carte mois × heure de l'inspecteur, schéma de couverture du calage.
#include <gtest/gtest.h>

#include "figures/kit.h"
#include "outils_figures.h"

using namespace merivo;
using namespace merivo::figures;
using essais::attributs;
using essais::compter;
using essais::textes;

TEST(BarresMensuelles, HauteurMinimaleEtInfobulles) {
    Mensuel v;
    for (int m = 0; m < 12; ++m) v[m] = 5;
    v[0] = 10;
    v[1] = 0.1;
    v[2] = std::nullopt;
    const auto svg = barresMensuelles(v, 480).dessins.at(0);
    const auto hauteurs = attributs(svg, "rect", "height");
    ASSERT_EQ(hauteurs.size(), 12u);
    EXPECT_EQ(hauteurs[0], "80");
    EXPECT_EQ(hauteurs[3], "40");
    // 1 % du plus grand : relevé à 4 % de 80 px pour rester visible.
    EXPECT_EQ(hauteurs[1], "3.2");
    EXPECT_EQ(hauteurs[2], "3.2");
    EXPECT_NE(svg.find("<title>janvier : 10,00 kWh/m²/j</title>"), std::string::npos);
    EXPECT_NE(svg.find("<title>mars : - kWh/m²/j</title>"), std::string::npos);
}

TEST(HistogrammeMensuel, EchelleATroisIntervalles) {
    Mensuel v;
    for (int m = 0; m < 12; ++m) v[m] = 6 + 0.2 * m;
    const auto svg = histogrammeMensuel(v).dessins.at(0);
    EXPECT_EQ(dimensionSvg(svg, "width"), 480);
    EXPECT_EQ(dimensionSvg(svg, "height"), 164);
    const auto tx = textes(svg);
    // echelleAxe(0; 8,2; 3) : pas de 2,5, graduations 0 à 10 écrites avec une décimale.
    EXPECT_EQ(std::vector<std::string>(tx.begin(), tx.begin() + 4), (std::vector<std::string>{"0,0", "2,5", "5,0", "7,5"}));
    EXPECT_EQ(tx.back(), "kWh/m²/j");
    EXPECT_NE(svg.find("<title>Décembre : 8,20 kWh/m²/j</title>"), std::string::npos);
}

TEST(GrilleMoisHeure, CasesSansMesureEtMoyennesNulles) {
    MoyennesMoisHeure mh;
    for (auto& mois : mh.moyennes) mois.fill(0.0);
    mh.moyennes[0][12] = 800;
    mh.moyennes[0][11] = 30;
    mh.moyennes[0][10] = 300;
    mh.moyennes[2][5] = std::nullopt;
    mh.maximum = 800;
    const auto svg = grilleMoisHeure(mh, 600).dessins.at(0);
    const auto fills = attributs(svg, "rect", "fill");
    ASSERT_EQ(fills.size(), 288u);
    EXPECT_EQ(fills[12], "var(--fig-seq-4)");
    EXPECT_EQ(fills[10], "var(--fig-seq-2)");
    EXPECT_EQ(fills[11], "var(--fig-grille-fine)");
    EXPECT_EQ(fills[2 * 24 + 5], "var(--entete)");
    EXPECT_NE(svg.find("<title>Mars, 5 h : aucune mesure</title>"), std::string::npos);
    EXPECT_NE(svg.find("<title>Janvier, 12 h : 800 W/m²</title>"), std::string::npos);
    // Cases de (600 − 40) / 24 ≈ 23,3 px, hautes de 17,5 ; hauteur round(4 + 210 + 38).
    EXPECT_EQ(dimensionSvg(svg, "height"), 252);
    // Toutes les moyennes à zéro : rien ne dépasse le cran le plus clair.
    MoyennesMoisHeure nulles;
    for (auto& mois : nulles.moyennes) mois.fill(0.0);
    const auto f = attributs(grilleMoisHeure(nulles).dessins.at(0), "rect", "fill");
    EXPECT_EQ(std::count(f.begin(), f.end(), "var(--fig-grille-fine)"), 288);
}

TEST(SchemaCouverture, CadreMaillesEtAncres) {
    const std::vector<CelluleCouverte> cellules{{10, -13, "labe"},    {9, -10, "kankan"}, {11, -12, "mamou"},
                                                {8, -9, "faranah"},   {12, -11, "boke"},  {7, -8, ""}};
    const auto f = schemaCouverture(cellules, CelluleSite{9, -10}, PointSite{9.5, -9.5});
    const auto& svg = f.dessins.at(0);
    EXPECT_EQ(dimensionSvg(svg, "width"), 328);
    EXPECT_EQ(dimensionSvg(svg, "height"), 240);
    EXPECT_TRUE(f.extensible);
    // Ancres triées : boke, faranah, kankan, labe, mamou ; la cinquième reprend le premier style.
    std::vector<std::string> cles, couleurs;
    for (const auto& e : f.legende) {
        cles.push_back(e.libelle);
        couleurs.push_back(e.couleur);
    }
    EXPECT_EQ(cles, (std::vector<std::string>{"Boke", "Faranah", "Kankan", "Labe", "Mamou"}));
    EXPECT_EQ(couleurs[4], couleurs[0]);
    EXPECT_EQ(couleurs[1], "var(--vigilance)");
    // Maille de Kankan (rang 2) : latérite à 30 % ; maille sans ancre : grise à 50 %.
    EXPECT_NE(svg.find(R"x(<rect x="220" y="120" width="40" height="40" fill="var(--laterite)" fill-opacity="0.3")x"), std::string::npos);
    EXPECT_NE(svg.find(R"x(fill="var(--muted)" fill-opacity="0.5")x"), std::string::npos);
    // Maille du site cernée, point et anneau du site.
    EXPECT_NE(svg.find(R"x(<rect x="220" y="120" width="40" height="40" fill="none" stroke="var(--foreground)")x"), std::string::npos);
    EXPECT_EQ(compter(svg, "<circle"), 2u);
    EXPECT_TRUE(f.note.empty());
}

TEST(SchemaCouverture, PointHorsDuCadreOuSurSonBord) {
    const auto hors = schemaCouverture({}, CelluleSite{14, -10}, PointSite{14.2, -9.5});
    EXPECT_EQ(compter(hors.dessins.at(0), "<circle"), 0u);
    EXPECT_EQ(compter(hors.dessins.at(0), "fill=\"none\""), 0u);
    EXPECT_NE(hors.note.find("14,20 N, -9,50 E"), std::string::npos) << hors.note;
    const auto bord = schemaCouverture({}, std::nullopt, PointSite{7, -7.3});
    EXPECT_EQ(compter(bord.dessins.at(0), "<circle"), 2u);
    EXPECT_NE(bord.dessins[0].find(R"x(cx="328" cy="240")x"), std::string::npos);
}
