#pragma once
// Une image décodée à la taille qu'une page en montre, et le PNG qui la
// porte. Le tramage des pages d'aperçu remplace ainsi chaque image d'une
// page par une copie à la mesure des pixels qu'elle couvre : une photo de
// 50 millions de pixels posée sur 200 × 200 pixels d'écran ne se décode plus
// en entier à chaque page.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "images/decodage.h"

namespace merivo::images {

struct ImageRgba {
    Taille source;  // la taille de l'image avant réduction
    std::uint32_t largeur = 0, hauteur = 0;
    std::vector<std::uint8_t> pixels;  // RGBA non prémultiplié, ligne à ligne
    bool opaque = true;                // tous les alpha à 255
};

// La taille réduite d'une image de `source` pixels qui doit couvrir au moins
// `couverte` : un même facteur sur les deux côtés (les proportions restent),
// le plus petit qui couvre les deux côtés, jamais un agrandissement, et au
// plus `pixelsMax` pixels en tout.
Taille tailleReduite(Taille source, Taille couverte, std::uint64_t pixelsMax);

// L'image décodée, réduite à tailleReduite(sa taille, couverte, pixelsMax)
// par moyenne des pixels de chaque case (alpha compris, sans assombrir les
// bords transparents). Nulle quand elle ne se décode pas, est animée ou
// compte plus de `pixelsSourceMax` pixels.
std::optional<ImageRgba> decoderReduite(FormatImage format, std::span<const std::uint8_t> octets, Taille couverte,
                                        std::uint64_t pixelsMax, std::uint64_t pixelsSourceMax = pixelsImageMax);

// Disposition des pixels à encoder.
enum class DispositionPixels {
    rgba,  // R, V, B, alpha
    bgrx,  // B, V, R, octet inutilisé (surface RGB24 de cairo, petit-boutiste)
};

// Le PNG de ces pixels, niveau 1 de zlib sans filtre : une image que la vue
// décode aussitôt et que personne n'enregistre ne gagne presque rien à une
// compression plus poussée, qui coûtait près du tiers du tramage d'une page.
// `opaque` : l'alpha est omis. Nul quand la mémoire manque.
std::optional<std::string> encoderPng(const std::uint8_t* pixels, std::uint32_t largeur, std::uint32_t hauteur,
                                      std::size_t pas, DispositionPixels disposition, bool opaque);

}  // namespace merivo::images
