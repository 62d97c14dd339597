// L'orientation qu'une page de mesure montre : nos pixels, tournés de chacune
// des huit façons et ramenés à la grille de la page dessinée, la plus proche
// l'emporte ; à égalité (une image symétrique), la plus petite ; aucune
// quand nos pixels n'ont les proportions de la page dans aucun sens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "images/mesure.h"
#include "images/orientation.h"
#include "images_essai.h"
#include "images_piegees.h"

using namespace merivo::images;

namespace {

// La page de mesure telle que poppler la dessinerait : l'image tournée,
// réduite à `cote` pixels sur son plus grand côté, opaque.
ImageRgba dessin(const essai::Octets& png, int orientation, std::uint32_t cote) {
    auto image = decoderReduite(FormatImage::png, png, {1000, 1000}, 1u << 20).value();
    orienter(image, orientation);
    const double f = static_cast<double>(cote) / std::max(image.largeur, image.hauteur);
    ImageRgba d;
    d.largeur = d.source.largeur = static_cast<std::uint32_t>(std::lround(image.largeur * f));
    d.hauteur = d.source.hauteur = static_cast<std::uint32_t>(std::lround(image.hauteur * f));
    for (std::uint32_t y = 0; y < d.hauteur; ++y)
        for (std::uint32_t x = 0; x < d.largeur; ++x) {
            const auto sx = std::min<std::uint32_t>(image.largeur - 1, static_cast<std::uint32_t>((x + 0.5) / f));
            const auto sy = std::min<std::uint32_t>(image.hauteur - 1, static_cast<std::uint32_t>((y + 0.5) / f));
            const auto* p = image.pixels.data() + (std::size_t{sy} * image.largeur + sx) * 4;
            d.pixels.insert(d.pixels.end(), {p[0], p[1], p[2], 255});
        }
    return d;
}

}  // namespace

TEST(MesureImage, LOrientationSeLitAuDessin) {
    const auto quarts = essai::pngPeint(120, 80, essai::peintreQuarts(120, 80));
    for (int o = 1; o <= 8; ++o) {
        const bool echange = o >= 5;
        // La page à 72 points par pouce : un point par pixel orienté.
        const double l = echange ? 80 : 120, h = echange ? 120 : 80;
        EXPECT_EQ(orientationDessinee(FormatImage::png, quarts, dessin(quarts, o, cotePageComparee), l, h), o) << o;
        // Une autre densité ne change rien : seules les proportions comptent.
        EXPECT_EQ(orientationDessinee(FormatImage::png, quarts, dessin(quarts, o, 40), l / 3, h / 3), o) << o;
    }
    // Une image carrée essaie les huit ; les quarts d'un carré les
    // distinguent toutes.
    const auto carre = essai::pngPeint(64, 64, essai::peintreQuarts(64, 64));
    for (int o = 1; o <= 8; ++o) EXPECT_EQ(orientationDessinee(FormatImage::png, carre, dessin(carre, o, 64), 64, 64), o) << o;
    // Une image symétrique de gauche à droite : 1 et 2 se confondent, 1
    // l'emporte ; 3 et 4 de même, 3 l'emporte.
    const auto bandes = essai::pngPeint(90, 60, [](int, int y) {
        return y < 30 ? essai::Rgba{200, 0, 0, 255} : essai::Rgba{0, 0, 200, 255};
    });
    EXPECT_EQ(orientationDessinee(FormatImage::png, bandes, dessin(bandes, 2, 64), 90, 60), 1);
    EXPECT_EQ(orientationDessinee(FormatImage::png, bandes, dessin(bandes, 4, 64), 90, 60), 3);
    // Une page qui n'a les proportions de nos pixels dans aucun sens : le
    // compilateur ne lit pas la même image que nous.
    EXPECT_FALSE(orientationDessinee(FormatImage::png, quarts, dessin(quarts, 1, 64), 100, 100));
    EXPECT_FALSE(orientationDessinee(FormatImage::png, essai::octetsDe("pas une image"), dessin(quarts, 1, 64), 120, 80));
}
