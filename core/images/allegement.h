#pragma once
// Les images d'une page SVG ramenées à ce que la page en montre, avant que
// librsvg ne la dessine.
//
// Le compilateur écrit chaque image dans la page où elle paraît, en data:
// URI, avec les octets de son fichier : librsvg la décoderait en entier à
// chaque page (une image de 50 millions de pixels posée sur 64 pages, 64
// décodages de 200 Mo, autant à la fois que de processeurs), et refuse toute
// valeur d'attribut de plus de 10 millions de caractères (la limite de
// libxml2), soit une image de plus de 7,5 Mo. Chaque image matricielle d'une
// page est donc remplacée par un PNG à la mesure des pixels qu'elle couvre
// une fois la page tramée : le compilateur a donné à chaque <image> sa
// largeur et sa hauteur, que son remplaçant garde, si bien que rien ne
// bouge dans la page. Une image se décode une fois pour toutes les pages où
// elle paraît (ImagesReduites), sans jamais tenir l'image entière en
// mémoire (decodage.h).
//
// Une image SVG embarquée est allégée de même, dans son propre repère. Une
// image qui ne se décode pas, ou compte plus de pixels qu'aucune image de
// rapport n'en a le droit, n'est pas dessinée : librsvg ne la décode pas non
// plus.
//
// L'aperçu compile des remplaçants des images du rapport (remplacant.h) : un
// data: URI qui porte un remplaçant connu, posé par le compilateur dans la
// page même, est réduit depuis l'image qu'il remplace, tournée comme la
// mesure dit que le compilateur l'a tournée. Dans une image SVG, rien n'est
// ni remplacé ni tourné : le compilateur n'y a rien posé lui-même, et ce
// qu'elle embarque se dessine tel qu'elle l'embarque.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "images/decodage.h"

namespace merivo::images {

// L'empreinte (BLAKE2b de 32 octets) d'un contenu : celle d'un remplaçant
// désigne l'image qu'il remplace.
using EmpreinteContenu = std::array<unsigned char, 32>;
EmpreinteContenu empreinteContenu(std::string_view octets);

// Une image d'origine : ses octets (ils vivent aussi longtemps que les
// ImagesReduites qui les lisent) et l'orientation que le compilateur lui a
// donnée (1 à 8, mesure.h).
struct ImageOrigine {
    std::string_view octets;
    int orientation = 1;
};

// Les images d'origine, d'après l'empreinte de leur remplaçant.
using ImagesOrigine = std::map<EmpreinteContenu, ImageOrigine>;

// Les images déjà réduites, d'après l'empreinte de leur data: URI.
class ImagesReduites {
public:
    explicit ImagesReduites(ImagesOrigine origines = {});

    struct Reduite {
        std::string uri;  // data: URI du remplaçant
        // Ce que librsvg tient en mémoire pour la dessiner.
        std::uint64_t octetsDessin = 0;
    };
    // Le remplaçant de l'image matricielle `uri` (un data: URI d'image PNG,
    // JPEG, GIF ou WebP) qui couvre `couverte` pixels ; `profondeur` : le
    // nombre d'images SVG qui la portent.
    const Reduite& remplacant(std::string_view uri, Taille couverte, int profondeur);

private:
    struct Entree {
        Taille source, couverte;
        Reduite reduite;
    };
    // D'après l'empreinte du data: URI, à part selon qu'il est posé dans la
    // page (0) ou dans une image SVG (1) : le même remplaçant n'y est pas
    // dessiné de même.
    std::array<std::map<EmpreinteContenu, Entree>, 2> entrees_;
    ImagesOrigine origines_;
    std::string transparent_;
};

struct PageAllegee {
    std::string svg;
    // Ce que son dessin demande de mémoire, à peu près : la surface, les
    // images qu'elle porte encore une fois décodées, l'arbre de ses éléments.
    std::uint64_t octetsDessin = 0;
    // Une valeur ou un texte y dépasse encore ce que libxml2 lit sans lever
    // ses limites : une image SVG de plus de 7,5 Mo.
    bool illimitee = false;
};

// La page `svg` dont chaque image est remplacée à la mesure de ce qu'elle
// couvre quand la page est tramée à l'échelle qui la fait tenir dans
// `cadrePx` pixels. Une page qui ne se lit pas est rendue telle quelle :
// librsvg la refusera de même.
PageAllegee allegerPage(std::string_view svg, Taille cadrePx, ImagesReduites& images);

}  // namespace merivo::images
