#pragma once
// L'orientation d'une image de rapport, telle que l'étiquette EXIF la
// numérote (1 à 8).
//
// Un appareil photo tenu de côté écrit ses pixels tels que le capteur les a
// lus et note dans l'EXIF comment les tourner ; le compilateur des rapports
// les tourne en posant l'image. Comment il l'a fait se lit sur la page qu'il
// compose de l'image seule (mesure.h), jamais dans l'EXIF : nos lectures de
// l'EXIF différaient de la sienne sur les cas tordus (étiquette répétée,
// répertoires chaînés, bloc hors du fichier). Le tramage de l'aperçu tourne
// ensuite les pixels de même (allegement.h).
#include "images/reduction.h"

namespace merivo::images {

// Vrai quand l'orientation échange largeur et hauteur (5 à 8).
inline bool orientationEchange(int orientation) { return orientation >= 5 && orientation <= 8; }

// L'image tournée et retournée comme l'orientation le demande : ses pixels,
// sa taille et celle de sa source.
void orienter(ImageRgba& image, int orientation);

}  // namespace merivo::images
