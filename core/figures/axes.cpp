/*
 * Computes round axis scales, draws the value axis, bounds drawing widths and supplies the shared
 * month texts. echelleAxe picks the step and the graduations; axeValeurs then takes that scale,
 * derives the label decimals from its step and draws one line and one label per graduation. The
 * month tables are split from catalogue texts on first use and kept.
 */
#include "figures/axes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "texte/format_fr.h"
#include "texte/nombre_js.h"

namespace merivo::figures {

namespace {

// Arrondi à 12 chiffres significatifs, comme une relecture de
// toPrecision(12) : 0,005 × 3 doit donner 0,015 et non 0,015000000000000001.
double chiffresSignificatifs12(double x) {
    if (x == 0 || !std::isfinite(x)) return x;
    int e = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    // log10 peut se tromper d'une unité près d'une puissance de dix.
    if (std::fabs(x) < std::pow(10.0, e)) --e;
    if (std::fabs(x) >= std::pow(10.0, e + 1)) ++e;
    // With e the exponent of the leading digit, 11 - e decimals leave 12 significant digits: 0.015
    // has e = -2, hence 13 decimals. From 1e12 upwards the count is negative and x is returned as
    // it is.
    const int decimales = 11 - e;
    if (decimales < 0 || decimales > 100) return x;
    const double r = std::strtod(decimalesArrondies(std::fabs(x), decimales).c_str(), nullptr);
    return x < 0 ? -r : r;
}

// Splits a catalogue text on '|'. With fewer than twelve parts the remaining months stay empty;
// anything after the twelfth is ignored.
std::array<std::string, 12> decouperMois(std::string_view cle) {
    const std::string texte = textesEtudes()(cle);
    std::array<std::string, 12> mois;
    std::size_t debut = 0;
    for (std::size_t i = 0; i < 12; ++i) {
        const auto fin = texte.find('|', debut);
        mois[i] = texte.substr(debut, fin == std::string::npos ? std::string::npos : fin - debut);
        if (fin == std::string::npos) break;
        debut = fin + 1;
    }
    return mois;
}

}  // namespace

Echelle echelleAxe(double min, double max, int n) {
    if (n < 1) n = 1;
    // Une valeur non finie (défaillance NaN d'une cellule refusée) ne doit pas
    // faire un axe sans graduation ni un nombre de graduations indéfini.
    if (!std::isfinite(min)) min = 0;
    if (!std::isfinite(max)) max = min;
    // Covers an inverted interval too: 5 to 3 becomes 5 to 6. Otherwise log10 below would receive
    // a zero or negative width.
    const double hi = max > min ? max : min + 1;
    const double m = std::pow(10.0, std::floor(std::log10((hi - min) / n)));
    // Counts the steps between the rounded bounds. For 0 to 37 with n = 4, m is 1; steps of 1, 2,
    // 2.5 and 5 give 37, 19, 15 and 8, all above 5, while 10 gives 4 and is kept, for an axis from
    // 0 to 40. The 1e-9 keeps a quotient like 3.0000000000000004 from adding a step.
    auto compte = [&](double pas) { return std::ceil(hi / pas - 1e-9) - std::floor(min / pas + 1e-9); };
    double pas = 50 * m;
    for (double facteur : {1.0, 2.0, 2.5, 5.0, 10.0, 20.0})
        if (compte(facteur * m) <= n + 1) {
            pas = facteur * m;
            break;
        }
    Echelle e;
    e.pas = pas;
    e.min = std::floor(min / pas + 1e-9) * pas;
    e.max = std::ceil(hi / pas - 1e-9) * pas;
    const auto graduations = static_cast<long>(arrondiJs((e.max - e.min) / pas));
    // Each graduation is computed from e.min, not from the one before, so rounding errors do not
    // build up.
    for (long i = 0; i <= graduations; ++i) e.graduations.push_back(chiffresSignificatifs12(e.min + i * pas));
    return e;
}

int decimalesPas(double pas) {
    for (int d = 0; d <= 2; ++d) {
        // For 2.5, d = 0 leaves 2.5 and d = 1 gives 25, so one decimal is enough.
        const double v = pas * std::pow(10.0, d);
        if (std::fabs(v - std::round(v)) <= 1e-9) return d;
    }
    return 3;
}

void axeValeurs(DessinSvg& d, const Echelle& e, const std::function<double(double)>& y, double gauche,
                double droite, std::string_view unite, double yUnite) {
    d.texte(0, yUnite, unite, {.taille = policeTitreAxe});
    const int decimales = decimalesPas(e.pas);
    for (double g : e.graduations) {
        d.ligne(gauche, y(g), droite, y(g), {"var(--fig-grille-fine)"});
        d.texte(gauche - 7, y(g) + 4, formaterNombre(g, decimales), {.ancre = DessinSvg::Ancre::Fin});
    }
}

double largeurRetenue(double mesure, double initiale, double maximum) {
    const double l = mesure > 0 && std::isfinite(mesure) ? std::round(mesure) : initiale;
    // En deçà, les marges fixes ne laissent plus de place au tracé et les
    // tailles calculées deviendraient négatives.
    constexpr double largeurMin = 160;
    // The upper bound is raised to 160 when needed, because std::clamp requires its bounds in
    // order. With a maximum of 900, a measure of 1200 gives 900 and one of 90 gives 160.
    return std::clamp(l, largeurMin, std::max(maximum, largeurMin));
}

const Traducteur& textesEtudes() {
    static const Traducteur t(catalogueFr(), "etudes");
    return t;
}

const std::array<std::string, 12>& nomsMoisFigures() {
    static const auto noms = decouperMois("parcours.detail_mois_noms");
    return noms;
}

const std::array<std::string, 12>& lettresMois() {
    static const auto lettres = decouperMois("parcours.detail_mois_courts");
    return lettres;
}

std::string capitaliser(std::string texte) {
    if (!texte.empty() && texte[0] >= 'a' && texte[0] <= 'z') texte[0] = static_cast<char>(texte[0] - 'a' + 'A');
    return texte;
}

}  // namespace merivo::figures
