#pragma once
// Le thème posé sur la page au moment où le cœur la sert. Sans lui, la page
// s'affichait en clair puis passait au sombre une fois la préférence lue par
// la vue : un éclair blanc à chaque lancement pour qui travaille en sombre.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace merivo {

struct ThemeDepart {
    std::string_view preference;  // "light", "dark" ou "system"
    std::string_view classe;      // "light" ou "dark" : le thème en vigueur
};

// Le système demande-t-il un thème sombre ? Même règle que celle dont la vue
// web tire « prefers-color-scheme », pour que la page servie et la vue montée
// tombent d'accord : préférence sombre de GTK, sinon le thème de
// l'environnement (GTK_THEME), sinon le nom du thème GTK. Pointeurs nuls admis.
bool systemeSombre(bool prefereSombre, const char* themeEnvironnement, const char* nomTheme);

// La préférence enregistrée (absente, illisible ou inconnue : clair, comme la
// vue) et le thème en vigueur. Seules des valeurs fixes en sortent : le
// contenu du fichier de préférences n'atteint jamais la page.
ThemeDepart themeDepart(const std::optional<nlohmann::json>& preference, bool systemeEstSombre);

// Le fond de la page dans un thème ("light" ou "dark"), lu dans la feuille des
// jetons que la vue charge : la fenêtre le prend avant que la vue ait peint,
// sinon le fond clair de GTK passe à l'écran avant la page sombre. Vide si la
// feuille ne le porte pas.
std::string fondTheme(std::string_view classe);

// La page avec le thème sur sa racine <html> (classe et « data-theme »), sans
// script en ligne : la politique de sécurité de la page ne change pas. Une
// page sans élément <html> est rendue telle quelle.
std::string pageAvecTheme(std::string page, const ThemeDepart& theme);

}  // namespace merivo
