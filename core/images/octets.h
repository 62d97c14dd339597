#pragma once
// Lecture des conteneurs d'images (blocs PNG et RIFF, segments JPEG, balises
// SVG), partagée par l'orientation, les remplaçants et l'allègement des pages.
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace merivo::images::octets {

// Vrai quand `o` porte `texte` à partir de `position`, sans rien lire hors de
// `o`.
inline bool commencePar(std::span<const std::uint8_t> o, std::size_t position, std::string_view texte) {
    return position <= o.size() && o.size() - position >= texte.size() &&
           std::memcmp(o.data() + position, texte.data(), texte.size()) == 0;
}

inline std::uint32_t lire32Be(const std::uint8_t* o) {
    return std::uint32_t{o[0]} << 24 | std::uint32_t{o[1]} << 16 | std::uint32_t{o[2]} << 8 | o[3];
}

// Les `n` premiers octets, petit-boutiste.
inline std::uint32_t lireLe(const std::uint8_t* o, int n) {
    std::uint32_t v = 0;
    for (int k = n; k-- > 0;) v = v << 8 | o[k];
    return v;
}

// Un blanc de XML.
inline bool estBlanc(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace merivo::images::octets
