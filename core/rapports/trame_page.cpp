#include "rapports/trame_page.h"

#include <dlfcn.h>
#include <png.h>

#include <climits>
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

// Les fonctions du module, chargé une fois pour toutes à la première demande
// (de n'importe quel fil) ; nul s'il manque.
struct ModuleTrame {
    decltype(&merivoTrameOuvrir) ouvrir;
    decltype(&merivoTrameFermer) fermer;
    decltype(&merivoTramePages) pages;
    decltype(&merivoTrameTramer) tramer;
};

const ModuleTrame* moduleTrame() {
    static const std::optional<ModuleTrame> module = []() -> std::optional<ModuleTrame> {
        void* m = dlopen(MERIVO_MODULE_TRAME, RTLD_NOW | RTLD_LOCAL);
        if (!m) return std::nullopt;
        ModuleTrame f{reinterpret_cast<decltype(&merivoTrameOuvrir)>(dlsym(m, "merivoTrameOuvrir")),
                      reinterpret_cast<decltype(&merivoTrameFermer)>(dlsym(m, "merivoTrameFermer")),
                      reinterpret_cast<decltype(&merivoTramePages)>(dlsym(m, "merivoTramePages")),
                      reinterpret_cast<decltype(&merivoTrameTramer)>(dlsym(m, "merivoTrameTramer"))};
        if (!f.ouvrir || !f.fermer || !f.pages || !f.tramer) return std::nullopt;
        return f;
    }();
    return module ? &*module : nullptr;
}

}  // namespace

struct PdfATramer::Interne {
    std::shared_ptr<const std::string> octets;
    const ModuleTrame* module = nullptr;
    void* document = nullptr;
    ~Interne() {
        if (document) module->fermer(document);
    }
};

PdfATramer::PdfATramer(std::unique_ptr<Interne> interne) : interne_(std::move(interne)) {}
PdfATramer::~PdfATramer() = default;

std::unique_ptr<PdfATramer> PdfATramer::ouvrir(std::shared_ptr<const std::string> pdf) {
    if (!pdf || pdf->empty() || pdf->size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
    const ModuleTrame* module = moduleTrame();
    if (!module) return nullptr;
    auto i = std::make_unique<Interne>();
    i->module = module;
    i->octets = std::move(pdf);
    // poppler lit les octets en place, sans copie : ils vivent aussi longtemps
    // que le document, dans le même objet.
    i->document = module->ouvrir(i->octets->data(), static_cast<int>(i->octets->size()));
    if (!i->document) return nullptr;
    return std::unique_ptr<PdfATramer>(new PdfATramer(std::move(i)));
}

int PdfATramer::pages() const { return interne_->module->pages(interne_->document); }

std::optional<PageTramee> PdfATramer::tramer(int numero, int largeurPx) const {
    PageTramee r;
    if (!interne_->module->tramer(interne_->document, numero, largeurPx, proportionMax, &r.largeur, &r.hauteur, &r.rvb))
        return std::nullopt;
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
