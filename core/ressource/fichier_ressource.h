#pragma once
// Fichier de ressource « tavik-ressource-1 » : un en-tête JSON, la ligne
// "===DONNEES===", la ligne des colonnes puis une ligne CSV par heure des
// deux enregistrements. La capsule d'un site voyage sous cette forme texte.
#include <cstddef>
#include <string>
#include <string_view>

#include "ressource/types.h"

namespace merivo {

inline constexpr std::string_view formatRessource = "tavik-ressource-1";
inline constexpr std::string_view repereDonnees = "===DONNEES===";
inline constexpr std::string_view enteteDonnees = "enregistrement,mois,heure,ghi_wm2";

// Bornes de lecture : une capsule de sous-préfecture fait environ 8 Mo ;
// au-delà de 64 Mio, ou d'un en-tête imbriqué sur plus de 64 niveaux, le
// texte est refusé avant toute analyse.
inline constexpr std::size_t tailleMaxFichierRessource = 64u * 1024 * 1024;
inline constexpr int profondeurMaxEnTete = 64;

// Écrit le fichier ; ne valide rien. Les nombres sont écrits sous leur plus
// courte forme décimale qui se relit à l'identique.
std::string ecrireFichierRessource(const FichierRessource& fichier);

// Lit et contrôle un fichier ; lève ErreurMinireseau (codes FICHIER_…) au
// premier défaut.
FichierRessource lireFichierRessource(std::string_view texte);

// En-tête JSON indenté de deux espaces, nombres écrits comme le fait le
// format (pas de "5.0", pas de "-0", 1e+21).
std::string texteJsonIndente(const ojson& valeur);

// Formes JSON des enregistrements de la ressource, telles qu'écrites dans
// l'en-tête.
ojson versJson(const CalageSaisonnier& calage);
ojson versJson(const Periode& periode);

}  // namespace merivo
