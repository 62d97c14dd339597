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
// La page doit se composer au point près comme avec l'image. Le compilateur
// tire la place d'une image de sa taille en pixels, de sa densité (EXIF,
// sinon le segment JFIF en tête d'un JPEG, sinon le bloc pHYs d'un PNG) et de
// son orientation EXIF (orientation.h) ; celle d'une image SVG, de la
// largeur, de la hauteur et de la viewBox de sa racine, que les feuilles de
// style peuvent toucher. Un remplaçant est donc un fichier du même format,
// qui se décode en une image de la même taille, porte les mêmes octets EXIF,
// JFIF et pHYs aux mêmes places ; ses pixels sont unis ; pour un SVG, la
// même racine et les mêmes feuilles de style, sans rien à dessiner. Chacun
// porte en commentaire l'empreinte de son image : deux images qui ne
// diffèrent que par leurs pixels ont des remplaçants différents.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace merivo::images {

// Le remplaçant de l'image d'extension `extension` (png, jpg, jpeg, gif,
// webp, svg, en minuscules) ; nul quand sa structure ne se lit pas ou
// qu'elle compte plus de pixels que pixelsImageMax, l'image allant alors
// telle quelle au compilateur.
std::optional<std::vector<std::uint8_t>> remplacantImage(std::string_view extension,
                                                         std::span<const std::uint8_t> octets);

}  // namespace merivo::images
