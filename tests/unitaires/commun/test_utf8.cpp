#include <gtest/gtest.h>

#include <string>

#include "commun/utf8.h"

using namespace merivo;

TEST(Utf8, DecodageStrict) {
    struct Cas {
        std::string texte;
        char32_t valeur;
        std::size_t octets;
        bool valide;
    };
    const Cas cas[] = {
        {"a", U'a', 1, true},
        {"\xc3\xa9", U'é', 2, true},
        {"\xe2\x80\xaf", U'\u202f', 3, true},
        {"\xf0\x9f\x98\x80", U'\U0001F600', 4, true},
        {"\xc0\xaf", U'\uFFFD', 1, false},          // forme trop longue de « / »
        {"\xed\xa0\x80", U'\uFFFD', 1, false},      // substitut isolé
        {"\xf4\x90\x80\x80", U'\uFFFD', 1, false},  // au-delà de U+10FFFF
        {"\xe2\x80", U'\uFFFD', 1, false},          // séquence tronquée
        {"\x80", U'\uFFFD', 1, false},
    };
    for (const auto& c : cas) {
        const auto p = lirePointCode(c.texte, 0);
        EXPECT_EQ(p.valeur, c.valeur) << c.texte;
        EXPECT_EQ(p.octets, c.octets) << c.texte;
        EXPECT_EQ(p.valide, c.valide) << c.texte;
        EXPECT_EQ(utf8Valide(c.texte), c.valide) << c.texte;
    }
}

TEST(Utf8, RognageCommeLaVue) {
    EXPECT_EQ(rognerJs("\u00a0\t Kindia \u3000\ufeff"), "Kindia");
    EXPECT_EQ(rognerJs("  Boffa\u00a0Centre\n"), "Boffa\u00a0Centre");
    EXPECT_EQ(rognerJs("\u00a0\u202f\u2028"), "");
    // U+0085 et U+200B ne sont pas des blancs pour la vue : ils restent.
    EXPECT_EQ(rognerJs("\u0085x\u200b"), "\u0085x\u200b");
    // Un octet invalide n'est pas un blanc et ne fait pas sortir du texte.
    EXPECT_EQ(rognerJs(" \xff "), "\xff");
    EXPECT_TRUE(videUneFoisRogne(""));
    EXPECT_FALSE(videUneFoisRogne(" . "));
}
