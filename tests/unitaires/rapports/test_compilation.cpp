// Compilation par le compilateur livré : lignes de commande, pages d'aperçu
// dans l'ordre, noms d'images refusés, un aperçu à la fois.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "acces/confinement.h"
#include "commun/erreurs.h"
#include "essai/dossier_essai.h"
#include "rapports/compilation.h"

using namespace merivo;
using namespace merivo::rapports;
namespace fs = std::filesystem;

namespace {

const fs::path typst = fs::path(MERIVO_SOURCE_DIR) / "binaries" / "typst";

std::vector<std::string> fichiersSous(const fs::path& dossier) {
    std::vector<std::string> r;
    if (!fs::exists(dossier)) return r;
    for (const auto& e : fs::recursive_directory_iterator(dossier)) r.push_back(fs::relative(e.path(), dossier).string());
    std::sort(r.begin(), r.end());
    return r;
}

}  // namespace

TEST(CompilationRapport, LignesDeCommandeAbsoluesAvecRacine) {
    const auto a = argumentsApercu("/d/rapports/apercu");
    EXPECT_EQ(a, (std::vector<std::string>{"compile", "--root", "/d/rapports/apercu", "--format", "svg",
                                           "/d/rapports/apercu/apercu.typ", "/d/rapports/apercu/apercu-{p}.svg"}));
    EXPECT_EQ(argumentsExport("/d/rapports", "/d/rapports/boffa.typ", "/home/x/b.pdf"),
              (std::vector<std::string>{"compile", "--root", "/d/rapports", "/d/rapports/boffa.typ", "/home/x/b.pdf"}));
}

TEST(CompilationRapport, SlugDuNomDuSite) {
    const struct {
        const char* nom;
        const char* slug;
    } cas[] = {{"Boffa Centre", "boffa-centre"}, {"  Kérouané Nord ", "k-rouan-nord"}, {"", "etude"},
               {"   ", "etude"},             {"A--B", "a--b"},                       {"Kindia ] /* x", "kindia-x"}};
    for (const auto& c : cas) EXPECT_EQ(slugRapport(c.nom), c.slug) << c.nom;
    // Un nom démesuré garde un nom de fichier que le système accepte.
    const auto long_ = slugRapport(std::string(150, 'a') + " b");
    EXPECT_EQ(long_, std::string(120, 'a'));
    EXPECT_EQ(slugRapport(std::string(119, 'a') + " b"), std::string(119, 'a'));
}

TEST(CompilationRapport, DouzePagesDansLOrdreEtErreurGardeeCourte) {
    essai::DossierEssai dossier;
    Confinement confinement(dossier.chemin());
    CompilateurRapports compilateur(typst, confinement);
    // Chaque page a sa largeur propre : l'ordre se lit sur les largeurs.
    std::string typ;
    for (int p = 1; p <= 12; ++p) typ += "#page(width: " + std::to_string(100 + p) + "pt, height: 40pt)[" + std::to_string(p) + "]\n";
    const auto r = compilateur.apercu({typ, {}}, {});
    ASSERT_FALSE(r.erreur) << *r.erreur;
    ASSERT_EQ(r.pages.size(), 12u);
    for (int p = 1; p <= 12; ++p) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.pages[p - 1], m, std::regex("width=\"([0-9.]+)pt\""))) << p;
        EXPECT_EQ(std::stod(m[1]), 100 + p) << "page " << p;
    }
    // Les pages d'un aperçu précédent ne restent pas.
    const auto deux = compilateur.apercu({"#page[1]\n#page[2]", {}}, {});
    EXPECT_EQ(deux.pages.size(), 2u);
    const auto echec = compilateur.apercu({"#nexistepas()", {}}, {});
    ASSERT_TRUE(echec.erreur);
    EXPECT_NE(echec.erreur->find("nexistepas"), std::string::npos);
    EXPECT_TRUE(echec.pages.empty());
}

