// Trame des pages d'aperçu par le programme de tramage : dimensions, feuille
// blanche, ordre des canaux et des pages, page démesurée bornée, rien de lu
// hors de la page, page illisible refusée seule ; entrées que le programme
// refuse ; un tramage en échec n'est jamais pris pour des pages ; toute
// image admise dans un rapport se dessine, et un rapport qui la pose sur
// 64 pages tient en mémoire.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "acces/confinement.h"
#include "commun/erreurs.h"
#include "essai/dossier_essai.h"
#include "essai/processus_seul.h"
#include "images_essai.h"
#include "processus_essai.h"
#include "rapports/compilation.h"
#include "rapports/images.h"
#include "rapports/rapport.h"
#include "rapports/trame_page.h"
#include "rapports/trame_protocole.h"

using namespace merivo;
using namespace merivo::rapports;
namespace fs = std::filesystem;
using essai::memoireMaxKo;
using essai::veillePour;

namespace {

constexpr auto delai = std::chrono::minutes(1);

struct Image {
    int largeur = 0, hauteur = 0;
    std::vector<unsigned char> rvb;
    // Couleur d'un pixel en 0xRRGGBB.
    std::uint32_t pixel(int x, int y) const {
        const auto* p = rvb.data() + (static_cast<std::size_t>(y) * largeur + x) * 3;
        return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    }
};

// Décodé par libpng elle-même, indépendamment de l'encodeur essayé.
std::optional<Image> decoder(const std::string& png) {
    png_image lu{};
    lu.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&lu, png.data(), png.size())) return std::nullopt;
    lu.format = PNG_FORMAT_RGB;
    Image r;
    r.largeur = static_cast<int>(lu.width);
    r.hauteur = static_cast<int>(lu.height);
    r.rvb.resize(PNG_IMAGE_SIZE(lu));
    if (!png_image_finish_read(&lu, nullptr, r.rvb.data(), 0, nullptr)) return std::nullopt;
    return r;
}

// Une page SVG de `largeur` × `hauteur` unités, avec ce contenu.
std::string svg(double largeur, double hauteur, const std::string& contenu) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           std::to_string(largeur) + "pt\" height=\"" + std::to_string(hauteur) + "pt\" viewBox=\"0 0 " +
           std::to_string(largeur) + " " + std::to_string(hauteur) + "\">" + contenu + "</svg>";
}

constexpr std::uint32_t blanc = 0xFFFFFF, noir = 0x000000, rouge = 0xFF0000, bleu = 0x0000FF;

// Un PNG de 4 × 4 pixels tout rouge.
std::string pngRouge() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = 4;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels;
    for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {0xFF, 0, 0});
    png_alloc_size_t taille = 0;
    png_image_write_to_memory(&image, nullptr, &taille, 0, pixels.data(), 0, nullptr);
    std::string png(taille, '\0');
    png_image_write_to_memory(&image, png.data(), &taille, 0, pixels.data(), 0, nullptr);
    return png;
}

std::vector<std::optional<std::string>> tramer(const std::vector<std::string>& pages, int largeurPx = largeurPageTrameePx) {
    return tramerPages(std::vector<std::string_view>(pages.begin(), pages.end()), largeurPx, delai);
}

// Un programme de tramage qui se comporte selon `script` (sh).
fs::path fauxTrame(const essai::DossierEssai& dossier, const std::string& nom, const std::string& script) {
    const auto chemin = dossier.chemin().parent_path() / nom;
    fs::create_directories(chemin.parent_path());
    std::ofstream(chemin) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(chemin, fs::perms::owner_all);
    return chemin;
}

}  // namespace

