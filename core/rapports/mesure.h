#pragma once
// Mesure des images d'un rapport par le compilateur des rapports lui-même.
//
// Nos décodeurs admettaient des images que le compilateur ne sait pas
// dessiner (JPEG à codage arithmétique, GIF sans table de couleurs…) : seul
// l'export PDF les rencontrait, et il échouait pour tout le rapport. Et nos
// lectures des métadonnées (densité, orientation EXIF, taille d'un SVG)
// différaient des siennes sur des cas tordus, si bien que l'aperçu ne
// montrait plus ce que le PDF imprime. Le compilateur est donc le seul juge :
// chaque image est composée seule, à sa taille naturelle, sur une page qui
// n'a qu'elle, dans un dossier jetable qui lui sert de racine :
//
//   typst compile --root D D/mesure.typ D/mesure.pdf
//   merivo_mesure D/mesure.pdf D/image-1.png D/image-2.svg …
//
// Un code de sortie non nul, un signal, un délai dépassé, pas de PDF ou pas
// une page par image : l'image est refusée, par une phrase qui ne cite rien
// du compilateur. Sinon la page donne sa taille naturelle, et le programme
// de mesure (core/mesure/mesure_pdf.cpp) l'orientation que le compilateur lui
// a donnée (images/mesure.h).
//
// Plusieurs images inconnues à la fois (une étude qu'on ouvre) se mesurent
// par lots, une page par image, pour un seul lancement du compilateur et un
// seul du programme de mesure ; un lot qui échoue est remesuré image par
// image, pour qu'une image refusée ne condamne pas les autres.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "images/mesure.h"

namespace merivo::rapports {

// Le programme de mesure construit avec le cœur.
std::filesystem::path cheminMesureLivre();

struct ImageAMesurer {
    std::string extension;  // png, jpg, jpeg, gif, webp ou svg, en minuscules
    std::span<const std::uint8_t> octets;
    // Ses pixels tels que nos décodeurs les lisent (l'écran d'un GIF, rien
    // pour un SVG), et ceux que le compilateur en décode : un lot n'en
    // décode pas plus qu'un aperçu.
    images::Taille pixels;
    std::uint64_t pixelsDecodes = 0;
};

// La mesure d'une image, ou la cause de son refus (ce qui suit son nom dans
// la phrase de refus).
using IssueMesure = std::variant<images::MesureImage, std::string>;

// Une issue par image, dans l'ordre. `delai` borne chaque lancement ; une
// image seule qui le dépasse est mesurée une seconde fois avant d'être
// refusée (un compilateur qui part à froid peut le dépasser sans qu'elle y
// soit pour rien). Lève ErreurSimple quand la mesure ne peut pas même être
// préparée (dossier jetable, disque plein) ou qu'un programme ne se lance
// pas : rien n'en dit sur l'image.
std::vector<IssueMesure> mesurerImages(const std::filesystem::path& typst, const std::filesystem::path& mesureur,
                                       const std::vector<ImageAMesurer>& images, std::chrono::milliseconds delai);

}  // namespace merivo::rapports
