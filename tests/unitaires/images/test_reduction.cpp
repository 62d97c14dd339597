// Images décodées réduites : chaque format et chaque forme de fichier rend
// ses pixels à leur place (moitiés de couleurs différentes, transparence,
// entrelacement, vue décalée d'un GIF) ; la taille réduite garde les
// proportions, n'agrandit jamais et reste sous sa borne.
#include <gtest/gtest.h>
#include <png.h>

#include <optional>
#include <string>

#include "images/reduction.h"
#include "images_essai.h"

using namespace merivo::images;
using essai::Rgba;

namespace {

constexpr Rgba rouge{220, 30, 40, 255}, bleu{20, 60, 230, 255}, gris{128, 128, 128, 255}, transparent{0, 0, 0, 0};

// Moitié gauche `gauche`, moitié droite `droite`.
essai::Peintre moities(Rgba gauche, Rgba droite, int largeur) {
    return [=](int x, int) { return x < largeur / 2 ? gauche : droite; };
}

Rgba pixel(const ImageRgba& image, std::uint32_t x, std::uint32_t y) {
    const auto* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.largeur + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace

// Chaque image de 64 × 32, moitié gauche et moitié droite, réduite à 2 × 1 :
// chaque pixel réduit est la couleur de sa moitié.
TEST(ReductionImages, ChaqueFormatRendSesPixelsASaPlace) {
    const auto peintre = moities(rouge, bleu, 64);
    const auto demiTransparent = moities(transparent, bleu, 64);
    const struct {
        const char* libelle;
        FormatImage format;
        essai::Octets octets;
        Rgba gauche, droite;
        int tolerance;  // JPEG : avec pertes
    } cas[] = {
        {"PNG RVB", FormatImage::png, essai::pngPeint(64, 32, peintre, PNG_COLOR_TYPE_RGB), rouge, bleu, 0},
        {"PNG RGBA entrelacé, moitié transparente", FormatImage::png,
         essai::pngPeint(64, 32, demiTransparent, PNG_COLOR_TYPE_RGB_ALPHA, true), transparent, bleu, 0},
        {"PNG à palette, transparence tRNS", FormatImage::png, essai::pngPeint(64, 32, demiTransparent, PNG_COLOR_TYPE_PALETTE),
         transparent, bleu, 0},
        {"PNG gris 16 bits", FormatImage::png, essai::pngPeint(64, 32, moities(gris, rouge, 64), PNG_COLOR_TYPE_GRAY, false, 16),
         gris, {220, 220, 220, 255}, 0},
        {"JPEG", FormatImage::jpeg, essai::jpegPeint(64, 32, peintre), rouge, bleu, 8},
        {"JPEG gris", FormatImage::jpeg, essai::jpegPeint(64, 32, moities(gris, rouge, 64), true), gris, {220, 220, 220, 255}, 8},
        {"GIF entrelacé, moitié transparente", FormatImage::gif, essai::gifPeint(64, 32, 0, 0, 64, 32, demiTransparent, true),
         transparent, bleu, 0},
        // Une vue qui ne couvre que la moitié droite de l'écran.
        {"GIF à vue décalée", FormatImage::gif, essai::gifPeint(64, 32, 32, 0, 32, 32, peintre), transparent, bleu, 0},
        {"WebP sans perte", FormatImage::webp, essai::webpPeint(64, 32, peintre), rouge, bleu, 0},
    };
    for (const auto& c : cas) {
        const auto image = decoderReduite(c.format, c.octets, {2, 1}, 1'000'000);
        ASSERT_TRUE(image) << c.libelle;
        EXPECT_EQ(image->source.largeur, 64u) << c.libelle;
        EXPECT_EQ(image->source.hauteur, 32u) << c.libelle;
        ASSERT_EQ(image->largeur, 2u) << c.libelle;
        ASSERT_EQ(image->hauteur, 1u) << c.libelle;
        for (const auto& [x, attendu] : {std::pair{0u, c.gauche}, {1u, c.droite}}) {
            const auto lu = pixel(*image, x, 0);
            // La couleur d'un pixel transparent ne compte pas.
            for (int k = attendu[3] == 0 ? 3 : 0; k < 4; ++k)
                EXPECT_NEAR(lu[k], attendu[k], c.tolerance) << c.libelle << ", pixel " << x << ", canal " << k;
        }
        EXPECT_EQ(image->opaque, c.gauche[3] == 255) << c.libelle;
    }
}

// Un bord transparent n'assombrit pas ce qu'il touche : la moyenne d'un
// pixel bleu et d'un transparent est un bleu à demi transparent.
TEST(ReductionImages, LaTransparenceNAssombritPas) {
    const auto png = essai::pngPeint(2, 2, moities(transparent, bleu, 2), PNG_COLOR_TYPE_RGB_ALPHA);
    const auto image = decoderReduite(FormatImage::png, png, {1, 1}, 1'000'000);
    ASSERT_TRUE(image);
    const auto lu = pixel(*image, 0, 0);
    EXPECT_EQ(lu, (Rgba{bleu[0], bleu[1], bleu[2], 128}));
}

TEST(ReductionImages, TailleReduite) {
    const struct {
        Taille source, couverte;
        std::uint64_t pixelsMax;
        Taille attendue;
    } cas[] = {
        // Le plus petit facteur qui couvre les deux côtés, proportions gardées.
        {{7071, 7071}, {408, 408}, 12'000'000, {408, 408}},
        {{2000, 1000}, {100, 100}, 12'000'000, {200, 100}},
        {{1000, 2000}, {300, 100}, 12'000'000, {300, 600}},
        // Jamais d'agrandissement.
        {{640, 480}, {1440, 1080}, 12'000'000, {640, 480}},
        {{10, 10}, {0, 0}, 12'000'000, {1, 1}},
        // Au plus pixelsMax, proportions gardées.
        {{8000, 4000}, {8000, 4000}, 2'000'000, {2000, 1000}},
    };
    for (const auto& c : cas) {
        const auto t = tailleReduite(c.source, c.couverte, c.pixelsMax);
        EXPECT_EQ(t.largeur, c.attendue.largeur) << c.source.largeur << " × " << c.source.hauteur;
        EXPECT_EQ(t.hauteur, c.attendue.hauteur) << c.source.largeur << " × " << c.source.hauteur;
    }
}

// Ce qui ne se dessine pas ne rend rien : contenu brouillé, image animée,
// image qui compte plus de pixels que la borne donnée.
TEST(ReductionImages, CeQuiNeSeDessinePasNeRendRien) {
    EXPECT_FALSE(decoderReduite(FormatImage::png, essai::pngIdatCorrompu(64, 64), {8, 8}, 1'000'000));
    EXPECT_FALSE(decoderReduite(FormatImage::webp, essai::webpAnime(), {8, 8}, 1'000'000));
    EXPECT_FALSE(decoderReduite(FormatImage::jpeg, essai::octetsDe("pas un JPEG"), {8, 8}, 1'000'000));
    EXPECT_FALSE(decoderReduite(FormatImage::png, essai::pngEnTete(30000, 30000), {8, 8}, 1'000'000));
    EXPECT_TRUE(decoderReduite(FormatImage::png, essai::png(64, 64), {8, 8}, 1'000'000, 64 * 64));
    EXPECT_FALSE(decoderReduite(FormatImage::png, essai::png(64, 64), {8, 8}, 1'000'000, 64 * 64 - 1));
}
