// Remplaçants des images de l'aperçu : bâti de la mesure de son image, un
// remplaçant se mesure exactement comme elle dans le compilateur livré
// (taille naturelle à 0,01 point près, sans orientation à lui donner), pour
// chaque format que l'insertion admet et pour les images que nos lecteurs de
// métadonnées lisaient autrement que lui ; il ne pèse que quelques Ko, même
// pour une photo de 19,9 Mo, et n'est celui d'aucune autre image. Un SVG se
// dessine à la taille mesurée.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images/remplacant.h"
#include "images_essai.h"
#include "images_piegees.h"
#include "rapports/compilation.h"
#include "rapports/images.h"
#include "rapports/mesure.h"

using namespace merivo;
using namespace merivo::rapports;

namespace {

constexpr auto delai = std::chrono::minutes(1);

essai::Octets texte(std::string_view t) { return essai::Octets(t.begin(), t.end()); }

std::string extensionDe(const std::string& nom) { return nom.substr(nom.rfind('.') + 1); }

}  // namespace

// Chaque image, puis son remplaçant, mesurés par le compilateur livré.
TEST(RemplacantsImages, SeMesurentCommeLeurImage) {
    const auto peintre = essai::peintreQuarts(40, 20);
    const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\"";
    std::vector<essai::ImagePiegee> cas = {
        {"PNG", "a.png", essai::pngPeint(40, 20, peintre)},
        {"PNG à 300 points par pouce (pHYs)", "b.png", essai::pngAvecBloc(essai::pngPeint(40, 20, peintre), "pHYs", essai::phys(11811))},
        {"PNG entrelacé en palette, dense et tourné (pHYs, eXIf)", "c.png",
         essai::pngAvecBloc(essai::pngAvecBloc(essai::pngPeint(40, 20, peintre, PNG_COLOR_TYPE_PALETTE, true), "pHYs", essai::phys(5906)),
                            "eXIf", essai::tiffExif(6))},
        {"PNG dont l'eXIf suit les données", "d.png", essai::pngAvecBloc(essai::pngPeint(40, 20, peintre), "eXIf", essai::tiffExif(8, 200), true)},
        {"PNG gris sur 16 bits", "e.png", essai::pngPeint(40, 20, peintre, PNG_COLOR_TYPE_GRAY, false, 16)},
        {"JPEG", "f.jpg", essai::jpegPeint(40, 20, peintre, false, false)},
        {"JPEG à 300 points par pouce (JFIF)", "g.jpg", essai::jpegDensite(essai::jpegPeint(40, 20, peintre, false, false), 300)},
        {"JPEG à 118 points par centimètre (JFIF)", "h.jpeg", essai::jpegDensite(essai::jpegPeint(40, 20, peintre, false, false), 118, 2)},
        {"JPEG à 72 points par pouce, tourné et à 200 points par pouce (EXIF)", "i.jpg",
         essai::jpegAvecExif(essai::jpegDensite(essai::jpegPeint(40, 20, peintre, false, false), 72), essai::tiffExif(6, 200))},
        {"JPEG sans JFIF, retourné et tourné (EXIF)", "j.jpg",
         essai::jpegAvecExif(essai::jpegPeint(40, 20, peintre, false, false), essai::tiffExif(5, 150), true)},
        {"JPEG progressif gris", "k.jpg", essai::jpegPeint(40, 20, peintre, true, true)},
        {"GIF dont la vue ne couvre pas l'écran", "l.gif", essai::gifPeint(40, 20, 5, 5, 10, 8, peintre)},
        {"WebP sans perte", "m.webp", essai::webpPeint(40, 20, peintre)},
        {"WebP avec perte", "n.webp", essai::webp(40, 20)},
        {"WebP tourné et dense (EXIF)", "o.webp", essai::webpAvecExif(essai::webpPeint(40, 20, peintre), 40, 20, essai::tiffExif(6, 300))},
        {"SVG en pixels", "p.svg", texte("<svg " + ns + " width=\"120\" height=\"60\"><rect width=\"60\" height=\"60\" fill=\"red\"/></svg>")},
        {"SVG en em, à la taille de sa feuille de style", "q.svg",
         texte("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- carte -->\n<svg " + ns + " width=\"10em\" height=\"4em\">"
               "<defs><style>svg { font-size: 30px }</style></defs><rect width=\"5\" height=\"5\"/></svg>")},
        {"SVG à viewBox seule, préfixé", "r.svg",
         texte("<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 80 30\"><svg:rect width=\"8\" height=\"3\"/></svg:svg>")},
        {"SVG vide", "s.svg", texte("<svg " + ns + " width=\"50\" height=\"20\"/>")},
    };
    for (auto& c : essai::imagesLuesAutrement()) cas.push_back(std::move(c));

    std::vector<ImageRapport> images;
    for (const auto& c : cas) images.push_back({c.nom, octetsVersBase64(c.octets)});
    ControleImages controle(cheminTypstLivre(), delai);
    const auto mesures = controle.mesures(images);
    std::vector<essai::Octets> remplacants;
    std::vector<ImageAMesurer> aMesurer;
    for (std::size_t i = 0; i < cas.size(); ++i) {
        ASSERT_TRUE(mesures[i]) << cas[i].libelle;
        const auto remplacant = remplacantApercu(cas[i].nom, cas[i].octets, *mesures[i]);
        ASSERT_TRUE(remplacant) << cas[i].libelle;
        EXPECT_LT(remplacant->size(), 1024u) << cas[i].libelle;
        EXPECT_FALSE(motifImageIllisible(cas[i].nom, *remplacant)) << cas[i].libelle;
        remplacants.push_back(*remplacant);
    }
    for (std::size_t i = 0; i < cas.size(); ++i)
        aMesurer.push_back({extensionDe(cas[i].nom), remplacants[i], images::pixelsOrientes(*mesures[i]), 0});
    const auto issues = mesurerImages(cheminTypstLivre(), cheminMesureLivre(), aMesurer, delai);
    for (std::size_t i = 0; i < cas.size(); ++i) {
        const auto* m = std::get_if<images::MesureImage>(&issues[i]);
        ASSERT_TRUE(m) << cas[i].libelle << " : " << std::get<std::string>(issues[i]);
        EXPECT_NEAR(m->largeurPt, mesures[i]->largeurPt, 0.01) << cas[i].libelle;
        EXPECT_NEAR(m->hauteurPt, mesures[i]->hauteurPt, 0.01) << cas[i].libelle;
        // Ses pixels sont déjà orientés : le compilateur le pose tel quel.
        EXPECT_EQ(m->orientation, 1) << cas[i].libelle;
    }
}

