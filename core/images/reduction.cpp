#include "images/reduction.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace merivo::images {

namespace {

// Une image dont les lignes arrivent dans le désordre (PNG entrelacé, GIF
// dont la première vue ne couvre pas l'écran) se réduit case par case sur
// toute l'image à la fois : 32 octets par pixel réduit, d'où une borne plus
// basse que pour les autres, qui ne tiennent qu'une ligne.
constexpr std::uint64_t pixelsDesordreMax = 4'000'000;

// Réduit l'image à mesure qu'elle se décode : chaque pixel de la grille
// décodée s'ajoute à la case réduite où il tombe, en couleurs prémultipliées
// par l'alpha, et chaque case reçoit la moyenne de ses pixels. Les sommes
// sont en double : réduire 50 millions de pixels à quelques-uns dépasse de
// loin ce qu'un float additionne sans perte.
class Reduction final : public Destination {
public:
    Reduction(Taille couverte, std::uint64_t pixelsMax, std::uint64_t pixelsSourceMax)
        : couverte_(couverte), pixelsMax_(pixelsMax), pixelsSourceMax_(pixelsSourceMax) {}

    bool admettre(std::uint32_t largeur, std::uint32_t hauteur, PartieImage partie) override {
        if (largeur == 0 || hauteur > pixelsSourceMax_ / largeur) return false;
        // Les vues d'un GIF se posent sur son écran, qui fait la taille.
        if (partie == PartieImage::vueGif) return true;
        source_ = image_.source = {largeur, hauteur};
        reduite_ = tailleReduite(source_, couverte_, pixelsMax_);
        return true;
    }

    Taille voulue() const override { return reduite_; }

    void grille(Taille g, bool enOrdre) override {
        grille_ = g;
        enOrdre_ = enOrdre;
        // La grille couvre au moins la taille voulue (un JPEG se décode au
        // huitième près) ; une grille déjà plus petite n'est pas agrandie.
        auto cible = enOrdre ? reduite_ : tailleReduite(source_, couverte_, std::min(pixelsMax_, pixelsDesordreMax));
        cible.largeur = std::min(cible.largeur, g.largeur);
        cible.hauteur = std::min(cible.hauteur, g.hauteur);
        image_.largeur = cible.largeur;
        image_.hauteur = cible.hauteur;
        colonne_.resize(g.largeur);
        parColonne_.assign(cible.largeur, 0);
        for (std::uint32_t x = 0; x < g.largeur; ++x) ++parColonne_[colonne_[x] = caseDe(x, g.largeur, cible.largeur)];
        parLigne_.assign(cible.hauteur, 0);
        for (std::uint32_t y = 0; y < g.hauteur; ++y) ++parLigne_[caseDe(y, g.hauteur, cible.hauteur)];
        image_.pixels.assign(static_cast<std::size_t>(cible.largeur) * cible.hauteur * 4, 0);
        sommes_.assign(static_cast<std::size_t>(cible.largeur) * (enOrdre ? 1 : cible.hauteur) * 4, 0.0);
        ligneEnCours_ = 0;
        recue_ = true;
    }

    void pixels(std::uint32_t y, std::uint32_t x, std::uint32_t pas, const std::uint8_t* rgba, std::uint32_t n) override {
        if (!recue_ || y >= grille_.hauteur) return;
        const auto ligne = caseDe(y, grille_.hauteur, image_.hauteur);
        double* s = sommes_.data();
        if (enOrdre_) {
            if (ligne != ligneEnCours_) {
                ecrireLigne(ligneEnCours_, s);
                ligneEnCours_ = ligne;
            }
        } else {
            s += static_cast<std::size_t>(ligne) * image_.largeur * 4;
        }
        for (std::uint32_t i = 0; i < n; ++i, rgba += 4) {
            const auto colonne = static_cast<std::uint64_t>(x) + static_cast<std::uint64_t>(i) * pas;
            if (colonne >= grille_.largeur) break;
            double* c = s + static_cast<std::size_t>(colonne_[colonne]) * 4;
            const double alpha = rgba[3];
            c[0] += rgba[0] * alpha;
            c[1] += rgba[1] * alpha;
            c[2] += rgba[2] * alpha;
            c[3] += alpha;
        }
    }

