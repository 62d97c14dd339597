#include "rapports/trame_page.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <memory>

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

cairo_status_t ajouterOctets(void* cible, const unsigned char* octets, unsigned int taille) {
    static_cast<std::string*>(cible)->append(reinterpret_cast<const char*>(octets), taille);
    return CAIRO_STATUS_SUCCESS;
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
    std::string png;
    if (cairo_surface_write_to_png_stream(surface.get(), ajouterOctets, &png) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    return png;
}

}  // namespace merivo::rapports
