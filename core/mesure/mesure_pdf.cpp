// Programme de mesure des images d'un rapport : il lit le PDF que le
// compilateur des rapports a composé des images seules, une page chacune
// (rapports/mesure.h), et dit pour chacune sa taille naturelle et
// l'orientation que le compilateur lui a donnée.
//
//   merivo_mesure <PDF> <image>…
//
// Une image par page, dans l'ordre ; son extension dit son format. Sortie
// standard : une ligne par page, « largeur hauteur orientation » (points,
// puis 1 à 8 ; 0 quand nos décodeurs ne lisent pas l'image comme le
// compilateur : aucune orientation ne redonne la page). Un PDF illisible, ou
// qui ne compte pas une page par image : code 3 ; une ligne de commande
// refusée : code 2 ; une phrase sur la sortie d'erreur, rien sur la sortie
// standard.
//
// Lire un PDF écrit d'après une image venue de l'extérieur est l'affaire
// d'un programme à part : un défaut de poppler n'emporte que lui, jamais le
// cœur.
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "images/decodage.h"
#include "images/mesure.h"

namespace {

namespace images = merivo::images;

int refuser(int code, const std::string& phrase) {
    std::fputs((phrase + "\n").c_str(), stderr);
    return code;
}

std::optional<images::FormatImage> formatDe(std::string_view chemin) {
    const auto point = chemin.rfind('.');
    if (point == std::string_view::npos) return std::nullopt;
    std::string e(chemin.substr(point + 1));
    for (auto& c : e) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (e == "png") return images::FormatImage::png;
    if (e == "jpg" || e == "jpeg") return images::FormatImage::jpeg;
    if (e == "gif") return images::FormatImage::gif;
    if (e == "webp") return images::FormatImage::webp;
    return std::nullopt;
}

bool estSvg(std::string_view chemin) {
    return chemin.size() > 4 && (chemin.substr(chemin.size() - 4) == ".svg" || chemin.substr(chemin.size() - 4) == ".SVG");
}

// La page dessinée sur le papier blanc de poppler, en RGBA. poppler rend
// chaque pixel en mot de 32 bits 0xAARRGGBB : sur une machine
// petit-boutiste, octets B, G, R puis A.
images::ImageRgba versRgba(const poppler::image& rendu) {
    images::ImageRgba r;
    r.largeur = static_cast<std::uint32_t>(std::max(rendu.width(), 0));
    r.hauteur = static_cast<std::uint32_t>(std::max(rendu.height(), 0));
    r.source = {r.largeur, r.hauteur};
    r.pixels.resize(std::size_t{r.largeur} * r.hauteur * 4);
    const auto* donnees = reinterpret_cast<const std::uint8_t*>(rendu.const_data());
    for (std::uint32_t y = 0; y < r.hauteur; ++y) {
        const auto* ligne = donnees + static_cast<std::size_t>(y) * static_cast<std::size_t>(rendu.bytes_per_row());
        for (std::uint32_t x = 0; x < r.largeur; ++x) {
            auto* p = r.pixels.data() + (std::size_t{y} * r.largeur + x) * 4;
            p[0] = ligne[x * 4 + 2];
            p[1] = ligne[x * 4 + 1];
            p[2] = ligne[x * 4];
            p[3] = 255;
        }
    }
    return r;
}

std::string nombre(double v) {
    std::array<char, 32> t{};
    const auto [fin, erreur] = std::to_chars(t.data(), t.data() + t.size(), v);
    return erreur == std::errc() ? std::string(t.data(), fin) : std::string("0");
}

void sansMessages(const std::string&, void*) {}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return refuser(2, "Usage : merivo_mesure <PDF> <image>…");
    const std::size_t n = static_cast<std::size_t>(argc) - 2;
    for (std::size_t i = 0; i < n; ++i)
        if (!estSvg(argv[2 + i]) && !formatDe(argv[2 + i]))
            return refuser(2, std::string("Image refusée : « ") + argv[2 + i] + " » n'a pas l'extension d'une image de rapport.");
    // poppler signale sur la sortie d'erreur ce qu'il tolère dans un PDF ;
    // seul compte ce qu'il en lit.
    poppler::set_debug_error_function(sansMessages, nullptr);
    const std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(argv[1]));
    if (!pdf || pdf->is_locked()) return refuser(3, "PDF illisible.");
    if (pdf->pages() < 0 || static_cast<std::size_t>(pdf->pages()) != n)
        return refuser(3, "Le PDF compte " + std::to_string(pdf->pages()) + " pages pour " + std::to_string(n) + " images.");

    poppler::page_renderer rendu;
    rendu.set_render_hint(poppler::page_renderer::antialiasing, true);
    rendu.set_image_format(poppler::image::format_argb32);
    std::string sortie;
    for (std::size_t i = 0; i < n; ++i) {
        const std::unique_ptr<poppler::page> page(pdf->create_page(static_cast<int>(i)));
        if (!page) return refuser(3, "PDF illisible : la page " + std::to_string(i + 1) + " ne se lit pas.");
        const auto cadre = page->page_rect(poppler::media_box);
        const double largeur = cadre.width(), hauteur = cadre.height();
        if (!(largeur > 0) || !(hauteur > 0))
            return refuser(3, "PDF illisible : la page " + std::to_string(i + 1) + " n'a pas de taille.");
        int orientation = 1;
        if (const auto format = formatDe(argv[2 + i])) {
            std::ifstream f(argv[2 + i], std::ios::binary);
            const std::vector<std::uint8_t> octets((std::istreambuf_iterator<char>(f)), {});
            const double resolution = 72.0 * images::cotePageComparee / std::max(largeur, hauteur);
            const auto dessin = rendu.render_page(page.get(), resolution, resolution);
            orientation = dessin.is_valid()
                              ? images::orientationDessinee(*format, octets, versRgba(dessin), largeur, hauteur).value_or(0)
                              : 0;
        }
        sortie += nombre(largeur) + " " + nombre(hauteur) + " " + std::to_string(orientation) + "\n";
    }
    std::fputs(sortie.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
