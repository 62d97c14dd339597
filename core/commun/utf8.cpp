#include "commun/utf8.h"

#include <utf8proc.h>

namespace merivo {

PointCode lirePointCode(std::string_view texte, std::size_t i) {
    utf8proc_int32_t cp = -1;
    const auto lus = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(texte.data() + i),
                                      static_cast<utf8proc_ssize_t>(texte.size() - i), &cp);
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
    std::size_t fin = debut;
    for (std::size_t i = debut; i < texte.size();) {
        const auto p = lirePointCode(texte, i);
        i += p.octets;
        if (!blancJs(p.valeur)) fin = i;
    }
    return texte.substr(debut, fin - debut);
}

}  // namespace merivo
