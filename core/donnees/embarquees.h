#pragma once
// Données de référence incorporées au cœur : fichiers horaires ("/horaire/…"),
// base de référence ("/reference/…") et catalogue de textes ("/textes/…").
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "donnees/table_embarquee.h"

namespace merivo {

const TableEmbarquee& tableDonnees();

// Octets d'un fichier de données incorporé, sans copie.
std::optional<std::span<const std::uint8_t>> donneeEmbarquee(std::string_view chemin);

}  // namespace merivo
