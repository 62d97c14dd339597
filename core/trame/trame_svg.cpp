// Programme de tramage des pages d'aperçu : les pages SVG du compilateur,
// dessinées en PNG toutes à la fois, puis il sort. Ce qu'il lit et écrit est
// décrit dans rapports/trame_protocole.h.
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rapports/trame_protocole.h"

namespace {

using namespace merivo::trame;

// Au-delà, une page est réduite : une page de hauteur « auto » peut mesurer
// des mètres, et sa surface pleine largeur des centaines de Mo.
constexpr int proportionMax = 32;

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

// La page `svg` à `largeurPx` de large sur une feuille blanche opaque, la
// hauteur suivant ses proportions ; nulle quand elle ne se lit pas ou ne se
// dessine pas.
std::unique_ptr<cairo_surface_t, LibererSurface> dessiner(std::string_view svg, int largeurPx) {
    if (svg.empty()) return nullptr;
    GError* erreur = nullptr;
    // Sans fichier de base, librsvg ne résout aucune référence externe : la
    // page ne lit rien d'autre que ce qu'elle contient (ses images data:).
    std::unique_ptr<RsvgHandle, LibererGObject> page(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &erreur));
    if (!page) {
        g_clear_error(&erreur);
        return nullptr;
    }
    double l = 0, h = 0;
    if (!tailleIntrinseque(page.get(), l, h)) return nullptr;
    const double echelle = std::min(largeurPx / l, static_cast<double>(proportionMax) * largeurPx / h);
    const int largeur = std::max(1, static_cast<int>(std::lround(l * echelle)));
    const int hauteur = std::max(1, static_cast<int>(std::lround(h * echelle)));

    std::unique_ptr<cairo_surface_t, LibererSurface> surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, largeur, hauteur));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    std::unique_ptr<cairo_t, LibererCairo> cr(cairo_create(surface.get()));
    // La feuille est blanche même quand la page ne peint pas de fond.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    // La page remplit l'image : arrondies au pixel, largeur et hauteur n'ont
    // plus tout à fait ses proportions, et une mise à l'échelle commune
    // laisserait une bande blanche (des milliers de pixels pour une page
    // étroite et démesurée).
    cairo_scale(cr.get(), largeur / l, hauteur / h);
    const RsvgRectangle cadre{0, 0, l, h};
    if (!rsvg_handle_render_document(page.get(), cr.get(), &cadre, &erreur)) {
        g_clear_error(&erreur);
        return nullptr;
    }
    cr.reset();
    cairo_surface_flush(surface.get());
    return surface;
}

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

// Le PNG RVB de la surface, niveau 1 de zlib sans filtre : le niveau par
// défaut avec le choix adaptatif des filtres coûtait près du tiers du
// tramage d'une page, pour une image que la vue décode aussitôt et que
// personne n'enregistre ; sur des pages presque toutes blanches, le PNG n'en
// est qu'à peine plus gros. libpng lit les pixels de cairo tels quels
// (B, G, R, octet inutilisé) : pas de copie de l'image.
std::optional<std::string> encoderPng(cairo_surface_t* surface) {
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int largeur = cairo_image_surface_get_width(surface), hauteur = cairo_image_surface_get_height(surface);
    const int pas = cairo_image_surface_get_stride(surface);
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
    png_set_IHDR(ecriture, info, static_cast<png_uint_32>(largeur), static_cast<png_uint_32>(hauteur), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(ecriture, info);
    png_set_bgr(ecriture);
    png_set_filler(ecriture, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < hauteur; ++y)
        png_write_row(ecriture, const_cast<png_bytep>(pixels + static_cast<std::ptrdiff_t>(y) * pas));
    png_write_end(ecriture, info);
    png_destroy_write_struct(&ecriture, &info);
    return png;
}

// Le PNG de la page ; vide quand elle ne se dessine pas ou que la mémoire
// manque (la page échoue, pas les autres).
std::string tramer(std::string_view svg, int largeurPx) {
    try {
        const auto surface = dessiner(svg, largeurPx);
        if (!surface) return {};
        return encoderPng(surface.get()).value_or(std::string());
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// Lit exactement `n` octets ; faux à la fin de l'entrée ou sur une erreur.
// `rienLu` dit si la fin est venue avant le premier octet.
bool lire(unsigned char* o, std::size_t n, bool& rienLu) {
    rienLu = true;
    while (n > 0) {
        const auto lus = ::read(STDIN_FILENO, o, n);
        if (lus < 0 && errno == EINTR) continue;
        if (lus <= 0) return false;
        rienLu = false;
        o += lus;
        n -= static_cast<std::size_t>(lus);
    }
    return true;
}

bool ecrire(const void* octets, std::size_t n) {
    const auto* o = static_cast<const unsigned char*>(octets);
    while (n > 0) {
        const auto ecrits = ::write(STDOUT_FILENO, o, n);
        if (ecrits < 0 && errno == EINTR) continue;
        if (ecrits <= 0) return false;
        o += ecrits;
        n -= static_cast<std::size_t>(ecrits);
    }
    return true;
}

int refuser(const char* phrase) {
    std::fputs(phrase, stderr);
    std::fputc('\n', stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return refuser("Usage : merivo_trame <largeur en pixels>, les pages SVG sur l'entrée standard.");
    const std::string_view texte = argv[1];
    int largeurPx = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), largeurPx);
    if (erreur != std::errc() || fin != texte.data() + texte.size() || largeurPx < 1 || largeurPx > largeurMax)
        return refuser("Largeur refusée : un nombre entier de pixels, de 1 à 8192, est attendu.");

    // Toutes les pages d'abord : elles se trament ensuite en parallèle.
    std::vector<std::string> pages;
    for (;;) {
        std::array<unsigned char, octetsLongueur> entete{};
        bool rienLu = true;
        if (!lire(entete.data(), entete.size(), rienLu)) {
            if (rienLu) break;
            return refuser("Entrée tronquée : la longueur d'une page est incomplète.");
        }
        const auto n = lireLongueur(entete.data());
        if (n > pageMax) return refuser("Page refusée : sa longueur dépasse 1 Gio.");
        std::string page(static_cast<std::size_t>(n), '\0');
        if (!lire(reinterpret_cast<unsigned char*>(page.data()), page.size(), rienLu))
            return refuser("Entrée tronquée : une page est plus courte que sa longueur.");
        pages.push_back(std::move(page));
    }

    // Un fil par page, autant que de processeurs au plus : les pages sont
    // indépendantes, et ce processus neuf a ses propres arènes d'allocation.
    std::vector<std::string> pngs(pages.size());
    std::atomic<std::size_t> suivante{0};
    const auto travail = [&] {
        for (std::size_t i; (i = suivante.fetch_add(1)) < pages.size();) {
            pngs[i] = tramer(pages[i], largeurPx);
            std::string().swap(pages[i]);
        }
    };
    const auto fils = std::min<std::size_t>(pages.size(), std::max(1u, std::thread::hardware_concurrency()));
    {
        std::vector<std::jthread> aides;
        for (std::size_t k = 1; k < fils; ++k) aides.emplace_back(travail);
        travail();
    }

    for (const auto& png : pngs) {
        const auto n = ecrireLongueur(png.size());
        if (!ecrire(n.data(), n.size()) || !ecrire(png.data(), png.size())) return 1;
    }
    return 0;
}
