// Compilation par le compilateur livré : lignes de commande et fichiers lus
// et écrits, pages d'aperçu dans l'ordre, noms d'images refusés, un aperçu à
// la fois, fichiers inchangés non recompilés.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "acces/confinement.h"
#include "commun/erreurs.h"
#include "essai/dossier_essai.h"
#include "images/remplacant.h"
#include "images_essai.h"
#include "rapports/compilation.h"
#include "rapports/trame_page.h"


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

// Un faux compilateur qui note chaque ligne de commande et ce que le dossier
// de l'aperçu contient à son départ, puis se comporte selon `suite` (script
// sh ; $4 et $5 sont la source et la sortie de l'aperçu, $2 et $3 celles de
// l'export). La mesure des images (« --root » dans un dossier jetable) va au
// compilateur livré, sans rien noter.
struct FauxTypst {
    fs::path chemin, journal;
    FauxTypst(const essai::DossierEssai& dossier, const std::string& suite) {
        const auto ici = dossier.chemin().parent_path();
        chemin = ici / "faux-typst";
        journal = ici / "journal";
        fs::create_directories(ici);
        std::ofstream f(chemin);
        f << "#!/bin/sh\nif [ \"$2\" = --root ]; then exec '" << cheminTypstLivre().string() << "' \"$@\"; fi\n"
          << "{ printf '%s|' \"$@\"; echo; if [ \"$2\" = --format ]; then LC_ALL=C ls -A \"$(dirname \"$4\")\" | tr '\\n' ' '; echo; fi; } >> '"
          << journal.string() << "'\n"
          << suite << "\n";
        f.close();
        fs::permissions(chemin, fs::perms::owner_all);
    }
    std::vector<std::string> lignes() const {
        std::ifstream f(journal);
        std::vector<std::string> r;
        for (std::string l; std::getline(f, l);) r.push_back(l);
        return r;
    }
};

