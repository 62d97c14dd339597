#include "rapports/trame_page.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <png.h>

#include <bit>
#include <cmath>
#include <csetjmp>
#include <memory>
#include <new>

namespace merivo::rapports {

namespace {

struct LibererGObject {
    void operator()(void* p) const { g_object_unref(p); }
};
struct LibererSurface {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct LibererCairo {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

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

// Une surface RGB24 de cairo range chaque pixel en mot de 32 bits 0x__RRGGBB :
// sur une machine petit-boutiste, octets B, G, R puis un octet inutilisé.
static_assert(std::endian::native == std::endian::little, "ordre des octets des surfaces cairo supposé petit-boutiste");

// PNG RVB d'une surface RGB24. L'encodeur de cairo compresse au niveau par
// défaut de zlib avec le choix adaptatif des filtres : près du tiers du
// tramage d'une page, pour une image que la vue décode aussitôt et que
// personne n'enregistre. Le niveau 1 sans filtre est environ quatre fois plus
// rapide et, sur des pages presque toutes blanches, à peine plus gros.
std::optional<std::string> encoderPng(cairo_surface_t* surface) {
    const int largeur = cairo_image_surface_get_width(surface);
    const int hauteur = cairo_image_surface_get_height(surface);
    const int pas = cairo_image_surface_get_stride(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    if (!pixels) return std::nullopt;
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
    png_set_IHDR(ecriture, info, static_cast<png_uint_32>(largeur), static_cast<png_uint_32>(hauteur), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(ecriture, info);
    // Les lignes de cairo (B, G, R, inutilisé) s'écrivent en R, G, B.
    png_set_bgr(ecriture);
    png_set_filler(ecriture, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < hauteur; ++y) png_write_row(ecriture, pixels + static_cast<std::ptrdiff_t>(y) * pas);
    png_write_end(ecriture, info);
    png_destroy_write_struct(&ecriture, &info);
    return png;
}

}  // namespace

std::optional<std::string> tramerPageSvg(std::string_view svg, int largeurPx) {
    if (svg.empty() || largeurPx <= 0) return std::nullopt;
    GError* erreur = nullptr;
    // Sans fichier de base, librsvg ne résout aucune référence externe : la
    // page ne peut rien lire d'autre que ce qu'elle contient.
    std::unique_ptr<RsvgHandle, LibererGObject> svgLu(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &erreur));
    if (!svgLu) {
        g_clear_error(&erreur);
        return std::nullopt;
    }
    double largeur = 0, hauteur = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(svgLu.get(), &largeur, &hauteur) || !(largeur > 0) ||
        !(hauteur > 0))
        return std::nullopt;
    const double hauteurPx = std::round(hauteur * largeurPx / largeur);
    // Une page démesurément haute (proportions aberrantes) n'est pas tramée.
    if (!(hauteurPx >= 1) || hauteurPx > 32 * largeurPx) return std::nullopt;

    std::unique_ptr<cairo_surface_t, LibererSurface> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, largeurPx, static_cast<int>(hauteurPx)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    {
        std::unique_ptr<cairo_t, LibererCairo> cr(cairo_create(surface.get()));
        // La feuille est blanche même quand le document ne peint pas de fond.
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        cairo_paint(cr.get());
        const RsvgRectangle cadre{0, 0, static_cast<double>(largeurPx), hauteurPx};
        if (!rsvg_handle_render_document(svgLu.get(), cr.get(), &cadre, &erreur)) {
            g_clear_error(&erreur);
            return std::nullopt;
        }
    }
    cairo_surface_flush(surface.get());
    return encoderPng(surface.get());
}

}  // namespace merivo::rapports
