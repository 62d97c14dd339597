// Les vecteurs partagés avec la vue : les deux côtés doivent rendre les mêmes
// textes au caractère près.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "texte/format_fr.h"
#include "texte/nombre_js.h"
#include "texte/traduction.h"

namespace {

using nlohmann::json;

json lireVecteurs(const std::string& nom) {
    std::ifstream f(std::string(MERIVO_SOURCE_DIR) + "/tests/vectors/" + nom);
    EXPECT_TRUE(f) << nom;
    return json::parse(f);
}

// Les nombres des vecteurs sont écrits en texte : JSON n'a ni NaN, ni infini,
// ni zéro négatif.
double nombre(const std::string& t) {
    if (t == "NaN") return NAN;
    if (t == "Infinity") return INFINITY;
    if (t == "-Infinity") return -INFINITY;
    double v = 0;
    auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    EXPECT_TRUE(ec == std::errc() && fin == t.data() + t.size()) << t;
    return v;
}

std::string texteAvecSigne(double x) {
    if (x == 0 && std::signbit(x)) return "-0";
    return merivo::texteNombreJs(x);
}

TEST(Vecteurs, NombreJs) {
    const json v = lireVecteurs("nombre_js.json");
    for (const auto& c : v["texteNombreJs"])
        EXPECT_EQ(merivo::texteNombreJs(nombre(c["x"])), c["attendu"]) << c.dump();
    for (const auto& c : v["arrondiJs"])
        EXPECT_EQ(texteAvecSigne(merivo::arrondiJs(nombre(c["x"]))), c["attendu"]) << c.dump();
    for (const auto& c : v["toFixedJs"])
        EXPECT_EQ(merivo::toFixedJs(nombre(c["x"]), c["d"]), c["attendu"]) << c.dump();
    for (const auto& c : v["lireNombreEnTete"])
        EXPECT_EQ(texteAvecSigne(merivo::lireNombreEnTete(c["texte"].get<std::string>())), c["attendu"]) << c.dump();
    for (const auto& c : v["lireNombreStrict"]) {
        const auto lu = merivo::lireNombreStrict(c["texte"].get<std::string>());
        if (c["attendu"].is_null())
            EXPECT_FALSE(lu) << c.dump();
        else
            EXPECT_TRUE(lu && texteAvecSigne(*lu) == c["attendu"]) << c.dump();
    }
}

TEST(Vecteurs, FormatFrancais) {
    const json v = lireVecteurs("format_fr.json");
    for (const auto& c : v["formaterNombre"]) {
        const double x = nombre(c["x"]);
        const auto r = c.contains("d") ? merivo::formaterNombre(x, c["d"]) : merivo::formaterNombre(x);
        EXPECT_EQ(r, c["attendu"]) << c.dump();
    }
    for (const auto& c : v["formaterUneDecimale"])
        EXPECT_EQ(merivo::formaterUneDecimale(nombre(c["x"])), c["attendu"]) << c.dump();
    for (const auto& c : v["formaterPourcent"]) {
        const double x = nombre(c["x"]);
        const auto r = c.contains("d") ? merivo::formaterPourcent(x, c["d"]) : merivo::formaterPourcent(x);
        EXPECT_EQ(r, c["attendu"]) << c.dump();
    }
    for (const auto& c : v["formaterAvecUnite"]) {
        const double x = nombre(c["x"]);
        const std::string u = c["unite"];
        const auto r = c.contains("d") ? merivo::formaterAvecUnite(x, u, c["d"]) : merivo::formaterAvecUnite(x, u);
        EXPECT_EQ(r, c["attendu"]) << c.dump();
    }
    for (const auto& c : v["decimalesAdaptees"])
        EXPECT_EQ(merivo::decimalesAdaptees(nombre(c["x"])), c["attendu"]) << c.dump();
    for (const auto& c : v["virguleDecimale"])
        EXPECT_EQ(merivo::virguleDecimale(c["texte"].get<std::string>()), c["attendu"]) << c.dump();
}

TEST(Vecteurs, Traduction) {
    const json v = lireVecteurs("traduction.json");
    merivo::CatalogueTextes petit;
    for (const auto& [espace, arbre] : v["catalogue"].items()) petit.emplace(espace, arbre);
    for (const auto& c : v["cas"])
        EXPECT_EQ(merivo::Traducteur(petit, c["espace"])(c["cle"].get<std::string>(), c["options"]), c["attendu"])
            << c.dump();
    for (const auto& c : v["reel"])
        EXPECT_EQ(merivo::Traducteur(merivo::catalogueFr(), c["espace"])(c["cle"].get<std::string>(), c["options"]),
                  c["attendu"])
            << c.dump();
}

}  // namespace
