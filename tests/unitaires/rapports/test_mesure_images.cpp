// Mesure des images par le compilateur des rapports : une image que nos
// décodeurs lisent mais que le compilateur ne sait pas dessiner est refusée
// à l'insertion par une phrase française, et cède sa place au cadre « Image
// illisible » quand elle vient d'un fichier d'étude, si bien que le rapport
// s'exporte toujours ; toute image admise se montre dans l'aperçu là où le
// PDF l'imprime, dans le même sens, même quand nos lecteurs de métadonnées
// la lisaient autrement que lui ; les images inconnues se mesurent par lots,
// et une image refusée ne condamne pas les autres de son lot.
#include <gtest/gtest.h>
#include <png.h>

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acces/confinement.h"
#include "essai/dossier_essai.h"
#include "images_essai.h"
#include "images_piegees.h"
#include "rapports/compilation.h"
#include "rapports/images.h"
#include "rapports/mesure.h"

using namespace merivo;
using namespace merivo::rapports;
namespace fs = std::filesystem;

namespace {

constexpr auto delai = std::chrono::minutes(1);

// Une page dessinée, en RVB.
struct Trame {
    int largeur = 0, hauteur = 0;
    std::vector<unsigned char> rvb;
    const unsigned char* pixel(int x, int y) const { return rvb.data() + (static_cast<std::size_t>(y) * largeur + x) * 3; }
};

Trame depuisPng(const std::string& png) {
    png_image lu{};
    lu.version = PNG_IMAGE_VERSION;
    Trame t;
    if (!png_image_begin_read_from_memory(&lu, png.data(), png.size())) return t;
    lu.format = PNG_FORMAT_RGB;
    t.rvb.resize(PNG_IMAGE_SIZE(lu));
    if (!png_image_finish_read(&lu, nullptr, t.rvb.data(), 0, nullptr)) return {};
    t.largeur = static_cast<int>(lu.width);
    t.hauteur = static_cast<int>(lu.height);
    return t;
}

// La page du PDF dessinée par poppler à `pixelsParPoint`, sur papier blanc.
Trame depuisPdf(const poppler::page& page, double pixelsParPoint) {
    poppler::page_renderer rendu;
    rendu.set_render_hint(poppler::page_renderer::antialiasing, true);
    rendu.set_image_format(poppler::image::format_argb32);
    const auto image = rendu.render_page(&page, 72 * pixelsParPoint, 72 * pixelsParPoint);
    Trame t{image.width(), image.height(), {}};
    for (int y = 0; y < t.hauteur; ++y)
        for (int x = 0; x < t.largeur; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(image.const_data()) + y * image.bytes_per_row() + x * 4;
            t.rvb.insert(t.rvb.end(), {p[2], p[1], p[0]});
        }
    return t;
}

// Le cadre des pixels qui ne sont pas blancs, en pixels.
struct Cadre {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool vide = true;
};

Cadre cadreNonBlanc(const Trame& t) {
    Cadre c;
    for (int y = 0; y < t.hauteur; ++y)
        for (int x = 0; x < t.largeur; ++x) {
            const auto* p = t.pixel(x, y);
            if (p[0] > 225 && p[1] > 225 && p[2] > 225) continue;
            if (c.vide) c = {x, y, x + 1, y + 1, false};
            c.x0 = std::min(c.x0, x), c.y0 = std::min(c.y0, y), c.x1 = std::max(c.x1, x + 1), c.y1 = std::max(c.y1, y + 1);
        }
    return c;
}

std::string extensionDe(const std::string& nom) { return nom.substr(nom.rfind('.') + 1); }

}  // namespace

// Chaque image que le compilateur ne sait pas dessiner passe nos décodeurs,
// et la mesure la refuse par une phrase qui ne cite rien du compilateur (pas
// même la trace d'un arrêt brutal).
TEST(MesureImages, LeCompilateurEstLeJuge) {
    ControleImages controle(cheminTypstLivre(), delai);
    for (const auto& c : essai::imagesQueLeCompilateurRefuse()) {
        EXPECT_FALSE(motifImageIllisible(c.nom, c.octets)) << c.libelle;
        EXPECT_EQ(controle.motif(c.nom, c.octets).value_or(""),
                  "« " + c.nom + " » ne se dessine pas : le compilateur des rapports la refuse.")
            << c.libelle;
    }
}