// Des pages de 100 × 50 tramées à 200 px en une fois, chacune à sa place.
TEST(TramePage, DessineLesPagesALaLargeurDemandee) {
    const struct {
        const char* nom;
        std::string contenu;
        std::uint32_t gauche, droite;  // au milieu de chaque moitié de la page
    } cas[] = {
        {"moitié gauche noire", "<rect width=\"50\" height=\"50\"/>", noir, blanc},
        // Sans fond peint, la feuille reste blanche et opaque.
        {"rien de peint", "", blanc, blanc},
        // Rouge et bleu distinguent l'ordre des canaux.
        {"moitié droite rouge", "<rect x=\"50\" width=\"50\" height=\"50\" fill=\"#f00\"/>", blanc, rouge},
        {"gauche bleue, droite rouge",
         "<rect width=\"50\" height=\"50\" fill=\"#00f\"/><rect x=\"50\" width=\"50\" height=\"50\" fill=\"#f00\"/>", bleu,
         rouge},
        // Un glyphe défini une fois et posé par <use>, comme le compilateur les écrit.
        {"symbole posé par use", "<defs><symbol id=\"g\" overflow=\"visible\"><rect width=\"50\" height=\"50\"/></symbol></defs>"
                                 "<use xlink:href=\"#g\" x=\"50\"/>", blanc, noir},
    };
    std::vector<std::string> pages;
    for (const auto& c : cas) pages.push_back(svg(100, 50, c.contenu));
    const auto pngs = tramer(pages, 200);
    ASSERT_EQ(pngs.size(), std::size(cas));
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        const auto& c = cas[i];
        ASSERT_TRUE(pngs[i]) << c.nom;
        EXPECT_EQ(pngs[i]->rfind("\x89PNG\r\n\x1a\n", 0), 0u) << c.nom;
        const auto image = decoder(*pngs[i]);
        ASSERT_TRUE(image) << c.nom;
        ASSERT_EQ(image->largeur, 200) << c.nom;
        EXPECT_EQ(image->hauteur, 100) << c.nom;
        EXPECT_EQ(image->pixel(50, 50), c.gauche) << c.nom;
        EXPECT_EQ(image->pixel(150, 50), c.droite) << c.nom;
    }
}

// Chaque page à ses proportions ; une page démesurément haute est réduite au
// lieu de demander une surface géante.
TEST(TramePage, ChaquePageASesProportions) {
    const struct {
        double largeurPt, hauteurPt;
        int largeur, hauteur;
    } cas[] = {{100, 50, 720, 360}, {200, 300, 720, 1080}, {10, 100000, 2, 720 * 32}};
    std::vector<std::string> pages;
    for (const auto& c : cas) pages.push_back(svg(c.largeurPt, c.hauteurPt, "<rect width=\"100%\" height=\"100%\" fill=\"#f00\"/>"));
    const auto pngs = tramer(pages);
    ASSERT_EQ(pngs.size(), std::size(cas));
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        const auto& c = cas[i];
        ASSERT_TRUE(pngs[i]) << c.largeurPt;
        const auto page = decoder(*pngs[i]);
        ASSERT_TRUE(page) << c.largeurPt;
        EXPECT_EQ(page->largeur, c.largeur) << c.largeurPt;
        EXPECT_EQ(page->hauteur, c.hauteur) << c.largeurPt;
        // La page réduite est toujours dessinée.
        EXPECT_EQ(page->pixel(0, 0), rouge) << c.largeurPt;
        EXPECT_EQ(page->pixel(c.largeur - 1, c.hauteur - 1), rouge) << c.largeurPt;
    }
}

// Une page ne lit rien hors d'elle-même : une image désignée par un chemin
// n'est pas chargée, la même image incluse (data:) l'est.
TEST(TramePage, RienNEstLuHorsDeLaPage) {
    essai::DossierEssai dossier;
    dossier.ecrire("rouge.png", pngRouge());
    const auto chemin = (dossier.chemin() / "rouge.png").string();
    const auto image = [](const std::string& href) {
        return "<image width=\"100\" height=\"50\" preserveAspectRatio=\"none\" xlink:href=\"" + href + "\"/>";
    };
    const struct {
        const char* nom;
        std::string href;
        std::uint32_t attendu;
    } cas[] = {
        {"chemin absolu", chemin, blanc},
        {"adresse file:", "file://" + chemin, blanc},
        {"chemin relatif", "rouge.png", blanc},
        {"incluse", "data:image/png;base64," + [] { const auto p = pngRouge(); return octetsVersBase64({p.begin(), p.end()}); }(), rouge},
    };
    std::vector<std::string> pages;
    for (const auto& c : cas) pages.push_back(svg(100, 50, image(c.href)));
    // Lancé depuis le dossier de l'image : un chemin relatif la trouverait.
    const auto ici = fs::current_path();
    fs::current_path(dossier.chemin());
    const auto pngs = tramer(pages, 100);
    fs::current_path(ici);
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        ASSERT_TRUE(pngs[i]) << cas[i].nom;
        EXPECT_EQ(decoder(*pngs[i])->pixel(50, 25), cas[i].attendu) << cas[i].nom;
    }
}

