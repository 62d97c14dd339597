#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "derivation_cle.h"

namespace {

std::string hexa(const merivo::CleCoffre& cle) {
    static const char* chiffres = "0123456789abcdef";
    std::string r;
    for (auto o : cle) r += {chiffres[o >> 4], chiffres[o & 15]};
    return r;
}

std::string depuisHexa(const std::string& h) {
    std::string r;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) r += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return r;
}

// Les mêmes vecteurs sont recalculés par une seconde implémentation dans les
// tests Node : le programme et elle doivent s'accorder octet pour octet.
TEST(DerivationCoffre, VecteursConnus) {
    std::ifstream f(MERIVO_SOURCE_DIR "/tests/vectors/derivation-coffre.json");
    auto vecteurs = nlohmann::json::parse(f);
    ASSERT_EQ(vecteurs["cas"].size(), 5u);
    for (auto& cas : vecteurs["cas"]) {
        auto r = merivo::derive_vault_key(depuisHexa(cas["motDePasseHex"]));
        ASSERT_TRUE(std::holds_alternative<merivo::CleCoffre>(r)) << cas["nom"];
        EXPECT_EQ(hexa(std::get<merivo::CleCoffre>(r)), cas["cleHex"]) << cas["nom"];
    }
}

TEST(DerivationCoffre, StableEtSensibleAuxOctets) {
    auto a = std::get<merivo::CleCoffre>(merivo::derive_vault_key("motdepasse"));
    EXPECT_EQ(a, std::get<merivo::CleCoffre>(merivo::derive_vault_key("motdepasse")));
    EXPECT_NE(a, std::get<merivo::CleCoffre>(merivo::derive_vault_key("motdepasse ")));
    EXPECT_NE(std::get<merivo::CleCoffre>(merivo::derive_vault_key("\xC3\xA9")),
              std::get<merivo::CleCoffre>(merivo::derive_vault_key("e\xCC\x81")));
}

}  // namespace
