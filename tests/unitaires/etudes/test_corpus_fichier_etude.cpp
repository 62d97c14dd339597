// Le corpus de départ de la cible de fuzzing du lecteur de fichiers d'étude,
// rejoué à chaque passage de ctest : chaque entrée traverse la cible sans
// faute (lecture, réécriture, relecture à l'identique).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille);

TEST(CorpusFichierEtude, ChaqueEntreeTraverseLaCible) {
    const auto dossier = std::filesystem::path(MERIVO_SOURCE_DIR) / "fuzz" / "corpus" / "fichier_etude";
    std::size_t entrees = 0;
    for (const auto& e : std::filesystem::directory_iterator(dossier)) {
        std::ifstream f(e.path(), std::ios::binary);
        const std::string texte((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(e.path().filename().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()), 0);
        ++entrees;
    }
    EXPECT_GE(entrees, 6u);
}
