#pragma once
// Images que deux lecteurs lisent différemment : nos décodeurs et le
// compilateur des rapports, ou le compilateur et le tramage de l'aperçu.
// Chacune est faite à la main, de quelques Ko, pour montrer un cas précis :
// un codage que le compilateur ne sait pas décoder (le PDF échouait pour tout
// le rapport), ou une métadonnée (orientation, densité, taille d'un SVG) que
// nos propres lecteurs comprenaient autrement que lui (l'aperçu ne montrait
// pas ce que le PDF imprime). Chaque image matricielle est peinte de quatre
// quarts de couleurs différentes, sans blanc : sa place se lit au cadre de ses
// pixels non blancs, son orientation à la couleur de chaque coin.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "images/donnees.h"
#include "images_essai.h"

namespace essai {

// Rouge, vert en haut ; bleu, jaune en bas.
inline Rgba quartsCouleurs(int x, int y, int largeur, int hauteur) {
    const bool gauche = x < largeur / 2, haut = y < hauteur / 2;
    if (haut) return gauche ? Rgba{255, 0, 0, 255} : Rgba{0, 200, 0, 255};
    return gauche ? Rgba{0, 0, 255, 255} : Rgba{230, 200, 0, 255};
}

inline Peintre peintreQuarts(int largeur, int hauteur) {
    return [=](int x, int y) { return quartsCouleurs(x, y, largeur, hauteur); };
}

// Les octets insérés juste après le début d'un JPEG (FF D8).
inline Octets jpegApresDebut(Octets j, const Octets& insertion) {
    j.insert(j.begin() + 2, insertion.begin(), insertion.end());
    return j;
}

// Un EXIF (TIFF petit-boutiste) fait d'entrées écrites telles quelles : le
// premier répertoire à `premier`, chaque répertoire une liste d'entrées
// {étiquette, type, nombre, valeur} et le lien vers le suivant. Les
// répertoires se suivent à partir de l'octet 8 ; `premier` peut les
// désigner autrement (un répertoire à l'octet 4 chevauche l'en-tête).
struct EntreeTiff {
    std::uint16_t etiquette, type;
    std::uint32_t nombre, valeur;
};
struct RepertoireTiff {
    std::vector<EntreeTiff> entrees;
    std::uint32_t suivant = 0;
};
inline Octets tiffBrut(std::uint32_t premier, const std::vector<RepertoireTiff>& repertoires) {
    Octets t = {'I', 'I', 42, 0};
    const auto e16 = [&](std::uint32_t v) { t.insert(t.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); };
    const auto e32 = [&](std::uint32_t v) {
        for (int k = 0; k < 4; ++k) t.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    e32(premier);
    for (const auto& r : repertoires) {
        e16(static_cast<std::uint32_t>(r.entrees.size()));
        for (const auto& e : r.entrees) e16(e.etiquette), e16(e.type), e32(e.nombre), e32(e.valeur);
        e32(r.suivant);
    }
    return t;
}

// L'entrée d'orientation (SHORT, sa valeur dans les deux premiers octets).
inline EntreeTiff orientationTiff(std::uint16_t o) { return {0x0112, 3, 1, o}; }

// Un PNG peint dont les blocs `avant` suivent l'en-tête et `apres` la fin
// (après IEND : hors du fichier pour qui s'arrête à sa fin).
inline Octets pngBlocs(const Octets& png, const std::vector<std::pair<const char*, Octets>>& avant,
                       const std::vector<std::pair<const char*, Octets>>& apres = {}) {
    Octets r(png.begin(), png.begin() + 33);
    for (const auto& [type, d] : avant) ajouterBloc(r, type, d);
    r.insert(r.end(), png.begin() + 33, png.end());
    for (const auto& [type, d] : apres) ajouterBloc(r, type, d);
    return r;
}

// Un GIF d'écran `ecranL` × `ecranH` dont la seule vue de 1 × 1 pixel n'a
// aucune table de couleurs (`sansPalette`), ou une table globale de deux.
inline Octets gifMinimal(std::uint16_t ecranL, std::uint16_t ecranH, bool sansPalette) {
    Octets g = {'G', 'I', 'F', '8', '9', 'a', static_cast<std::uint8_t>(ecranL), static_cast<std::uint8_t>(ecranL >> 8),
                static_cast<std::uint8_t>(ecranH), static_cast<std::uint8_t>(ecranH >> 8),
                static_cast<std::uint8_t>(sansPalette ? 0x00 : 0x80), 0, 0};
    if (!sansPalette) g.insert(g.end(), {0, 0, 255, 255, 0, 0});
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B});
    return g;
}

