// Compilation par le compilateur livré : lignes de commande, pages d'aperçu
// dans l'ordre, noms d'images refusés, un aperçu à la fois.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "acces/confinement.h"
#include "commun/erreurs.h"
#include "essai/dossier_essai.h"
#include "rapports/compilation.h"
#include "rapports/trame_page.h"

#include <nlohmann/json.hpp>
#include <signal.h>

using namespace merivo;
using namespace merivo::rapports;
namespace fs = std::filesystem;

namespace {

const fs::path typst = fs::path(MERIVO_SOURCE_DIR) / "binaries" / "typst";

// Hauteur d'une image PNG, lue dans son en-tête.
std::uint32_t hauteurPng(const std::string& png) {
    std::uint32_t h = 0;
    for (std::size_t i = 20; i < 24 && i < png.size(); ++i) h = h << 8 | static_cast<unsigned char>(png[i]);
    return h;
}

std::vector<std::string> fichiersSous(const fs::path& dossier) {
    std::vector<std::string> r;
    if (!fs::exists(dossier)) return r;
    for (const auto& e : fs::recursive_directory_iterator(dossier)) r.push_back(fs::relative(e.path(), dossier).string());
    std::sort(r.begin(), r.end());
    return r;
}

}  // namespace

TEST(CompilationRapport, LignesDeCommandeAbsoluesAvecRacine) {
    EXPECT_EQ(argumentsVeille("/d/rapports/apercu"), (std::vector<std::string>{"veille", "--root", "/d/rapports/apercu"}));
    EXPECT_EQ(nlohmann::json::parse(demandeApercu("/d/rapports/apercu")),
              (nlohmann::json{{"entree", "/d/rapports/apercu/apercu.typ"},
                              {"sortie", "/d/rapports/apercu/apercu.pdf"},
                              {"format", "pdf"}}));
    EXPECT_EQ(argumentsExport("/d/rapports", "/d/rapports/boffa.typ", "/home/x/b.pdf"),
              (std::vector<std::string>{"compile", "--root", "/d/rapports", "/d/rapports/boffa.typ", "/home/x/b.pdf"}));
}

TEST(CompilationRapport, SlugDuNomDuSite) {
    const struct {
        const char* nom;
        const char* slug;
    } cas[] = {
        {"Boffa Centre", "boffa-centre"}, {"  Kérouané Nord ", "k-rouan-nord"}, {"", "etude"}, {"   ", "etude"},
        {"A--B", "a--b"}, {"Kindia ] /* x", "kindia-x"},
        // Ni en tête ni en queue un tiret, qu'il vienne d'une lettre non ASCII,
        // d'une ponctuation ou d'un tiret tapé ; rien ne reste : « etude ».
        {"İstanbul", "stanbul"}, {"Île", "le"}, {"é-", "etude"}, {"Boké", "bok"}, {"-Kindia-", "kindia"},
        {"!?…", "etude"}, {"---", "etude"}, {"Конакри", "etude"}, {"科纳克里 2", "2"}};
    for (const auto& c : cas) EXPECT_EQ(slugRapport(c.nom), c.slug) << c.nom;
    // Un nom démesuré garde un nom de fichier que le système accepte.
    const auto long_ = slugRapport(std::string(150, 'a') + " b");
    EXPECT_EQ(long_, std::string(120, 'a'));
    EXPECT_EQ(slugRapport(std::string(119, 'a') + " b"), std::string(119, 'a'));
    EXPECT_EQ(slugRapport("é" + std::string(150, 'a')), std::string(119, 'a'));
}

