// Programme de tramage des pages d'aperçu : les pages SVG du compilateur,
// dessinées en PNG toutes à la fois, chaque remplaçant d'image par l'image
// qu'il remplace, puis il sort. Ce qu'il lit et écrit est
// décrit dans rapports/trame_protocole.h.
#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "images/allegement.h"
#include "images/reduction.h"
#include "rapports/trame_protocole.h"

namespace {

using namespace merivo::trame;
namespace images = merivo::images;

// Au-delà, une page est réduite : une page de hauteur « auto » peut mesurer
// des mètres, et sa surface pleine largeur des centaines de Mo.
constexpr int proportionMax = 32;

// La mémoire que les pages en cours de tramage peuvent demander ensemble
// (allegement.h l'estime pour chacune) : des pages légères se trament toutes
// à la fois, des pages lourdes moins nombreuses, une page plus lourde que
// cela seule. Le pic ne suit ainsi ni le nombre de pages ni celui des
// processeurs.
constexpr std::uint64_t octetsEnVolMax = 256u << 20;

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
std::unique_ptr<cairo_surface_t, LibererSurface> dessiner(const images::PageAllegee& allegee, int largeurPx) {
    const std::string_view svg = allegee.svg;
    if (svg.empty()) return nullptr;
    GError* erreur = nullptr;
    // Sans fichier de base, librsvg ne résout aucune référence externe : la
    // page ne lit rien d'autre que ce qu'elle contient (ses images data:).
    // Les limites de libxml2 ne sont levées que pour une page qui porte
    // encore une valeur plus longue qu'elles (une image SVG de plus de
    // 7,5 Mo, que le contrôle des images a laissée entrer).
    std::unique_ptr<GInputStream, LibererGObject> flux(
        g_memory_input_stream_new_from_data(svg.data(), static_cast<gssize>(svg.size()), nullptr));
    std::unique_ptr<RsvgHandle, LibererGObject> page(rsvg_handle_new_from_stream_sync(
        flux.get(), nullptr, allegee.illimitee ? RSVG_HANDLE_FLAG_UNLIMITED : RSVG_HANDLE_FLAGS_NONE, nullptr, &erreur));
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

// Le PNG de la page ; vide quand elle ne se dessine pas ou que la mémoire
// manque (la page échoue, pas les autres).
std::string tramer(const images::PageAllegee& page, int largeurPx) {
    try {
        const auto surface = dessiner(page, largeurPx);
        if (!surface) return {};
        // libpng lit les pixels de cairo tels quels : pas de copie de l'image.
        return images::encoderPng(cairo_image_surface_get_data(surface.get()),
                                  static_cast<std::uint32_t>(cairo_image_surface_get_width(surface.get())),
                                  static_cast<std::uint32_t>(cairo_image_surface_get_height(surface.get())),
                                  static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get())),
                                  images::DispositionPixels::bgrx, true)
            .value_or(std::string());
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

// Le tramage ne sert que le programme qui l'a lancé : lui parti, plus
// personne ne lira ses pages, et des centaines de pages en cours tiendraient
// encore des secondes de processeur et des centaines de Mo. Le noyau le tue
// donc avec son parent. Le signal suit le fil qui l'a lancé, non le
// processus : dans le cœur, ce fil attend sa fin (executerProgramme) et ne
// part pas avant lui. Un parent déjà parti avant que le signal ne soit posé
// se voit à son numéro, qui n'est plus celui que le programme a donné
// (variableProgramme) ; sans la variable (lancé à la main), le parent du
// moment suffit.
bool suivreSonProgramme() {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
    const char* pour = std::getenv(variableProgramme);
    if (!pour) return true;
    const std::string_view texte = pour;
    pid_t pid = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), pid);
    return erreur == std::errc() && fin == texte.data() + texte.size() && pid > 1 && ::getppid() == pid;
}

}  // namespace

