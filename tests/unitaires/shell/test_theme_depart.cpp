#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "theme_depart.h"

namespace {

using nlohmann::json;

// La préférence enregistrée décide du thème servi ; « system » suit le
// système ; toute autre valeur du fichier donne le clair, comme la vue.
TEST(ThemeDepart, PreferenceEtSysteme) {
    struct Cas {
        const char* nom;
        std::optional<json> preference;
        bool systemeSombre;
        std::string_view preferenceServie, classe;
    };
    const Cas cas[] = {
        {"absente", std::nullopt, true, "light", "light"},
        {"clair", json("light"), true, "light", "light"},
        {"sombre", json("dark"), false, "dark", "dark"},
        {"système sombre", json("system"), true, "system", "dark"},
        {"système clair", json("system"), false, "system", "light"},
        {"valeur inconnue", json("noir"), true, "light", "light"},
        {"texte injecté", json("dark\" onload=\"x"), true, "light", "light"},
        {"pas un texte", json(1), true, "light", "light"},
        {"null", json(nullptr), true, "light", "light"},
    };
    for (const auto& c : cas) {
        const auto t = merivo::themeDepart(c.preference, c.systemeSombre);
        EXPECT_EQ(t.preference, c.preferenceServie) << c.nom;
        EXPECT_EQ(t.classe, c.classe) << c.nom;
    }
}

// Même règle que la vue web pour « prefers-color-scheme » : sinon la page
// servie et la vue montée se contrediraient et l'écran changerait au montage.
TEST(ThemeDepart, SystemeSombre) {
    struct Cas {
        bool prefere;
        const char *env, *nom;
        bool sombre;
    };
    const Cas cas[] = {
        {false, nullptr, nullptr, false},
        {true, nullptr, "Adwaita", true},
        {false, nullptr, "Adwaita", false},
        {false, nullptr, "Adwaita-dark", true},
        {false, nullptr, "Arc-Dark", true},
        {false, "Adwaita:dark", "Adwaita", true},
        {false, "Adwaita-dark", nullptr, true},
        // La variable d'environnement l'emporte sur le nom du thème.
        {false, "Adwaita", "Adwaita-dark", false},
        {true, "Adwaita", nullptr, true},
        {false, nullptr, "darkness", false},
    };
    for (const auto& c : cas)
        EXPECT_EQ(merivo::systemeSombre(c.prefere, c.env, c.nom), c.sombre)
            << c.prefere << " " << (c.env ? c.env : "-") << " " << (c.nom ? c.nom : "-");
}

// Le thème se pose sur la racine <html>, et seulement elle.
TEST(ThemeDepart, PageAvecTheme) {
    const merivo::ThemeDepart sombre{"dark", "dark"};
    struct Cas {
        const char* page;
        const char* attendu;
    };
    const Cas cas[] = {
        {"<!doctype html>\n<html lang=\"fr\">\n<head></head></html>",
         "<!doctype html>\n<html class=\"dark\" data-theme=\"dark\" lang=\"fr\">\n<head></head></html>"},
        {"<HTML><body></body></HTML>", "<HTML class=\"dark\" data-theme=\"dark\"><body></body></HTML>"},
        {"<!-- <htmlx> --><html>", "<!-- <htmlx> --><html class=\"dark\" data-theme=\"dark\">"},
        // Une classe déjà là reste, derrière la nôtre qui l'emporte.
        {"<html class=\"light\">", "<html class=\"dark\" data-theme=\"dark\" class=\"light\">"},
        {"<body>sans racine</body>", "<body>sans racine</body>"},
        {"<htm", "<htm"},
        {"", ""},
    };
    for (const auto& c : cas) EXPECT_EQ(merivo::pageAvecTheme(c.page, sombre), c.attendu) << c.page;
}

// Le fond de la fenêtre avant la première image de la vue : celui de la page
// dans chaque thème, tiré de la feuille des jetons.
TEST(ThemeDepart, FondDeLaFenetreSelonLeTheme) {
    EXPECT_EQ(merivo::fondTheme("light"), "#eceef1");
    EXPECT_EQ(merivo::fondTheme("dark"), "#1c1c1e");
}

}  // namespace