// Le WebP avec un bloc EXIF de plus, écrit après la fin que le RIFF annonce.
inline Octets webpExifHorsRiff(const Octets& webpAvecVp8x, const Octets& tiff) {
    Octets r(webpAvecVp8x);
    r.insert(r.end(), {'E', 'X', 'I', 'F'});
    for (int k = 0; k < 4; ++k) r.push_back(static_cast<std::uint8_t>(tiff.size() >> (8 * k)));
    r.insert(r.end(), tiff.begin(), tiff.end());
    if (tiff.size() % 2) r.push_back(0);
    return r;
}

// Un APNG dont le premier en-tête de vue (fcTL) annonce une vue plus grande
// que l'image.
inline Octets apngVueDemesuree(const Octets& png, std::uint32_t largeur, std::uint32_t hauteur) {
    const auto be32 = [](Octets& o, std::uint32_t v) {
        for (int d = 24; d >= 0; d -= 8) o.push_back(static_cast<std::uint8_t>(v >> d));
    };
    Octets actl, fctl;
    be32(actl, 1), be32(actl, 0);
    be32(fctl, 0), be32(fctl, largeur), be32(fctl, hauteur), be32(fctl, 0), be32(fctl, 0);
    fctl.insert(fctl.end(), {0, 1, 0, 100, 0, 0});
    return pngBlocs(png, {{"acTL", actl}, {"fcTL", fctl}});
}

struct ImagePiegee {
    const char* libelle;
    std::string nom;
    Octets octets;
};

// Les images dont le codage échappe au compilateur des rapports, alors que
// nos décodeurs les lisent.
inline std::vector<ImagePiegee> imagesQueLeCompilateurRefuse() {
    const auto q = peintreQuarts(48, 32);
    const auto jpeg = jpegPeint(48, 32, q, false, false);
    return {
        {"JPEG à codage arithmétique", "arithmetique.jpg", jpegPeint(48, 32, q, false, false, [](auto& c) { c.arith_code = TRUE; })},
        {"JPEG de plus de 16 384 pixels de large", "large.jpg",
         jpegPeint(16400, 8, [](int x, int) { return Rgba{static_cast<std::uint8_t>(x), 0, 90, 255}; }, false, false)},
        {"JPEG dont un marqueur TEM suit le début", "tem.jpg", jpegApresDebut(jpeg, {0xFF, 0x01})},
        {"JPEG dont un marqueur RST suit le début", "rst.jpg", jpegApresDebut(jpeg, {0xFF, 0xD0})},
        {"JPEG échantillonné 3 × 1", "trois.jpg", jpegPeint(48, 32, q, false, false, [](auto& c) {
             c.comp_info[0].h_samp_factor = 3;
             c.comp_info[0].v_samp_factor = 1;
         })},
        {"JPEG aux couleurs plus fines que la luminance", "fines.jpg", jpegPeint(48, 32, q, false, false, [](auto& c) {
             c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
             for (int k = 1; k < 3; ++k) c.comp_info[k].h_samp_factor = c.comp_info[k].v_samp_factor = 2;
         })},
        {"GIF sans table de couleurs", "sans-palette.gif", gifMinimal(48, 32, true)},
        {"APNG dont la vue dépasse l'image", "vue.png", apngVueDemesuree(pngPeint(48, 32, q), 4800, 3200)},
    };
}