// Une étude qui garde de telles images, à côté d'une bonne : chacune cède sa
// place au cadre « Image illisible », la bonne reste, et le rapport s'exporte.
TEST(MesureImages, UneEtudeQuiLesGardeSExporteAvecLeursCadres) {
    std::vector<ImageRapport> images;
    std::string typ;
    for (const auto& c : essai::imagesQueLeCompilateurRefuse()) images.push_back({c.nom, octetsVersBase64(c.octets)});
    images.push_back({"bonne.png", octetsVersBase64(essai::pngPeint(48, 32, essai::peintreQuarts(48, 32)))});
    for (const auto& im : images) typ += "#figure(\n  image(\"" + im.nom + "\", width: 70%),\n  caption: [" + im.nom + "],\n)\n";
    essai::DossierEssai dossier;
    Confinement confinement(dossier.chemin());
    CompilateurRapports compilateur(cheminTypstLivre(), confinement, delai);
    const auto pretes = compilateur.controleImages().preparer(typ, images);
    ASSERT_EQ(pretes.images.size(), images.size());
    for (std::size_t i = 0; i + 1 < images.size(); ++i) {
        EXPECT_EQ(pretes.images[i].nom, images[i].nom + ".illisible.svg");
        EXPECT_NE(pretes.typ.find("image(\"" + images[i].nom + ".illisible.svg\""), std::string::npos) << images[i].nom;
        // La légende, un texte, garde le nom.
        EXPECT_NE(pretes.typ.find("caption: [" + images[i].nom + "]"), std::string::npos) << images[i].nom;
    }
    EXPECT_EQ(pretes.images.back(), images.back());
    const auto pdf = dossier.chemin().parent_path() / "etude.pdf";
    compilateur.exporterRapportPdf({pretes.typ, {}}, pretes.images, "etude", pdf);
    const std::unique_ptr<poppler::document> lu(poppler::document::load_from_file(pdf.string()));
    ASSERT_TRUE(lu);
    EXPECT_GE(lu->pages(), 1);
}

// Toute image admise, posée à sa taille naturelle sur une page à elle :
// l'aperçu tramé et le PDF dessiné par poppler à la même échelle montrent
// ses pixels dans le même cadre (à un point près) et dans le même sens (la
// couleur du milieu de chaque quart du cadre). Les images sont celles que nos
// lecteurs d'EXIF, de densité et de SVG lisaient autrement que le
// compilateur, plus un SVG qui embarque le remplaçant d'une autre image : le
// tramage ne l'échange pas contre elle.
TEST(MesureImages, LApercuMontreCeQueLePdfImprime) {
    auto cas = essai::imagesLuesAutrement();
    cas.push_back({"JPEG ordinaire", "ordinaire.jpg", essai::jpegPeint(48, 32, essai::peintreQuarts(48, 32), false, false)});
    essai::DossierEssai dossier;
    Confinement confinement(dossier.chemin());
    CompilateurRapports compilateur(cheminTypstLivre(), confinement, delai);
    auto& controle = compilateur.controleImages();
    std::vector<ImageRapport> images;
    for (const auto& c : cas) {
        ASSERT_FALSE(controle.motif(c.nom, c.octets)) << c.libelle;
        images.push_back({c.nom, octetsVersBase64(c.octets)});
    }
    {
        // Une photo tournée par son EXIF : son remplaçant est uni, et n'a pas
        // ses proportions.
        const auto& tournee = cas.front();
        ASSERT_EQ(extensionDe(tournee.nom), "jpg");
        const auto mesure = controle.mesures({images.front()}).front();
        ASSERT_TRUE(mesure);
        const auto remplacant = remplacantApercu(tournee.nom, tournee.octets, *mesure);
        ASSERT_TRUE(remplacant);
        const auto svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"96\"><rect width=\"64\" height=\"96\" "
                         "fill=\"#0c0\"/><image x=\"8\" y=\"8\" width=\"48\" height=\"80\" preserveAspectRatio=\"none\" "
                         "href=\"data:image/jpeg;base64," + octetsVersBase64(*remplacant) + "\"/></svg>";
        cas.push_back({"SVG qui embarque le remplaçant d'une autre image", "embarque.svg", essai::octetsDe(svg)});
        ASSERT_FALSE(controle.motif(cas.back().nom, cas.back().octets));
        images.push_back({cas.back().nom, octetsVersBase64(cas.back().octets)});
    }
    std::string typ;
    for (const auto& im : images) typ += "#page(width: auto, height: auto, margin: 8pt, image(\"" + im.nom + "\"))\n";
    const auto pretes = controle.preparer(typ, images);
    ASSERT_EQ(pretes.images, images);
    constexpr int largeurPx = 480;
    const auto apercu = compilateur.compilerApercuPrepare({pretes.typ, {}}, pretes, largeurPx);
    ASSERT_FALSE(apercu.erreur) << *apercu.erreur;
    const auto pdf = dossier.chemin().parent_path() / "imprime.pdf";
    compilateur.exporterRapportPdf({pretes.typ, {}}, pretes.images, "imprime", pdf);
    const std::unique_ptr<poppler::document> imprime(poppler::document::load_from_file(pdf.string()));
    ASSERT_TRUE(imprime);
    ASSERT_EQ(apercu.publiees.size(), cas.size());
    ASSERT_EQ(static_cast<std::size_t>(imprime->pages()), cas.size());
    for (std::size_t i = 0; i < cas.size(); ++i) {
        const auto& c = cas[i];
        const std::unique_ptr<poppler::page> page(imprime->create_page(static_cast<int>(i)));
        const double pixelsParPoint = largeurPx / page->page_rect(poppler::media_box).width();
        const auto vue = depuisPng(*compilateur.pageApercu(apercu.publiees[i].id));
        const auto papier = depuisPdf(*page, pixelsParPoint);
        const auto a = cadreNonBlanc(vue), b = cadreNonBlanc(papier);
        ASSERT_FALSE(a.vide || b.vide) << c.libelle;
        for (const auto [x, y] : {std::pair{a.x0 - b.x0, a.y0 - b.y0}, {a.x1 - b.x1, a.y1 - b.y1}}) {
            EXPECT_LE(std::abs(x) / pixelsParPoint, 1.0) << c.libelle << " : cadre décalé de " << x << " pixels";
            EXPECT_LE(std::abs(y) / pixelsParPoint, 1.0) << c.libelle << " : cadre décalé de " << y << " pixels";
        }
        for (int q = 0; q < 4; ++q) {
            const auto milieu = [&](const Cadre& k, const Trame& t) {
                const int x = k.x0 + (k.x1 - k.x0) * (1 + 2 * (q % 2)) / 4, y = k.y0 + (k.y1 - k.y0) * (1 + 2 * (q / 2)) / 4;
                return t.pixel(std::min(x, t.largeur - 1), std::min(y, t.hauteur - 1));
            };
            const auto* p = milieu(a, vue);
            const auto* r = milieu(b, papier);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], r[k], 48) << c.libelle << ", quart " << q << ", canal " << k;
        }
    }
}