// Un nom d'image sert de chemin : seul un nom simple passe, et un refus
// n'écrit rien, ni dans le dossier des rapports ni à côté.
TEST(CompilationRapport, NomDImageRefuseRienNEstEcrit) {
    essai::DossierEssai dossier;
    Confinement confinement(dossier.chemin());
    CompilateurRapports compilateur(typst, confinement);
    const RapportTypst rapport{"#image(\"../x.svg\")", {{"nappe.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"}}};
    for (const char* nom : {"../x.svg", "/tmp/x.svg", "sous/x.svg", ".."}) {
        try {
            compilateur.apercu(rapport, {{nom, "PHN2Zy8+"}});
            ADD_FAILURE() << nom;
        } catch (const ErreurDomaine& e) {
            EXPECT_NE(std::string(e.what()).find("Nom d'image refusé"), std::string::npos);
        }
        EXPECT_THROW(compilateur.exporter(rapport, {{nom, "PHN2Zy8+"}}, "etude", dossier / "e.pdf"), ErreurDomaine);
    }
    EXPECT_EQ(fichiersSous(dossier.chemin().parent_path()),
              (std::vector<std::string>{"com.tavik.quenal", "com.tavik.quenal/rapports", "com.tavik.quenal/rapports/apercu"}));
}

// Une brique Typst ne lit rien hors du dossier du rapport.
TEST(CompilationRapport, RacineBorneeAuDossierDuRapport) {
    essai::DossierEssai dossier;
    dossier.ecrire("secret.txt", "secret");
    Confinement confinement(dossier.chemin());
    CompilateurRapports compilateur(typst, confinement);
    const auto r = compilateur.apercu({"#read(\"../../secret.txt\")", {}}, {});
    ASSERT_TRUE(r.erreur);
}

// Un aperçu à la fois : pendant une compilation, la plus récente des demandes
// en attente est la seule à se compiler.
TEST(CompilationRapport, SeuleLaDerniereDemandeEnAttenteSeCompile) {
    essai::DossierEssai dossier;
    const auto fauxTypst = dossier.chemin().parent_path() / "typst-lent";
    const auto libre = dossier.chemin().parent_path() / "libre";
    const auto compte = dossier.chemin().parent_path() / "compte";
    fs::create_directories(dossier.chemin());
    {
        std::ofstream f(fauxTypst);
        f << "#!/bin/sh\necho x >> '" << compte.string() << "'\nwhile [ ! -e '" << libre.string()
          << "' ]; do sleep 0.02; done\nexit 0\n";
    }
    fs::permissions(fauxTypst, fs::perms::owner_all);
    Confinement confinement(dossier.chemin());
    CompilateurRapports compilateur(fauxTypst, confinement);
    auto premiere = std::async(std::launch::async, [&] { return compilateur.apercu({"1", {}}, {}); });
    while (!fs::exists(compte)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto deuxieme = std::async(std::launch::async, [&] { return compilateur.apercu({"2", {}}, {}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto troisieme = std::async(std::launch::async, [&] { return compilateur.apercu({"3", {}}, {}); });
    EXPECT_TRUE(deuxieme.get().remplacee);
    std::ofstream(libre) << "";
    EXPECT_FALSE(premiere.get().remplacee);
    const auto r = troisieme.get();
    EXPECT_FALSE(r.remplacee);
    EXPECT_FALSE(r.erreur);
    std::ifstream lancees(compte);
    const std::string lignes((std::istreambuf_iterator<char>(lancees)), {});
    EXPECT_EQ(std::count(lignes.begin(), lignes.end(), '\n'), 2) << "deux compilations lancées, pas trois";
}

TEST(CompilationRapport, ProgrammeIntrouvableOuTropLong) {
    EXPECT_THROW(executerProgramme("/nexiste/pas", {}, std::chrono::seconds(1)), ErreurDomaine);
    const auto issue = executerProgramme("/bin/sh", {"-c", "echo bof >&2; exit 3"}, std::chrono::seconds(10));
    EXPECT_EQ(issue.code, 3);
    EXPECT_EQ(issue.erreurs, "bof\n");
    const auto tue = executerProgramme("/bin/sh", {"-c", "sleep 30"}, std::chrono::milliseconds(200));
    EXPECT_EQ(tue.code, -1);
}
