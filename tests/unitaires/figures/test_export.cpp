// Export des figures : lecture des variables de la feuille de style,
// incrustation des couleurs, dimensions et empilement des dessins.
#include <gtest/gtest.h>

#include "figures/kit.h"
#include "figures/jetons_figures.h"
#include "outils_figures.h"

using namespace merivo;
using namespace merivo::figures;

TEST(LireVariablesCss, PremierBlocRacineSeulementEtReferencesResolues) {
    const auto table = lireVariablesCss(R"x(/* en-tête */
.avant { --hors: #111111; }
:root {
  --fond: #ffffff;
  --texte:   #1a202b ;
  --lien: var(--texte);
  --double: var(--lien) var(--fond);
  --inconnue: var(--absente);
  --texte: #222222;
  --sur-deux-lignes: 0 1px
    2px red;
}
.dark {
  --fond: #000000;
}
)x");
    EXPECT_FALSE(table.contains("hors"));
    EXPECT_EQ(table.at("fond"), "#ffffff");
    // Une déclaration plus loin remplace la première, et les références la suivent.
    EXPECT_EQ(table.at("texte"), "#222222");
    EXPECT_EQ(table.at("lien"), "#222222");
    EXPECT_EQ(table.at("double"), "#222222 #ffffff");
    EXPECT_EQ(table.at("inconnue"), "#000000");
    EXPECT_EQ(table.at("sur-deux-lignes"), "0 1px\n    2px red");
    EXPECT_TRUE(lireVariablesCss(".dark { --a: #fff; }").empty());
}

TEST(LireVariablesCss, ChaineTropLongueGardeSaReferenceLaPlusProfonde) {
    std::string feuille = ":root {\n";
    for (int i = 0; i < 10; ++i) feuille += "  --v" + std::to_string(i) + ": var(--v" + std::to_string(i + 1) + ");\n";
    feuille += "  --v10: #123456;\n}\n";
    const auto table = lireVariablesCss(feuille);
    EXPECT_EQ(table.at("v2"), "#123456");
    EXPECT_EQ(table.at("v0"), "var(--v9)");
    // Une boucle ne fait pas tourner la lecture sans fin.
    const auto boucle = lireVariablesCss(":root {\n  --a: var(--b);\n  --b: var(--a);\n}\n");
    EXPECT_NE(boucle.at("a").find("var(--"), std::string::npos);
}

TEST(CouleursFigures, LeThemeClairDeLaFeuilleDuProgramme) {
    const auto& c = couleursFigures();
    for (const auto& j : jetonsFigures) EXPECT_EQ(c.at(std::string(j.nom.substr(2))), j.valeur) << j.nom;
    EXPECT_EQ(c.at("foreground"), "#1a202b");
    EXPECT_EQ(c.at("muted-foreground"), "#566072");
}

TEST(IncrusterCouleurs, VariablesEtTransparence) {
    const CouleursFigures table{{"a", "#aaaaaa"}};
    EXPECT_EQ(incrusterCouleurs(R"x(<rect fill="var(--a)" stroke="var(--inconnue)"/><rect fill="transparent"/>)x", table),
              R"x(<rect fill="#aaaaaa" stroke="#000000"/><rect fill="none"/>)x");
    // « transparent » hors d'une valeur entre guillemets reste tel quel.
    EXPECT_EQ(incrusterCouleurs("<text>transparent</text>", table), "<text>transparent</text>");
}

TEST(DimensionSvg, NombreDeLaBaliseOuvrante) {
    const std::pair<const char*, double> cas[] = {
        {R"x(<svg width="760" height="190">)x", 760},
        {R"x(<svg height="190" width="12.5"><rect width="9"/></svg>)x", 12.5},
        {R"x(<svg data-width="5" width="7">)x", 7},
        {R"x(<svg width="-3">)x", 0},
        {R"x(<svg width="100%">)x", 0},
        {R"x(<svg><rect width="9"/></svg>)x", 0},
        {R"x( <svg width="9">)x", 0},
        {"", 0},
    };
    for (auto [texte, attendu] : cas) EXPECT_EQ(dimensionSvg(texte, "width"), attendu) << texte;
}

TEST(EmpilerSvg, SemaineAvecStockageEnDeuxPanneaux) {
    SemaineCritique s;
    s.debut = {2005, 3, 1, 0};
    for (int i = 0; i < heuresSemaine; ++i) {
        s.pvKw.push_back(i % 24 > 8 && i % 24 < 17 ? 30 : 0);
        s.chargeKw.push_back(12);
        s.etatChargeKwh.push_back(40);
        s.groupeKw.push_back(0);
        s.nonServieKw.push_back(0);
    }
    const auto texte = empilerSvg(graphiqueSemaineCritique(s, 80.0, false));
    EXPECT_EQ(texte.rfind(R"x(<svg xmlns="http://www.w3.org/2000/svg" width="760" height="324" viewBox="0 0 760 324" font-family="sans-serif"><svg y="0" width="760" height="190")x", 0), 0u);
    EXPECT_NE(texte.find(R"x(<svg y="194" width="760" height="130")x"), std::string::npos);
    EXPECT_EQ(texte.find("var(--"), std::string::npos);
    EXPECT_NE(texte.find("stroke=\"#2a78d6\""), std::string::npos);
    EXPECT_TRUE(essais::xmlBienForme(texte));
}

TEST(EmpilerSvg, FigureVideEtDessinsDecoratifs) {
    EXPECT_EQ(empilerSvg(Figure{}),
              R"x(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="0" viewBox="0 0 0 0" font-family="sans-serif"></svg>)x");
    Figure f;
    f.dessins = {R"x(<svg width="18" height="10" aria-hidden="true"><line/></svg>)x",
                 R"x(<svg width="100.5" height="20.2"><rect fill="var(--fig-seq-3)"/></svg>)x"};
    f.legende = {{"x", marqueCarre, "var(--fig-seq-3)", "Légende absente de l'export"}};
    EXPECT_EQ(empilerSvg(f), R"x(<svg xmlns="http://www.w3.org/2000/svg" width="100.5" height="20.2" viewBox="0 0 100.5 20.2" font-family="sans-serif"><svg y="0" width="100.5" height="20.2"><rect fill="#5591dd"/></svg></svg>)x");
}
