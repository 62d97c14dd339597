#pragma once
// Trame des pages d'aperçu : chaque page SVG du compilateur, dessinée en image
// PNG.
//
// Une page vectorielle porte des milliers de glyphes (<use>) que le processus
// web décodait comme autant de petits documents : plusieurs secondes et des
// centaines de Mo pour un rapport de quelques pages. Une image tramée une
// fois ne coûte plus à la vue qu'un décodage PNG. Le tramage se fait hors du
// cœur, par le programme merivo_trame (trame_protocole.h).
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "images/allegement.h"

namespace merivo::rapports {

// Largeur, en pixels, d'une page tramée : celle de la colonne d'aperçu à son
// plus large (720 px), pour qu'une page n'y soit jamais agrandie.
constexpr int largeurPageTrameePx = 720;

// Le programme de tramage construit avec le cœur.
std::filesystem::path cheminTrameLivre();

// Le PNG de chaque page SVG de `pages`, dans l'ordre, à `largeurPx` pixels de
// large, fond blanc opaque, la hauteur suivant ses proportions ; une page
// démesurément haute est réduite pour rester sous 32 largeurs. Nul pour une
// page qui ne se lit pas ou ne se dessine pas. Rien n'est lu hors des pages
// données : une référence externe (fichier, réseau) ne se charge pas, seules
// les données incluses (data:) le sont.
//
// Chaque image d'une page y est d'abord ramenée à la taille qu'elle couvre
// (images/allegement.h) : toute image qu'un rapport admet se dessine, et une
// image posée sur de nombreuses pages ne se décode qu'une fois. Un
// remplaçant (images/remplacant.h) posé dans la page est dessiné depuis
// l'image de `origines` qu'il remplace, dans son orientation.
//
// Toutes les pages en une fois, par `programme`, arrêté au-delà de `delai`.
// Lève ErreurSimple quand le tramage entier échoue (programme introuvable,
// arrêté, délai dépassé, réponse incomplète) : jamais de page manquante
// rendue pour une page blanche.
struct ImageOrigine {
    images::EmpreinteContenu empreinteRemplacant;
    std::string_view octets;
    int orientation = 1;  // celle que le compilateur lui a donnée (images/mesure.h)
};
std::vector<std::optional<std::string>> tramerPages(const std::vector<std::string_view>& pages, int largeurPx,
                                                    std::chrono::milliseconds delai,
                                                    const std::filesystem::path& programme = cheminTrameLivre(),
                                                    const std::vector<ImageOrigine>& origines = {});

}  // namespace merivo::rapports
