#include "donnees/table_embarquee.h"

#include <brotli/decode.h>

#include <algorithm>
#include <stdexcept>

#include "commun/erreurs.h"

namespace merivo {

const EntreeEmbarquee* TableEmbarquee::trouver(std::string_view chemin) const {
    auto it = std::lower_bound(entrees.begin(), entrees.end(), chemin,
                               [](const EntreeEmbarquee& e, std::string_view c) { return e.chemin < c; });
    if (it == entrees.end() || it->chemin != chemin) return nullptr;
    return &*it;
}

std::span<const std::uint8_t> TableEmbarquee::octetsStockes(const EntreeEmbarquee& e) const {
    return {reinterpret_cast<const std::uint8_t*>(bloc) + e.decalage, static_cast<std::size_t>(e.tailleStockee)};
}

std::vector<std::uint8_t> TableEmbarquee::octetsBruts(const EntreeEmbarquee& e) const {
    auto stocke = octetsStockes(e);
    if (!brotli) return {stocke.begin(), stocke.end()};
    auto r = decompresserBrotli(stocke, static_cast<std::size_t>(e.tailleBrute));
    // Une table incorporée illisible est une faute de construction, pas une
    // situation que l'utilisateur puisse corriger.
    if (!r) throw ErreurDonnees("DONNEES_ENDOMMAGEES", "Actif incorporé illisible : " + std::string(e.chemin) + ".");
    return std::move(*r);
}

std::optional<std::vector<std::uint8_t>> decompresserBrotli(std::span<const std::uint8_t> stocke,
                                                            std::size_t tailleAttendue) {
    std::vector<std::uint8_t> sortie(tailleAttendue);
    std::size_t taille = tailleAttendue;
    auto r = BrotliDecoderDecompress(stocke.size(), stocke.data(), &taille, sortie.data());
    if (r != BROTLI_DECODER_RESULT_SUCCESS || taille != tailleAttendue) return std::nullopt;
    return sortie;
}

}  // namespace merivo
