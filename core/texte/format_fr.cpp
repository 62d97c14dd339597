#include "texte/format_fr.h"

#include <algorithm>
#include <cmath>

#include "texte/nombre_js.h"

namespace merivo {

namespace {

// Insère le séparateur entre les groupes de trois chiffres de la partie
// entière, comptés depuis la droite.
std::string grouperMilliers(std::string_view entier, std::string_view separateur) {
    std::string r;
    r.reserve(entier.size() * 2);
    const std::size_t n = entier.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) r += separateur;
        r += entier[i];
    }
    return r;
}

std::string formaterGroupes(double valeur, int decimales, std::string_view separateur) {
    if (!std::isfinite(valeur)) return "-";
    // Le formatage ne doit jamais échouer : un nombre de décimales hors de la
    // plage de toFixed est ramené à cette plage plutôt que refusé.
    decimales = std::clamp(decimales, 0, 100);
    // Chiffres exacts de la valeur binaire : printf arrondirait les égalités au
    // pair et écrirait "-0" pour -0.
    const std::string chiffres = decimalesArrondies(std::fabs(valeur), decimales);
    const auto point = chiffres.find('.');
    std::string r = valeur < 0 ? "-" : "";
    r += grouperMilliers(std::string_view(chiffres).substr(0, point), separateur);
    if (point != std::string::npos) {
        r += ',';
        r += chiffres.substr(point + 1);
    }
    return r;
}

}  // namespace

std::string formaterNombre(double valeur, int decimales) { return formaterGroupes(valeur, decimales, espaceInsecable); }

std::string formaterUneDecimale(double valeur) { return formaterGroupes(valeur, 1, espaceFineInsecable); }

std::string formaterPourcent(double fraction, int decimales) {
    return formaterNombre(fraction * 100, decimales) + std::string(espaceInsecable) + "%";
}

std::string formaterAvecUnite(double valeur, std::string_view unite, int decimales) {
    return formaterNombre(valeur, decimales) + std::string(espaceInsecable) + std::string(unite);
}

int decimalesAdaptees(double valeur) {
    const double a = std::fabs(valeur);
    if (a == 0) return 0;
    if (a >= 0.95) return 1;
    if (a >= 0.095) return 2;
    return 3;  // y compris NaN, dont toutes les comparaisons sont fausses
}

std::string virguleDecimale(std::string_view texte) {
    auto chiffre = [](char c) { return c >= '0' && c <= '9'; };
    std::string r;
    r.reserve(texte.size());
    std::size_t i = 0;
    while (i < texte.size()) {
        if (i + 2 < texte.size() && chiffre(texte[i]) && texte[i + 1] == '.' && chiffre(texte[i + 2])) {
            // Le chiffre de droite est consommé : dans "1.2.3", le second point
            // n'a plus de chiffre à sa gauche disponible.
            r += texte[i];
            r += ',';
            r += texte[i + 2];
            i += 3;
        } else {
            r += texte[i++];
        }
    }
    return r;
}

}  // namespace merivo
