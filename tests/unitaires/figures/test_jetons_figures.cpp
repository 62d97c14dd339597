#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "figures/jetons_figures.h"

// La table du cœur est produite depuis la source des jetons de la vue : si
// l'une change sans l'autre, les figures des rapports ne ressembleraient plus
// à celles de l'écran.
TEST(JetonsFigures, SuiventLaSourceDesJetons) {
    std::ifstream f(std::string(MERIVO_SOURCE_DIR) + "/ui/src/theme/jetons.json");
    ASSERT_TRUE(f) << "jetons.json introuvable";
    const auto figures = nlohmann::ordered_json::parse(f).at("figures");
    ASSERT_EQ(figures.size(), merivo::jetonsFigures.size());
    std::size_t i = 0;
    for (const auto& [nom, valeurs] : figures.items()) {
        EXPECT_EQ(merivo::jetonsFigures[i].nom, nom);
        EXPECT_EQ(merivo::jetonsFigures[i].valeur, valeurs.at(0).get<std::string>()) << nom;
        ++i;
    }
    EXPECT_EQ(merivo::couleurFigure("--fig-manque-fort"), "#8f2320");
    EXPECT_FALSE(merivo::couleurFigure("--fig-inconnu"));
}