// Les deux lignes de commande telles qu'elles partent, les fichiers écrits
// avant, les pages lues après (dans l'ordre de leur numéro), et ce que le
// code de sortie et la sortie d'erreur deviennent.
TEST(CompilationRapport, LignesDeCommandeEtFichiers) {
    essai::DossierEssai dossier;
    Confinement confinement(dossier.chemin());
    const auto apercu = confinement.dossierRapports() / "apercu";
    const auto svg = [](int largeur) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(largeur) +
               "pt\" height=\"10pt\"><rect width=\"100%\" height=\"100%\"/></svg>";
    };
    // Des pages 1, 2 et 10 de largeurs différentes : leur ordre se lit sur
    // leur hauteur une fois tramées.
    FauxTypst faux(dossier, "case \"$1\" in compile) ;; *) exit 9 ;; esac\n"
                            "if [ \"$2\" = --format ]; then\n"
                            "  for p in 1 2 10; do printf '%s' \"<svg xmlns='http://www.w3.org/2000/svg' width='$((p * 10))pt' height='10pt'/>\" > \"$(echo \"$5\" | sed \"s/{p}/$p/\")\"; done\n"
                            "else printf '%%PDF-faux' > \"$3\"; fi");
    fs::create_directories(apercu);
    // Les pages d'un aperçu d'avant partent avant la compilation ; le reste
    // du dossier reste.
    for (const char* nom : {"apercu-7.svg", "apercu-10.svg", "apercu-x.svg", "f.svg"}) std::ofstream(apercu / nom) << svg(5);
    CompilateurRapports compilateur(faux.chemin, confinement);
    const RapportTypst rapport{"= Titre", {{"f.svg", svg(30)}}};
    const auto octets = essai::png(1, 1);
    const std::string png(octets.begin(), octets.end());
    const std::vector<ImageRapport> images{{"image-1.png", octetsVersBase64(octets)}};
    const auto r = compilateur.compilerApercu(rapport, images, 100);
    ASSERT_FALSE(r.erreur) << *r.erreur;
    ASSERT_EQ(r.pagesSvg.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE(r.pagesSvg[i]->find("width='" + std::to_string((std::vector{10, 20, 100})[i]) + "pt'"), std::string::npos) << i;
    EXPECT_EQ(r.publiees.size(), 3u);
    const auto pdf = dossier.chemin() / "choisi.pdf";
    compilateur.exporterRapportPdf(rapport, images, "boffa", pdf);

    const auto lignes = faux.lignes();
    ASSERT_EQ(lignes.size(), 3u);
    EXPECT_EQ(lignes[0], "compile|--format|svg|" + (apercu / "apercu.typ").string() + "|" + (apercu / "apercu-{p}.svg").string() + "|");
    EXPECT_EQ(lignes[1], ".remplaçants apercu-x.svg apercu.typ f.svg image-1.png ");
    const auto rapports = confinement.dossierRapports();
    EXPECT_EQ(lignes[2], "compile|" + (rapports / "boffa.typ").string() + "|" + pdf.string() + "|");
    for (const auto& d : {apercu, confinement.dossierRapports()}) {
        std::ifstream f(d / "f.svg"), i(d / "image-1.png", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), svg(30)) << d;
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(i), {}), png) << d;
    }
    // L'aperçu écrit aussi le remplaçant de l'image, que le compilateur lit
    // à sa place.
    std::ifstream remplacant(apercu / ".remplaçants" / "image-1.png", std::ios::binary);
    const auto mesure = compilateur.controleImages().mesures(images).front();
    ASSERT_TRUE(mesure);
    const auto attendu = images::remplacantImage("png", octets, *mesure);
    ASSERT_TRUE(attendu);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(remplacant), {}), std::string(attendu->begin(), attendu->end()));
    EXPECT_EQ(fichiersSous(rapports), (std::vector<std::string>{"apercu", "apercu/.remplaçants", "apercu/.remplaçants/image-1.png",
                                                                "apercu/apercu-1.svg", "apercu/apercu-10.svg",
                                                                "apercu/apercu-2.svg", "apercu/apercu-x.svg", "apercu/apercu.typ",
                                                                "apercu/f.svg", "apercu/image-1.png", "boffa.typ", "f.svg",
                                                                "image-1.png"}));

    // Code de sortie et sortie d'erreur : rognée pour l'aperçu (un texte
    // fixe quand elle est vide), telle quelle pour l'export.
    const struct {
        const char* script;
        const char* apercu;
        const char* exporter;
    } echecs[] = {
        {"printf '  error: x\\n\\n' >&2; exit 1", "error: x", "compilation Typst en echec :   error: x\n\n"},
        {"exit 3", "compilation Typst en echec", "compilation Typst en echec : "},
    };
    for (const auto& e : echecs) {
        FauxTypst echec(dossier, e.script);
        CompilateurRapports c(echec.chemin, confinement);
        const auto re = c.compilerApercu({"= Autre", {}}, {});
        ASSERT_TRUE(re.erreur) << e.script;
        EXPECT_EQ(*re.erreur, e.apercu);
        EXPECT_TRUE(re.pagesSvg.empty());
        try {
            c.exporterRapportPdf({"= Autre", {}}, {}, "boffa", pdf);
            ADD_FAILURE() << e.script;
        } catch (const ErreurDomaine& x) {
            EXPECT_EQ(std::string(x.what()), e.exporter);
        }
    }
}

