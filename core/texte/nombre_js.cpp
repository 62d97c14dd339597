#include "texte/nombre_js.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace merivo {

std::string texteNombreJs(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    if (x == 0) return "0";
    char tampon[64];
    // to_chars donne la plus courte écriture qui se relit à l'identique.
    auto [fin, ec] = std::to_chars(tampon, tampon + sizeof tampon, std::fabs(x), std::chars_format::scientific);
    if (ec != std::errc()) throw std::runtime_error("texteNombreJs : écriture impossible");
    std::string_view sci(tampon, static_cast<std::size_t>(fin - tampon));
    const auto posE = sci.find('e');
    std::string chiffres;
    for (char c : sci.substr(0, posE))
        if (c != '.') chiffres += c;
    int exposant = 0;
    std::from_chars(sci.data() + posE + (sci[posE + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exposant);
    const int k = static_cast<int>(chiffres.size());
    const int n = exposant + 1;
    std::string r = x < 0 ? "-" : "";
    if (k <= n && n <= 21) {
        r += chiffres;
        r.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        r += chiffres.substr(0, static_cast<std::size_t>(n));
        r += '.';
        r += chiffres.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        r += "0.";
        r.append(static_cast<std::size_t>(-n), '0');
        r += chiffres;
    } else {
        r += chiffres[0];
        if (k > 1) {
            r += '.';
            r += chiffres.substr(1);
        }
        r += 'e';
        r += n - 1 >= 0 ? '+' : '-';
        r += std::to_string(std::abs(n - 1));
    }
    return r;
}

double arrondiJs(double x) {
    if (!std::isfinite(x) || x == 0) return x;
    double r = std::floor(x);
    // x - floor(x) est exact : pas de piège de x + 0,5 pour 0,49999999999999994.
    if (x - r >= 0.5) r += 1;
    if (r == 0 && x < 0) return -0.0;
    return r;
}

std::string decimalesArrondies(double valeurAbsolue, int decimales) {
    if (decimales < 0 || decimales > 100) throw std::invalid_argument("decimales hors bornes");
    // Écriture décimale exacte de la valeur binaire (1074 chiffres suffisent).
    static thread_local char tampon[1500];
    auto [fin, ec] =
        std::to_chars(tampon, tampon + sizeof tampon, valeurAbsolue, std::chars_format::fixed, 1074);
    if (ec != std::errc()) throw std::runtime_error("decimalesArrondies : écriture impossible");
    std::string_view exact(tampon, static_cast<std::size_t>(fin - tampon));
    const auto point = exact.find('.');
    std::string entier(exact.substr(0, point));
    std::string fraction(exact.substr(point + 1));
    std::string garde = entier + fraction.substr(0, static_cast<std::size_t>(decimales));
    const bool arrondirHaut = fraction[static_cast<std::size_t>(decimales)] >= '5';
    if (arrondirHaut) {
        int i = static_cast<int>(garde.size()) - 1;
        while (i >= 0 && garde[static_cast<std::size_t>(i)] == '9') garde[static_cast<std::size_t>(i--)] = '0';
        if (i < 0)
            garde.insert(garde.begin(), '1');
        else
            ++garde[static_cast<std::size_t>(i)];
    }
    const auto longueurEntier = garde.size() - static_cast<std::size_t>(decimales);
    std::string r = garde.substr(0, longueurEntier);
    if (decimales > 0) r += "." + garde.substr(longueurEntier);
    return r;
}

std::string toFixedJs(double x, int decimales) {
    if (std::isnan(x)) return "NaN";
    if (std::fabs(x) >= 1e21 || std::isinf(x)) return texteNombreJs(x);
    std::string r = decimalesArrondies(std::fabs(x), decimales);
    // Comme le langage d'origine : -0 s'écrit "0" mais -0,0001 donne "-0.00".
    return (x < 0 ? "-" : "") + r;
}

}  // namespace merivo
