#include "rapports/trame_page.h"

#include <png.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <new>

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

struct PdfATramer::Interne {
    std::shared_ptr<const std::string> octets;
    std::unique_ptr<poppler::document> document;
    poppler::page_renderer rendu;
};

PdfATramer::PdfATramer(std::unique_ptr<Interne> interne) : interne_(std::move(interne)) {}
PdfATramer::~PdfATramer() = default;

std::unique_ptr<PdfATramer> PdfATramer::ouvrir(std::shared_ptr<const std::string> pdf) {
    // Les messages de poppler (en anglais, sur la sortie d'erreur) ne disent
    // rien à l'utilisateur : un PDF illisible lui revient en message français.
    static const bool silencieux = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)silencieux;
    if (!pdf || pdf->empty() || pdf->size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
    auto i = std::make_unique<Interne>();
    i->octets = std::move(pdf);
    // poppler lit les octets en place, sans copie : ils vivent aussi longtemps
    // que le document, dans le même objet.
    i->document.reset(poppler::document::load_from_raw_data(i->octets->data(), static_cast<int>(i->octets->size())));
    if (!i->document || i->document->is_locked()) return nullptr;
    i->rendu.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    i->rendu.set_image_format(poppler::image::format_rgb24);
    // La feuille est blanche même quand le document ne peint pas de fond.
    i->rendu.set_paper_color(0xFFFFFFFF);
    return std::unique_ptr<PdfATramer>(new PdfATramer(std::move(i)));
}

int PdfATramer::pages() const { return interne_->document->pages(); }

std::optional<PageTramee> PdfATramer::tramer(int numero, int largeurPx) const {
    if (numero < 0 || numero >= pages() || largeurPx <= 0) return std::nullopt;
    const std::unique_ptr<poppler::page> page(interne_->document->create_page(numero));
    if (!page) return std::nullopt;
    const auto cadre = page->page_rect();
    if (!(cadre.width() > 0) || !(cadre.height() > 0)) return std::nullopt;
    // Pixels par pouce pour que la page fasse `largeurPx` de large (le PDF
    // compte en points, 72 au pouce) ; réduits pour une page démesurée.
    double ppp = largeurPx * 72.0 / cadre.width();
    ppp = std::min(ppp, static_cast<double>(proportionMax) * largeurPx * 72.0 / cadre.height());
    const int largeur = std::max(1, static_cast<int>(std::lround(cadre.width() * ppp / 72.0)));
    const int hauteur = std::max(1, static_cast<int>(std::lround(cadre.height() * ppp / 72.0)));
    const auto image = interne_->rendu.render_page(page.get(), ppp, ppp, 0, 0, largeur, hauteur);
    if (!image.is_valid() || image.format() != poppler::image::format_rgb24 || image.width() != largeur ||
        image.height() != hauteur)
        return std::nullopt;
    PageTramee r;
    r.largeur = largeur;
    r.hauteur = hauteur;
    const auto pas = static_cast<std::size_t>(largeur) * 3;
    r.rvb.resize(pas * static_cast<std::size_t>(hauteur));
    // Les lignes de poppler sont alignées sur 4 octets : recopiées jointives.
    for (int y = 0; y < hauteur; ++y)
        std::memcpy(r.rvb.data() + static_cast<std::size_t>(y) * pas,
                    image.const_data() + static_cast<std::ptrdiff_t>(y) * image.bytes_per_row(), pas);
    return r;
}

std::optional<std::string> tramerPagePdf(std::string_view pdf, int page, int largeurPx) {
    const auto document = PdfATramer::ouvrir(std::make_shared<const std::string>(pdf));
    if (!document) return std::nullopt;
    const auto tramee = document->tramer(page, largeurPx);
    if (!tramee) return std::nullopt;
    return encoderPng(*tramee);
}

}  // namespace merivo::rapports