// Un compilateur tombé (tué par un signal, ou qui laisse la bannière de son
// moteur, une panique, une pile d'appels) rend une phrase, jamais sa trace,
// à l'aperçu comme à l'export ; une erreur ordinaire garde ses diagnostics,
// même quand la ligne de source qu'ils citent imite une trace. Une réussite
// sans page ou sans nouveau PDF n'en est pas une.
TEST(CompilationRapport, PlantageOuReussiteSansFichiersEnPhrase) {
    essai::DossierEssai dossier;
    Confinement confinement(dossier.chemin());
    const std::string plantage = "le compilateur de rapports s'est arrêté sur une erreur interne, sans rien produire.";
    const std::string diagnostic = "error: unknown variable: x\n  ┌─ apercu.typ:1:2\n  │\n1 │ thread 'main' panicked at x\n";
    const auto erreurs = [](const std::string& texte, int code) {
        return "cat >&2 <<'FIN'\n" + texte + "FIN\nexit " + std::to_string(code);
    };
    const struct {
        const char* nom;
        std::string script;
        std::string apercu;   // l'erreur de l'aperçu
        std::string exporter; // le message de l'export ; vide : l'export réussit
    } cas[] = {
        {"tué par un signal", "echo 'Segmentation fault' >&2; kill -SEGV $$", plantage, plantage},
        {"abandon vu par un shell", erreurs("Aborted (core dumped)\n", 134), plantage, plantage},
        {"bannière du moteur", erreurs("panic(main thread): Segmentation fault at address 0x8\n"
                                       "oh no: Bun has crashed. This indicates a bug in Bun, not your code.\n", 1),
         plantage, plantage},
        {"panique du module", erreurs("thread 'main' panicked at src/lib.rs:10:5:\nboom\n"
                                      "note: run with `RUST_BACKTRACE=1` environment variable to display a backtrace\n"
                                      "error: compilation failed\n", 1),
         plantage, plantage},
        {"pile d'appels", erreurs("TypeError: undefined is not a function\n    at produire (file:///b/typst.mjs:600:12)\n", 1),
         plantage, plantage},
        {"diagnostic ordinaire", erreurs(diagnostic, 1), diagnostic.substr(0, diagnostic.size() - 1), diagnostic},
        {"réussite sans rien écrire", "exit 0", "le compilateur de rapports n'a écrit aucune page.",
         "le compilateur de rapports n'a pas écrit le PDF."},
        // Un PDF réécrit en place compte comme écrit.
        {"seul le PDF s'écrit", "[ \"$2\" = --format ] || printf '%%PDF-faux' > \"$3\"",
         "le compilateur de rapports n'a écrit aucune page.", ""},
    };
    const auto pdf = dossier.chemin() / "choisi.pdf";
    for (const auto& c : cas) {
        FauxTypst faux(dossier, c.script);
        CompilateurRapports compilateur(faux.chemin, confinement);
        const auto r = compilateur.compilerApercu({"= A", {}}, {});
        ASSERT_TRUE(r.erreur) << c.nom;
        EXPECT_EQ(*r.erreur, c.apercu) << c.nom;
        EXPECT_TRUE(r.publiees.empty()) << c.nom;
        // Le PDF d'un export d'avant est là : laissé tel quel, il ne passe
        // pas pour celui-ci.
        std::ofstream(pdf) << "ancien";
        try {
            compilateur.exporterRapportPdf({"= A", {}}, {}, "etude", pdf);
            EXPECT_EQ(c.exporter, "") << c.nom;
        } catch (const ErreurDomaine& e) {
            EXPECT_EQ(std::string(e.what()), "compilation Typst en echec : " + c.exporter) << c.nom;
        }
    }
}

