// Contrôle des images du rapport : une image n'entre que si elle se dessinera
// et que le rapport entier reste sous sa borne de pixels, et une image venue
// d'un fichier d'étude qui ne passe pas cède sa place à un cadre sous un nom
// simple.
#include <gtest/gtest.h>

#include "commun/erreurs.h"
#include "images_essai.h"
#include "rapports/images.h"
#include "rapports/operations.h"

using namespace merivo::rapports;
using essai::Octets;
using essai::octetsDe;

namespace {

const std::filesystem::path typst = std::filesystem::path(MERIVO_SOURCE_DIR) / "binaries" / "typst";
const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\"";

std::string svg(const std::string& corps, const std::string& attributs = "") {
    return "<svg " + ns + " xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" height=\"20\"" + attributs + ">" +
           corps + "</svg>";
}

std::string dataPng(const Octets& o) { return "data:image/png;base64," + octetsVersBase64(o); }

struct Cas {
    const char* libelle;
    std::string nom;
    Octets octets;
    // Vide : l'image est acceptée ; sinon un morceau de la phrase de refus.
    std::string refus;
};

// U+00A0 : les milliers séparés comme partout dans le programme.
const std::string milliers = "30\u00a0000";

std::vector<Cas> cas() {
    const auto rect = "<rect width=\"40\" height=\"20\" fill=\"#2c5c8f\"/>";
    std::vector<Cas> t = {
        {"PNG", "a.png", essai::png(24, 16), ""},
        {"PNG entrelacé", "a.png", essai::png(13, 7, true), ""},
        {"JPEG, extension en capitales", "PHOTO.JPG", essai::jpeg(32, 24), ""},
        {"GIF", "a.gif", essai::gif(20, 10), ""},
        {"WebP", "a.webp", essai::webp(20, 10), ""},
        {"SVG et ses renvois internes", "a.svg",
         octetsDe(svg("<defs><linearGradient id=\"g\"/></defs><rect id=\"r\" width=\"4\" height=\"4\" fill=\"url(#g)\" "
                      "style=\"stroke: url( '#g')\"/><use href=\"#r\"/><use xlink:href=\"#r\"/>")),
         ""},
        {"SVG qui embarque un PNG", "a.svg", octetsDe(svg("<image width=\"4\" height=\"4\" href=\"" + dataPng(essai::png(4, 4)) + "\"/>")), ""},

        {"texte nommé .png", "notes.png", octetsDe("ceci est un texte"), "« notes.png » n'est pas une image PNG lisible"},
        {"PNG aux données brouillées", "a.png", essai::pngIdatCorrompu(64, 64), "n'est pas une image PNG lisible"},
        {"PNG tronqué", "a.png", essai::tronque(essai::png(64, 64), 0.6), "n'est pas une image PNG lisible"},
        {"PNG de 30 000 × 30 000", "bombe.png", essai::pngEnTete(30000, 30000),
         "« bombe.png » compte " + milliers + " × " + milliers + " pixels, plus que les 50 millions permis"},
        {"PNG de 2³¹ × 2³¹", "a.png", essai::pngEnTete(1u << 31, 1u << 31), "n'est pas une image PNG lisible"},
        {"PNG de 2³¹-1 × 2", "a.png", essai::pngEnTete((1u << 31) - 1, 2), "pixels, plus que les 50 millions permis"},
        {"JPEG qui annonce plus qu'il ne porte", "a.jpg", essai::jpegDimensions(essai::jpeg(16, 16), 4000, 3000),
         "n'est pas une image JPEG lisible"},
        {"JPEG tronqué", "a.jpeg", essai::tronque(essai::jpeg(64, 64), 0.7), "n'est pas une image JPEG lisible"},
        {"JPEG de 30 000 × 30 000", "a.jpg", essai::jpegDimensions(essai::jpeg(16, 16), 30000, 30000), "compte " + milliers},
        {"GIF dont la vue annonce plus de lignes", "a.gif", essai::gifHauteurVue(essai::gif(20, 10), 40), "n'est pas une image GIF lisible"},
        {"GIF sans sa fin", "a.gif", essai::tronque(essai::gif(20, 10), 0.8), "n'est pas une image GIF lisible"},
        {"WebP tronqué", "a.webp", essai::tronque(essai::webp(40, 40), 0.7), "n'est pas une image WebP lisible"},
        {"WebP animé", "a.webp", essai::webpAnime(), "est une image WebP animée"},
        {"JPEG renommé .png", "a.png", essai::jpeg(8, 8), "n'est pas une image PNG lisible"},
        {"PNG vide", "a.png", {}, "n'est pas une image PNG lisible"},
        {"JPEG vide", "a.jpg", {}, "n'est pas une image JPEG lisible"},
        {"GIF vide", "a.gif", {}, "n'est pas une image GIF lisible"},
        {"WebP vide", "a.webp", {}, "n'est pas une image WebP lisible"},
        {"SVG vide", "a.svg", {}, "n'est pas une image SVG lisible"},
        {"format inconnu", "a.bmp", octetsDe("BM"), "n'est pas dans un format d'image pris en charge"},
        {"plus de 20 Mo", "a.svg", Octets(octetsImageMax + 1, ' '), "« a.svg » pèse plus de 20 Mo"},

        {"SVG : file://", "x.svg", octetsDe(svg("<image href=\"file:///etc/passwd\" width=\"4\" height=\"4\"/>")),
         "« x.svg » n'est pas une image SVG acceptée : elle renvoie à « file:///etc/passwd », hors d'elle-même."},
        {"SVG : chemin absolu", "x.svg", octetsDe(svg("<image xlink:href=\"/etc/hostname\"/>")), "renvoie à « /etc/hostname »"},
        {"SVG : chemin relatif", "x.svg", octetsDe(svg("<image href=\" ../../x.png\"/>")), "renvoie à « ../../x.png »"},
        {"SVG : adresse", "x.svg", octetsDe(svg("<use href=\"http://exemple.org/a.svg#r\"/>")), "renvoie à « http://exemple.org/a.svg#r »"},
        {"SVG : url() d'un style", "x.svg", octetsDe(svg(rect, " style=\"fill: url(https://exemple.org/f.svg#g)\"")),
         "renvoie à « https://exemple.org/f.svg#g »"},
        {"SVG : feuille importée", "x.svg", octetsDe(svg("<style>@import 'a.css';</style>")), "feuille de style hors d'elle-même"},
        {"SVG : feuille liée", "x.svg", octetsDe("<?xml-stylesheet href=\"a.css\"?>" + svg(rect)), "feuille de style hors d'elle-même"},
        {"SVG : DOCTYPE", "x.svg", octetsDe("<!DOCTYPE svg>" + svg(rect)), "elle déclare un DOCTYPE ou des entités"},
        {"SVG : entités", "x.svg",
         octetsDe("<!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>" + svg("<text>&b;</text>")),
         "elle déclare un DOCTYPE ou des entités"},
        {"SVG : entité extérieure", "x.svg",
         octetsDe("<!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + svg("<text>&x;</text>")), "DOCTYPE ou des entités"},
        {"SVG : espace de noms étranger", "x.svg", octetsDe("<svg xmlns=\"http://exemple.org/autre\"/>"),
         "sa racine n'est pas un élément <svg> de l'espace de noms SVG"},
        {"SVG : sans espace de noms", "x.svg", octetsDe("<svg width=\"4\" height=\"4\"/>"), "sa racine n'est pas un élément <svg>"},
        {"SVG : XML mal formé", "x.svg", octetsDe("<svg " + ns + "><g></svg>"), "n'est pas une image SVG lisible"},
        {"SVG : PNG embarqué de 30 000²", "x.svg", octetsDe(svg("<image href=\"" + dataPng(essai::pngEnTete(30000, 30000)) + "\"/>")),
         "« x.svg » embarque une image qui compte " + milliers},
        {"SVG : texte embarqué en PNG", "x.svg", octetsDe(svg("<image href=\"data:image/png;base64,AAAA\"/>")),
         "embarque une image qui n'est pas une image PNG lisible"},
        {"SVG : mille PNG de 1000²", "x.svg",
         [] {
             const auto image = "<image href=\"" + dataPng(essai::pngEnTete(1000, 1000)) + "\"/>";
             std::string corps;
             for (int i = 0; i < 60; ++i) corps += image;
             return octetsDe(svg(corps));
         }(),
         "plus de 50 millions de pixels en tout"},
    };
    return t;
}

TEST(ImagesRapport, UneImageNEntreQueSiElleSeDessinera) {
    for (const auto& c : cas()) {
        const auto motif = motifImageIllisible(c.nom, c.octets);
        if (c.refus.empty()) {
            EXPECT_FALSE(motif) << c.libelle << " : " << motif.value_or("");
        } else {
            ASSERT_TRUE(motif) << c.libelle;
            EXPECT_NE(motif->find(c.refus), std::string::npos) << c.libelle << " : " << *motif;
            EXPECT_EQ(motif->rfind("« " + c.nom + " » ", 0), 0u) << c.libelle << " : " << *motif;
        }
        // Le verdict gardé est le même, et cite le nom donné cette fois-là.
        const auto autre = motifImageIllisible("autre." + c.nom, c.octets);
        EXPECT_EQ(autre.has_value(), !c.refus.empty()) << c.libelle;
        if (autre) EXPECT_EQ(autre->rfind("« autre." + c.nom + " » ", 0), 0u) << *autre;
    }
}

// Ce que seul le dessin montre : une boucle de <use>, un filtre qui tient le
// compilateur au-delà du délai. La mesure est faite par le compilateur
// livré.
TEST(ImagesRapport, UnSvgQuiNeSeDessinePasEstRefuse) {
    struct CasDessin {
        const char* libelle;
        std::string contenu;
        std::string refus;
    };
    const std::vector<CasDessin> table = {
        {"SVG ordinaire", svg("<circle cx=\"10\" cy=\"10\" r=\"8\" fill=\"red\"/>"), ""},
        {"boucle de <use>", svg("<g id=\"a\"><use href=\"#b\"/></g><g id=\"b\"><use href=\"#a\"/></g>"),
         "« x.svg » ne se dessine pas : le compilateur des rapports la refuse."},
        {"filtre démesuré",
         svg("<filter id=\"f\" filterUnits=\"userSpaceOnUse\" x=\"-5000\" y=\"-5000\" width=\"10000\" height=\"10000\">"
             "<feMorphology radius=\"500\"/></filter><rect width=\"40\" height=\"20\" filter=\"url(#f)\"/>"),
         "« x.svg » demande plus de 2 secondes au compilateur des rapports pour se dessiner."},
    };
    ControleImages controle(typst, std::chrono::seconds(2));
    for (const auto& c : table) {
        const auto motif = controle.motif("x.svg", octetsDe(c.contenu));
        EXPECT_EQ(motif.value_or(""), c.refus) << c.libelle;
    }
    // Un compilateur qu'on ne peut pas lancer ne dit rien de l'image : pas de
    // verdict, l'insertion échoue sur la raison.
    EXPECT_THROW(ControleImages("/nulle/part/typst").motif("a.png", essai::png(4, 4)), merivo::ErreurSimple);
}

// Une image gardée par un fichier d'étude : nom qui n'est pas un nom simple,
// Base64 invalide, contenu refusé. Chacune devient un cadre sous un nom simple
// que la source cite à sa place ; les bonnes restent telles quelles.
TEST(ImagesRapport, LesImagesIllisiblesCedentLaPlaceAUnCadre) {
    const auto bon = octetsVersBase64(essai::png(4, 4));
    const std::vector<ImageRapport> images = {
        {"image-1.png", bon},
        {"mon logo.png", bon},
        {"../x.png", bon},
        {"image-2.png", octetsVersBase64(essai::pngIdatCorrompu(64, 64))},
        {"image-3.jpg", "%%%"},
        {"image-4.svg", octetsVersBase64(octetsDe(svg("<image href=\"file:///etc/passwd\"/>")))},
    };
    std::string typ;
    for (const auto& im : images) typ += "#image(\"" + im.nom + "\", width: 70%)\n";
    ControleImages controle(typst);
    const auto pretes = controle.preparer(typ, images);
    ASSERT_EQ(pretes.images.size(), images.size());
    EXPECT_EQ(pretes.images[0], images[0]);
    const std::vector<std::string> cadres = {"image-2.illisible.svg", "image-3.illisible.svg", "image-2.png.illisible.svg",
                                             "image-3.jpg.illisible.svg", "image-4.svg.illisible.svg"};
    for (std::size_t i = 1; i < images.size(); ++i) {
        const auto& cadre = pretes.images[i];
        EXPECT_TRUE(estNomFichierSimple(cadre.nom)) << cadre.nom;
        EXPECT_EQ(cadre.nom, cadres[i - 1]);
        const auto contenu = base64VersOctets(cadre.base64);
        EXPECT_FALSE(motifImageIllisible(cadre.nom, contenu)) << cadre.nom;
        EXPECT_NE(std::string(contenu.begin(), contenu.end()).find("Image illisible : "), std::string::npos);
        EXPECT_NE(pretes.typ.find("#image(\"" + cadre.nom + "\""), std::string::npos) << pretes.typ;
        EXPECT_EQ(pretes.typ.find("\"" + images[i].nom + "\""), std::string::npos) << pretes.typ;
    }
    EXPECT_NE(pretes.typ.find("#image(\"image-1.png\""), std::string::npos);
}

}  // namespace

namespace {

// Une image unie de `pixels` millions de pixels, de couleur propre à `teinte`
// (deux images de même taille ne se confondent pas).
ImageRapport imageUnie(const std::string& nom, int millions, std::uint8_t teinte) {
    return {nom, octetsVersBase64(essai::pngGrand(1000, millions * 1000, false, {teinte, 120, 200, 255}))};
}

}  // namespace

// Ensemble, les images d'un rapport ne passent pas 60 millions de pixels.
TEST(ImagesRapport, BorneDuRapportEntier) {
    const struct {
        std::uint64_t pixels, deja;
        std::string refus;
    } phrases[] = {
        {20'000'000, 40'000'000, ""},
        {48'000'000, 20'000'000,
         "« photo.png » compte 48\u00a0000\u00a0000 pixels : avec les 20\u00a0000\u00a0000 des images que le rapport montre déjà, "
         "c'est plus que les 60 millions permis pour l'ensemble d'un rapport."},
    };
    for (const auto& p : phrases) {
        const auto motif = motifRapportTropLourd("photo.png", p.pixels, p.deja);
        if (p.refus.empty())
            EXPECT_FALSE(motif) << *motif;
        else
            EXPECT_EQ(motif.value_or(""), p.refus);
    }

    // Des images venues d'un fichier d'étude, de 25 millions de pixels ou de
    // 16 pixels ; la première et la dernière, qu'aucun bloc ne cite plus,
    // viennent en dernier. Les citées passent d'abord, dans l'ordre, tant
    // qu'elles tiennent ; puis les autres ; celles qui ne tiennent plus
    // cèdent leur place à un cadre.
    const ImageRapport petite{"", octetsVersBase64(essai::png(4, 4))};
    const std::vector<ImageRapport> images = {
        imageUnie("image-1.png", 25, 10), imageUnie("image-2.png", 25, 20), imageUnie("image-3.png", 25, 30),
        {"image-4.png", petite.base64}, imageUnie("image-5.png", 25, 50), {"image-6.png", petite.base64}};
    std::string typ;
    for (const auto* nom : {"image-2.png", "image-3.png", "image-4.png", "image-5.png"})
        typ += "#image(\"" + std::string(nom) + "\", width: 20%)\n";
    EXPECT_EQ(pixelsImage("image-2.png", base64VersOctets(images[1].base64)), 25'000'000u);
    ControleImages controle(typst);
    EXPECT_EQ(controle.pixelsCites(typ, images), 3 * 25'000'000u + 16);
    const auto pretes = controle.preparer(typ, images);
    ASSERT_EQ(pretes.images.size(), images.size());
    const std::vector<std::string> noms = {"image-1.png.ecartee.svg", "image-2.png", "image-3.png",
                                           "image-4.png", "image-5.png.ecartee.svg", "image-6.png"};
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(pretes.images[i].nom, noms[i]);
        if (noms[i] == images[i].nom) {
            EXPECT_EQ(pretes.images[i], images[i]);
            continue;
        }
        const auto contenu = base64VersOctets(pretes.images[i].base64);
        EXPECT_NE(std::string(contenu.begin(), contenu.end()).find("Image écartée (trop de pixels) : " + images[i].nom),
                  std::string::npos);
        EXPECT_EQ(pretes.typ.find("\"" + images[i].nom + "\""), std::string::npos) << pretes.typ;
    }
    EXPECT_NE(pretes.typ.find("#image(\"image-5.png.ecartee.svg\""), std::string::npos) << pretes.typ;
}

// Une image qu'on remplace par son cadre change dans les appels image(…) qui
// la citent, jamais ailleurs : un texte tapé qui cite son nom s'imprime tel
// que tapé.
TEST(ImagesRapport, SeulsLesAppelsImageCitentLeCadre) {
    const std::vector<ImageRapport> images = {{"x.png", octetsVersBase64(essai::pngIdatCorrompu(64, 64))}};
    const struct {
        const char* libelle;
        std::string source;
        std::string attendu;
    } cas[] = {
        {"bloc d'image de l'atelier", "#figure(\n  image(\"x.png\", width: 70%),\n  caption: [Legende],\n)",
         "#figure(\n  image(\"x.png.illisible.svg\", width: 70%),\n  caption: [Legende],\n)"},
        {"blancs et saut de ligne après la parenthèse", "#image( \"x.png\")\n#box(image(\n  \"x.png\"\n))",
         "#image( \"x.png.illisible.svg\")\n#box(image(\n  \"x.png.illisible.svg\"\n))"},
        {"image de la bibliothèque", "#std.image(\"x.png\")", "#std.image(\"x.png.illisible.svg\")"},
        {"texte simple qui cite le nom", "Voir le fichier \"x.png\" ci-dessous.", "Voir le fichier \"x.png\" ci-dessous."},
        {"donnée échappée qui cite un appel", "Note : image(\\\"x.png\\\")", "Note : image(\\\"x.png\\\")"},
        {"autre fonction dont le nom finit en image", "#monimage(\"x.png\") #mon-image(\"x.png\")",
         "#monimage(\"x.png\") #mon-image(\"x.png\")"},
        {"chaîne hors d'un appel", "#let nom = \"x.png\"", "#let nom = \"x.png\""},
        {"autre image", "#image(\"x.png.b\") #image(\"y-x.png\")", "#image(\"x.png.b\") #image(\"y-x.png\")"},
        {"argument qui n'est pas le premier", "#image(width: 5cm, \"x.png\")", "#image(width: 5cm, \"x.png\")"},
    };
    ControleImages controle(typst);
    for (const auto& c : cas) {
        const auto pretes = controle.preparer(c.source, images);
        EXPECT_EQ(pretes.typ, c.attendu) << c.libelle;
        ASSERT_EQ(pretes.images.size(), 1u);
        EXPECT_EQ(pretes.images[0].nom, "x.png.illisible.svg") << c.libelle;
    }
}

// Un GIF compte son écran, que le compilateur décode en entier, si petite
// que soit sa vue : des GIF de quelques dizaines d'octets à l'écran de
// 7 000 × 7 000 ne passent plus pour un pixel chacun.
TEST(ImagesRapport, UnGifCompteSonEcran) {
    const auto gif = [](std::uint8_t teinte) {
        return essai::gifPeint(7000, 7000, 0, 0, 1, 1, [=](int, int) { return essai::Rgba{teinte, 0, 0, 255}; });
    };
    EXPECT_LT(gif(1).size(), 100u);
    EXPECT_EQ(pixelsImage("a.gif", gif(1)), 49'000'000u);
    const auto motif = motifImageIllisible("a.gif", essai::gifPeint(7072, 7072, 0, 0, 1, 1, [](int, int) { return essai::Rgba{}; }));
    EXPECT_EQ(motif.value_or(""), "« a.gif » compte 7\u00a0072 × 7\u00a0072 pixels, plus que les 50 millions permis pour une "
                                  "image de rapport.");
    std::vector<ImageRapport> images;
    std::string typ;
    for (int i = 1; i <= 3; ++i) {
        images.push_back({"image-" + std::to_string(i) + ".gif", octetsVersBase64(gif(static_cast<std::uint8_t>(i)))});
        typ += "#image(\"" + images.back().nom + "\")\n";
    }
    ControleImages controle(typst);
    EXPECT_EQ(controle.pixelsCites(typ, {images.begin(), images.begin() + 1}), 49'000'000u);
    EXPECT_TRUE(motifRapportTropLourd("image-2.gif", pixelsImage("image-2.gif", gif(2)), 49'000'000u));
    // Une étude qui les garde toutes n'en montre qu'une ; les autres cèdent
    // leur place au cadre « Image écartée ».
    const auto pretes = controle.preparer(typ, images);
    ASSERT_EQ(pretes.images.size(), images.size());
    EXPECT_EQ(pretes.images[0], images[0]);
    for (std::size_t i = 1; i < images.size(); ++i) EXPECT_EQ(pretes.images[i].nom, images[i].nom + ".ecartee.svg");
}
