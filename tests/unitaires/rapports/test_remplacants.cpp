// Remplaçants des images de l'aperçu : compilé par le compilateur livré, un
// remplaçant donne à son image exactement sa place (taille, densité JFIF,
// pHYs ou EXIF, orientation EXIF, racine et feuilles de style d'un SVG), pour
// chaque format que l'insertion admet ; il ne pèse que quelques Ko, même
// pour une photo de 19,9 Mo, et n'est celui d'aucune autre image.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "essai/dossier_essai.h"
#include "images/remplacant.h"
#include "images_essai.h"
#include "rapports/compilation.h"
#include "rapports/images.h"

using namespace merivo;
using namespace merivo::rapports;
namespace fs = std::filesystem;

namespace {

constexpr auto delai = std::chrono::minutes(1);

// Quatre quarts : rouge, vert en haut ; bleu, blanc en bas.
essai::Rgba quarts(int x, int y, int largeur, int hauteur) {
    const bool gauche = x < largeur / 2, haut = y < hauteur / 2;
    if (haut) return gauche ? essai::Rgba{255, 0, 0, 255} : essai::Rgba{0, 255, 0, 255};
    return gauche ? essai::Rgba{0, 0, 255, 255} : essai::Rgba{255, 255, 255, 255};
}
const essai::Peintre peintre = [](int x, int y) { return quarts(x, y, 40, 20); };

essai::Octets texte(std::string_view t) { return essai::Octets(t.begin(), t.end()); }

// Les pages SVG d'une source compilée dans `dossier`, sans les octets des
// images qu'elles portent.
std::vector<std::string> pagesSansImages(const fs::path& dossier, const std::string& nom) {
    const auto issue = executerTypst(cheminTypstLivre(),
                                     {"compile", "--format", "svg", (dossier / (nom + ".typ")).string(),
                                      (dossier / (nom + "-{p}.svg")).string()},
                                     delai);
    EXPECT_EQ(issue.code, 0) << issue.erreurs;
    std::vector<std::string> pages;
    for (int p = 1;; ++p) {
        std::ifstream f(dossier / (nom + "-" + std::to_string(p) + ".svg"));
        if (!f) break;
        static const std::regex donnees("href=\"data:[^\"]*\"");
        pages.push_back(std::regex_replace(std::string(std::istreambuf_iterator<char>(f), {}), donnees, "href=\"\""));
    }
    return pages;
}

}  // namespace

// Chaque image, puis son remplaçant, posée à sa taille naturelle, mesurée, et
// à 2 cm de large : les pages compilées ne diffèrent que par les octets des
// images.
TEST(RemplacantsImages, MemePlaceQueLImageAuPointPres) {
    const auto svg = [](const std::string& racine, const std::string& corps) {
        return texte(racine + corps + "</svg>");
    };
    const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\"";
    const struct {
        const char* libelle;
        std::string extension;
        essai::Octets octets;
    } cas[] = {
        {"PNG", "png", essai::pngPeint(40, 20, peintre)},
        {"PNG à 300 points par pouce (pHYs)", "png", essai::pngAvecBloc(essai::pngPeint(40, 20, peintre), "pHYs", essai::phys(11811))},
        {"PNG entrelacé en palette, dense et tourné (pHYs, eXIf)", "png",
         essai::pngAvecBloc(essai::pngAvecBloc(essai::pngPeint(40, 20, peintre, PNG_COLOR_TYPE_PALETTE, true), "pHYs", essai::phys(5906)),
                            "eXIf", essai::tiffExif(6))},
        {"PNG dont l'eXIf suit les données", "png",
         essai::pngAvecBloc(essai::pngPeint(40, 20, peintre), "eXIf", essai::tiffExif(8, 200), true)},
        {"PNG gris sur 16 bits", "png", essai::pngPeint(40, 20, peintre, PNG_COLOR_TYPE_GRAY, false, 16)},
        {"JPEG", "jpg", essai::jpegPeint(40, 20, peintre)},
        {"JPEG à 300 points par pouce (JFIF)", "jpg", essai::jpegDensite(essai::jpegPeint(40, 20, peintre), 300)},
        {"JPEG à 118 points par centimètre (JFIF)", "jpeg", essai::jpegDensite(essai::jpegPeint(40, 20, peintre), 118, 2)},
        {"JPEG à 72 points par pouce, tourné et à 200 points par pouce (EXIF)", "jpg",
         essai::jpegAvecExif(essai::jpegDensite(essai::jpegPeint(40, 20, peintre), 72), essai::tiffExif(6, 200))},
        {"JPEG sans JFIF, retourné et tourné (EXIF)", "jpg",
         essai::jpegAvecExif(essai::jpegPeint(40, 20, peintre), essai::tiffExif(5, 150), true)},
        {"JPEG progressif gris", "jpg", essai::jpegPeint(40, 20, peintre, true, true)},
        {"GIF dont la vue ne couvre pas l'écran", "gif", essai::gifPeint(40, 20, 5, 5, 10, 8, peintre)},
        {"WebP sans perte", "webp", essai::webpPeint(40, 20, peintre)},
        {"WebP avec perte", "webp", essai::webp(40, 20)},
        {"WebP tourné et dense (EXIF)", "webp", essai::webpAvecExif(essai::webpPeint(40, 20, peintre), 40, 20, essai::tiffExif(6, 300))},
        {"SVG en pixels", "svg", svg("<svg " + ns + " width=\"120\" height=\"60\">", "<rect width=\"60\" height=\"60\" fill=\"red\"/>")},
        {"SVG en em, texte à la taille de sa feuille de style", "svg",
         svg("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- carte -->\n<svg " + ns + " width=\"10em\" height=\"4em\">",
             "<defs><style>svg { font-size: 30px }</style></defs><rect width=\"5\" height=\"5\"/>")},
        {"SVG à viewBox seule, préfixé", "svg",
         texte("<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 80 30\"><svg:rect width=\"8\" height=\"3\"/></svg:svg>")},
        {"SVG vide", "svg", texte("<svg " + ns + " width=\"50\" height=\"20\"/>")},
    };
    essai::DossierEssai dossier;
    for (std::size_t i = 0; i < std::size(cas); ++i) {
        const auto& c = cas[i];
        const auto nom = "image-" + std::to_string(i + 1) + "." + c.extension;
        ASSERT_FALSE(ControleImages(cheminTypstLivre()).motif(nom, c.octets)) << c.libelle;
        const auto remplacant = images::remplacantImage(c.extension, c.octets);
        ASSERT_TRUE(remplacant) << c.libelle;
        EXPECT_LT(remplacant->size(), 1024u) << c.libelle;
        // Chacune dans son document : les glyphes d'une page ne dépendent
        // pas des autres.
        std::vector<std::string> pages[2];
        for (const auto& [k, octets, prefixe] : {std::tuple{0, &c.octets, "o-"}, std::tuple{1, &*remplacant, "r-"}}) {
            dossier.ecrire(prefixe + nom, std::string(octets->begin(), octets->end()));
            const auto cite = "\"" + std::string(prefixe) + nom + "\"";
            dossier.ecrire(prefixe + std::to_string(i + 1) + ".typ",
                           "#set page(width: auto, height: auto, margin: 1pt)\n#image(" + cite + ")\n#context measure(image(" +
                               cite + "))\n#image(" + cite + ", width: 2cm)\n");
            pages[k] = pagesSansImages(dossier.chemin(), prefixe + std::to_string(i + 1));
        }
        ASSERT_EQ(pages[0].size(), 1u) << c.libelle;
        EXPECT_EQ(pages[1], pages[0]) << c.libelle;
    }
}

