// Les figures d'un résultat calculé : celles qu'il possède, leur export, et
// le document Typst qui les compile toutes (comme le rapport les compilera).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "figures/kit.h"
#include "outils_figures.h"

using namespace merivo;
using namespace merivo::figures;

namespace {

const EtudeFigures etude{900, 350, "GNF"};

}  // namespace

TEST(FiguresResultat, UnVillageAvecGroupeLesPossedeToutes) {
    const auto& range = essais::resultatVillage();
    ASSERT_TRUE(range.resultat.retenue);
    EXPECT_EQ(nomsFiguresResultat(range),
              (std::vector<std::string>{"nappe", "defaillance-mois", "defaillance-annees", "carte-non-servie", "semaine",
                                        "batterie-niveaux", "batterie-carte", "groupe-charge", "frontiere"}));
    EXPECT_FALSE(figureResultat("inconnue", range, etude));
    // La nappe marque la retenue et l'optimum ; la semaine a ses deux panneaux.
    const auto nappe = figureResultat("nappe", range, etude);
    EXPECT_EQ(nappe->legende.size(), 4u);
    EXPECT_EQ(figureResultat("semaine", range, etude)->dessins.size(), 2u);
}

TEST(FiguresResultat, SansConfigurationSeulesLaNappeEtLeFront) {
    ResultatRange range = essais::resultatVillage();
    range.resultat.retenue.reset();
    range.resultat.optimumStrict.reset();
    EXPECT_EQ(nomsFiguresResultat(range), (std::vector<std::string>{"nappe", "frontiere"}));
    EXPECT_FALSE(figureResultat("semaine", range, etude));
    EXPECT_EQ(figureResultat("nappe", range, etude)->legende.size(), 2u);
}

TEST(FiguresResultat, LaCibleEstCelleDuCalcul) {
    ResultatRange range = essais::resultatVillage();
    const auto avant = figureResultat("defaillance-mois", range, etude)->legende.back().libelle;
    EXPECT_EQ(avant, "Cible annuelle, 2,0\u00a0%");
    range.cible.lpsp = 0.1;
    EXPECT_EQ(figureResultat("defaillance-mois", range, etude)->legende.back().libelle, "Cible annuelle, 10,0\u00a0%");
}

// Chaque figure exportée se lit comme du XML et se compile dans un document
// Typst avec le compilateur que le programme livre.
TEST(FiguresResultat, ExporteesLisiblesEtCompileesParTypst) {
    const auto& range = essais::resultatVillage();
    const auto dossier = std::filesystem::temp_directory_path() / ("merivo-figures-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dossier);
    std::string document = "#set page(width: 21cm, height: auto, margin: 1cm)\n";
    for (const auto& nom : nomsFiguresResultat(range)) {
        const std::string texte = empilerSvg(*figureResultat(nom, range, etude));
        EXPECT_TRUE(essais::xmlBienForme(texte)) << nom;
        EXPECT_EQ(texte.find("var(--"), std::string::npos) << nom;
        std::ofstream(dossier / (nom + ".svg")) << texte;
        document += "#figure(image(\"" + nom + ".svg\", width: 90%), caption: [" + nom + "])\n";
    }
    std::ofstream(dossier / "figures.typ") << document;
    const std::string commande = "\"" MERIVO_SOURCE_DIR "/binaries/typst\" compile \"" + (dossier / "figures.typ").string() +
                                 "\" \"" + (dossier / "figures.pdf").string() + "\" 2>\"" +
                                 (dossier / "erreurs.txt").string() + "\"";
    const int code = std::system(commande.c_str());
    std::ifstream erreurs(dossier / "erreurs.txt");
    const std::string texteErreurs((std::istreambuf_iterator<char>(erreurs)), {});
    EXPECT_EQ(code, 0) << texteErreurs;
    EXPECT_GT(std::filesystem::file_size(dossier / "figures.pdf"), 1000u);
    std::filesystem::remove_all(dossier);
}
