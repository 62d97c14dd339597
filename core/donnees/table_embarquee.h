#pragma once
// Tables de fichiers incorporés à l'exécutable au moment de la construction.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace merivo {

struct EntreeEmbarquee {
    std::string_view chemin;  // clé normalisée, commence par "/"
    std::uint64_t decalage;
    std::uint64_t tailleStockee;
    std::uint64_t tailleBrute;
};

struct TableEmbarquee {
    std::span<const EntreeEmbarquee> entrees;  // triées par chemin
    const unsigned char* bloc;
    bool brotli;

    const EntreeEmbarquee* trouver(std::string_view chemin) const;
    std::span<const std::uint8_t> octetsStockes(const EntreeEmbarquee& e) const;
    // Octets d'origine : décompressés à chaque appel quand la table est en Brotli.
    std::vector<std::uint8_t> octetsBruts(const EntreeEmbarquee& e) const;
};

// Décompresse un flux Brotli complet ; std::nullopt si le flux est invalide ou
// s'il dépasse la taille attendue.
std::optional<std::vector<std::uint8_t>> decompresserBrotli(std::span<const std::uint8_t> stocke,
                                                            std::size_t tailleAttendue);

}  // namespace merivo
