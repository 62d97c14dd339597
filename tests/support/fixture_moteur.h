/*
 * Builds a complete engine input around one shared hourly series. That series, loaded or
 * generated, goes to entreesVillage, which derives the monthly climatology from it and uses the
 * same pointer for both the typical and the constraining record, so the two cannot diverge. Small
 * vector helpers fill the hourly load profiles and the sizing grids.
 */
#pragma once
// Entrée de moteur réaliste pour les tests et les mesures : l'enregistrement
// horaire réel d'une maille incorporée (2001-2025, 219 144 heures) et une
// charge de village de quelques centaines de kWh par jour.
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "caches_essai.h"
#include "minireseau/entrees.h"
#include "ressource/horaire.h"
#include "ressource/transposition.h"

namespace merivo::essais {

// Série réelle de la maille ; à défaut (données absentes), une série
// synthétique déterministe de même longueur : journées en cloche bruitées.
inline SerieHorairePartagee enregistrementVingtCinqAns() {
    // Any exception from loading, including one thrown while the shared caches are first built,
    // leads to the synthetic series below.
    try {
        return seriesEssai().chargerSerieHoraire("9;-8");
    } catch (...) {
    }
    auto s = std::make_shared<SerieHoraire>();
    // The fixed seed makes every run with the same standard library produce the same values.
    std::mt19937_64 gen(2001);
    std::uniform_real_distribution<double> bruit(0.4, 1.1);
    static const int jours[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int annee = 2001; annee <= 2025; ++annee) {
        // The plain test by 4 is enough because no century year falls between 2001 and 2025.
        const bool bissextile = annee % 4 == 0;
        for (int m = 1; m <= 12; ++m) {
            const int nj = jours[m - 1] + (m == 2 && bissextile ? 1 : 0);
            for (int j = 0; j < nj; ++j) {
                const double ciel = bruit(gen);
                for (int h = 0; h < 24; ++h) {
                    // Hour 12 gives x = 0 and the full peak; hours 6 and 18 give about ±0.92,
                    // while 5 and 19 fall outside ±1 and yield zero.
                    const double x = (h + 0.5 - 12.5) / 6.5;  // midi solaire vers 12 h 30 UTC
                    const double cloche = x > -1 && x < 1 ? std::cos(x * M_PI / 2) : 0;
                    s->mois.push_back(m);
                    s->heures.push_back(h);
                    s->ghi.push_back(std::round(1000 * cloche * ciel * bruit(gen) * 100) / 100);
                }
            }
        }
    }
    return s;
}

// Climatologie mensuelle (kWh/m²/jour) tirée de la série elle-même.
inline std::vector<double> climatologieDe(const SerieHoraire& s) {
    std::vector<double> somme(12, 0.0), heures(12, 0.0);
    for (std::size_t i = 0; i < s.ghi.size(); ++i) {
        somme[s.mois[i] - 1] += s.ghi[i];
        heures[s.mois[i] - 1] += 1;
    }
    std::vector<double> c(12);
    // Wh become kWh, and hours become days: 25 Januaries hold 18,600 hours, hence 775 days. A
    // month absent from the series would give 0/0, a NaN.
    for (int m = 0; m < 12; ++m) c[m] = somme[m] / 1000 / (heures[m] / 24);
    return c;
}

inline std::vector<double> profil(std::initializer_list<std::pair<int, double>> poids) {
    std::vector<double> p(24, 0.0);
    // Unlisted hours stay at zero and a repeated hour keeps its last weight; hours must lie in
    // 0..23, as the index is unchecked.
    for (auto [h, w] : poids) p[h] = w;
    return p;
}

// Grille de `n` valeurs régulières.
inline std::vector<double> axe(double debut, double pas, int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(debut + pas * i);
    return v;
}

// The series must not be null: it is dereferenced to compute the climatology.
inline EntreesMoteur entreesVillage(SerieHorairePartagee serie, int horizon = 20) {
    EntreesMoteur e;
    e.horizon.annees = horizon;
    RessourceFichier& r = e.ressource;
    r.climatologieSourceHep = climatologieDe(*serie);
    r.climatologieHep = r.climatologieSourceHep;
    r.hepAnnuelleReconstituee = hepAnnuelle(r.climatologieHep);
    r.enregistrementType = {{"2001-01", "2025-12"}, serie};
    r.enregistrementContraignant = {{"2001-01", "2025-12"}, serie};
    r.domaineValidite = {"2001-01", "2025-12"};
    e.champ.pr = 0.78;
    e.champ.conventionPr = "hors_corrections";
    e.champ.degradationAnnuelle = 0.005;
    e.charge.postes = {
        {"ménages", 180, profil({{18, 3}, {19, 4}, {20, 4}, {21, 3}, {22, 2}, {6, 1}, {7, 1}, {23, 1}, {0, 0.5}, {1, 0.5}})},
        {"moulins", 90, profil({{9, 2}, {10, 2}, {11, 2}, {12, 1}, {13, 1}, {14, 2}, {15, 2}, {16, 1}})},
        {"éclairage public", 30, profil({{19, 1}, {20, 1}, {21, 1}, {22, 1}, {23, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}})},
    };
    e.charge.facteurParMois = {1.05, 1.05, 1.1, 1.1, 1.05, 1, 0.95, 0.9, 0.95, 1, 1, 1.05};
    // Growth is linear, not compounded: year 0 gives 1 and year 19 gives 1.38.
    for (int a = 0; a < horizon; ++a) e.charge.croissance.facteurParAnnee.push_back(a == 0 ? 1 : 1 + 0.02 * a);
    e.stockage = {0.95, 0.95, 0.9, 0.01, std::nullopt, std::nullopt};
    // Ends at 250, since the 20 values include the start; the storage axis likewise runs from 50
    // to 1000.
    e.grille.champsKwc = axe(60, 10, 20);
    e.grille.stockagesKwh = axe(50, 50, 20);
    e.cible.lpsp = 0.05;
    e.selection = {900, 350, std::nullopt};
    return e;
}

}  // namespace merivo::essais
