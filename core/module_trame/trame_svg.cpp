// Module de tramage des pages d'aperçu, chargé par le cœur à la première page
// tramée (voir rapports/trame_module.h).
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include "rapports/trame_module.h"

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

// Une surface RGB24 de cairo range chaque pixel en mot de 32 bits 0x__RRGGBB :
// sur une machine petit-boutiste, octets B, G, R puis un octet inutilisé.
static_assert(std::endian::native == std::endian::little, "ordre des octets des surfaces cairo supposé petit-boutiste");

// La taille de la page en unités du SVG : ses attributs width et height, ou à
// défaut sa viewBox.
bool tailleIntrinseque(RsvgHandle* svg, double& largeur, double& hauteur) {
    if (rsvg_handle_get_intrinsic_size_in_pixels(svg, &largeur, &hauteur) && largeur > 0 && hauteur > 0) return true;
    gboolean avecLargeur = false, avecHauteur = false, avecCadre = false;
    RsvgLength l{}, h{};
    RsvgRectangle cadre{};
    rsvg_handle_get_intrinsic_dimensions(svg, &avecLargeur, &l, &avecHauteur, &h, &avecCadre, &cadre);
    if (!avecCadre || !(cadre.width > 0) || !(cadre.height > 0)) return false;
    largeur = cadre.width;
    hauteur = cadre.height;
    return true;
}

}  // namespace

extern "C" {

bool merivoTrameSvg(const char* octets, std::size_t taille, int largeurPx, int proportionMax, int* largeurSortie,
                    int* hauteurSortie, std::vector<unsigned char>* rvb) {
    if (!octets || taille == 0 || largeurPx <= 0 || proportionMax <= 0) return false;
    GError* erreur = nullptr;
    // Sans fichier de base, librsvg ne résout aucune référence externe : la
    // page ne lit rien d'autre que ce qu'elle contient (ses images data:).
    std::unique_ptr<RsvgHandle, LibererGObject> svg(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(octets), taille, &erreur));
    if (!svg) {
        g_clear_error(&erreur);
        return false;
    }
    double l = 0, h = 0;
    if (!tailleIntrinseque(svg.get(), l, h)) return false;
    // À `largeurPx` de large, réduite pour rester sous `proportionMax`
    // largeurs de haut.
    const double echelle = std::min(largeurPx / l, static_cast<double>(proportionMax) * largeurPx / h);
    const int largeur = std::max(1, static_cast<int>(std::lround(l * echelle)));
    const int hauteur = std::max(1, static_cast<int>(std::lround(h * echelle)));

    std::unique_ptr<cairo_surface_t, LibererSurface> surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, largeur, hauteur));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
    {
        std::unique_ptr<cairo_t, LibererCairo> cr(cairo_create(surface.get()));
        // La feuille est blanche même quand la page ne peint pas de fond.
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        cairo_paint(cr.get());
        // La page remplit l'image : arrondies au pixel, largeur et hauteur
        // n'ont plus tout à fait ses proportions, et une mise à l'échelle
        // commune laisserait une bande blanche (des milliers de pixels pour
        // une page étroite et démesurée).
        cairo_scale(cr.get(), largeur / l, hauteur / h);
        const RsvgRectangle cadre{0, 0, l, h};
        if (!rsvg_handle_render_document(svg.get(), cr.get(), &cadre, &erreur)) {
            g_clear_error(&erreur);
            return false;
        }
    }
    cairo_surface_flush(surface.get());
    const unsigned char* pixels = cairo_image_surface_get_data(surface.get());
    if (!pixels) return false;
    const int pas = cairo_image_surface_get_stride(surface.get());
    rvb->resize(static_cast<std::size_t>(largeur) * static_cast<std::size_t>(hauteur) * 3);
    auto* sortie = rvb->data();
    for (int y = 0; y < hauteur; ++y) {
        const unsigned char* ligne = pixels + static_cast<std::ptrdiff_t>(y) * pas;
        for (int x = 0; x < largeur; ++x, sortie += 3) {
            sortie[0] = ligne[4 * x + 2];
            sortie[1] = ligne[4 * x + 1];
            sortie[2] = ligne[4 * x];
        }
    }
    *largeurSortie = largeur;
    *hauteurSortie = hauteur;
    return true;
}
}
