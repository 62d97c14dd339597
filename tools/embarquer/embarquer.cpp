// Outil de construction : range des dossiers de fichiers dans un bloc binaire
// incorporé à l'exécutable (directive .incbin), avec une table triée par
// chemin. Compiler des tableaux d'octets en C++ serait bien plus lent pour les
// ~10 Mo de fichiers horaires.
#include <brotli/encode.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entree {
    std::string cle;
    fs::path fichier;
};

std::vector<unsigned char> lire(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) throw std::runtime_error("lecture impossible : " + p.string());
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> compresser(const std::vector<unsigned char>& brut, int qualite) {
    std::size_t taille = BrotliEncoderMaxCompressedSize(brut.size());
    if (taille == 0) taille = brut.size() + 1024;
    std::vector<unsigned char> sortie(taille);
    if (!BrotliEncoderCompress(qualite, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, brut.size(),
                               brut.data(), &taille, sortie.data()))
        throw std::runtime_error("échec de la compression Brotli");
    sortie.resize(taille);
    return sortie;
}

std::string echapper(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c == '"' || c == '\\') r += '\\';
        r += c;
    }
    return r;
}

// Écrit seulement si le contenu change, pour ne pas relancer la compilation
// de tout ce qui dépend de la table.
void ecrireSiChange(const fs::path& p, const std::string& contenu) {
    if (fs::exists(p)) {
        auto actuel = lire(p);
        if (std::string(actuel.begin(), actuel.end()) == contenu) return;
    }
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << contenu;
}

}  // namespace

int main(int argc, char** argv) {
    // embarquer NOM SORTIE (brotli|aucune) DOSSIER PREFIXE [DOSSIER PREFIXE ...]
    if (argc < 6 || (argc - 4) % 2 != 0) {
        std::cerr << "usage : embarquer NOM SORTIE brotli|aucune DOSSIER PREFIXE...\n";
        return 2;
    }
    const std::string nom = argv[1];
    const fs::path sortie = argv[2];
    const bool brotli = std::string(argv[3]) == "brotli";
    std::vector<Entree> entrees;
    for (int i = 4; i + 1 < argc; i += 2) {
        fs::path dossier = argv[i];
        std::string prefixe = argv[i + 1];
        if (!prefixe.empty() && prefixe.back() == '/') prefixe.pop_back();
        if (!fs::exists(dossier)) continue;
        for (auto& e : fs::recursive_directory_iterator(dossier)) {
            if (!e.is_regular_file()) continue;
            auto rel = fs::relative(e.path(), dossier).generic_string();
            if (rel.rfind(".", 0) == 0 || rel.find("/.") != std::string::npos) continue;
            entrees.push_back({prefixe + "/" + rel, e.path()});
        }
    }
    std::sort(entrees.begin(), entrees.end(), [](auto& a, auto& b) { return a.cle < b.cle; });

    try {
        std::vector<unsigned char> bloc;
        std::string table;
        for (auto& e : entrees) {
            auto brut = lire(e.fichier);
            // Les fichiers déjà compressés (gzip) ne gagnent presque rien à une
            // qualité maximale qui coûterait des secondes de construction.
            const bool dejaCompresse = e.cle.ends_with(".bin") || e.cle.ends_with(".gz");
            auto stocke = brotli ? compresser(brut, dejaCompresse ? 5 : 11) : brut;
            while (bloc.size() % 16) bloc.push_back(0);
            table += "    {\"" + echapper(e.cle) + "\", " + std::to_string(bloc.size()) + "u, " +
                     std::to_string(stocke.size()) + "u, " + std::to_string(brut.size()) + "u},\n";
            bloc.insert(bloc.end(), stocke.begin(), stocke.end());
        }
        bloc.push_back(0);
        fs::create_directories(sortie.parent_path());
        {
            std::ofstream f(sortie.string() + ".bloc", std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(bloc.data()), static_cast<std::streamsize>(bloc.size()));
        }
        const std::string symbole = "merivo_bloc_" + nom;
        // « donnees » donne tableDonnees(), comme tout nom de fonction du projet.
        std::string nomCapitalise = nom;
        if (!nomCapitalise.empty()) nomCapitalise[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(nomCapitalise[0])));
        ecrireSiChange(sortie.string() + ".S",
                       "    .section .rodata\n    .global " + symbole + "\n    .balign 16\n" + symbole +
                           ":\n    .incbin \"" + fs::absolute(sortie).string() + ".bloc\"\n"
                           "    .section .note.GNU-stack,\"\",@progbits\n");
        ecrireSiChange(sortie.string() + ".cpp",
                       "// Engendré par l'outil embarquer : ne pas modifier.\n"
                       "#include \"donnees/table_embarquee.h\"\n"
                       "extern \"C\" const unsigned char " + symbole + "[];\n"
                       "namespace merivo {\nnamespace {\nconst EntreeEmbarquee entrees_" + nom + "[] = {\n" +
                           table + "    {\"\", 0u, 0u, 0u}\n};\n}  // namespace\n"
                           "const TableEmbarquee& table" + nomCapitalise + "() {\n"
                           "    static const TableEmbarquee t{{entrees_" + nom + ", " +
                           std::to_string(entrees.size()) + "u}, " + symbole + ", " +
                           (brotli ? "true" : "false") + "};\n    return t;\n}\n}  // namespace merivo\n");
    } catch (const std::exception& ex) {
        std::cerr << "embarquer : " << ex.what() << "\n";
        return 1;
    }
    return 0;
}
