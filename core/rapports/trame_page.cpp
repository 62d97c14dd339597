#include "rapports/trame_page.h"

#include <dlfcn.h>
#include <png.h>

#include <csetjmp>
#include <new>

#include "rapports/trame_module.h"

namespace merivo::rapports {

namespace {

void ajouterOctets(png_structp png, png_bytep octets, png_size_t taille) {
    try {
        static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(octets), taille);
    } catch (const std::bad_alloc&) {
        // Une exception ne traverse pas libpng, écrite en C : l'échec passe
        // par son propre chemin d'erreur.
        png_error(png, "memoire epuisee");
    }
}

void rienAVider(png_structp) {}

// Au-delà, une page est réduite : une page de hauteur « auto » peut mesurer
// des mètres, et sa surface pleine largeur des centaines de Mo.
constexpr int proportionMax = 32;

}  // namespace

// PNG RVB, niveau 1 de zlib sans filtre : le niveau par défaut avec le choix
// adaptatif des filtres coûtait près du tiers du tramage d'une page, pour une
// image que la vue décode aussitôt et que personne n'enregistre ; sur des
// pages presque toutes blanches, le PNG n'en est qu'à peine plus gros.
std::optional<std::string> encoderPng(const PageTramee& page) {
    if (page.largeur <= 0 || page.hauteur <= 0 ||
        page.rvb.size() != static_cast<std::size_t>(page.largeur) * static_cast<std::size_t>(page.hauteur) * 3)
        return std::nullopt;
    std::string png;
    png_structp ecriture = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!ecriture) return std::nullopt;
    png_infop info = png_create_info_struct(ecriture);
    if (!info) {
        png_destroy_write_struct(&ecriture, nullptr);
        return std::nullopt;
    }
    // libpng signale ses erreurs par longjmp jusqu'ici ; aucun objet C++ n'est
    // créé entre ce point et les appels qui peuvent échouer.
    if (setjmp(png_jmpbuf(ecriture))) {
        png_destroy_write_struct(&ecriture, &info);
        return std::nullopt;
    }
    png_set_write_fn(ecriture, &png, ajouterOctets, rienAVider);
    png_set_compression_level(ecriture, 1);
    png_set_filter(ecriture, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(ecriture, info, static_cast<png_uint_32>(page.largeur), static_cast<png_uint_32>(page.hauteur), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(ecriture, info);
    const auto pas = static_cast<std::size_t>(page.largeur) * 3;
    for (int y = 0; y < page.hauteur; ++y)
        png_write_row(ecriture, const_cast<png_bytep>(page.rvb.data() + static_cast<std::size_t>(y) * pas));
    png_write_end(ecriture, info);
    png_destroy_write_struct(&ecriture, &info);
    return png;
}

namespace {

// La fonction du module, chargé une fois pour toutes à la première demande
// (de n'importe quel fil) ; nulle s'il manque.
decltype(&merivoTrameSvg) moduleTrame() {
    static const auto tramer = []() -> decltype(&merivoTrameSvg) {
        void* m = dlopen(MERIVO_MODULE_TRAME, RTLD_NOW | RTLD_LOCAL);
        return m ? reinterpret_cast<decltype(&merivoTrameSvg)>(dlsym(m, "merivoTrameSvg")) : nullptr;
    }();
    return tramer;
}

}  // namespace

std::optional<PageTramee> tramerSvg(std::string_view svg, int largeurPx) {
    const auto tramer = moduleTrame();
    if (!tramer || svg.empty() || largeurPx <= 0) return std::nullopt;
    PageTramee r;
    if (!tramer(svg.data(), svg.size(), largeurPx, proportionMax, &r.largeur, &r.hauteur, &r.rvb)) return std::nullopt;
    return r;
}

std::optional<std::string> tramerPageSvg(std::string_view svg, int largeurPx) {
    const auto page = tramerSvg(svg, largeurPx);
    if (!page) return std::nullopt;
    return encoderPng(*page);
}

}  // namespace merivo::rapports