// Une page qui ne se dessine pas n'empêche pas les autres.
TEST(TramePage, SeulesLesPagesIllisiblesSontRefusees) {
    const auto bon = svg(100, 50, "");
    const std::vector<std::string> pages{
        "",
        "ceci n'est pas une page",
        bon,
        bon.substr(0, 40),
        "<svg xmlns=\"http://www.w3.org/2000/svg\"/>",  // sans taille
    };
    const auto pngs = tramer(pages);
    ASSERT_EQ(pngs.size(), pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pngs[i].has_value(), pages[i] == bon) << i;
    EXPECT_TRUE(tramer({}).empty());
}

// Ce que le programme de tramage refuse sur sa ligne de commande et son
// entrée : une phrase, code 2, rien sur la sortie.
TEST(TramePage, ProgrammeRefuseLesEntreesFausses) {
    const auto longueur = [](std::uint64_t n) {
        const auto o = trame::ecrireLongueur(n);
        return std::string(o.begin(), o.end());
    };
    const std::string empreinte(trame::octetsEmpreinte, 'e');
    const struct {
        std::vector<std::string> arguments;
        std::string entree;
        const char* phrase;
    } cas[] = {
        {{}, "", "Usage"},
        {{"720", "720"}, "", "Usage"},
        {{"0"}, "", "Largeur refusée"},
        {{"8193"}, "", "Largeur refusée"},
        {{"72x"}, "", "Largeur refusée"},
        {{"-720"}, "", "Largeur refusée"},
        // Le nombre d'images d'origine, puis chacune : l'empreinte de son
        // remplaçant, son orientation et ses octets précédés de leur
        // longueur.
        {{"720"}, "", "nombre d'images est incomplet"},
        {{"720"}, longueur(4097), "trop d'images d'origine"},
        {{"720"}, longueur(1) + empreinte.substr(0, 20), "image d'origine est incomplète"},
        {{"720"}, longueur(1) + empreinte + longueur(6), "image d'origine est incomplète"},
        {{"720"}, longueur(1) + empreinte + longueur(0) + longueur(3) + "abc", "orientation n'est pas de 1 à 8"},
        {{"720"}, longueur(1) + empreinte + longueur(9) + longueur(3) + "abc", "orientation n'est pas de 1 à 8"},
        {{"720"}, longueur(1) + empreinte + longueur(1) + longueur(5) + "abc", "plus courte que sa longueur"},
        {{"720"}, longueur(1) + empreinte + longueur(8) + longueur(std::uint64_t{1} << 40), "dépasse 32 Mio"},
        // Puis les pages, chacune précédée de sa longueur.
        {{"720"}, longueur(0) + longueur(5).substr(0, 3), "longueur d'une page est incomplète"},
        {{"720"}, longueur(0) + longueur(10) + "<svg/>", "plus courte que sa longueur"},
        // Une longueur démesurée est refusée sans attendre ses octets.
        {{"720"}, longueur(0) + longueur(std::uint64_t{1} << 40), "dépasse 1 Gio"},
        {{"720"}, longueur(0) + longueur(0) + longueur(~std::uint64_t{0}), "dépasse 1 Gio"},
    };
    for (const auto& c : cas) {
        const auto issue = executerProgramme(cheminTrameLivre(), c.arguments, delai, {"le tramage", {c.entree}, 1 << 20, {}});
        EXPECT_EQ(issue.code, 2) << c.phrase;
        EXPECT_NE(issue.erreurs.find(c.phrase), std::string::npos) << issue.erreurs;
        EXPECT_EQ(issue.sortie, "") << c.phrase;
    }
    // Sans page, rien ; une page vide ne se dessine pas : longueur 0.
    for (const auto& [entree, sortie] : {std::pair{longueur(0), std::string()}, {longueur(0) + longueur(0), longueur(0)},
                                         {longueur(1) + empreinte + longueur(6) + longueur(3) + "abc" + longueur(0), longueur(0)}}) {
        const auto issue = executerProgramme(cheminTrameLivre(), {"720"}, delai, {"le tramage", {entree}, 1 << 20, {}});
        EXPECT_EQ(issue.code, 0) << issue.erreurs;
        EXPECT_EQ(issue.sortie, sortie);
    }
}

namespace {

// Le nombre de fils d'un processus ; 0 quand il est parti ou n'est plus
// qu'un zombie.
int filsDe(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    int fils = 0;
    for (std::string ligne; std::getline(f, ligne);) {
        if (ligne.rfind("State:", 0) == 0 && ligne.find('Z') != std::string::npos) return 0;
        if (ligne.rfind("Threads:", 0) == 0) fils = std::stoi(ligne.substr(8));
    }
    return fils;
}

}  // namespace