// Les images que le compilateur dessine, mais que nos lecteurs d'EXIF, de
// densité et de SVG lisaient autrement que lui.
inline std::vector<ImagePiegee> imagesLuesAutrement() {
    const auto q = peintreQuarts(48, 32);
    const auto jpeg = jpegPeint(48, 32, q, false, false);
    const auto png = pngPeint(48, 32, q, PNG_COLOR_TYPE_RGB);
    const auto webp = webpPeint(48, 32, q);
    const auto jpegExif = [&](const Octets& tiff) { return jpegAvecExif(jpeg, tiff); };
    // Un pHYs de 300 points par pouce (11 811 par mètre).
    const auto dense = std::pair{"pHYs", phys(11811)};
    const auto malFormePuisDense = [&](const char* type, const Octets& donnees) {
        return pngBlocs(png, {{type, donnees}, dense});
    };
    const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\"";
    std::vector<ImagePiegee> t = {
        {"EXIF : orientation répétée", "repetee.jpg",
         jpegExif(tiffBrut(8, {{{orientationTiff(6), orientationTiff(3)}}}))},
        {"EXIF : orientation dans le répertoire suivant", "suivant.jpg",
         jpegExif(tiffBrut(8, {{{{0x010E, 2, 1, 0}}, 26}, {{orientationTiff(6)}}}))},
        {"EXIF : orientation dans le sous-répertoire Exif", "sous.jpg",
         jpegExif(tiffBrut(8, {{{{0x8769, 4, 1, 26}}}, {{orientationTiff(8)}}}))},
        {"EXIF : répertoire qui boucle sur lui-même", "boucle.jpg", jpegExif(tiffBrut(8, {{{orientationTiff(6)}, 8}}))},
        {"EXIF : premier répertoire à l'octet 4", "octet4.jpg",
         // Annoncé à l'octet 4, au milieu de l'en-tête : lu là, le répertoire
         // n'est plus celui que porte l'octet 8.
         jpegExif(tiffBrut(4, {{{{0x0000, 3, 1, 0}, orientationTiff(6), {0x0131, 2, 1, 0}, {0x0132, 2, 1, 0}}}}))},
        {"PNG : eXIf après IEND", "apres-fin.png", pngBlocs(png, {}, {{"eXIf", tiffExif(6)}})},
        {"WebP : EXIF après la fin du RIFF", "hors-riff.webp",
         webpExifHorsRiff(webpAvecExif(webp, 48, 32, tiffExif(1)), tiffExif(6))},
        {"JPEG : octet de remplissage avant le JFIF", "remplissage.jpg",
         [&] {
             auto j = jpegDensite(jpeg, 300);
             j.insert(j.begin() + 2, 0xFF);
             return j;
         }()},
        {"PNG : gAMA mal formé avant pHYs", "gama.png", malFormePuisDense("gAMA", {0, 1})},
        {"PNG : cHRM mal formé avant pHYs", "chrm.png", malFormePuisDense("cHRM", {0, 0, 0, 1, 2})},
        {"PNG : sRGB mal formé avant pHYs", "srgb.png", malFormePuisDense("sRGB", {9})},
        {"PNG : tEXt mal formé avant pHYs", "text.png", malFormePuisDense("tEXt", octetsDe("sans separateur"))},
        {"PNG : zTXt mal formé avant pHYs", "ztxt.png", malFormePuisDense("zTXt", octetsDe(std::string("Titre\0\7pas du zlib", 19)))},
        {"PNG : iTXt mal formé avant pHYs", "itxt.png", malFormePuisDense("iTXt", octetsDe(std::string("Titre\0\1", 7)))},
        {"SVG sans largeur, hauteur ni viewBox", "sans-taille.svg",
         octetsDe("<svg " + ns + "><rect x=\"10\" y=\"20\" width=\"30\" height=\"40\" fill=\"#c00\"/>"
                  "<rect x=\"40\" y=\"60\" width=\"20\" height=\"10\" fill=\"#00c\"/></svg>")},
        {"SVG : feuille de style sous un autre préfixe", "prefixe.svg",
         octetsDe("<svg " + ns + " xmlns:s=\"http://www.w3.org/2000/svg\" width=\"4em\" height=\"2em\">"
                  "<s:style>svg { font-size: 30px }</s:style><rect width=\"120\" height=\"60\" fill=\"#0a0\"/></svg>")},
        {"SVG : style dont un attribut a le préfixe de son parent", "parent.svg",
         octetsDe("<svg " + ns + " width=\"90\" height=\"40\"><g xmlns:m=\"urn:merivo\">"
                  "<style m:role=\"theme\">rect { fill: #a0a }</style><rect width=\"90\" height=\"40\"/></g></svg>")},
        {"SVG qui embarque un PNG tourné par son EXIF", "png-tourne.svg",
         octetsDe("<svg " + ns + " width=\"96\" height=\"64\"><image width=\"96\" height=\"64\" href=\"data:image/png;base64," +
                  merivo::images::versBase64(pngBlocs(png, {{"eXIf", tiffExif(6)}})) + "\"/></svg>")},
    };
    for (const int o : {2, 3, 4, 5, 6, 7, 8}) {
        t.push_back({"JPEG orienté", "oriente-" + std::to_string(o) + ".jpg", jpegExif(tiffExif(o, 144))});
    }
    t.push_back({"PNG orienté (eXIf)", "oriente.png", pngBlocs(png, {{"eXIf", tiffExif(5)}})});
    t.push_back({"WebP orienté (EXIF)", "oriente.webp", webpAvecExif(webp, 48, 32, tiffExif(7))});
    t.push_back({"GIF dont la vue ne couvre pas l'écran", "ecran.gif", gifPeint(48, 32, 4, 4, 40, 24, q)});
    return t;
}

}  // namespace essai
