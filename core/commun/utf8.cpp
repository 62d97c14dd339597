/*
 * Decodes UTF-8 one code point at a time through utf8proc and builds validation, trimming and
 * reduction to ASCII letters on that single step. Each loop calls lirePointCode at a byte offset
 * and advances by the octets it returns, at least one even on invalid bytes, so the scans always
 * end.
 */
#include "commun/utf8.h"

#include <utf8proc.h>

namespace merivo {

PointCode lirePointCode(std::string_view texte, std::size_t i) {
    utf8proc_int32_t cp = -1;
    const auto lus = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(texte.data() + i),
                                      static_cast<utf8proc_ssize_t>(texte.size() - i), &cp);
    // A genuine U+FFFD in the text has the same valeur, so callers must look at valide to
    // recognise an error.
    if (lus <= 0 || cp < 0) return {U'\uFFFD', 1, false};
    return {static_cast<char32_t>(cp), static_cast<std::size_t>(lus), true};
}

bool utf8Valide(std::string_view texte) {
    for (std::size_t i = 0; i < texte.size();) {
        const auto p = lirePointCode(texte, i);
        if (!p.valide) return false;
        i += p.octets;
    }
    return true;
}

bool blancJs(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::string_view rognerJs(std::string_view texte) {
    std::size_t debut = 0;
    while (debut < texte.size()) {
        const auto p = lirePointCode(texte, debut);
        if (!blancJs(p.valeur)) break;
        debut += p.octets;
    }
    // fin moves past each non-blank character, so inner blanks are kept and trailing ones left
    // out: "  a b " gives debut 2, fin 3 then 5, hence "a b". Scanning forward avoids decoding
    // UTF-8 backwards. The result is a view into the caller's buffer.
    std::size_t fin = debut;
    for (std::size_t i = debut; i < texte.size();) {
        const auto p = lirePointCode(texte, i);
        i += p.octets;
        if (!blancJs(p.valeur)) fin = i;
    }
    return texte.substr(debut, fin - debut);
}

std::string lettresLatines(std::string_view texte, char separateur) {
    std::string sortie;
    sortie.reserve(texte.size());
    bool coupure = false;
    const auto ajouter = [&](utf8proc_int32_t c) {
        if (c >= 0x300 && c <= 0x36F) return;  // diacritique : le mot continue
        // Après la NFD, la seule minuscule complète à plusieurs caractères
        // (İ → i̇) est déjà en deux morceaux : la correspondance simple suffit.
        const auto b = utf8proc_tolower(c);
        if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
            // The separator is written only when another letter follows, which rules it out at
            // both ends: "Côte d'Ivoire" with '-' gives "cote-d-ivoire".
            if (coupure && !sortie.empty()) sortie += separateur;
            coupure = false;
            sortie += static_cast<char>(b);
        } else {
            coupure = true;
        }
    };
    for (std::size_t i = 0; i < texte.size();) {
        const auto p = lirePointCode(texte, i);
        i += p.octets;
        if (!p.valide) {
            coupure = true;
            continue;
        }
        // Une décomposition canonique tient en quatre points de code ; la
        // marge couvre toute version d'Unicode.
        utf8proc_int32_t morceaux[16];
        utf8proc_int32_t classe = 0;
        const auto n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(p.valeur), morceaux, 16,
                                               UTF8PROC_DECOMPOSE, &classe);
        // A count above 16 means the buffer was too small to hold the result, so the character is
        // used undecomposed.
        if (n <= 0 || n > 16) {
            ajouter(static_cast<utf8proc_int32_t>(p.valeur));
            continue;
        }
        for (utf8proc_ssize_t k = 0; k < n; ++k) ajouter(morceaux[k]);
    }
    return sortie;
}

}  // namespace merivo
