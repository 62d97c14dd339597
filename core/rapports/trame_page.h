#pragma once
// Trame d'une page d'aperçu : le SVG d'une page, dessiné en image PNG.
//
// Une page SVG du compilateur porte des milliers de glyphes (<use>) que le
// processus web décodait comme autant de petits documents, et gardait en
// mémoire sous cette forme : plusieurs secondes et des centaines de Mo pour
// un rapport de quelques pages. Une image tramée une fois par le cœur ne
// coûte plus à la vue qu'un décodage PNG.
#include <optional>
#include <string>
#include <string_view>

namespace merivo::rapports {

// Largeur, en pixels, d'une page tramée : celle de la colonne d'aperçu à son
// plus large (720 px), pour qu'une page n'y soit jamais agrandie.
constexpr int largeurPageTrameePx = 720;

// Le PNG (fond blanc, opaque) de la page SVG `svg` à `largeurPx` pixels de
// large, la hauteur suivant les proportions de la page ; nul quand le SVG ne
// se lit pas ou ne se dessine pas. Rien n'est lu hors du texte donné : une
// référence externe (fichier, réseau) ne se charge pas, seules les données
// incluses (data:) le sont.
std::optional<std::string> tramerPageSvg(std::string_view svg, int largeurPx = largeurPageTrameePx);

}  // namespace merivo::rapports