// Une photo de 19,9 Mo ou de 12 millions de pixels n'a qu'un remplaçant de
// quelques Ko ; deux images qui ne diffèrent que par leurs pixels ont des
// remplaçants différents ; une structure illisible ou démesurée n'en a pas.
TEST(RemplacantsImages, LegersEtPropresAChaqueImage) {
    const struct {
        const char* libelle;
        std::string extension;
        essai::Octets octets;
        std::size_t octetsMax;
    } cas[] = {
        {"photo bruitée de 19,9 Mo", "png", essai::pngGrand(2575, 2575, true), 4096},
        // Deux bits par bloc de 8 × 8 pixels.
        {"JPEG de 4 000 × 3 000", "jpg", essai::jpegPeint(4000, 3000, [](int x, int y) { return essai::Rgba{
             static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90, 255}; }), 48 * 1024},
    };
    for (const auto& c : cas) {
        const auto remplacant = images::remplacantImage(c.extension, c.octets);
        ASSERT_TRUE(remplacant) << c.libelle;
        EXPECT_LT(remplacant->size(), c.octetsMax) << c.libelle;
    }
    for (const char* extension : {"png", "jpg", "gif", "webp"}) {
        const auto image = [&](std::uint8_t rouge) {
            const essai::Peintre p = [&](int, int) { return essai::Rgba{rouge, 0, 0, 255}; };
            const std::string e = extension;
            return e == "png" ? essai::pngPeint(8, 8, p) : e == "jpg" ? essai::jpegPeint(8, 8, p)
                 : e == "gif" ? essai::gifPeint(8, 8, 0, 0, 8, 8, p) : essai::webpPeint(8, 8, p);
        };
        EXPECT_NE(images::remplacantImage(extension, image(10)), images::remplacantImage(extension, image(200))) << extension;
        EXPECT_FALSE(images::remplacantImage(extension, texte("ceci n'est pas une image"))) << extension;
        EXPECT_FALSE(images::remplacantImage(extension, essai::tronque(image(10), 0.1))) << extension;
    }
    // Un en-tête qui annonce plus de pixels qu'aucune image de rapport n'en a
    // le droit : pas de remplaçant, sans passer des minutes à en écrire les
    // données (le fuzzing a trouvé 1,9 milliard × 262 144).
    for (const auto [largeur, hauteur] : {std::pair{7072u, 7071u}, std::pair{65536u, 65536u}, std::pair{0x75726c28u, 0x40000u}}) {
        auto png = essai::pngPeint(8, 8, peintre);
        for (int k = 0; k < 4; ++k) {
            png[16 + k] = static_cast<std::uint8_t>(largeur >> (24 - 8 * k));
            png[20 + k] = static_cast<std::uint8_t>(hauteur >> (24 - 8 * k));
        }
        EXPECT_FALSE(images::remplacantImage("png", png)) << largeur << " × " << hauteur;
    }
    EXPECT_FALSE(images::remplacantImage("svg", texte("<html/>")));
    EXPECT_FALSE(images::remplacantImage("bmp", essai::pngPeint(8, 8, peintre)));
}