// Une photo de 19,9 Mo ou de 12 millions de pixels n'a qu'un remplaçant de
// quelques Ko ; deux images qui ne diffèrent que par leurs pixels ont des
// remplaçants différents ; une mesure qu'aucun fichier de ce format ne
// rendrait exactement n'en donne pas.
TEST(RemplacantsImages, LegersEtPropresAChaqueImage) {
    const auto mesure = [](std::uint32_t largeur, std::uint32_t hauteur, double pointsParPixel = 1, int orientation = 1) {
        return images::MesureImage{largeur * pointsParPixel, hauteur * pointsParPixel, {largeur, hauteur}, orientation};
    };
    const struct {
        const char* libelle;
        std::string nom;
        essai::Octets octets;
        images::MesureImage mesure;
        std::size_t octetsMax;
    } cas[] = {
        {"photo bruitée de 19,9 Mo", "a.png", essai::pngGrand(2575, 2575, true), mesure(2575, 2575), 4096},
        // Deux bits par bloc de 8 × 8 pixels.
        {"JPEG de 4 000 × 3 000", "a.jpg", essai::jpeg(16, 16), mesure(4000, 3000, 0.24), 48 * 1024},
        {"WebP de 16 383 × 3 000", "a.webp", essai::webp(8, 8), mesure(16383, 3000, 0.01), 1024},
    };
    for (const auto& c : cas) {
        const auto remplacant = remplacantApercu(c.nom, c.octets, c.mesure);
        ASSERT_TRUE(remplacant) << c.libelle;
        EXPECT_LT(remplacant->size(), c.octetsMax) << c.libelle;
    }
    for (const char* extension : {"png", "jpg", "gif", "webp", "svg"}) {
        const auto nom = std::string("a.") + extension;
        EXPECT_NE(remplacantApercu(nom, texte("une image"), mesure(8, 8)), remplacantApercu(nom, texte("une autre"), mesure(8, 8)))
            << extension;
    }
    const struct {
        const char* libelle;
        std::string nom;
        images::MesureImage mesure;
    } sans[] = {
        // Le fuzzing a trouvé 1,9 milliard × 262 144 : pas de minutes passées
        // à écrire des données nulles.
        {"plus de 50 millions de pixels", "a.png", mesure(7072, 7071)},
        {"1,9 milliard × 262 144 pixels", "a.png", mesure(0x75726c28u, 0x40000u)},
        {"JPEG de plus de 65 535 pixels de haut", "a.jpg", mesure(100, 70000, 1, 6)},
        {"WebP de plus de 16 384 pixels de large", "a.webp", mesure(16385, 2)},
        {"GIF que le compilateur ne poserait pas à 72 points par pouce", "a.gif", mesure(40, 20, 0.5)},
        {"densité qu'un EXIF n'écrit pas", "a.png", mesure(4, 4, 1e12)},
        {"SVG sans taille", "a.svg", {0, 10, {}, 1}},
        {"format inconnu", "a.bmp", mesure(8, 8)},
    };
    for (const auto& c : sans) EXPECT_FALSE(remplacantApercu(c.nom, texte("x"), c.mesure)) << c.libelle;
}

// Le SVG que le tramage dessine à la place de son remplaçant : la taille
// mesurée sur sa racine (unités de l'utilisateur, 0,75 point chacune), une
// viewBox qui part de l'origine quand il n'en a pas, tout le reste tel quel.
TEST(RemplacantsImages, UnSvgSeDessineALaTailleMesuree) {
    const images::MesureImage mesure{30, 45, {}, 1};
    const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\"";
    const struct {
        const char* libelle;
        std::string svg;
        std::optional<std::string> attendu;
    } cas[] = {
        {"sans taille", "<svg " + ns + "><rect/></svg>",
         "<svg " + ns + " width=\"40\" height=\"60\" viewBox=\"0 0 40 60\"><rect/></svg>"},
        {"taille en em et viewBox", "<?xml version=\"1.0\"?>\n<!-- a -->\n<svg width='2em' " + ns + "\n height=\"1em\" viewBox=\"0 0 4 6\" x:y=\"&amp;\"/>",
         "<?xml version=\"1.0\"?>\n<!-- a -->\n<svg " + ns + " viewBox=\"0 0 4 6\" x:y=\"&amp;\" width=\"40\" height=\"60\"/>"},
        {"racine préfixée", "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\" width=\"9\"><s:g/></s:svg>",
         "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"60\" viewBox=\"0 0 40 60\"><s:g/></s:svg>"},
        {"racine qui ne se ferme pas", "<svg " + ns, std::nullopt},
        {"attribut sans valeur", "<svg " + ns + " width>", std::nullopt},
        {"texte", "pas une image", std::nullopt},
    };
    for (const auto& c : cas) EXPECT_EQ(images::svgALaMesure(c.svg, mesure), c.attendu) << c.libelle;
}
