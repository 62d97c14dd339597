#include "images/mesure.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "images/orientation.h"

namespace merivo::images {

namespace {

// Nos pixels réduits à une grille de quelques milliers de cases au plus :
// de quoi couvrir la page dessinée dans les deux sens.
constexpr std::uint64_t pixelsComparesMax = 1u << 20;

// Au-delà de cet écart, des proportions ne sont plus celles de la page. Les
// côtés de la page sont écrits au millionième de point, ceux de nos pixels
// sont entiers : seul l'autre sens d'une image presque carrée peut passer,
// et c'est alors le dessin qui tranche.
constexpr double ecartProportionsMax = 0.01;

// Un canal composé sur le blanc du papier.
double surBlanc(std::uint8_t canal, std::uint8_t alpha) { return 255.0 - (255.0 - canal) * alpha / 255.0; }

// L'écart entre `dessin` et nos pixels orientés, ramenés case par case à sa
// grille : chaque case de la page reçoit la moyenne de nos pixels qui y
// tombent (le plus proche quand nos pixels sont moins nombreux).
double ecart(const ImageRgba& nous, const ImageRgba& dessin) {
    double somme = 0;
    for (std::uint32_t Y = 0; Y < dessin.hauteur; ++Y) {
        const std::uint64_t y0 = std::uint64_t{Y} * nous.hauteur / dessin.hauteur;
        const std::uint64_t y1 = std::max(y0 + 1, std::uint64_t{Y + 1} * nous.hauteur / dessin.hauteur);
        for (std::uint32_t X = 0; X < dessin.largeur; ++X) {
            const std::uint64_t x0 = std::uint64_t{X} * nous.largeur / dessin.largeur;
            const std::uint64_t x1 = std::max(x0 + 1, std::uint64_t{X + 1} * nous.largeur / dessin.largeur);
            double c[3] = {0, 0, 0};
            for (auto y = y0; y < y1; ++y)
                for (auto x = x0; x < x1; ++x) {
                    const auto* p = nous.pixels.data() + (y * nous.largeur + x) * 4;
                    for (int k = 0; k < 3; ++k) c[k] += surBlanc(p[k], p[3]);
                }
            const double n = static_cast<double>((y1 - y0) * (x1 - x0));
            const auto* d = dessin.pixels.data() + (std::size_t{Y} * dessin.largeur + X) * 4;
            for (int k = 0; k < 3; ++k) {
                const double e = c[k] / n - surBlanc(d[k], d[3]);
                somme += e * e;
            }
        }
    }
    return somme;
}

}  // namespace

Taille pixelsOrientes(const MesureImage& mesure) {
    if (orientationEchange(mesure.orientation)) return {mesure.pixels.hauteur, mesure.pixels.largeur};
    return mesure.pixels;
}

std::optional<int> orientationDessinee(FormatImage format, std::span<const std::uint8_t> octets, const ImageRgba& dessin,
                                       double largeurPt, double hauteurPt) {
    if (dessin.largeur == 0 || dessin.hauteur == 0 || !(largeurPt > 0) || !(hauteurPt > 0)) return std::nullopt;
    const auto cote = std::max(dessin.largeur, dessin.hauteur);
    const auto nous = decoderReduite(format, octets, {cote, cote}, pixelsComparesMax);
    if (!nous || nous->largeur == 0 || nous->hauteur == 0) return std::nullopt;
    const double page = largeurPt / hauteurPt;
    std::optional<int> meilleure;
    double plusPetit = 0;
    for (int o = 1; o <= 8; ++o) {
        const auto source = nous->source;
        const double l = orientationEchange(o) ? source.hauteur : source.largeur;
        const double h = orientationEchange(o) ? source.largeur : source.hauteur;
        if (std::abs(l / h - page) > ecartProportionsMax * page) continue;
        auto tournee = *nous;
        orienter(tournee, o);
        const double e = ecart(tournee, dessin);
        // À égalité, la plus petite : une image symétrique reste telle quelle.
        // Deux orientations d'une image symétrique somment les mêmes pixels
        // dans un autre ordre : un écart de l'ordre de l'arrondi est une
        // égalité.
        if (!meilleure || e < plusPetit - 1e-9 * (1 + plusPetit)) {
            plusPetit = e;
            meilleure = o;
        }
    }
    return meilleure;
}

}  // namespace merivo::images
