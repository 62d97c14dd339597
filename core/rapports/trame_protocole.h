#pragma once
// Ce que le cœur et le programme de tramage (merivo_trame) échangent.
//
// librsvg et ce qu'il entraîne (pango, fontconfig, cairo) ne servent qu'à
// l'aperçu des rapports, et restaient en mémoire du cœur une fois chargés
// (16 Mo). Le tramage tourne donc dans un programme à part, lancé pour chaque
// aperçu : sa mémoire part avec lui.
//
//   merivo_trame <largeur en pixels>
//
// Entrée standard : d'abord le nombre d'images d'origine, puis chacune :
// l'empreinte (BLAKE2b, 32 octets) du remplaçant que les pages portent à sa
// place (images/remplacant.h), l'orientation que le compilateur lui a donnée
// (un nombre de 1 à 8, images/mesure.h), puis l'image, précédée de sa
// longueur ; enfin
// chaque page SVG, précédée de sa longueur, jusqu'à la fin de l'entrée.
// Sortie standard, une fois toutes les pages tramées : le PNG de chaque page
// dans le même ordre, précédé de sa longueur ; une longueur 0 dit que la page
// ne se dessine pas. Un nombre et une longueur s'écrivent sur 8 octets,
// petit-boutiste. Une ligne de commande ou une entrée refusée : code 2, une
// phrase sur la sortie d'erreur, rien sur la sortie standard.
#include <array>
#include <cstddef>
#include <cstdint>

namespace merivo::trame {

constexpr std::size_t octetsLongueur = 8;

// Au-delà, une page est refusée avant d'être lue : une longueur fausse ne
// fait pas réserver des Go. Une page du compilateur, images incluses, pèse au
// plus quelques dizaines de Mo.
constexpr std::uint64_t pageMax = std::uint64_t{1} << 30;

// Au-delà, l'entrée est refusée avant d'être lue : une image de rapport pèse
// au plus 20 Mo, et le rapport en montre bien moins que ce nombre.
constexpr std::uint64_t originesMax = 4096;
constexpr std::uint64_t origineMax = std::uint64_t{32} << 20;
constexpr std::size_t octetsEmpreinte = 32;

// Largeur la plus grande acceptée ; la vue en demande au plus 2 880.
constexpr int largeurMax = 8192;

inline std::array<unsigned char, octetsLongueur> ecrireLongueur(std::uint64_t n) {
    std::array<unsigned char, octetsLongueur> o{};
    for (std::size_t i = 0; i < octetsLongueur; ++i) o[i] = static_cast<unsigned char>(n >> (8 * i));
    return o;
}

inline std::uint64_t lireLongueur(const unsigned char* o) {
    std::uint64_t n = 0;
    for (std::size_t i = octetsLongueur; i-- > 0;) n = n << 8 | o[i];
    return n;
}

// Le numéro du programme qui lance le tramage, posé par lui dans
// l'environnement : le tramage ne lui survit pas (trame_svg.cpp).
inline constexpr const char* variableProgramme = "MERIVO_TRAME_POUR";

}  // namespace merivo::trame
