#pragma once
// Fabrication de petits fichiers horaires pour les tests : membre gzip avec
// l'en-tête exact des fichiers livrés, contenu uint32 petit-boutiste.
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace merivo::essais {

inline std::vector<std::uint8_t> valeursBrutes(const std::vector<std::uint32_t>& centiemes) {
    std::vector<std::uint8_t> r;
    r.reserve(centiemes.size() * 4);
    for (auto v : centiemes)
        for (int k = 0; k < 4; ++k) r.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    return r;
}

inline std::vector<std::uint8_t> gzipLivre(const std::vector<std::uint8_t>& contenu) {
    std::vector<std::uint8_t> r{0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF};
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
    std::vector<std::uint8_t> sortie(deflateBound(&z, static_cast<uLong>(contenu.size())) + 16);
    z.next_in = const_cast<Bytef*>(contenu.data());
    z.avail_in = static_cast<uInt>(contenu.size());
    z.next_out = sortie.data();
    z.avail_out = static_cast<uInt>(sortie.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib");
    r.insert(r.end(), sortie.begin(), sortie.begin() + static_cast<std::ptrdiff_t>(z.total_out));
    deflateEnd(&z);
    const auto crc = static_cast<std::uint32_t>(crc32(0L, contenu.data(), static_cast<uInt>(contenu.size())));
    const auto taille = static_cast<std::uint32_t>(contenu.size());
    for (int k = 0; k < 4; ++k) r.push_back(static_cast<std::uint8_t>(crc >> (8 * k)));
    for (int k = 0; k < 4; ++k) r.push_back(static_cast<std::uint8_t>(taille >> (8 * k)));
    return r;
}

}  // namespace merivo::essais
