// Trame des pages d'aperçu : dimensions, feuille blanche, ordre des canaux,
// page démesurée bornée, PDF illisible refusé.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

struct PagePdf {
    double largeur, hauteur;  // en points
    std::string contenu;      // flux de dessin
};

// Un PDF minimal, table des objets exacte, une page par élément.
std::string pdf(const std::vector<PagePdf>& pages) {
    std::string r = "%PDF-1.4\n";
    std::vector<std::size_t> positions;
    const auto objet = [&](const std::string& corps) {
        positions.push_back(r.size());
        r += std::to_string(positions.size()) + " 0 obj\n" + corps + "\nendobj\n";
    };
    std::string enfants;
    for (std::size_t i = 0; i < pages.size(); ++i) enfants += std::to_string(3 + 2 * i) + " 0 R ";
    objet("<< /Type /Catalog /Pages 2 0 R >>");
    objet("<< /Type /Pages /Kids [" + enfants + "] /Count " + std::to_string(pages.size()) + " >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto& p = pages[i];
        objet("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.largeur) + " " +
              std::to_string(p.hauteur) + "] /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
        objet("<< /Length " + std::to_string(p.contenu.size()) + " >>\nstream\n" + p.contenu + "\nendstream");
    }
    const auto table = r.size();
    r += "xref\n0 " + std::to_string(positions.size() + 1) + "\n0000000000 65535 f \n";
    for (const auto pos : positions) {
        const auto n = std::to_string(pos);
        r += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    r += "trailer\n<< /Size " + std::to_string(positions.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(table) + "\n%%EOF\n";
    return r;
}

constexpr std::uint32_t blanc = 0xFFFFFF, noir = 0x000000, rouge = 0xFF0000, bleu = 0x0000FF;

}  // namespace

// Une page de 100 × 50 pt (origine du PDF en bas à gauche) tramée à 200 px.
TEST(TramePage, DessineLaPageALaLargeurDemandee) {
    const struct {
        const char* nom;
        std::string contenu;
        std::uint32_t gauche, droite;  // au milieu de chaque moitié de la page
    } cas[] = {
        {"moitié gauche noire", "0 0 0 rg 0 0 50 50 re f", noir, blanc},
        // Sans fond peint, la feuille reste blanche et opaque.
        {"rien de peint", "", blanc, blanc},
        // Rouge et bleu distinguent l'ordre des canaux.
        {"moitié droite rouge", "1 0 0 rg 50 0 50 50 re f", blanc, rouge},
        {"gauche bleue, droite rouge", "0 0 1 rg 0 0 50 50 re f 1 0 0 rg 50 0 50 50 re f", bleu, rouge},
    };
    for (const auto& c : cas) {
        const auto png = tramerPagePdf(pdf({{100, 50, c.contenu}}), 0, 200);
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

// Chaque page à sa taille, dans l'ordre du document ; une page démesurément
// haute est réduite au lieu de demander une surface géante.
TEST(TramePage, ChaquePageASesProportions) {
    const auto document = PdfATramer::ouvrir(std::make_shared<const std::string>(pdf({
        {100, 50, ""},
        {200, 300, ""},
        {10, 100000, "1 0 0 rg 0 0 10 100000 re f"},
    })));
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pages(), 3);
    const struct {
        int page, largeur, hauteur;
    } cas[] = {{0, 720, 360}, {1, 720, 1080}, {2, 2, 720 * 32}};
    for (const auto& c : cas) {
        const auto page = document->tramer(c.page);
        ASSERT_TRUE(page) << c.page;
        EXPECT_EQ(page->largeur, c.largeur) << c.page;
        EXPECT_EQ(page->hauteur, c.hauteur) << c.page;
        EXPECT_EQ(page->rvb.size(), static_cast<std::size_t>(c.largeur) * c.hauteur * 3) << c.page;
    }
    // La page réduite est toujours dessinée.
    const auto haute = document->tramer(2);
    EXPECT_EQ(haute->rvb[0], 0xFF);
    EXPECT_EQ(haute->rvb[1], 0);
}

TEST(TramePage, RefuseCeQuiNeSeDessinePas) {
    const auto bon = pdf({{100, 50, ""}});
    const struct {
        const char* nom;
        std::string pdf;
        int page, largeur;
    } cas[] = {
        {"vide", "", 0, 720},
        {"pas un PDF", "ceci n'est pas une page", 0, 720},
        {"tronqué", bon.substr(0, 40), 0, 720},
        {"page avant la première", bon, -1, 720},
        {"page après la dernière", bon, 1, 720},
        {"largeur nulle", bon, 0, 0},
    };
    for (const auto& c : cas) EXPECT_FALSE(tramerPagePdf(c.pdf, c.page, c.largeur)) << c.nom;
    EXPECT_FALSE(PdfATramer::ouvrir(nullptr));
    EXPECT_FALSE(encoderPng(PageTramee{2, 2, std::vector<unsigned char>(5)})) << "pixels en nombre faux";
}
