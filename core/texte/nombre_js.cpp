#include "texte/nombre_js.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "commun/erreurs.h"

namespace merivo {

std::string texteNombreJs(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    if (x == 0) return "0";
    char tampon[64];
    // to_chars donne la plus courte écriture qui se relit à l'identique.
    auto [fin, ec] = std::to_chars(tampon, tampon + sizeof tampon, std::fabs(x), std::chars_format::scientific);
    if (ec != std::errc()) throw ErreurInterne("Écriture d'un nombre impossible.");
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
    if (decimales < 0 || decimales > 100) throw ErreurInterne("Nombre de décimales hors bornes : " + std::to_string(decimales) + ".");
    // Écriture décimale exacte de la valeur binaire (1074 chiffres suffisent).
    static thread_local char tampon[1500];
    auto [fin, ec] =
        std::to_chars(tampon, tampon + sizeof tampon, valeurAbsolue, std::chars_format::fixed, 1074);
    if (ec != std::errc()) throw ErreurInterne("Écriture d'un nombre arrondi impossible.");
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

namespace merivo {

namespace {

// Longueur en octets du blanc (au sens du langage d'origine) qui commence en
// `i`, 0 s'il n'y en a pas : espaces et contrôles ASCII, U+00A0, U+1680,
// U+2000 à U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF.
std::size_t longueurBlanc(std::string_view s, std::size_t i) {
    const auto o = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const std::size_t reste = s.size() - i;
    const unsigned char c = o(0);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return 1;
    if (reste >= 2 && c == 0xC2 && o(1) == 0xA0) return 2;
    if (reste >= 3) {
        const unsigned u = (c & 0x0Fu) << 12 | (o(1) & 0x3Fu) << 6 | (o(2) & 0x3Fu);
        if ((c & 0xF0) == 0xE0 && (o(1) & 0xC0) == 0x80 && (o(2) & 0xC0) == 0x80) {
            if (u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F ||
                u == 0x205F || u == 0x3000 || u == 0xFEFF)
                return 3;
        }
    }
    return 0;
}

struct Litteral {
    std::size_t longueur = 0;  // 0 : pas de nombre
    bool negatif = false;
    bool infini = false;
    std::string mantisse;  // chiffres et point, normalisés pour from_chars
    std::string exposant;  // chiffres signés, vide si absent
};

// Plus long préfixe de `s` (à partir de `i`) qui est un littéral décimal.
Litteral lireLitteral(std::string_view s, std::size_t i, bool accepterInfini) {
    Litteral l;
    std::size_t p = i;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) l.negatif = s[p++] == '-';
    if (accepterInfini && s.substr(p, 8) == "Infinity") {
        l.infini = true;
        l.longueur = p + 8 - i;
        return l;
    }
    auto chiffre = [&](std::size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
    std::size_t avant = 0, apres = 0;
    while (chiffre(p)) l.mantisse += s[p++], ++avant;
    if (p < s.size() && s[p] == '.' && (avant > 0 || chiffre(p + 1))) {
        ++p;
        std::string fraction;
        while (chiffre(p)) fraction += s[p++], ++apres;
        // "5." et ".5" : from_chars veut au moins un chiffre de chaque côté.
        if (avant == 0) l.mantisse = "0";
        if (apres > 0) l.mantisse += "." + fraction;
    }
    if (avant == 0 && apres == 0) return l;
    std::size_t fin = p;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        std::size_t q = p + 1;
        std::string e;
        if (q < s.size() && (s[q] == '+' || s[q] == '-')) e += s[q++];
        if (chiffre(q)) {
            while (chiffre(q)) e += s[q++];
            l.exposant = e;
            fin = q;
        }
    }
    l.longueur = fin - i;
    return l;
}

double valeurLitteral(const Litteral& l) {
    if (l.infini) return l.negatif ? -INFINITY : INFINITY;
    std::string t = l.mantisse;
    if (!l.exposant.empty()) t += "e" + l.exposant;
    double v = 0;
    auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Hors de portée des doubles : vers l'infini ou vers zéro selon l'ordre
        // de grandeur (position du premier chiffre non nul, plus l'exposant).
        long ordre = 0;
        const auto point = l.mantisse.find('.');
        const auto premier = l.mantisse.find_first_not_of("0.");
        if (premier == std::string::npos) {
            v = 0;
        } else {
            const long posPoint = point == std::string::npos ? static_cast<long>(l.mantisse.size()) : static_cast<long>(point);
            ordre = posPoint - static_cast<long>(premier);
            long e = 0;
            std::from_chars(l.exposant.data() + (l.exposant[0] == '+' ? 1 : 0), l.exposant.data() + l.exposant.size(), e);
            v = ordre + e > 0 ? INFINITY : 0.0;
        }
    } else if (ec != std::errc() || fin != t.data() + t.size()) {
        throw ErreurInterne("Lecture d'un nombre impossible : littéral mal normalisé.");
    }
    return l.negatif ? -v : v;
}

}  // namespace

double lireNombreEnTete(std::string_view texte) {
    std::size_t i = 0;
    while (i < texte.size()) {
        const auto n = longueurBlanc(texte, i);
        if (n == 0) break;
        i += n;
    }
    const Litteral l = lireLitteral(texte, i, true);
    if (l.longueur == 0) return NAN;
    return valeurLitteral(l);
}

std::optional<double> lireNombreStrict(std::string_view texte) {
    std::size_t debut = 0, fin = texte.size();
    while (debut < fin) {
        const auto n = longueurBlanc(texte, debut);
        if (n == 0) break;
        debut += n;
    }
    // Blancs de fin : on retire des caractères complets en partant de la droite.
    while (fin > debut) {
        std::size_t k = 0;
        for (std::size_t n : {1, 2, 3})
            if (fin >= debut + n && longueurBlanc(texte, fin - n) == n) k = n;
        if (k == 0) break;
        fin -= k;
    }
    const std::string_view coeur = texte.substr(debut, fin - debut);
    const Litteral l = lireLitteral(coeur, 0, false);
    if (l.longueur == 0 || l.longueur != coeur.size()) return std::nullopt;
    const double v = valeurLitteral(l);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace merivo
