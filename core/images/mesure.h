#pragma once
// La mesure d'une image de rapport : ce que le compilateur des rapports en
// fait, lu sur la page qu'il compose de l'image seule (rapports/mesure.h).
//
// Le compilateur tire la place d'une image de ses propres lectures : densité
// (EXIF, JFIF, pHYs…), orientation EXIF, taille d'un SVG. Chacune de nos
// lectures de ces métadonnées finissait par différer de la sienne sur un cas
// (une étiquette répétée, un bloc hors de son conteneur, un SVG sans taille),
// et l'aperçu ne montrait plus ce que le PDF imprime. La mesure ne lit donc
// rien des métadonnées : la taille naturelle est celle de la page, et
// l'orientation celle qui, appliquée à nos pixels, redonne la page dessinée.
#include <cstdint>
#include <optional>
#include <span>

#include "images/decodage.h"
#include "images/reduction.h"

namespace merivo::images {

struct MesureImage {
    // La taille naturelle de l'image, en points : celle de la page
    // `width: auto, height: auto, margin: 0pt` qui ne porte qu'elle.
    double largeurPt = 0, hauteurPt = 0;
    // Ses pixels tels que nos décodeurs les lisent, avant orientation (l'écran
    // d'un GIF) ; nuls pour un SVG.
    Taille pixels;
    // 1 à 8, comme l'étiquette EXIF : comment le compilateur a tourné ou
    // retourné ces pixels pour les poser.
    int orientation = 1;
    friend bool operator==(const MesureImage&, const MesureImage&) = default;
};

// Les pixels tels que le compilateur les pose, une fois orientés.
Taille pixelsOrientes(const MesureImage& mesure);

// Côté de la page dessinée que l'orientation compare : assez pour distinguer
// les quatre coins d'une photo, assez peu pour rester immédiat.
inline constexpr std::uint32_t cotePageComparee = 64;

// L'orientation qui, appliquée à notre décodage de l'image, se rapproche le
// plus de `dessin` (la page de mesure dessinée, opaque, sur fond blanc) :
// seules celles qui donnent à nos pixels les proportions de la page
// (`largeurPt` × `hauteurPt`) sont essayées, et à égalité la plus petite
// l'emporte. Nulle quand aucune n'a ces proportions, ou que l'image ne se
// décode pas : le compilateur et nos décodeurs ne lisent pas la même image.
std::optional<int> orientationDessinee(FormatImage format, std::span<const std::uint8_t> octets, const ImageRgba& dessin,
                                       double largeurPt, double hauteurPt);

}  // namespace merivo::images
