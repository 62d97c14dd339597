#pragma once
// Résolution des requêtes de la vue web vers la table des actifs de
// l'interface (page, code, feuille de style, image).
#include <optional>
#include <string>
#include <string_view>

#include "donnees/table_embarquee.h"

namespace merivo {

struct ActifResolu {
    const EntreeEmbarquee* entree;
    std::string typeMedia;
};

// Décodage pourcent : une séquence invalide est gardée telle quelle plutôt que
// refusée.
std::string decoderPourcent(std::string_view s);

// Chemin de requête → actif. Les chemins de routes ("/", "", "/parcours"…)
// servent la page ; un chemin absent qui porte une extension de fichier
// répond « introuvable » au lieu de renvoyer la page, pour qu'un fichier
// manquant ne passe jamais pour du HTML.
std::optional<ActifResolu> resoudreActif(const TableEmbarquee& table, std::string_view cheminRequete);

std::string typeMediaPour(std::string_view chemin);

}  // namespace merivo
