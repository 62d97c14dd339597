#pragma once
// Seuils de place du pas de charge, pour les noyaux SIMD du balayage : la
// décision du pas scalaire sans sa division.
#include <bit>
#include <cstdint>
#include <limits>

namespace merivo::noyau {

// Les doubles non NaN dans l'ordre des entiers : −∞ … −0 = +0 … +∞. Les
// voisins d'un double et la recherche d'un seuil se font sur ce rang.
inline std::int64_t rangDouble(double x) {
    const std::int64_t b = std::bit_cast<std::int64_t>(x);
    return b < 0 ? -(b & std::numeric_limits<std::int64_t>::max()) : b;
}
inline double doubleDuRang(std::int64_t r) {
    return r < 0 ? -std::bit_cast<double>(-r) : std::bit_cast<double>(r);
}
// Le double voisin vers +∞ (vers −∞) ; jamais au-delà d'un infini.
inline double suivant(double x) { return doubleDuRang(rangDouble(x) + 1); }
inline double precedent(double x) { return doubleDuRang(rangDouble(x) - 1); }

// Le premier double (dans l'ordre) qui passe `passe`, croissant (faux puis
// vrai) sur [−∞, +∞], sachant que +∞ passe ; par dichotomie sur les rangs.
template <typename Predicat>
double premierQuiPasse(const Predicat& passe) {
    std::int64_t bas = rangDouble(-std::numeric_limits<double>::infinity()) - 1;  // ne passe pas
    std::int64_t haut = rangDouble(std::numeric_limits<double>::infinity());       // passe
    // L'écart des rangs dépasse celui d'un entier signé : compté sans signe.
    for (;;) {
        const std::uint64_t ecart = static_cast<std::uint64_t>(haut) - static_cast<std::uint64_t>(bas);
        if (ecart <= 1) break;
        const std::int64_t milieu = bas + static_cast<std::int64_t>(ecart / 2);
        if (passe(doubleDuRang(milieu))) haut = milieu;
        else bas = milieu;
    }
    return doubleDuRang(haut);
}

// Seuils de place du pas de charge. Le pas scalaire compare l'excédent à la
// place libre convertie, arrondi(d / eta) avec d = capacité − état de
// charge : une division par voie et par heure, sur le chemin qui porte
// l'état de charge d'une heure à l'autre. L'arrondi au plus près étant
// croissant et eta positif, arrondi(d / eta) croît avec d : les d qui
// passent forment une demi-droite, que borne un seul double calculé une fois
// par heure (une fois pour tout le calcul pour la limite de puissance).
// Chaque voie compare alors d à ce seuil et prend exactement la décision du
// pas scalaire, sans diviser. Le seuil est à quelques doubles de b × eta ;
// sinon (valeurs extrêmes), une dichotomie le trouve.

// Le plus petit d tel que `b <= arrondi(d / eta)`, eta > 0. Il en est
// toujours un (d = +∞ convient), sauf pour b NaN : le seuil NaN rend alors la
// comparaison toujours fausse, comme celle du pas scalaire.
//
// Quand b × eta tombe dans la binade du dessous (mantisse de b juste
// au-dessus d'une puissance de deux), l'ulp du produit vaut la moitié de
// celle de b et le seuil est souvent le double qui précède b × eta, parfois
// celui d'avant : voisins seuls, ces cas partaient à la dichotomie (une
// soixantaine de divisions) et prenaient la moitié du temps du noyau. On
// marche donc depuis b × eta, pas à pas, vers le seuil.
inline double seuilPlaceSuffisante(double b, double eta) {
    if (b != b) return b;
    const auto passe = [b, eta](double d) { return b <= d / eta; };
    constexpr int pasMax = 4;
    double s = b * eta;
    if (s - s == 0) {  // fini
        if (passe(s)) {
            for (int k = 0; k < pasMax; ++k) {
                const double p = precedent(s);
                if (!passe(p)) return s;
                s = p;
            }
        } else {
            for (int k = 0; k < pasMax; ++k) {
                s = suivant(s);
                if (passe(s)) return s;
            }
        }
    }
    return premierQuiPasse(passe);
}

// Le plus grand d tel que `arrondi(d / eta) <= limite`, eta > 0 ; −∞ pour
// une limite NaN, que nulle place ne respecte.
inline double seuilPlaceBornee(double limite, double eta) {
    if (limite != limite) return -std::numeric_limits<double>::infinity();
    const auto tient = [limite, eta](double d) { return d / eta <= limite; };
    const double s = limite * eta;
    if (s - s == 0) {
        const double p = precedent(s), n = suivant(s);
        const bool tientP = tient(p), tientS = tient(s), tientN = tient(n);
        if (tientS && !tientN) return s;
        if (tientP && !tientS) return p;
    }
    if (tient(std::numeric_limits<double>::infinity())) return std::numeric_limits<double>::infinity();
    // Le dernier qui tient précède le premier qui ne tient plus (−∞ tient).
    const double premierHors = premierQuiPasse([&](double d) { return !tient(d); });
    return precedent(premierHors);
}

}  // namespace merivo::noyau
