#include "donnees/embarquees.h"

namespace merivo {

std::optional<std::span<const std::uint8_t>> donneeEmbarquee(std::string_view chemin) {
    const auto& t = tableDonnees();
    const auto* e = t.trouver(chemin);
    if (!e) return std::nullopt;
    return t.octetsStockes(*e);
}

}  // namespace merivo
