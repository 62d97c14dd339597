#include <gtest/gtest.h>

#include "commun/json_borne.h"

TEST(JsonBorne, ImbricationMesureeHorsDesChaines) {
    struct Cas {
        std::string texte;
        int max;
        bool attendu;
    } cas[] = {
        {"{}", 1, true},
        {"[[1]]", 1, false},
        {"[[1]]", 2, true},
        {R"({"a":"[[[[[[["})", 1, true},       // crochets dans une chaîne
        {R"({"a":"\"[[[[["})", 1, true},      // guillemet échappé dans la chaîne
        {R"([{"a":[]},{"b":[]}])", 3, true},  // profondeur, pas total
        {std::string(10000, '[') + std::string(10000, ']'), 128, false},
    };
    for (auto& k : cas) EXPECT_EQ(merivo::imbricationJsonBornee(k.texte, k.max), k.attendu) << k.texte.substr(0, 40);
}
