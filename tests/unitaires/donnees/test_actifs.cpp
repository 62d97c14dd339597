#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <string>
#include <vector>

#include "donnees/actifs.h"
#include "donnees/embarquees.h"

namespace {

using merivo::EntreeEmbarquee;
using merivo::TableEmbarquee;

// Petite table d'essai compressée comme celle de l'interface.
struct TableEssai {
    std::vector<unsigned char> bloc;
    std::vector<EntreeEmbarquee> entrees;
    std::vector<std::string> cles;
    TableEmbarquee table() const { return TableEmbarquee{{entrees.data(), entrees.size()}, bloc.data(), true}; }
};

TableEssai fabriquer(std::vector<std::pair<std::string, std::string>> fichiers) {
    TableEssai t;
    std::sort(fichiers.begin(), fichiers.end());
    t.cles.reserve(fichiers.size());
    for (auto& [cle, contenu] : fichiers) {
        std::size_t taille = BrotliEncoderMaxCompressedSize(contenu.size()) + 16;
        std::vector<unsigned char> sortie(taille);
        BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, contenu.size(),
                              reinterpret_cast<const uint8_t*>(contenu.data()), &taille, sortie.data());
        t.cles.push_back(cle);
        t.entrees.push_back({"", t.bloc.size(), taille, contenu.size()});
        t.bloc.insert(t.bloc.end(), sortie.begin(), sortie.begin() + static_cast<long>(taille));
    }
    for (std::size_t i = 0; i < t.cles.size(); ++i) t.entrees[i].chemin = t.cles[i];
    return t;
}

TEST(Actifs, ResolutionDesChemins) {
    auto essai = fabriquer({{"/index.html", "<!doctype html>page"},
                            {"/assets/index-abc.js", "console.log(1)"},
                            {"/assets/index-abc.css", "body{}"},
                            {"/horaire/9_-8.bin", std::string("\x1f\x8b\x08", 3)}});
    auto table = essai.table();
    struct Cas {
        const char* requete;
        const char* attendu;  // nullptr = introuvable
        const char* type;
    } cas[] = {
        {"/", "/index.html", "text/html; charset=utf-8"},
        {"", "/index.html", "text/html; charset=utf-8"},
        {"/parcours", "/index.html", "text/html; charset=utf-8"},
        {"/PV-Particulier/", "/index.html", "text/html; charset=utf-8"},
        {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript; charset=utf-8"},
        {"/assets/index%2Dabc.css", "/assets/index-abc.css", "text/css; charset=utf-8"},
        {"/assets/index-abc.js?v=1", "/assets/index-abc.js", "text/javascript; charset=utf-8"},
        {"/horaire/9_-8.bin", "/horaire/9_-8.bin", "application/octet-stream"},
        // Un fichier absent n'est jamais remplacé par la page.
        {"/horaire/13_-9.bin", nullptr, nullptr},
        {"/assets/absent.js", nullptr, nullptr},
        {"/%zz", "/index.html", "text/html; charset=utf-8"},
    };
    for (auto& k : cas) {
        auto r = merivo::resoudreActif(table, k.requete);
        if (!k.attendu) {
            EXPECT_FALSE(r) << k.requete;
            continue;
        }
        ASSERT_TRUE(r) << k.requete;
        EXPECT_EQ(r->entree->chemin, k.attendu) << k.requete;
        EXPECT_EQ(r->typeMedia, k.type) << k.requete;
    }
    auto page = merivo::resoudreActif(table, "/");
    auto octets = table.octetsBruts(*page->entree);
    EXPECT_EQ(std::string(octets.begin(), octets.end()), "<!doctype html>page");
}

TEST(Actifs, DecodagePourcentGardeLesSequencesInvalides) {
    EXPECT_EQ(merivo::decoderPourcent("a%20b"), "a b");
    EXPECT_EQ(merivo::decoderPourcent("%zz%4"), "%zz%4");
    EXPECT_EQ(merivo::decoderPourcent("%C3%A9"), "\xC3\xA9");
}

TEST(Actifs, BrotliCorrompuRefuse) {
    std::vector<std::uint8_t> dechet{1, 2, 3, 4};
    EXPECT_FALSE(merivo::decompresserBrotli(dechet, 10));
}

TEST(Actifs, TableDesDonneesTrieeEtLisible) {
    const auto& t = merivo::tableDonnees();
    for (std::size_t i = 1; i < t.entrees.size(); ++i) EXPECT_LT(t.entrees[i - 1].chemin, t.entrees[i].chemin);
    EXPECT_FALSE(merivo::donneeEmbarquee("/absent"));
}

}  // namespace