// Des fichiers identiques à ceux de la dernière compilation réussie ne se
// recompilent pas ; une autre largeur ne fait que retramer. Un échec, lui, se
// recompile.
TEST(CompilationRapport, FichiersInchangesPasRecompiles) {
    essai::DossierEssai dossier;
    Confinement confinement(dossier.chemin());
    FauxTypst faux(dossier, "[ -e \"$(dirname \"$4\")/echec\" ] && exit 1\n"
                            "printf '%s' \"<svg xmlns='http://www.w3.org/2000/svg' width='20pt' height='10pt'/>\" > \"$(echo \"$5\" | sed 's/{p}/1/')\"");
    CompilateurRapports compilateur(faux.chemin, confinement);
    const RapportTypst a{"= A", {{"f.svg", "<svg/>"}}}, b{"= B", {{"f.svg", "<svg/>"}}};
    const auto un = compilateur.compilerApercu(a, {}, 200);
    const auto deux = compilateur.compilerApercu(a, {}, 200);
    const auto large = compilateur.compilerApercu(a, {}, 400);
    EXPECT_EQ(faux.lignes().size(), 2u) << "une seule compilation pour les trois demandes";
    EXPECT_EQ(un.publiees[0].id, deux.publiees[0].id);
    EXPECT_NE(un.publiees[0].id, large.publiees[0].id);
    // Une figure changée, une image ajoutée : recompilé.
    compilateur.compilerApercu({"= A", {{"f.svg", "<svg></svg>"}}}, {}, 200);
    compilateur.compilerApercu(a, {{"image-1.png", "iVBORw0KGgo="}}, 200);
    EXPECT_EQ(faux.lignes().size(), 6u);
    std::ofstream(confinement.dossierRapports() / "apercu" / "echec") << "";
    EXPECT_TRUE(compilateur.compilerApercu(b, {}, 200).erreur);
    EXPECT_TRUE(compilateur.compilerApercu(b, {}, 200).erreur);
    EXPECT_EQ(faux.lignes().size(), 10u);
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
    const auto r = compilateur.compilerApercu({typ, {}}, {});
    ASSERT_FALSE(r.erreur) << *r.erreur;
    ASSERT_EQ(r.publiees.size(), 12u);
    for (int p = 1; p <= 12; ++p) {
        const auto png = compilateur.pageApercu(r.publiees[p - 1].id);
        ASSERT_TRUE(png) << p;
        EXPECT_EQ(hauteurPng(*png), std::lround(40.0 * largeurPageTrameePx / (100 + p))) << "page " << p;
    }
    // Les pages d'un aperçu précédent ne restent pas.
    const auto deux = compilateur.compilerApercu({"#page[1]\n#page[2]", {}}, {});
    EXPECT_EQ(deux.publiees.size(), 2u);
    EXPECT_EQ(fichiersSous(confinement.dossierRapports() / "apercu").size(), 3u) << "apercu.typ et ses deux pages";
    const auto echec = compilateur.compilerApercu({"#nexistepas()", {}}, {});
    ASSERT_TRUE(echec.erreur);
    EXPECT_NE(echec.erreur->find("nexistepas"), std::string::npos);
    EXPECT_TRUE(echec.publiees.empty());
    EXPECT_TRUE(echec.pagesSvg.empty());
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
            compilateur.compilerApercu(rapport, {{nom, "PHN2Zy8+"}});
            ADD_FAILURE() << nom;
        } catch (const ErreurDomaine& e) {
            EXPECT_NE(std::string(e.what()).find("Nom d'image refusé"), std::string::npos);
        }
        EXPECT_THROW(compilateur.exporterRapportPdf(rapport, {{nom, "PHN2Zy8+"}}, "etude", dossier / "e.pdf"), ErreurDomaine);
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
    const auto r = compilateur.compilerApercu({"#read(\"../../secret.txt\")", {}}, {});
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
        // Un compilateur qui compte ses compilations, retient la première, et
        // écrit une page à la sortie demandée.
        f << "#!/bin/sh\necho x >> '" << compte.string() << "'\n  while [ ! -e '" << libre.string()
          << "' ]; do sleep 0.02; done\n"
          << "printf '%s' \"<svg xmlns='http://www.w3.org/2000/svg' width='10pt' height='10pt'/>\" > \"$(echo \"$5\" | sed 's/{p}/1/')\"\n";
    }
    fs::permissions(fauxTypst, fs::perms::owner_all);
    Confinement confinement(dossier.chemin());
    CompilateurRapports compilateur(fauxTypst, confinement);
    auto premiere = std::async(std::launch::async, [&] { return compilateur.compilerApercu({"1", {}}, {}); });
    while (!fs::exists(compte)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto deuxieme = std::async(std::launch::async, [&] { return compilateur.compilerApercu({"2", {}}, {}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto troisieme = std::async(std::launch::async, [&] { return compilateur.compilerApercu({"3", {}}, {}); });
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
    EXPECT_TRUE(tue.horsDelai);
    // Une variable donnée remplace celle du même nom, et seulement elle ; le
    // reste de l'environnement est hérité.
    ::setenv("MERIVO_ESSAI_HERITEE", "oui", 1);
    ::setenv("MERIVO_ESSAI_REMPLACEE", "avant", 1);
    ::setenv("MERIVO_ESSAI_REMPLACEE_BIS", "gardée", 1);
    EchangesProgramme echanges;
    echanges.environnement = {"MERIVO_ESSAI_REMPLACEE=après"};
    const auto env = executerProgramme(
        "/bin/sh", {"-c", "echo $MERIVO_ESSAI_HERITEE $MERIVO_ESSAI_REMPLACEE $MERIVO_ESSAI_REMPLACEE_BIS >&2"},
        std::chrono::seconds(10), echanges);
    EXPECT_EQ(env.erreurs, "oui après gardée\n");
}

// Le compilateur sait pour quel programme il compile : celui-ci, nommé dans
// son environnement, à l'aperçu comme à l'export.
TEST(CompilationRapport, ProgrammeServiNomme) {
    essai::DossierEssai dossier;
    Confinement confinement(dossier.chemin());
    FauxTypst faux(dossier, "printf '%s' \"$MERIVO_TYPST_POUR\" >&2; exit 1");
    CompilateurRapports compilateur(faux.chemin, confinement);
    const auto pid = std::to_string(::getpid());
    EXPECT_EQ(compilateur.compilerApercu({"= A", {}}, {}).erreur, pid);
    try {
        compilateur.exporterRapportPdf({"= A", {}}, {}, "etude", dossier.chemin() / "e.pdf");
        ADD_FAILURE();
    } catch (const ErreurDomaine& e) {
        EXPECT_EQ(std::string(e.what()), "compilation Typst en echec : " + pid);
    }
}

namespace {

// Les processus du compilateur livré dont la ligne de commande passe par
// `dossier`.
std::vector<int> compilateursSous(const fs::path& dossier) {
    std::vector<int> r;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const auto nom = e.path().filename().string();
        if (nom.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream f(e.path() / "cmdline", std::ios::binary);
        const std::string ligne((std::istreambuf_iterator<char>(f)), {});
        if (ligne.find("typst.mjs") != std::string::npos && ligne.find(dossier.string()) != std::string::npos)
            r.push_back(std::stoi(nom));
    }
    return r;
}

}  // namespace

// Un bloc qui boucle sans fin : l'aperçu s'arrête au délai, et la
// compilation que faisait pour lui le compilateur gardé en veille s'arrête
// avec, sans rien laisser tourner.
TEST(CompilationRapport, BoucleSansFinArreteeAuDelai) {
    essai::DossierEssai dossier;
    Confinement confinement(dossier.chemin());
    CompilateurRapports compilateur(typst, confinement, std::chrono::seconds(4));
    const auto r = compilateur.compilerApercu({"#for i in range(100000) { for j in range(100000) { } }", {}}, {});
    ASSERT_TRUE(r.erreur);
    EXPECT_NE(r.erreur->find("Compilation arrêtée : elle dépassait 4 s."), std::string::npos) << *r.erreur;
    auto restants = compilateursSous(dossier.chemin());
    for (int i = 0; i < 50 && !restants.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        restants = compilateursSous(dossier.chemin());
    }
    EXPECT_TRUE(restants.empty()) << restants.size() << " processus du compilateur encore là";
    for (const auto pid : restants) ::kill(pid, SIGKILL);
}

// Le compilateur gardé en veille par binaries/typst voit chaque fichier
// changé (une figure, la source), et une page publiée garde son identifiant
// tant qu'elle ne change pas ; seuls les deux derniers aperçus réussis sont
// servis.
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
        const auto r = compilateur.compilerApercu({source, {{"f.svg", figure(largeur)}}}, {});
        EXPECT_FALSE(r.erreur) << *r.erreur;
        return r;
    };
    const auto un = apercu(typ, 10);
    ASSERT_EQ(un.publiees.size(), 2u);
    const auto deux = apercu(typ, 40);  // la figure seule change
    ASSERT_EQ(deux.publiees.size(), 2u);
    EXPECT_EQ(deux.publiees[0].id, un.publiees[0].id);
    EXPECT_NE(deux.publiees[1].id, un.publiees[1].id);
    EXPECT_NE(*compilateur.pageApercu(deux.publiees[1].id), *compilateur.pageApercu(un.publiees[1].id));
    const auto echec = compilateur.compilerApercu({"#nexistepas()", {}}, {});
    ASSERT_TRUE(echec.erreur);
    EXPECT_TRUE(echec.publiees.empty());
    const auto trois = apercu("#page(width: 200pt, height: 80pt)[B]", 40);  // la source change
    ASSERT_EQ(trois.publiees.size(), 1u);
    EXPECT_NE(trois.publiees[0].id, un.publiees[0].id);
    // Servies, tramées : le dernier aperçu réussi et le précédent, rien d'autre.
    EXPECT_EQ(trois.publiees[0].id, trois.publiees[0].empreinte + ".png");
    const auto tramees = tramerPages({*trois.pagesSvg[0], *deux.pagesSvg[1]}, largeurPageTrameePx, std::chrono::minutes(1));
    EXPECT_EQ(*compilateur.pageApercu(trois.publiees[0].id), tramees[0]);
    EXPECT_EQ(*compilateur.pageApercu(deux.publiees[1].id), tramees[1]);
    EXPECT_FALSE(compilateur.pageApercu(un.publiees[1].id));
    for (const char* id : {"", "apercu-1.svg", "../apercu.typ", "f.svg"})
        EXPECT_FALSE(compilateur.pageApercu(id)) << id;
}