TEST(CompilationRapport, DouzePagesDansLOrdreEtErreurGardeeCourte) {
    essai::DossierEssai dossier;
    Confinement confinement(dossier.chemin());
    CompilateurRapports compilateur(typst, confinement);
    // Chaque page a sa largeur propre : tramées à la même largeur, leurs
    // hauteurs diffèrent, et l'ordre se lit sur elles.
    std::string typ;
    for (int p = 1; p <= 12; ++p) typ += "#page(width: " + std::to_string(100 + p) + "pt, height: 40pt)[" + std::to_string(p) + "]\n";
    const auto r = compilateur.apercu({typ, {}}, {});
    ASSERT_FALSE(r.erreur) << *r.erreur;
    ASSERT_EQ(r.publiees.size(), 12u);
    for (int p = 1; p <= 12; ++p) {
        const auto png = compilateur.pageApercu(r.publiees[p - 1].id);
        ASSERT_TRUE(png) << p;
        EXPECT_EQ(hauteurPng(*png), std::lround(40.0 * largeurPageTrameePx / (100 + p))) << "page " << p;
    }
    // Les pages d'un aperçu précédent ne restent pas.
    const auto deux = compilateur.apercu({"#page[1]\n#page[2]", {}}, {});
    EXPECT_EQ(deux.publiees.size(), 2u);
    const auto echec = compilateur.apercu({"#nexistepas()", {}}, {});
    ASSERT_TRUE(echec.erreur);
    EXPECT_NE(echec.erreur->find("nexistepas"), std::string::npos);
    EXPECT_TRUE(echec.publiees.empty());
    EXPECT_FALSE(echec.pdf);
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
        // Une veille qui compte ses compilations, retient la première, et
        // écrit à la sortie demandée un PDF d'une page (sa table des objets,
        // absente, se reconstruit à la lecture).
        f << "#!/bin/sh\nwhile IFS= read -r ligne; do\n  echo x >> '" << compte.string() << "'\n  while [ ! -e '"
          << libre.string() << "' ]; do sleep 0.02; done\n"
          << "  sortie=${ligne#*\\\"sortie\\\":\\\"}; sortie=${sortie%%\\\"*}\n"
          << "  printf '%s\\n' '%PDF-1.4' '1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj' "
             "'2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj' '3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]>>endobj' "
             "'trailer<</Root 1 0 R>>' > \"$sortie\"\n"
          << "  echo '{\"code\":0,\"erreurs\":\"\"}'\ndone\n";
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

// La veille : le même processus d'une demande à l'autre, relancé quand il
// meurt (pendant une compilation ou entre deux), tué au-delà du délai ; parti
// de lui-même sans lire la demande, elle est renvoyée à un processus neuf.
TEST(CompilationRapport, VeilleRelanceeQuandElleMeurtTueeAuDelaDuDelai) {
    essai::DossierEssai dossier;
    fs::create_directories(dossier.chemin());
    const auto script = dossier.chemin() / "veille";
    {
        // Chaque réponse donne le numéro du processus qui l'a faite.
        std::ofstream f(script);
        f << "#!/bin/sh\nwhile IFS= read -r ligne; do\n  case \"$ligne\" in\n"
             "    lent) exec sleep 30 ;;\n"
             "    meurs) echo 'plus de mémoire' >&2; exit 9 ;;\n"
             // Parti de lui-même au repos sans lire la demande, la première fois.
             "    part) if [ ! -e \"$0.parti\" ]; then : > \"$0.parti\"; exit 0; fi\n"
             "          echo \"{\\\"code\\\":0,\\\"erreurs\\\":\\\"$$\\\"}\" ;;\n"
             "    *) echo \"{\\\"code\\\":0,\\\"erreurs\\\":\\\"$$\\\"}\" ;;\n  esac\ndone\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    ProgrammeEnVeille veille(script, {});
    enum class Avant { rien, tuee };
    const struct {
        const char* demande;
        Avant avant;
        int code;
        bool memeProcessus;  // que la réponse réussie précédente
        const char* erreurs;  // extrait attendu d'un échec
    } etapes[] = {
        {"a", Avant::rien, 0, false, nullptr},
        {"b", Avant::rien, 0, true, nullptr},
        {"meurs", Avant::rien, -1, false, "plus de mémoire"},
        {"c", Avant::rien, 0, false, nullptr},
        {"lent", Avant::rien, -1, false, "dépassait"},
        {"d", Avant::rien, 0, false, nullptr},
        {"e", Avant::tuee, 0, false, nullptr},
        {"f", Avant::rien, 0, true, nullptr},
        {"part", Avant::rien, 0, false, nullptr},
        {"g", Avant::rien, 0, true, nullptr},
    };
    std::string precedent;
    for (const auto& e : etapes) {
        if (e.avant == Avant::tuee) {
            ::kill(veille.processus(), SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const auto issue = veille.demander(e.demande, std::chrono::milliseconds(1500));
        EXPECT_EQ(issue.code, e.code) << e.demande << " : " << issue.erreurs;
        if (e.code != 0) {
            EXPECT_NE(issue.erreurs.find(e.erreurs), std::string::npos) << e.demande << " : " << issue.erreurs;
            EXPECT_EQ(veille.processus(), 0) << e.demande;
            continue;
        }
        EXPECT_EQ(issue.erreurs == precedent, e.memeProcessus) << e.demande << " : " << issue.erreurs;
        EXPECT_EQ(issue.erreurs, std::to_string(veille.processus())) << e.demande;
        precedent = issue.erreurs;
    }
}

// Le compilateur en veille voit chaque fichier changé (une figure, la
// source), et une page publiée garde son identifiant tant qu'elle ne change
// pas ; seuls les deux derniers aperçus réussis sont servis.
TEST(CompilationRapport, VeilleVoitLesChangementsEtPagesPubliees) {
    essai::DossierEssai dossier;
    Confinement confinement(dossier.chemin());
    CompilateurRapports compilateur(typst, confinement);
    const auto figure = [](int largeur) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(largeur) +
               "\" height=\"10\"><rect width=\"100%\" height=\"10\"/></svg>";
    };
    const std::string typ = "#page(width: 200pt, height: 80pt)[A]\n#page(width: 200pt, height: 80pt)[#image(\"f.svg\")]";
    const auto apercu = [&](const std::string& source, int largeur) {
        const auto r = compilateur.apercu({source, {{"f.svg", figure(largeur)}}}, {});
        EXPECT_FALSE(r.erreur) << *r.erreur;
        EXPECT_TRUE(r.pdf);
        return r;
    };
    const auto un = apercu(typ, 10);
    ASSERT_EQ(un.publiees.size(), 2u);
    const auto deux = apercu(typ, 40);  // la figure seule change
    ASSERT_EQ(deux.publiees.size(), 2u);
    EXPECT_EQ(deux.publiees[0].id, un.publiees[0].id);
    EXPECT_NE(deux.publiees[1].id, un.publiees[1].id);
    EXPECT_NE(*compilateur.pageApercu(deux.publiees[1].id), *compilateur.pageApercu(un.publiees[1].id));
    const auto echec = compilateur.apercu({"#nexistepas()", {}}, {});
    ASSERT_TRUE(echec.erreur);
    EXPECT_TRUE(echec.publiees.empty());
    const auto trois = apercu("#page(width: 200pt, height: 80pt)[B]", 40);  // la source change
    ASSERT_EQ(trois.publiees.size(), 1u);
    EXPECT_NE(trois.publiees[0].id, un.publiees[0].id);
    // Servies, tramées : le dernier aperçu réussi et le précédent, rien d'autre.
    EXPECT_EQ(trois.publiees[0].id, trois.publiees[0].empreinte + ".png");
    EXPECT_EQ(*compilateur.pageApercu(trois.publiees[0].id), tramerPagePdf(*trois.pdf, 0));
    EXPECT_EQ(*compilateur.pageApercu(deux.publiees[1].id), tramerPagePdf(*deux.pdf, 1));
    EXPECT_FALSE(compilateur.pageApercu(un.publiees[1].id));
    for (const char* id : {"", "apercu.pdf", "apercu-1.svg", "../apercu.typ", "f.svg"})
        EXPECT_FALSE(compilateur.pageApercu(id)) << id;
}
