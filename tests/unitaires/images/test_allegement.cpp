// Pages allégées avant le tramage : chaque image prend la taille des pixels
// qu'elle couvre, transformations comprises ; une image vue sur plusieurs
// pages se réduit une fois, assez grande pour toutes ; ce qui ne se décode
// pas ne se dessine pas ; une page illisible reste telle quelle.
#include <gtest/gtest.h>
#include <png.h>
#include <sodium.h>

#include <regex>
#include <string>
#include <vector>

#include "images/allegement.h"
#include "images_essai.h"

using namespace merivo::images;

namespace {

std::string base64(const essai::Octets& o) {
    std::string r(sodium_base64_ENCODED_LEN(o.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(r.data(), r.size(), o.data(), o.size(), sodium_base64_VARIANT_ORIGINAL);
    r.pop_back();
    return r;
}

essai::Octets depuisBase64(std::string_view t) {
    essai::Octets o(t.size() / 4 * 3 + 3);
    std::size_t n = 0;
    if (sodium_base642bin(o.data(), o.size(), t.data(), t.size(), nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        throw std::runtime_error("Base64");
    o.resize(n);
    return o;
}

std::string uriPng(const essai::Octets& o) { return "data:image/png;base64," + base64(o); }

// Une page de 100 × 50 unités, tramée à 200 pixels de large : 2 pixels par
// unité.
std::string page(const std::string& contenu, const std::string& avant = "") {
    return avant + "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                   "viewBox=\"0 0 100 50\" width=\"100pt\" height=\"50pt\">" +
           contenu + "</svg>";
}
constexpr Taille cadre{200, 200 * 32};

std::string image(const std::string& uri, const std::string& attributs = "width=\"40\" height=\"20\"") {
    return "<image " + attributs + " preserveAspectRatio=\"none\" xlink:href=\"" + uri + "\"/>";
}

// Les data: URI que porte une page, dans l'ordre.
std::vector<std::string> uris(const std::string& svg) {
    std::vector<std::string> r;
    static const std::regex lien("href=\"(data:[^\"]*)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), lien); it != std::sregex_iterator(); ++it) r.push_back((*it)[1]);
    return r;
}

// Les dimensions du PNG d'un data: URI.
Taille taillePng(const std::string& uri) {
    const std::string entete = "data:image/png;base64,";
    if (uri.rfind(entete, 0) != 0) return {};
    const auto o = depuisBase64(std::string_view(uri).substr(entete.size()));
    if (o.size() < 24) return {};
    const auto mot = [&](std::size_t i) {
        return std::uint32_t{o[i]} << 24 | std::uint32_t{o[i + 1]} << 16 | std::uint32_t{o[i + 2]} << 8 | o[i + 3];
    };
    return {mot(16), mot(20)};
}

const essai::Octets& source400x200() {
    static const auto png = essai::pngPeint(400, 200, [](int x, int) { return x < 200 ? essai::Rgba{200, 0, 0, 255} : essai::Rgba{0, 0, 200, 255}; },
                                            PNG_COLOR_TYPE_RGB);
    return png;
}

}  // namespace

// Une image de 400 × 200 pixels posée de diverses façons sur une page à 2
// pixels par unité : son remplaçant a la taille qu'elle couvre.
TEST(AllegementPages, ChaqueImagePrendLaTailleQuElleCouvre) {
    const auto uri = uriPng(source400x200());
    const struct {
        const char* libelle;
        std::string contenu;
        Taille attendue;
    } cas[] = {
        {"40 × 20 unités", image(uri), {80, 40}},
        {"dans un groupe agrandi deux fois", "<g transform=\"matrix(2 0 0 2 5 5)\">" + image(uri) + "</g>", {160, 80}},
        {"groupes imbriqués", "<g transform=\"scale(2)\"><g transform=\"translate(3, 4) scale(1.5)\">" + image(uri) + "</g></g>",
         {240, 120}},
        {"tournée d'un quart de tour", "<g transform=\"rotate(90)\">" + image(uri) + "</g>", {80, 40}},
        // 40 pixels de large mais 80 de haut : la hauteur décide.
        {"déformée", "<g transform=\"scale(0.5, 2)\">" + image(uri) + "</g>", {160, 80}},
        {"transformée elle-même", image(uri, "transform=\"matrix(0.5 0 0 0.5 10 10)\" width=\"40\" height=\"20\""), {40, 20}},
        {"au-delà de sa taille : jamais agrandie", image(uri, "width=\"100\" height=\"50\" transform=\"scale(4)\""), {400, 200}},
        // Dans un motif, sa taille dépend de qui s'en sert : deux fois la
        // page.
        {"dans un motif", "<defs><pattern id=\"m\" width=\"10\" height=\"10\">" + image(uri, "width=\"10\" height=\"5\"") +
                              "</pattern></defs>",
         {400, 200}},
        {"largeur en pourcentage", image(uri, "width=\"50%\" height=\"20\""), {400, 200}},
        {"transformation illisible", "<g transform=\"matrix(2 0 0)\">" + image(uri) + "</g>", {400, 200}},
    };
    for (const auto& c : cas) {
        ImagesReduites images;
        const auto allegee = allegerPage(page(c.contenu), cadre, images);
        const auto liens = uris(allegee.svg);
        ASSERT_EQ(liens.size(), 1u) << c.libelle;
        const auto t = taillePng(liens[0]);
        EXPECT_EQ(t.largeur, c.attendue.largeur) << c.libelle;
        EXPECT_EQ(t.hauteur, c.attendue.hauteur) << c.libelle;
        // Rien d'autre ne bouge dans la page.
        EXPECT_EQ(std::regex_replace(allegee.svg, std::regex("href=\"data:[^\"]*\""), "href=\"\""),
                  std::regex_replace(page(c.contenu), std::regex("href=\"data:[^\"]*\""), "href=\"\""))
            << c.libelle;
        EXPECT_FALSE(allegee.illimitee) << c.libelle;
    }
}

// Une image vue sur plusieurs pages : la réduction faite pour une petite
// place ne sert pas une plus grande ; la plus grande sert ensuite les
// petites.
TEST(AllegementPages, UneImageSeReduitPourToutesSesPages) {
    const auto uri = uriPng(source400x200());
    ImagesReduites images;
    const std::vector<std::pair<std::string, Taille>> pages = {
        {image(uri, "width=\"10\" height=\"5\""), {20, 10}},
        {image(uri), {80, 40}},
        {image(uri, "width=\"10\" height=\"5\""), {80, 40}},
    };
    for (const auto& [contenu, attendue] : pages) {
        const auto liens = uris(allegerPage(page(contenu), cadre, images).svg);
        ASSERT_EQ(liens.size(), 1u);
        EXPECT_EQ(taillePng(liens[0]).largeur, attendue.largeur);
        EXPECT_EQ(taillePng(liens[0]).hauteur, attendue.hauteur);
    }
}

// Ce que librsvg lirait autrement qu'elle : un lien écrit en entités, une
// image SVG qui embarque une grande image (réduite à son tour, dans son
// repère), une image qui ne se décode pas ou d'un type que le rapport ne
// connaît pas (remplacée par un pixel transparent).
TEST(AllegementPages, ToutLienDataEstAllege) {
    const auto png = uriPng(source400x200());
    const auto transparent = [](const std::string& uri) { return taillePng(uri).largeur == 1 && taillePng(uri).hauteur == 1; };
    {
        ImagesReduites images;
        const auto liens = uris(allegerPage(page(image("&#100;ata:image/png;base64," + png.substr(22))), cadre, images).svg);
        ASSERT_EQ(liens.size(), 1u);
        EXPECT_EQ(taillePng(liens[0]).largeur, 80u);
    }
    {
        // Une image SVG de 200 × 100 unités, posée sur 40 × 20 unités de la
        // page (80 × 40 pixels), qui porte l'image de 400 × 200 sur toute sa
        // surface.
        const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 200 100\">" +
                                image(png, "width=\"200\" height=\"100\"") + "</svg>";
        ImagesReduites images;
        const auto liens = uris(allegerPage(page(image("data:image/svg+xml;base64," + base64(essai::octetsDe(svg)))), cadre, images).svg);
        ASSERT_EQ(liens.size(), 1u);
        const std::string entete = "data:image/svg+xml;base64,";
        ASSERT_EQ(liens[0].rfind(entete, 0), 0u) << liens[0].substr(0, 60);
        const auto interieur = depuisBase64(std::string_view(liens[0]).substr(entete.size()));
        const auto liensInterieurs = uris(std::string(interieur.begin(), interieur.end()));
        ASSERT_EQ(liensInterieurs.size(), 1u);
        EXPECT_EQ(taillePng(liensInterieurs[0]).largeur, 80u);
        EXPECT_EQ(taillePng(liensInterieurs[0]).hauteur, 40u);
    }
    for (const auto& uri : {std::string("data:image/png;base64,Y2VjaSBlc3QgdW4gdGV4dGU="), std::string("data:image/png;base64,%%%"),
                            "data:image/bmp;base64," + png.substr(22)}) {
        ImagesReduites images;
        const auto liens = uris(allegerPage(page(image(uri)), cadre, images).svg);
        ASSERT_EQ(liens.size(), 1u) << uri.substr(0, 40);
        EXPECT_TRUE(transparent(liens[0])) << uri.substr(0, 40);
    }
    // Un lien interne ou vers un fichier ne se touche pas.
    ImagesReduites images;
    const auto interne = page("<use xlink:href=\"#g\"/>" + image("/etc/hostname"));
    EXPECT_EQ(allegerPage(interne, cadre, images).svg, interne);
}

// Une page que l'allègement ne lit pas reste telle quelle, limites de
// libxml2 comprises ; une image SVG de plus de 9 millions de caractères les
// lève, une image matricielle de même poids n'en a plus besoin une fois
// réduite.
TEST(AllegementPages, PagesIllisiblesEtLimitesDeLibxml) {
    const auto png = uriPng(source400x200());
    const auto grosPng = uriPng(essai::pngGrand(1590, 1590, true));
    ASSERT_GT(grosPng.size(), 10'000'000u);
    for (const auto& illisible : {page(image(png), "<!DOCTYPE svg [<!ENTITY e \"x\">]>"), page(image(png)).substr(0, 300),
                                  std::string("<g>") + image(png) + "</g>", page(image(grosPng), "<!DOCTYPE svg>")}) {
        ImagesReduites images;
        const auto allegee = allegerPage(illisible, cadre, images);
        EXPECT_EQ(allegee.svg, illisible);
        EXPECT_FALSE(allegee.illimitee);
    }
    const auto grosSvg = "data:image/svg+xml;base64," +
                         base64(essai::octetsDe("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><desc>" +
                                                std::string(7'000'000, 'x') + "</desc></svg>"));
    ImagesReduites images;
    EXPECT_TRUE(allegerPage(page(image(grosSvg)), cadre, images).illimitee);
    const auto allegee = allegerPage(page(image(grosPng)), cadre, images);
    EXPECT_FALSE(allegee.illimitee);
    EXPECT_LT(allegee.svg.size(), 100'000u);
}