// Le programme tué pendant le tramage d'un long aperçu : le tramage part
// avec lui sans écrire une page, au lieu de tramer encore des secondes pour
// personne. Un tramage dont le programme est parti avant même qu'il ne
// démarre (son parent n'est plus celui qui l'a nommé) ne trame rien.
TEST(TramePage, NeSurvitPasASonProgramme) {
    essai::DossierEssai dossier;
    fs::create_directories(dossier.chemin());
    // Cent pages longues à dessiner : un flou sur toute la page.
    std::string formes;
    for (int i = 0; i < 60; ++i)
        formes += "<circle cx=\"" + std::to_string(i * 97 % 595) + "\" cy=\"" + std::to_string(i * 61 % 842) + "\" r=\"40\"/>";
    const auto page = svg(595, 842, "<filter id=\"f\"><feGaussianBlur stdDeviation=\"25\"/></filter><g filter=\"url(#f)\">" +
                                        formes + "</g>");
    const auto entree = dossier.chemin() / "entree", sortie = dossier.chemin() / "sortie", numero = dossier.chemin() / "numero";
    {
        std::ofstream f(entree, std::ios::binary);
        const auto ecrire = [&](std::uint64_t n) {
            const auto o = trame::ecrireLongueur(n);
            f.write(reinterpret_cast<const char*>(o.data()), o.size());
        };
        ecrire(0);
        for (int i = 0; i < 100; ++i) {
            ecrire(page.size());
            f << page;
        }
    }
    // Un programme comme le cœur : il nomme son numéro au tramage, qui écrit
    // ses pages dans un fichier, et l'attend.
    const std::string script = "MERIVO_TRAME_POUR=$$ \"$0\" 720 < \"$1\" > \"$2\" & echo $! > \"$3\"; wait";
    std::vector<std::string> textes{"/bin/sh", "-c", script, cheminTrameLivre().string(), entree.string(), sortie.string(),
                                    numero.string()};
    std::vector<char*> argv;
    for (auto& t : textes) argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t programme = 0;
    ASSERT_EQ(::posix_spawn(&programme, "/bin/sh", nullptr, nullptr, argv.data(), environ), 0);
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    pid_t trame = 0;
    // Le tramage a tout lu et dessine : ses fils sont partis.
    while (std::chrono::steady_clock::now() < limite && (trame == 0 || filsDe(trame) < 2)) {
        std::ifstream f(numero);
        if (!(f >> trame)) trame = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(filsDe(trame), 1) << "le tramage n'a pas commencé à dessiner";
    ::kill(programme, SIGKILL);
    ::waitpid(programme, nullptr, 0);
    while (std::chrono::steady_clock::now() < limite && filsDe(trame) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(filsDe(trame), 0) << "le tramage survit à son programme";
    EXPECT_EQ(fs::file_size(sortie), 0u) << "le tramage a fini ses pages pour un programme parti";
    if (filsDe(trame) > 0) ::kill(trame, SIGKILL);

    // Nommé par un autre que son parent : il ne trame rien.
    const auto longueur = [](std::uint64_t n) {
        const auto o = trame::ecrireLongueur(n);
        return std::string(o.begin(), o.end());
    };
    const auto pages = longueur(0) + longueur(page.size()) + page;
    EchangesProgramme echanges{"le tramage", {pages}, 1 << 20, {std::string(trame::variableProgramme) + "=1"}};
    const auto issue = executerProgramme(cheminTrameLivre(), {"720"}, delai, echanges);
    EXPECT_EQ(issue.code, 2);
    EXPECT_EQ(issue.erreurs, "Le programme qui demandait le tramage est parti : rien n'est tramé.\n");
    EXPECT_EQ(issue.sortie, "");
}

// Un tramage qui échoue, s'arrête, dépasse son délai ou répond de travers est
// une erreur qui le dit, jamais des pages blanches ou manquantes ; et le cœur
// survit à un programme qui ne lit pas son entrée.
TEST(TramePage, TramageEnEchecJamaisPrisPourDesPages) {
    essai::DossierEssai dossier;
    const auto page = svg(100, 50, "");
    const auto longueur = [](int n) { return "printf '\\" + std::to_string(n / 64 % 8) + std::to_string(n / 8 % 8) +
                                             std::to_string(n % 8) + "\\0\\0\\0\\0\\0\\0\\0'"; };
    const struct {
        const char* nom;
        std::string script;
        std::string message;
    } cas[] = {
        {"code 1 et sa phrase", "echo 'Disque plein.' >&2; exit 1", "Le tramage de l'aperçu a échoué : Disque plein."},
        {"tué", "kill -9 $$", "Le tramage de l'aperçu a échoué."},
        {"une page de moins", "cat > /dev/null; " + longueur(0), "Le tramage de l'aperçu a échoué : sa réponse est incohérente."},
        {"une page de trop", "cat > /dev/null; " + longueur(0) + "; " + longueur(0) + "; " + longueur(0),
         "Le tramage de l'aperçu a échoué : sa réponse est incohérente."},
        {"PNG coupé", "cat > /dev/null; " + longueur(0) + "; " + longueur(9) + "; printf 'abc'",
         "Le tramage de l'aperçu a échoué : sa réponse est incohérente."},
        {"longueur coupée", "cat > /dev/null; " + longueur(0) + "; printf 'abc'",
         "Le tramage de l'aperçu a échoué : sa réponse est incohérente."},
        {"trop long", "exec sleep 30", "Tramage de l'aperçu arrêté : il dépassait 1 s."},
    };
    // Une page d'un Mo : le programme qui sort sans lire laisse le cœur
    // au milieu de son écriture.
    const auto grande = svg(100, 50, "<desc>" + std::string(1 << 20, 'x') + "</desc>");
    for (const auto& c : cas) {
        const auto programme = fauxTrame(dossier, "faux-trame", c.script);
        try {
            tramerPages({page, grande}, 720, std::chrono::seconds(1), programme);
            ADD_FAILURE() << c.nom;
        } catch (const ErreurDomaine& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.nom;
        }
    }
    EXPECT_THROW(tramerPages({page}, 720, delai, "/nexiste/pas"), ErreurDomaine);
}

// Dans l'aperçu : une page qui ne se dessine pas le dit par son numéro, un
// tramage en échec aussi, et les pages du dernier aperçu réussi restent
// servies.
TEST(TramePage, ApercuEnEchecGardeLesPagesServies) {
    essai::DossierEssai dossier;
    Confinement confinement(dossier.chemin());
    const auto drapeau = dossier.chemin().parent_path() / "en-echec";
    // Le compilateur écrit la source telle quelle en page 1, et une page 2
    // blanche ; le tramage échoue tant que le drapeau existe.
    const auto typst = fauxTrame(dossier, "faux-typst",
                                 "cp \"$4\" \"$(echo \"$5\" | sed 's/{p}/1/')\"\n"
                                 "printf '%s' \"<svg xmlns='http://www.w3.org/2000/svg' width='10pt' height='10pt'/>\" > \"$(echo \"$5\" | sed 's/{p}/2/')\"");
    const auto trame = fauxTrame(dossier, "trame-drapeau",
                                 "[ -e '" + drapeau.string() + "' ] && exit 1\nexec '" + cheminTrameLivre().string() + "' \"$@\"");
    CompilateurRapports compilateur(typst, confinement, delai, trame);
    const auto bon = compilateur.compilerApercu({svg(100, 50, "<rect width=\"50\" height=\"50\"/>"), {}}, {});
    ASSERT_FALSE(bon.erreur) << *bon.erreur;
    ASSERT_EQ(bon.publiees.size(), 2u);
    const auto servie = compilateur.pageApercu(bon.publiees[0].id);
    ASSERT_TRUE(servie);
    EXPECT_EQ(decoder(*servie)->pixel(100, 100), noir);

    const struct {
        const char* nom;
        std::string source;
        bool echecTramage;
        std::string message;
    } cas[] = {
        {"page 1 illisible", "<svg pas une page", false, "La page 1 de l'aperçu ne se dessine pas."},
        {"tramage en échec", svg(100, 50, ""), true, "Le tramage de l'aperçu a échoué."},
    };
    for (const auto& c : cas) {
        if (c.echecTramage) std::ofstream(drapeau) << "";
        try {
            compilateur.compilerApercu({c.source, {}}, {});
            ADD_FAILURE() << c.nom;
        } catch (const ErreurDomaine& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.nom;
        }
        fs::remove(drapeau);
        EXPECT_EQ(compilateur.pageApercu(bon.publiees[0].id), servie) << c.nom;
        EXPECT_TRUE(compilateur.pageApercu(bon.publiees[1].id)) << c.nom;
    }
}

namespace {

// Un rapport A4 qui pose l'image « image-1.png » comme l'atelier l'insère,
// sur `pages` pages.
RapportTypst rapportImage(int pages) { return {essai::typPagesImage(pages), {}}; }

// La moyenne de chaque canal sur un carré de 2 × `demi` pixels.
std::array<double, 3> moyenne(const Image& image, int cx, int cy, int demi) {
    std::array<double, 3> s{};
    int n = 0;
    for (int y = cy - demi; y < cy + demi; ++y)
        for (int x = cx - demi; x < cx + demi; ++x, ++n) {
            const auto p = image.pixel(x, y);
            s[0] += p >> 16;
            s[1] += (p >> 8) & 0xFF;
            s[2] += p & 0xFF;
        }
    for (auto& v : s) v /= n;
    return s;
}

}  // namespace

// Toute image que l'insertion accepte se dessine dans l'aperçu, jusqu'aux
// bornes : des photos bruitées de 7,6 et 19,9 Mo (leur data: URI passe les
// 10 millions de caractères que libxml2 lit sans lever ses limites), une
// image de 50 millions de pixels, un WebP. Chacune est posée comme
// l'atelier l'insère, compilée par le compilateur livré et tramée.
TEST(TramePage, ToutImageAdmiseSeDessineDansLApercu) {
    const struct {
        const char* libelle;
        std::string nom;
        essai::Octets octets;
        std::array<double, 3> attendu;  // sa couleur moyenne
        double tolerance;
    } cas[] = {
        {"photo bruitée de 7,6 Mo", "image-1.png", essai::pngGrand(1590, 1590, true), {127.5, 127.5, 127.5}, 12},
        {"photo bruitée de 19,9 Mo", "image-1.png", essai::pngGrand(2575, 2575, true), {127.5, 127.5, 127.5}, 12},
        {"50 millions de pixels", "image-1.png", essai::pngGrand(7071, 7071, false), {40, 120, 200}, 1},
        {"WebP", "image-1.webp", essai::webpPeint(300, 300, [](int, int) { return essai::Rgba{200, 40, 30, 255}; }),
         {200, 40, 30}, 1},
    };
    for (const auto& c : cas) {
        ASSERT_EQ(c.octets.size() > 19'000'000, std::string(c.libelle).find("19,9") != std::string::npos) << c.octets.size();
        ASSERT_FALSE(ControleImages(cheminTypstLivre()).motif(c.nom, c.octets)) << c.libelle;
        essai::DossierEssai dossier;
        Confinement confinement(dossier.chemin());
        CompilateurRapports compilateur(cheminTypstLivre(), confinement, delai);
        auto rapport = rapportImage(1);
        if (c.nom != "image-1.png") rapport.typ.replace(rapport.typ.find("image-1.png"), 11, c.nom);
        const auto r = compilateur.compilerApercu(rapport, {{c.nom, octetsVersBase64(c.octets)}});
        ASSERT_FALSE(r.erreur) << c.libelle << " : " << *r.erreur;
        ASSERT_EQ(r.publiees.size(), 1u) << c.libelle;
        const auto page = decoder(*compilateur.pageApercu(r.publiees[0].id));
        ASSERT_TRUE(page) << c.libelle;
        // Le milieu de l'image : la page de 595 pt tramée sur 720 pixels,
        // l'image de 337 pt centrée sous la marge de 2 cm.
        const auto m = moyenne(*page, 360, 272, 40);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[k], c.attendu[k], c.tolerance) << c.libelle << ", canal " << k;
        // Et la marge reste blanche.
        EXPECT_EQ(page->pixel(20, 20), blanc) << c.libelle;
    }
}

// Une photo tenue de côté : le compilateur tourne sa place comme son EXIF le
// demande (JPEG, PNG, WebP), et l'aperçu la dessine tournée de même, jamais
// telle que le capteur l'a lue ni étirée à la place tournée. Chaque page
// montre une image de 200 × 100 pixels, quarts rouge et vert en haut, bleu et
// blanc en bas, sur toute sa largeur ; chaque quart se lit en son milieu.
TEST(TramePage, OrientationExifDessineeCommeSaPlace) {
    const essai::Peintre quarts = [](int x, int y) {
        if (y < 50) return x < 100 ? essai::Rgba{255, 0, 0, 255} : essai::Rgba{0, 255, 0, 255};
        return x < 100 ? essai::Rgba{0, 0, 255, 255} : essai::Rgba{255, 255, 255, 255};
    };
    const auto jpeg = essai::jpegPeint(200, 100, quarts);
    constexpr std::uint32_t vert = 0x00FF00;
    const struct {
        const char* libelle;
        std::string extension;
        essai::Octets octets;
        bool debout;                           // tournée d'un quart de tour : deux fois plus haute que large
        std::array<std::uint32_t, 4> attendu;  // haut gauche, haut droite, bas gauche, bas droite
    } cas[] = {
        {"JPEG sans orientation", "jpg", jpeg, false, {rouge, vert, bleu, blanc}},
        {"JPEG retourné de gauche à droite (2)", "jpg", essai::jpegAvecExif(jpeg, essai::tiffExif(2)), false, {vert, rouge, blanc, bleu}},
        {"JPEG tourné d'un demi-tour (3)", "jpg", essai::jpegAvecExif(jpeg, essai::tiffExif(3)), false, {blanc, bleu, vert, rouge}},
        {"JPEG retourné de haut en bas (4)", "jpg", essai::jpegAvecExif(jpeg, essai::tiffExif(4)), false, {bleu, blanc, rouge, vert}},
        {"JPEG transposé (5)", "jpg", essai::jpegAvecExif(jpeg, essai::tiffExif(5)), true, {rouge, bleu, vert, blanc}},
        {"JPEG tourné d'un quart de tour à droite (6)", "jpg", essai::jpegAvecExif(jpeg, essai::tiffExif(6)), true, {bleu, rouge, blanc, vert}},
        {"JPEG transposé en travers (7)", "jpg", essai::jpegAvecExif(jpeg, essai::tiffExif(7)), true, {blanc, vert, bleu, rouge}},
        {"JPEG tourné d'un quart de tour à gauche (8)", "jpg", essai::jpegAvecExif(jpeg, essai::tiffExif(8)), true, {vert, blanc, rouge, bleu}},
        {"PNG tourné d'un quart de tour à droite (6)", "png",
         essai::pngAvecBloc(essai::pngPeint(200, 100, quarts), "eXIf", essai::tiffExif(6)), true, {bleu, rouge, blanc, vert}},
        {"WebP retourné de gauche à droite (2)", "webp",
         essai::webpAvecExif(essai::webpPeint(200, 100, quarts), 200, 100, essai::tiffExif(2)), false, {vert, rouge, blanc, bleu}},
    };
    std::string typ;
    std::vector<ImageRapport> images;
    for (std::size_t i = 0; i < std::size(cas); ++i) {
        const auto nom = "image-" + std::to_string(i + 1) + "." + cas[i].extension;
        ASSERT_FALSE(ControleImages(cheminTypstLivre()).motif(nom, cas[i].octets)) << cas[i].libelle;
        images.push_back({nom, octetsVersBase64(cas[i].octets)});
        typ += "#page(width: 200pt, height: auto, margin: 0pt, image(\"" + nom + "\", width: 100%))\n";
    }
    essai::DossierEssai dossier;
    Confinement confinement(dossier.chemin());
    CompilateurRapports compilateur(cheminTypstLivre(), confinement, delai);
    const auto r = compilateur.compilerApercu({typ, {}}, images);
    ASSERT_FALSE(r.erreur) << *r.erreur;
    ASSERT_EQ(r.publiees.size(), std::size(cas));
    for (std::size_t i = 0; i < std::size(cas); ++i) {
        const auto& c = cas[i];
        const auto page = decoder(*compilateur.pageApercu(r.publiees[i].id));
        ASSERT_TRUE(page) << c.libelle;
        EXPECT_EQ(page->hauteur, c.debout ? 1440 : 360) << c.libelle;
        for (int q = 0; q < 4; ++q) {
            const auto m = moyenne(*page, page->largeur * (1 + 2 * (q % 2)) / 4, page->hauteur * (1 + 2 * (q / 2)) / 4, 10);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(m[k], (c.attendu[q] >> (16 - 8 * k)) & 0xFF, 24) << c.libelle << ", quart " << q << ", canal " << k;
        }
    }
}

// Une image lourde posée sur 16 puis 64 pages : l'aperçu (compilateur en
// veille, tramage) et l'export tiennent ensemble, avec le cœur, sous 1 Go (la
// vue a le reste des 1,5 Go), et 48 pages de plus ne coûtent à aucun d'eux
// plus que leur texte et leurs PNG. Une image de 50 millions de pixels ne se
// décode ni ne se trame par page ; une photo bruitée de 7,6 Mo, que le
// compilateur écrivait en entier dans chaque page SVG (650 Mo de pages pour
// 64), n'y est plus qu'un remplaçant ; une de 19,9 Mo de même.
TEST(TramePage, RapportDeSoixanteQuatrePagesTientEnMemoire) {
    // Le cœur est ce processus-ci : son pic ne doit rien aux essais d'avant.
    if (!essai::seulDansSonProcessus(std::chrono::minutes(9))) return;
    const struct {
        const char* libelle;
        essai::Octets octets;
        std::vector<int> pages;
    } cas[] = {
        {"50 millions de pixels", essai::pngGrand(7071, 7071, false), {16, 64}},
        {"photo bruitée de 7,6 Mo", essai::pngGrand(1590, 1590, true), {16, 64}},
        {"photo bruitée de 19,9 Mo", essai::pngGrand(2575, 2575, true), {16}},
    };
    for (const auto& c : cas) {
        const std::vector<ImageRapport> images{{"image-1.png", octetsVersBase64(c.octets)}};
        std::map<int, std::array<std::uint64_t, 3>> pics;  // veille, tramage, export, en Ko
        for (const int pages : c.pages) {
            essai::DossierEssai dossier;
            Confinement confinement(dossier.chemin());
            CompilateurRapports compilateur(cheminTypstLivre(), confinement, delai);
            const auto rapport = rapportImage(pages);
            const auto r = compilateur.compilerApercu(rapport, images);
            ASSERT_FALSE(r.erreur) << c.libelle << " : " << *r.erreur;
            ASSERT_EQ(r.publiees.size(), static_cast<std::size_t>(pages)) << c.libelle;
            const auto veille = veillePour(confinement.dossierRapports() / "apercu");
            ASSERT_TRUE(veille) << c.libelle;
            // Le tramage et l'export, relancés tels que l'aperçu et l'atelier
            // les lancent, pour lire la mémoire de chacun à lui seul : le tramage reçoit
            // l'image sous l'empreinte de son remplaçant, puis les pages.
            const auto remplacees = RemplacantsApercu().preparer(images, compilateur.controleImages().mesures(images));
            ASSERT_EQ(remplacees.size(), 1u) << c.libelle;
            std::vector<std::array<unsigned char, trame::octetsLongueur>> longueurs;
            longueurs.reserve(3 + r.pagesSvg.size());
            const auto vue = [](const auto& o) { return std::string_view(reinterpret_cast<const char*>(o.data()), o.size()); };
            EchangesProgramme echanges{"le tramage", {}, std::size_t{1} << 31, {}};
            echanges.entree = {vue(longueurs.emplace_back(trame::ecrireLongueur(1))), vue(remplacees[0]->empreinteRemplacant),
                               vue(longueurs.emplace_back(trame::ecrireLongueur(1))),
                               vue(longueurs.emplace_back(trame::ecrireLongueur(remplacees[0]->octets->size()))),
                               *remplacees[0]->octets};
            for (const auto& page : r.pagesSvg) {
                echanges.entree.push_back(vue(longueurs.emplace_back(trame::ecrireLongueur(page->size()))));
                echanges.entree.push_back(*page);
            }
            const auto tramage = essai::executerMesure(cheminTrameLivre(), {std::to_string(largeurPageTrameePx)}, delai, echanges);
            ASSERT_EQ(tramage.code, 0) << c.libelle << " : " << tramage.erreurs;
            const auto pdf = dossier.chemin().parent_path() / "rapport.pdf";
            compilateur.exporterRapportPdf(rapport, images, "rapport", pdf);
            const auto export_ = essai::executerTypstMesure(
                cheminTypstLivre(), argumentsExport(confinement.dossierRapports() / "rapport.typ", pdf), delai);
            ASSERT_EQ(export_.code, 0) << c.libelle << " : " << export_.erreurs;
            pics[pages] = {memoireMaxKo(*veille), tramage.memoireMaxKo, export_.memoireMaxKo};
            const auto coeur = memoireMaxKo(::getpid());
            const auto total = pics[pages][0] + pics[pages][1] + pics[pages][2] + coeur;
            EXPECT_LT(total, 1024u * 1024u) << c.libelle << ", " << pages << " pages : veille " << pics[pages][0]
                                            << " Ko, tramage " << pics[pages][1] << " Ko, export " << pics[pages][2]
                                            << " Ko, cœur " << coeur << " Ko";
        }
        if (pics.size() < 2) continue;
        const char* noms[] = {"veille", "tramage", "export"};
        for (int k = 0; k < 3; ++k)
            EXPECT_LT(pics[64][k], pics[16][k] + 100u * 1024u)
                << c.libelle << ", " << noms[k] << " : " << pics[16][k] << " Ko pour 16 pages, " << pics[64][k] << " Ko pour 64";
    }
}
