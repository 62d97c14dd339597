// Trame des pages d'aperçu : dimensions, feuille blanche, ordre des canaux,
// page démesurée bornée, rien de lu hors de la page, SVG illisible refusé.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rapports/rapport.h"
#include "essai/dossier_essai.h"
#include "rapports/trame_page.h"

using namespace merivo::rapports;

namespace {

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

// Un PNG de 4 × 4 pixels tout rouge, au format que lit tout lecteur.
std::string pngRouge() {
    const PageTramee page{4, 4, [] {
                              std::vector<unsigned char> p;
                              for (int i = 0; i < 16; ++i) p.insert(p.end(), {0xFF, 0, 0});
                              return p;
                          }()};
    return *encoderPng(page);
}

}  // namespace

// Une page de 100 × 50 tramée à 200 px.
TEST(TramePage, DessineLaPageALaLargeurDemandee) {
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
    for (const auto& c : cas) {
        const auto png = tramerPageSvg(svg(100, 50, c.contenu), 200);
        ASSERT_TRUE(png) << c.nom;
        EXPECT_EQ(png->rfind("\x89PNG\r\n\x1a\n", 0), 0u) << c.nom;
        const auto image = decoder(*png);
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
    for (const auto& c : cas) {
        const auto page = tramerSvg(svg(c.largeurPt, c.hauteurPt, "<rect width=\"100%\" height=\"100%\" fill=\"#f00\"/>"));
        ASSERT_TRUE(page) << c.largeurPt;
        EXPECT_EQ(page->largeur, c.largeur) << c.largeurPt;
        EXPECT_EQ(page->hauteur, c.hauteur) << c.largeurPt;
        ASSERT_EQ(page->rvb.size(), static_cast<std::size_t>(c.largeur) * c.hauteur * 3) << c.largeurPt;
        // La page réduite est toujours dessinée.
        EXPECT_EQ(page->rvb[0], 0xFF) << c.largeurPt;
        EXPECT_EQ(page->rvb[1], 0) << c.largeurPt;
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
        {"incluse", "data:image/png;base64," + [] { const auto p = pngRouge(); return octetsVersBase64({p.begin(), p.end()}); }(), rouge},
    };
    for (const auto& c : cas) {
        const auto page = tramerSvg(svg(100, 50, image(c.href)), 100);
        ASSERT_TRUE(page) << c.nom;
        const auto* p = page->rvb.data() + (25 * 100 + 50) * 3;
        EXPECT_EQ(std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2], c.attendu) << c.nom;
    }
}

TEST(TramePage, RefuseCeQuiNeSeDessinePas) {
    const auto bon = svg(100, 50, "");
    const struct {
        const char* nom;
        std::string svg;
        int largeur;
    } cas[] = {
        {"vide", "", 720},
        {"pas un SVG", "ceci n'est pas une page", 720},
        {"tronqué", bon.substr(0, 40), 720},
        {"sans taille", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", 720},
        {"largeur nulle", bon, 0},
    };
    for (const auto& c : cas) EXPECT_FALSE(tramerPageSvg(c.svg, c.largeur)) << c.nom;
    EXPECT_FALSE(encoderPng(PageTramee{2, 2, std::vector<unsigned char>(5)})) << "pixels en nombre faux";
}
