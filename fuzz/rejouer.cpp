// Rejoue un corpus sans libFuzzer : les cibles se construisent ainsi avec le
// compilateur ordinaire, et ctest repasse chaque entrée commitée à chaque
// construction. Arguments : fichiers ou dossiers (parcourus en ordre stable).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> entrees;
    for (int i = 1; i < argc; ++i) {
        const fs::path chemin = argv[i];
        if (fs::is_directory(chemin)) {
            for (const auto& e : fs::recursive_directory_iterator(chemin))
                if (e.is_regular_file()) entrees.push_back(e.path());
        } else if (fs::is_regular_file(chemin)) {
            entrees.push_back(chemin);
        } else {
            std::fprintf(stderr, "entrée introuvable : %s\n", chemin.c_str());
            return 2;
        }
    }
    // Un corpus vide ne prouverait rien : le rejeu échoue plutôt que de passer.
    if (entrees.empty()) {
        std::fprintf(stderr, "aucune entrée à rejouer\n");
        return 2;
    }
    std::sort(entrees.begin(), entrees.end());
    for (const auto& chemin : entrees) {
        std::ifstream f(chemin, std::ios::binary);
        const std::vector<char> octets((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (!f.good() && !f.eof()) {
            std::fprintf(stderr, "lecture impossible : %s\n", chemin.c_str());
            return 2;
        }
        // Une entrée qui plante s'annonce avant de planter.
        std::fprintf(stderr, "%s\n", chemin.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size());
    }
    std::printf("%zu entrées rejouées\n", entrees.size());
    return 0;
}
