#pragma once
// Remplaçants des images de l'aperçu.
//
// Le compilateur écrit chaque image dans chaque page SVG où elle paraît, en
// data: URI, avec tous les octets de son fichier (ainsi que dans chaque page
// qui se sert d'un motif qui la porte) : une photo de 7,6 Mo posée sur 64
// pages donnait 650 Mo de pages, que le compilateur, le cœur et le tramage
// tenaient chacun en mémoire, plus de 4 Go ensemble. L'aperçu donne donc au
// compilateur, sous le nom de chaque image, un remplaçant de quelques Ko, et
// au tramage les images elles-mêmes, que celui-ci dessine à la place de
// leurs remplaçants (rapports/trame_protocole.h). L'export PDF, qui n'écrit
// chaque image qu'une fois, compile les images elles-mêmes.
//
// La page doit se composer au point près comme avec l'image. Un remplaçant
// est bâti de la mesure de son image (mesure.h), jamais de ses métadonnées :
// un fichier du même format (le compilateur choisit son décodeur d'après
// l'extension), aux pixels déjà orientés comme le compilateur a orienté
// l'image, unis, sans autre métadonnée qu'une densité écrite pour que le
// compilateur lui donne exactement la taille naturelle mesurée — un EXIF
// réduit à sa résolution, placé juste après l'en-tête, que le compilateur lit
// avant toute autre densité (JPEG, PNG, WebP). Un GIF n'a pas de densité pour
// lui : son remplaçant a l'écran de l'image, à 72 points par pouce comme
// elle. Un SVG devient une racine vide à la taille mesurée, sans feuille de
// style ni espace de noms à résoudre. Chacun porte en commentaire
// l'empreinte de son image : deux images qui ne diffèrent que par leurs
// pixels ont des remplaçants différents.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "images/mesure.h"

namespace merivo::images {

// Le remplaçant de l'image d'extension `extension` (png, jpg, jpeg, gif,
// webp, svg, en minuscules) que `mesure` décrit ; nul quand aucun fichier de
// ce format ne peut prendre exactement sa place (plus de pixels que
// pixelsImageMax, une densité qu'un EXIF n'écrit pas assez finement, un GIF
// que le compilateur ne pose pas à 72 points par pouce), l'image allant
// alors telle quelle au compilateur.
std::optional<std::vector<std::uint8_t>> remplacantImage(std::string_view extension, std::span<const std::uint8_t> octets,
                                                         const MesureImage& mesure);

// L'image SVG telle que le tramage la dessine à la place de son remplaçant :
// sa racine prend la taille que le compilateur lui a trouvée (largeur et
// hauteur en unités de l'utilisateur, et une viewBox qui part de l'origine
// quand elle n'en a pas), pour que librsvg la pose comme lui — un SVG sans
// taille, que le compilateur mesure à son dessin, librsvg le posait sans
// échelle. Nulle quand sa racine ne se lit pas.
std::optional<std::string> svgALaMesure(std::string_view svg, const MesureImage& mesure);

}  // namespace merivo::images
