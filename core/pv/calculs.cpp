#include "pv/calculs.h"

#include <cmath>
#include <limits>

#include "commun/erreurs.h"
#include "texte/nombre_js.h"

namespace merivo::pv {

namespace {
constexpr int joursParMois[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Plus grand entier que le double représente sans trou (2^53 − 1).
constexpr double entierExactMax = 9007199254740991.0;
}  // namespace

int joursDuMois(int i) {
    if (i < 0 || i > 11) throw ErreurInterne("mois hors bornes : " + std::to_string(i));
    return joursParMois[i];
}

double calculerProductibleJour(double kWc, double hse, double pr) { return kWc * hse * pr; }

double calculerProductibleAnnuel(double kWc, double hse, double pr) {
    return calculerProductibleJour(kWc, hse, pr) * 365;
}

std::vector<double> calculerProductionMensuelle(double kWc, const std::vector<double>& hse12, double pr) {
    if (hse12.size() != 12)
        throw ErreurInterne("12 HSE mensuelles attendues, " + std::to_string(hse12.size()) + " reçues");
    std::vector<double> r(12);
    for (int m = 0; m < 12; ++m) r[m] = kWc * hse12[m] * pr * joursParMois[m];
    return r;
}

std::int64_t compteDepuis(double x, const std::string& quoi) {
    if (std::isnan(x)) throw ErreurSimple("NON_CALCULABLE", quoi + " non calculable (résultat indéterminé)");
    if (std::isinf(x)) throw ErreurSimple("NON_CALCULABLE", quoi + " non calculable (résultat infini)");
    if (std::fabs(x) > entierExactMax)
        throw ErreurSimple("NON_CALCULABLE", quoi + " non calculable (résultat hors limites : " + texteNombreJs(x) + ")");
    return static_cast<std::int64_t>(x);
}

std::int64_t calculerNombreModules(double kWc, double Wc) {
    if (Wc <= 0) throw ErreurSimple("NON_CALCULABLE", "puissance de module invalide (Wc <= 0)");
    auto n = compteDepuis(std::ceil(kWc * 1000 / Wc), "nombre de modules");
    // Le quotient porte l'arrondi binaire des décimales saisies : 64,9 kWc de
    // modules de 550 Wc donnent 118,00000000000001, et l'arrondi par excès
    // ajouterait un module (parfois une string entière) à une cible déjà
    // atteinte. Un module de moins suffit quand sa puissance crête, calculée
    // comme la vérification « cible atteinte » la calcule, atteint la cible.
    if (static_cast<double>(n - 1) * Wc / 1000 >= kWc) --n;
    return n;
}

double calculerPuissanceCreteKwc(double n, double Wc) { return n * Wc / 1000; }

double calculerPerteTemperature(double gammaPctParC, double tCelluleC) {
    return -gammaPctParC / 100 * (tCelluleC - 25);
}

BilanPertes calculerBilanPertes(const EntreeBilanPertes& entree) {
    BilanPertes b{1.0, {}, 0.0, entree.puissanceKwc * entree.hseMoyenneJour * 365};
    double energie = b.productionSansPertesKwh;
    for (auto& p : entree.pertes) {
        const double facteur = 1 - p.fraction;
        b.prReel *= facteur;
        energie *= facteur;
        b.detail.push_back({p.cle, p.fraction, facteur, energie});
    }
    b.productibleAnnuelKwh = calculerProductibleAnnuel(entree.puissanceKwc, entree.hseMoyenneJour, b.prReel);
    return b;
}

double minJs(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    return a < b ? a : b;
}

double maxJs(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    return a > b ? a : b;
}

}  // namespace merivo::pv
