/*
 * Holds the theme colours as compile-time data in two forms: a small table of the light values of
 * the figure tokens, searched by couleurFigure, and the full style sheet as one string. The table
 * answers for single --fig- names, while the sheet also carries the interface tokens, such as
 * --primary or --border, that figures may name in var(). The fourteen table values equal those of
 * the sheet's first :root block, and the two must stay in step. The .dark block declares the same
 * names again with other values, so the order of the blocks matters to a reader that wants the
 * light theme.
 */
#pragma once
// Fichier produit par ui/scripts/jetons.mjs depuis ui/src/theme/jetons.json :
// ne pas modifier à la main. Les figures exportées pour les rapports portent
// les couleurs du thème clair écrites en toutes lettres, quel que soit le
// thème de l'interface.
#include <array>
#include <optional>
#include <string_view>

namespace merivo {

// Both views point at text they do not own. The entries of jetonsFigures refer to string literals,
// which live as long as the program, so a colour handed out by couleurFigure can be kept without
// copying; an entry built over a temporary std::string would lose that property.
struct JetonFigure {
    std::string_view nom;     // propriété de la feuille de style, "--fig-serie-1"
    std::string_view valeur;  // couleur du thème clair
};

// The size is written out and must follow the rows: a fifteenth row without a new count does not
// compile, whereas a removed row would compile and leave a default-constructed entry at the end.
// Each name appears once, so the order of the rows has no effect on a lookup.
inline constexpr std::array<JetonFigure, 14> jetonsFigures = {{
    {"--fig-serie-1", "#2a78d6"},
    {"--fig-grille-fine", "#e7edf2"},
    {"--fig-seq-1", "#d9e7f8"},
    {"--fig-seq-2", "#9dc2ef"},
    {"--fig-seq-3", "#5591dd"},
    {"--fig-seq-4", "#1c5cab"},
    {"--fig-tient-pres", "#b7d3f6"},
    {"--fig-tient-net", "#6da7ec"},
    {"--fig-tient-marque", "#2a78d6"},
    {"--fig-tient-fort", "#184f95"},
    {"--fig-manque-pres", "#f0b7b5"},
    {"--fig-manque-net", "#de6864"},
    {"--fig-manque-marque", "#c23a37"},
    {"--fig-manque-fort", "#8f2320"},
}};

// La feuille des jetons telle que la vue la charge : l'export des figures lit
// son premier bloc :root (le thème clair) pour écrire les couleurs en toutes lettres.
inline constexpr std::string_view feuilleDeStyle = R"css(/* Fichier produit par scripts/jetons.mjs depuis jetons.json : ne pas modifier à la main. */
:root {
  color-scheme: light;
  --background: #eceef1;
  --foreground: #1a202b;
  --card: #ffffff;
  --card-foreground: #1a202b;
  --popover: #ffffff;
  --popover-foreground: #1a202b;
  --champ: #e9f0f9;
  --primary: #2f74c0;
  --primary-foreground: #ffffff;
  --secondary: #edf0f3;
  --secondary-foreground: #1a202b;
  --muted: #edf0f3;
  --muted-foreground: #566072;
  --accent: #edf0f3;
  --accent-foreground: #1a202b;
  --destructive: #b42318;
  --destructive-foreground: #ffffff;
  --border: #d6dbe1;
  --filet: #e4e7eb;
  --entete: #f6f7f9;
  --input: #b3c3d6;
  --indication: #9aa3ae;
  --ring: #2f74c0;
  --primary-doux: rgb(47 116 192 / 10%);
  --primary-clair: #d4e4f6;
  --titre: #2c5c8f;
  --vigilance: #b7791f;
  --laterite: #b7791f;
  --cuivre: #b7791f;
  --ok: #2f7a50;
  --warn: #9a6400;
  --err: #b42318;
  --navy: #0a1726;
  --navy-2: #10243a;
  --bandeau: #1f3352;
  --bandeau-texte: #ffffff;
  --bandeau-doux: rgb(255 255 255 / 68%);
  --bandeau-survol: rgb(255 255 255 / 13%);
  --bandeau-filet: rgb(255 255 255 / 18%);
  --ombre-modale: 0 18px 48px rgb(16 24 40 / 18%), 0 2px 8px rgb(16 24 40 / 8%);
  --ombre-menu: 0 8px 24px rgb(16 24 40 / 14%), 0 1px 3px rgb(16 24 40 / 8%);
  --fig-serie-1: #2a78d6;
  --fig-grille-fine: #e7edf2;
  --fig-seq-1: #d9e7f8;
  --fig-seq-2: #9dc2ef;
  --fig-seq-3: #5591dd;
  --fig-seq-4: #1c5cab;
  --fig-tient-pres: #b7d3f6;
  --fig-tient-net: #6da7ec;
  --fig-tient-marque: #2a78d6;
  --fig-tient-fort: #184f95;
  --fig-manque-pres: #f0b7b5;
  --fig-manque-net: #de6864;
  --fig-manque-marque: #c23a37;
  --fig-manque-fort: #8f2320;
  --radius-sm: 5px;
  --radius-md: 6px;
  --radius-lg: 8px;
  --radius-xl: 12px;
  --radius: 6px;
}

.dark {
  color-scheme: dark;
  --background: #1c1c1e;
  --foreground: #e4e5e8;
  --card: #232325;
  --card-foreground: #e4e5e8;
  --popover: #28282b;
  --popover-foreground: #e4e5e8;
  --champ: #1d2431;
  --primary: #4189d9;
  --primary-foreground: #ffffff;
  --secondary: #343438;
  --secondary-foreground: #e4e5e8;
  --muted: #343438;
  --muted-foreground: #a4a8b0;
  --accent: #343438;
  --accent-foreground: #e4e5e8;
  --destructive: #e06767;
  --destructive-foreground: #101010;
  --border: rgb(255 255 255 / 13%);
  --filet: rgb(255 255 255 / 8%);
  --entete: #202022;
  --input: rgb(140 170 210 / 30%);
  --indication: #5c5f66;
  --ring: #4189d9;
  --primary-doux: rgb(65 137 217 / 18%);
  --primary-clair: rgb(65 137 217 / 26%);
  --titre: #6aaef0;
  --vigilance: #d9a43a;
  --laterite: #d9a43a;
  --cuivre: #d9a43a;
  --ok: #6fae88;
  --warn: #d9a43a;
  --err: #e06767;
  --navy: #0a1726;
  --navy-2: #10243a;
  --bandeau: #1b2c46;
  --bandeau-texte: #ffffff;
  --bandeau-doux: rgb(255 255 255 / 66%);
  --bandeau-survol: rgb(255 255 255 / 11%);
  --bandeau-filet: rgb(255 255 255 / 14%);
  --ombre-modale: 0 20px 56px rgb(0 0 0 / 55%), 0 2px 8px rgb(0 0 0 / 35%);
  --ombre-menu: 0 10px 28px rgb(0 0 0 / 50%), 0 1px 3px rgb(0 0 0 / 40%);
  --fig-serie-1: #3987e5;
  --fig-grille-fine: #333333;
  --fig-seq-1: #1d3350;
  --fig-seq-2: #2c5382;
  --fig-seq-3: #4a86c9;
  --fig-seq-4: #9ec5f4;
  --fig-tient-pres: #9ec5f4;
  --fig-tient-net: #5598e7;
  --fig-tient-marque: #3987e5;
  --fig-tient-fort: #1c5cab;
  --fig-manque-pres: #e8a19f;
  --fig-manque-net: #e07672;
  --fig-manque-marque: #d9534f;
  --fig-manque-fort: #b33a36;
}
)css";

// Couleur claire d'un jeton de figure ; rien pour un nom inconnu.
inline constexpr std::optional<std::string_view> couleurFigure(std::string_view nom) {
    // Linear search with exact comparison, leading dashes included: "--fig-seq-1" gives "#d9e7f8",
    // while "fig-seq-1" and "var(--fig-seq-1)" match no row. Being constexpr, it can also run at
    // compile time.
    for (const auto& j : jetonsFigures)
        if (j.nom == nom) return j.valeur;
    // Interface tokens end here too: "--primary" is declared in the style sheet but has no row in
    // the table, so callers must handle the empty result.
    return std::nullopt;
}

}  // namespace merivo
