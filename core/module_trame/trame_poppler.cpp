// Module de tramage des pages d'aperçu, chargé par le cœur à la première page
// tramée (voir rapports/trame_module.h).
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "rapports/trame_module.h"

namespace {

struct Document {
    std::unique_ptr<poppler::document> document;
    poppler::page_renderer rendu;
};

}  // namespace

extern "C" {

void* merivoTrameOuvrir(const char* octets, int taille) {
    // Les messages de poppler (en anglais, sur la sortie d'erreur) ne disent
    // rien à l'utilisateur : un PDF illisible lui revient en message français.
    static const bool silencieux = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)silencieux;
    if (!octets || taille <= 0) return nullptr;
    auto d = std::make_unique<Document>();
    d->document.reset(poppler::document::load_from_raw_data(octets, taille));
    if (!d->document || d->document->is_locked()) return nullptr;
    d->rendu.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    d->rendu.set_image_format(poppler::image::format_rgb24);
    // La feuille est blanche même quand le document ne peint pas de fond.
    d->rendu.set_paper_color(0xFFFFFFFF);
    return d.release();
}

void merivoTrameFermer(void* document) { delete static_cast<Document*>(document); }

int merivoTramePages(const void* document) { return static_cast<const Document*>(document)->document->pages(); }

bool merivoTrameTramer(const void* document, int numero, int largeurPx, int proportionMax, int* largeurSortie,
                       int* hauteurSortie, std::vector<unsigned char>* rvb) {
    const auto& d = *static_cast<const Document*>(document);
    if (numero < 0 || numero >= d.document->pages() || largeurPx <= 0) return false;
    const std::unique_ptr<poppler::page> page(d.document->create_page(numero));
    if (!page) return false;
    const auto cadre = page->page_rect();
    if (!(cadre.width() > 0) || !(cadre.height() > 0)) return false;
    // Pixels par pouce pour que la page fasse `largeurPx` de large (le PDF
    // compte en points, 72 au pouce) ; réduits pour une page démesurée.
    double ppp = largeurPx * 72.0 / cadre.width();
    ppp = std::min(ppp, static_cast<double>(proportionMax) * largeurPx * 72.0 / cadre.height());
    const int largeur = std::max(1, static_cast<int>(std::lround(cadre.width() * ppp / 72.0)));
    const int hauteur = std::max(1, static_cast<int>(std::lround(cadre.height() * ppp / 72.0)));
    const auto image = d.rendu.render_page(page.get(), ppp, ppp, 0, 0, largeur, hauteur);
    if (!image.is_valid() || image.format() != poppler::image::format_rgb24 || image.width() != largeur ||
        image.height() != hauteur)
        return false;
    const auto pas = static_cast<std::size_t>(largeur) * 3;
    rvb->resize(pas * static_cast<std::size_t>(hauteur));
    // Les lignes de poppler sont alignées sur 4 octets : recopiées jointives.
    for (int y = 0; y < hauteur; ++y)
        std::memcpy(rvb->data() + static_cast<std::size_t>(y) * pas,
                    image.const_data() + static_cast<std::ptrdiff_t>(y) * image.bytes_per_row(), pas);
    *largeurSortie = largeur;
    *hauteurSortie = hauteur;
    return true;
}
}
