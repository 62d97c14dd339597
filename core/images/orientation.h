#pragma once
// L'orientation EXIF d'une image de rapport.
//
// Un appareil photo tenu de côté écrit ses pixels tels que le capteur les a
// lus et note dans l'EXIF comment les tourner. Le compilateur des rapports la
// lit (étiquette 0x0112 du premier répertoire) dans le premier segment APP1
// « Exif » d'un JPEG, le premier bloc eXIf d'un PNG ou le premier bloc EXIF
// d'un WebP, et tourne l'image : sa place dans la page est celle de l'image
// tournée, et le PDF la montre droite. Mais la page SVG de l'aperçu porte les
// octets du fichier, que librsvg dessinerait sans les tourner, étirés à la
// place tournée : le tramage les tourne donc lui-même (allegement.h).
#include <cstdint>
#include <span>

#include "images/decodage.h"
#include "images/reduction.h"

namespace merivo::images {

// L'orientation de 1 à 8 que l'EXIF de l'image demande ; 1 (telle quelle)
// sans EXIF, sans étiquette d'orientation, pour une valeur hors de 1 à 8 ou
// un EXIF qui ne se lit pas.
int orientationExif(FormatImage format, std::span<const std::uint8_t> octets);

// Vrai quand l'orientation échange largeur et hauteur (5 à 8).
inline bool orientationEchange(int orientation) { return orientation >= 5 && orientation <= 8; }

// L'image tournée et retournée comme l'orientation le demande : ses pixels,
// sa taille et celle de sa source.
void orienter(ImageRgba& image, int orientation);

}  // namespace merivo::images