int main(int argc, char** argv) {
    if (!suivreSonProgramme()) return refuser("Le programme qui demandait le tramage est parti : rien n'est tramé.");
    if (argc != 2) return refuser("Usage : merivo_trame <largeur en pixels>, les pages SVG sur l'entrée standard.");
    const std::string_view texte = argv[1];
    int largeurPx = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), largeurPx);
    if (erreur != std::errc() || fin != texte.data() + texte.size() || largeurPx < 1 || largeurPx > largeurMax)
        return refuser("Largeur refusée : un nombre entier de pixels, de 1 à 8192, est attendu.");

    // Les images d'origine, d'après l'empreinte du remplaçant que les pages
    // portent à leur place.
    std::vector<std::string> origines;
    images::ImagesOrigine parEmpreinte;
    {
        std::array<unsigned char, octetsLongueur> entete{};
        bool rienLu = true;
        if (!lire(entete.data(), entete.size(), rienLu)) return refuser("Entrée tronquée : le nombre d'images est incomplet.");
        const auto n = lireLongueur(entete.data());
        if (n > originesMax) return refuser("Entrée refusée : trop d'images d'origine.");
        origines.reserve(static_cast<std::size_t>(n));
        for (std::uint64_t k = 0; k < n; ++k) {
            images::EmpreinteContenu empreinte{};
            std::array<unsigned char, octetsLongueur> orientation{}, longueur{};
            if (!lire(empreinte.data(), empreinte.size(), rienLu) || !lire(orientation.data(), orientation.size(), rienLu) ||
                !lire(longueur.data(), longueur.size(), rienLu))
                return refuser("Entrée tronquée : une image d'origine est incomplète.");
            const auto sens = lireLongueur(orientation.data());
            if (sens < 1 || sens > 8) return refuser("Image d'origine refusée : son orientation n'est pas de 1 à 8.");
            const auto taille = lireLongueur(longueur.data());
            if (taille > origineMax) return refuser("Image d'origine refusée : sa longueur dépasse 32 Mio.");
            auto& image = origines.emplace_back(static_cast<std::size_t>(taille), '\0');
            if (!lire(reinterpret_cast<unsigned char*>(image.data()), image.size(), rienLu))
                return refuser("Entrée tronquée : une image d'origine est plus courte que sa longueur.");
            parEmpreinte.emplace(empreinte, images::ImageOrigine{image, static_cast<int>(sens)});
        }
    }

    // Toutes les pages d'abord, chacune allégée dès qu'elle est lue : ses
    // images ramenées à ce qu'elle en montre, chaque image décodée une fois
    // pour toutes les pages, une à la fois. Une page lue n'est gardée
    // qu'allégée.
    std::vector<images::PageAllegee> pages;
    {
        images::ImagesReduites reduites(std::move(parEmpreinte));
        const images::Taille cadre{static_cast<std::uint32_t>(largeurPx), static_cast<std::uint32_t>(largeurPx) * proportionMax};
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
            try {
                pages.push_back(images::allegerPage(page, cadre, reduites));
            } catch (const std::exception&) {
                // Mémoire épuisée : la page échouera seule, comme une page qui
                // ne se dessine pas.
                pages.emplace_back();
            }
        }
    }
    // Les pages ne portent plus que des images réduites.
    std::vector<std::string>().swap(origines);

    // Un fil par page, autant que de processeurs au plus, tant que les pages
    // en cours ne demandent pas ensemble plus de octetsEnVolMax : les pages
    // sont indépendantes, et ce processus neuf a ses propres arènes
    // d'allocation.
    std::vector<std::string> pngs(pages.size());
    std::atomic<std::size_t> suivante{0};
    std::mutex verrou;
    std::condition_variable libere;
    std::uint64_t enVol = 0;
    const auto travail = [&] {
        for (std::size_t i; (i = suivante.fetch_add(1)) < pages.size();) {
            const auto poids = pages[i].octetsDessin;
            {
                std::unique_lock l(verrou);
                libere.wait(l, [&] { return enVol == 0 || enVol + poids <= octetsEnVolMax; });
                enVol += poids;
            }
            pngs[i] = tramer(pages[i], largeurPx);
            std::string().swap(pages[i].svg);
            {
                std::lock_guard l(verrou);
                enVol -= poids;
            }
            libere.notify_all();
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