namespace {

// Le compilateur livré, derrière un script qui note chacun de ses
// lancements.
struct TypstCompte {
    fs::path chemin, journal;
    explicit TypstCompte(const essai::DossierEssai& dossier) {
        const auto ici = dossier.chemin().parent_path();
        fs::create_directories(ici);
        chemin = ici / "typst-compte";
        journal = ici / "lancements";
        std::ofstream(chemin) << "#!/bin/sh\necho \"$@\" >> '" << journal.string() << "'\nexec '" << cheminTypstLivre().string()
                              << "' \"$@\"\n";
        fs::permissions(chemin, fs::perms::owner_all);
    }
    int lancements() const {
        std::ifstream f(journal);
        int n = 0;
        for (std::string l; std::getline(f, l);) ++n;
        return n;
    }
};

}  // namespace

// Des images inconnues se mesurent en un lancement ; un lot qui contient une
// image refusée se remesure image par image, et seule celle-là est refusée ;
// une image déjà mesurée ne relance rien.
TEST(MesureImages, UnLotPuisChaqueImageSeule) {
    const auto peinte = [](int largeur) { return essai::pngPeint(largeur, 20, essai::peintreQuarts(largeur, 20)); };
    const std::vector<ImageRapport> bonnes = {{"a.png", octetsVersBase64(peinte(10))},
                                              {"b.svg", octetsVersBase64(essai::octetsDe(
                                                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\"/>"))},
                                              {"c.gif", octetsVersBase64(essai::gifMinimal(30, 20, false))}};
    essai::DossierEssai dossier;
    TypstCompte typst(dossier);
    ControleImages controle(typst.chemin, delai);
    const auto mesures = controle.mesures(bonnes);
    EXPECT_EQ(typst.lancements(), 1);
    const std::vector<std::pair<double, double>> tailles = {{10, 20}, {30, 15}, {30, 20}};
    for (std::size_t i = 0; i < bonnes.size(); ++i) {
        ASSERT_TRUE(mesures[i]) << bonnes[i].nom;
        EXPECT_NEAR(mesures[i]->largeurPt, tailles[i].first, 1e-6) << bonnes[i].nom;
        EXPECT_NEAR(mesures[i]->hauteurPt, tailles[i].second, 1e-6) << bonnes[i].nom;
    }
    EXPECT_EQ(controle.mesures(bonnes), mesures);
    EXPECT_EQ(typst.lancements(), 1);

    const auto refusee = essai::imagesQueLeCompilateurRefuse().front();
    std::vector<ImageRapport> lot = {{"d.png", octetsVersBase64(peinte(11))},
                                     {refusee.nom, octetsVersBase64(refusee.octets)},
                                     {"e.png", octetsVersBase64(peinte(12))}};
    const auto suite = controle.mesures(lot);
    EXPECT_EQ(typst.lancements(), 1 + 1 + 3);
    EXPECT_TRUE(suite[0] && suite[2]);
    EXPECT_FALSE(suite[1]);
    EXPECT_EQ(controle.motif(refusee.nom, refusee.octets).value_or(""),
              "« " + refusee.nom + " » ne se dessine pas : le compilateur des rapports la refuse.");
    EXPECT_EQ(typst.lancements(), 5);
}
