// Trame des pages d'aperçu : dimensions, feuille blanche, données incluses
// dessinées, références externes jamais lues, SVG illisible refusé.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "essai/dossier_essai.h"
#include "rapports/trame_page.h"

using namespace merivo::rapports;

namespace {

struct Image {
    int largeur = 0, hauteur = 0;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{nullptr, cairo_surface_destroy};
    // Couleur d'un pixel en 0xRRGGBB.
    std::uint32_t pixel(int x, int y) const {
        const auto* ligne = cairo_image_surface_get_data(surface.get()) + y * cairo_image_surface_get_stride(surface.get());
        return reinterpret_cast<const std::uint32_t*>(ligne)[x] & 0xFFFFFFu;
    }
};

Image decoder(const std::string& png) {
    struct Lecture {
        const std::string* octets;
        std::size_t pos = 0;
    } lecture{&png};
    Image r;
    r.surface.reset(cairo_image_surface_create_from_png_stream(
        [](void* c, unsigned char* dest, unsigned int n) {
            auto* l = static_cast<Lecture*>(c);
            if (l->pos + n > l->octets->size()) return CAIRO_STATUS_READ_ERROR;
            std::copy_n(l->octets->data() + l->pos, n, dest);
            l->pos += n;
            return CAIRO_STATUS_SUCCESS;
        },
        &lecture));
    if (cairo_surface_status(r.surface.get()) != CAIRO_STATUS_SUCCESS) return r;
    cairo_surface_flush(r.surface.get());
    r.largeur = cairo_image_surface_get_width(r.surface.get());
    r.hauteur = cairo_image_surface_get_height(r.surface.get());
    return r;
}

std::string page(const std::string& contenu) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"100pt\" height=\"50pt\" viewBox=\"0 0 100 50\">" +
           contenu + "</svg>";
}

constexpr std::uint32_t blanc = 0xFFFFFF, noir = 0x000000, rouge = 0xFF0000;
// Un carré rouge en SVG, en data: comme le compilateur inclut les figures.
const std::string rougeSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\" "
    "fill=\"#f00\"/></svg>";
const std::string rougeBase64 =
    "PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciIHdpZHRoPSIxMCIgaGVpZ2h0PSIxMCI+PHJlY3Qgd2lkdGg9"
    "IjEwIiBoZWlnaHQ9IjEwIiBmaWxsPSIjZjAwIi8+PC9zdmc+";

}  // namespace

TEST(TramePage, DessineLaPageALaLargeurDemandee) {
    essai::DossierEssai dossier;
    dossier.ecrire("rouge.svg", rougeSvg);
    const auto fichier = (dossier / "rouge.svg").string();
    struct Cas {
        const char* nom;
        std::string contenu;
        std::uint32_t gauche, droite;  // au milieu de chaque moitié de la page
    };
    const Cas cas[] = {
        {"moitié gauche noire", "<rect width=\"50\" height=\"50\" fill=\"#000\"/>", noir, blanc},
        // Sans fond peint, la feuille reste blanche et opaque.
        {"rien de peint", "", blanc, blanc},
        {"figure incluse", "<image x=\"50\" width=\"50\" height=\"50\" xlink:href=\"data:image/svg+xml;base64," +
                               rougeBase64 + "\"/>", blanc, rouge},
        // Une page ne lit rien hors d'elle-même, ni par chemin absolu ni relatif.
        {"fichier par chemin", "<image width=\"50\" height=\"50\" xlink:href=\"file://" + fichier + "\"/>", blanc, blanc},
        {"fichier relatif", "<image width=\"50\" height=\"50\" href=\"rouge.svg\"/>", blanc, blanc},
    };
    for (const auto& c : cas) {
        const auto png = tramerPageSvg(page(c.contenu), 200);
        ASSERT_TRUE(png) << c.nom;
        EXPECT_EQ(png->rfind("\x89PNG\r\n\x1a\n", 0), 0u) << c.nom;
        const auto image = decoder(*png);
        ASSERT_EQ(image.largeur, 200) << c.nom;
        EXPECT_EQ(image.hauteur, 100) << c.nom;
        EXPECT_EQ(image.pixel(50, 50), c.gauche) << c.nom;
        EXPECT_EQ(image.pixel(150, 50), c.droite) << c.nom;
    }
}

TEST(TramePage, RefuseCeQuiNeSeDessinePas) {
    const struct {
        const char* nom;
        std::string svg;
        int largeur;
    } cas[] = {
        {"vide", "", 720},
        {"pas du SVG", "ceci n'est pas une page", 720},
        {"XML tronqué", page("<rect width=\"50\"").substr(0, 60), 720},
        {"largeur nulle", page(""), 0},
        {"sans dimensions", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", 720},
        {"proportions aberrantes",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1pt\" height=\"100000pt\" viewBox=\"0 0 1 100000\"/>", 720},
    };
    for (const auto& c : cas) EXPECT_FALSE(tramerPageSvg(c.svg, c.largeur)) << c.nom;
}
