#pragma once
// Trame des pages d'aperçu : chaque page SVG du compilateur, dessinée en image
// PNG.
//
// Une page vectorielle porte des milliers de glyphes (<use>) que le processus
// web décodait comme autant de petits documents : plusieurs secondes et des
// centaines de Mo pour un rapport de quelques pages. Une image tramée une
// fois par le cœur ne coûte plus à la vue qu'un décodage PNG.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merivo::rapports {

// Largeur, en pixels, d'une page tramée : celle de la colonne d'aperçu à son
// plus large (720 px), pour qu'une page n'y soit jamais agrandie.
constexpr int largeurPageTrameePx = 720;

// Les pixels d'une page : RVB, 3 octets par pixel, lignes jointives.
struct PageTramee {
    int largeur = 0;
    int hauteur = 0;
    std::vector<unsigned char> rvb;
};

// La page SVG `svg` à `largeurPx` pixels de large, fond blanc opaque, la
// hauteur suivant ses proportions ; une page démesurément haute est réduite
// pour rester sous 32 largeurs. Rien n'est lu hors du texte donné : une
// référence externe (fichier, réseau) ne se charge pas, seules les données
// incluses (data:) le sont. Nul quand la page ne se lit pas ou ne se dessine
// pas. Sûr depuis plusieurs fils à la fois.
std::optional<PageTramee> tramerSvg(std::string_view svg, int largeurPx = largeurPageTrameePx);

// Le PNG d'une page tramée ; nul si la mémoire manque.
std::optional<std::string> encoderPng(const PageTramee& page);

// Trame et encode en une fois : le PNG de la page SVG.
std::optional<std::string> tramerPageSvg(std::string_view svg, int largeurPx = largeurPageTrameePx);

}  // namespace merivo::rapports