    std::optional<ImageRgba> finir() {
        if (!recue_) return std::nullopt;
        if (enOrdre_) {
            ecrireLigne(ligneEnCours_, sommes_.data());
        } else {
            for (std::uint32_t y = 0; y < image_.hauteur; ++y)
                ecrireLigne(y, sommes_.data() + static_cast<std::size_t>(y) * image_.largeur * 4);
        }
        std::vector<double>().swap(sommes_);
        return std::move(image_);
    }

private:
    static std::uint32_t caseDe(std::uint64_t i, std::uint64_t n, std::uint64_t cases) {
        return static_cast<std::uint32_t>(i * cases / n);
    }

    // La moyenne de chaque case de la ligne réduite `y`, puis ses sommes
    // remises à zéro pour la ligne suivante.
    void ecrireLigne(std::uint32_t y, double* s) {
        auto* sortie = image_.pixels.data() + static_cast<std::size_t>(y) * image_.largeur * 4;
        for (std::uint32_t x = 0; x < image_.largeur; ++x, s += 4, sortie += 4) {
            const double pixels = static_cast<double>(parColonne_[x]) * parLigne_[y];
            const double alpha = s[3];
            for (int k = 0; k < 3; ++k)
                sortie[k] = alpha > 0 ? static_cast<std::uint8_t>(std::clamp(std::lround(s[k] / alpha), 0L, 255L)) : 0;
            sortie[3] = static_cast<std::uint8_t>(std::clamp(std::lround(alpha / pixels), 0L, 255L));
            if (sortie[3] != 255) image_.opaque = false;
            std::fill(s, s + 4, 0.0);
        }
    }

    Taille couverte_;
    std::uint64_t pixelsMax_, pixelsSourceMax_;
    Taille source_, reduite_, grille_;
    bool enOrdre_ = true, recue_ = false;
    std::uint32_t ligneEnCours_ = 0;
    std::vector<std::uint32_t> colonne_, parColonne_, parLigne_;
    std::vector<double> sommes_;
    ImageRgba image_;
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

}  // namespace

Taille tailleReduite(Taille source, Taille couverte, std::uint64_t pixelsMax) {
    if (source.largeur == 0 || source.hauteur == 0) return {};
    const double f = std::min(1.0, std::max(static_cast<double>(couverte.largeur) / source.largeur,
                                            static_cast<double>(couverte.hauteur) / source.hauteur));
    // Un côté qui tombe juste ne prend pas un pixel de plus par l'arrondi.
    const auto cote = [&](std::uint32_t n, double g) {
        return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::ceil(n * g - 1e-6)), 1, n);
    };
    Taille t{cote(source.largeur, f), cote(source.hauteur, f)};
    const auto pixels = static_cast<std::uint64_t>(t.largeur) * t.hauteur;
    if (pixels > std::max<std::uint64_t>(pixelsMax, 1)) {
        const double g = f * std::sqrt(static_cast<double>(pixelsMax) / static_cast<double>(pixels));
        t = {std::max<std::uint32_t>(1, static_cast<std::uint32_t>(source.largeur * g)),
             std::max<std::uint32_t>(1, static_cast<std::uint32_t>(source.hauteur * g))};
    }
    return t;
}

std::optional<ImageRgba> decoderReduite(FormatImage format, std::span<const std::uint8_t> octets, Taille couverte,
                                        std::uint64_t pixelsMax, std::uint64_t pixelsSourceMax) {
    Reduction reduction(couverte, pixelsMax, pixelsSourceMax);
    if (decoderImage(format, octets, reduction) != IssueDecodage::lisible) return std::nullopt;
    return reduction.finir();
}

std::optional<std::string> encoderPng(const std::uint8_t* pixels, std::uint32_t largeur, std::uint32_t hauteur,
                                      std::size_t pas, DispositionPixels disposition, bool opaque) {
    if (!pixels || largeur == 0 || hauteur == 0) return std::nullopt;
    // L'octet inutilisé d'une surface cairo n'est pas un alpha.
    const bool sansAlpha = opaque || disposition == DispositionPixels::bgrx;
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
    png_set_IHDR(ecriture, info, largeur, hauteur, 8, sansAlpha ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(ecriture, info);
    // libpng lit les pixels tels quels, quatre octets chacun : pas de copie
    // de l'image.
    if (disposition == DispositionPixels::bgrx) png_set_bgr(ecriture);
    if (sansAlpha) png_set_filler(ecriture, 0, PNG_FILLER_AFTER);
    for (std::uint32_t y = 0; y < hauteur; ++y) png_write_row(ecriture, const_cast<png_bytep>(pixels + y * pas));
    png_write_end(ecriture, info);
    png_destroy_write_struct(&ecriture, &info);
    return png;
}

}  // namespace merivo::images
