#pragma once
// Fichier produit par ui/scripts/jetons.mjs depuis ui/src/theme/jetons.json :
// ne pas modifier à la main. Les figures exportées pour les rapports portent
// les couleurs du thème clair écrites en toutes lettres, quel que soit le
// thème de l'interface.
#include <array>
#include <optional>
#include <string_view>

namespace merivo {

struct JetonFigure {
    std::string_view nom;     // propriété de la feuille de style, "--fig-serie-1"
    std::string_view valeur;  // couleur du thème clair
};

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

// Couleur claire d'un jeton de figure ; rien pour un nom inconnu.
inline constexpr std::optional<std::string_view> couleurFigure(std::string_view nom) {
    for (const auto& j : jetonsFigures)
        if (j.nom == nom) return j.valeur;
    return std::nullopt;
}

}  // namespace merivo
