#pragma once
// Le texte des rapports tel qu'il se lit, dans la source Typst comme dans le
// PDF : sans les gluons de mots (U+2060, sans chasse) qui tiennent les unités
// à leur barre. Les essais des textes comparent les mots ; la place des
// gluons et ce qu'ils empêchent ont leurs propres essais.
#include <string>

namespace essai {

inline std::string sansGluons(std::string texte) {
    static const std::string gluon = "\u2060";
    for (std::size_t p = 0; (p = texte.find(gluon, p)) != std::string::npos;) texte.erase(p, gluon.size());
    return texte;
}

}  // namespace essai
