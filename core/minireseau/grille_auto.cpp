/*
 * Estimates the array size and daily energy a study needs, then turns them into two rounded sweep
 * axes or into alerts. preDimensionner yields both figures or nothing; appliquerGrilleAuto feeds
 * them to grilleAutomatique and axeArrondi when the grid is automatic, while detecterAlertesGrille
 * compares them with the entered ranges when it is manual. Both entry points test the same flag in
 * opposite directions, so at most one of them acts for a given setting. The optional memo keeps
 * the last plane factors between calls, behind a mutex.
 */
#include "minireseau/grille_auto.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>

#include "commun/erreurs.h"
#include "minireseau/messages.h"
#include "ressource/transposition.h"

namespace merivo {

bool estStrictementPositif(double x) { return std::isfinite(x) && x > 0; }

namespace {

std::optional<std::vector<double>> facteursOuRefus(const PlanPoa& plan, double inclinaisonDeg) {
    try {
        return facteursPoa(plan, inclinaisonDeg);
    } catch (const ErreurMinireseau&) {
        return std::nullopt;  // plan refusé : pas de pré-dimensionnement
    }
}

}  // namespace

std::optional<std::vector<double>> MemoFacteursPoa::facteurs(const PlanPoa& plan, double inclinaisonDeg) {
    // The key holds the five inputs compared with ==. A NaN among them equals nothing, itself
    // included, so such a request is recomputed each time.
    const double cle[5] = {plan.latitudeDeg, plan.orientationDeg, plan.fractionDiffuse, plan.albedo, inclinaisonDeg};
    {
        std::lock_guard l(verrou_);
        if (derniere_ && std::equal(std::begin(cle), std::end(cle), std::begin(derniere_->cle))) return derniere_->facteurs;
    }
    // Computed outside the lock so that other callers do not wait. Two threads may then compute at
    // once; the last to finish keeps its entry, and key and result are stored together.
    auto f = facteursOuRefus(plan, inclinaisonDeg);
    std::lock_guard l(verrou_);
    derniere_ = Entree{{cle[0], cle[1], cle[2], cle[3], cle[4]}, f};
    return f;
}

std::optional<PreDimensionnement> preDimensionner(const DonneesPreDimensionnement& e, MemoFacteursPoa* memo) {
    // A missing value becomes NaN, which spreads through sums and products and fails the
    // finiteness tests below. One load without an energy is thus enough to give up.
    auto valeur = [](const std::optional<double>& v) { return v ? *v : NAN; };
    double journaliere = 0;
    for (const auto& en : e.energiesJourKwh) journaliere += valeur(en);
    if (!estStrictementPositif(journaliere)) return std::nullopt;
    if (!e.climatologie || e.climatologie->size() != 12) return std::nullopt;
    for (double c : *e.climatologie)
        if (!estStrictementPositif(c)) return std::nullopt;
    if (e.facteurParMois.size() != 12) return std::nullopt;
    std::vector<double> fm;
    for (const auto& f : e.facteurParMois) {
        const double v = valeur(f);
        // Zero is allowed for a month without load. If all twelve are zero, the result is refused
        // by the last test instead.
        if (!(std::isfinite(v) && v >= 0)) return std::nullopt;
        fm.push_back(v);
    }
    const double croissance = e.facteurParAnnee.empty() ? 1 : valeur(e.facteurParAnnee.back());
    // Linear loss counted from the second year: 0.005 a year over 20 years leaves 1 - 0.005 * 19 =
    // 0.905.
    const double vieillissement = 1 - valeur(e.degradationAnnuelle) * (valeur(e.horizonAnnees) - 1);
    const double pr = valeur(e.pr);
    if (!estStrictementPositif(croissance) || !estStrictementPositif(vieillissement) || !estStrictementPositif(pr))
        return std::nullopt;
    std::vector<double> poa(12, 1.0);
    if (e.planActif) {
        if (!e.latitudeDeg) return std::nullopt;
        const PlanPoa plan{*e.latitudeDeg, valeur(e.orientationDeg), valeur(e.fractionDiffuse), valeur(e.albedo)};
        auto f = memo ? memo->facteurs(plan, valeur(e.inclinaisonDeg)) : facteursOuRefus(plan, valeur(e.inclinaisonDeg));
        if (!f) return std::nullopt;
        poa = std::move(*f);
    }
    double champ = 0;
    for (int m = 0; m < 12; ++m) {
        const double besoin = journaliere * fm[m] * croissance;
        const double rendement = (*e.climatologie)[m] * poa[m] * pr * vieillissement;
        if (!estStrictementPositif(rendement)) return std::nullopt;
        // The largest monthly ratio wins. With 100 kWh a day and neutral factors, a month at 5
        // kWh/m²/day and a PR of 0.8 asks for 100 / 4 = 25 kWc.
        champ = std::max(champ, besoin / rendement);
    }
    const double journee = journaliere * *std::max_element(fm.begin(), fm.end()) * croissance;
    if (!estStrictementPositif(champ) || !estStrictementPositif(journee)) return std::nullopt;
    return PreDimensionnement{champ, journee};
}

PlageAxe axeArrondi(double bas, double haut) {
    // Une borne infinie ou NaN ne tient dans aucun nombre de valeurs : la
    // recherche du pas ne finirait jamais.
    if (!std::isfinite(bas) || !std::isfinite(haut))
        throw ErreurMinireseau("GRILLE_INVALIDE", "bornes d'axe non finies : " + nombreJs(bas) + ", " + nombreJs(haut));
    static const double suite[] = {1, 2, 5};
    // Tries steps 1, 2, 5, 10, 20 and so on until the axis fits. From 10 to 115, step 5 needs 22
    // values and step 10 needs 12, which gives 10 to 120.
    for (double decade = 1;; decade *= 10)
        for (double base : suite) {
            const double a = base * decade;
            double debut = std::floor(bas / a) * a;
            // Keeps zero off the axis: it starts at half a step when that is whole (5 for a step
            // of 10), else at one step (5 for a step of 5).
            if (debut <= 0) debut = std::floor(a / 2) == a / 2 ? a / 2 : a;
            const double nombreValeurs = std::max(0.0, std::ceil((haut - debut) / a)) + 1;
            if (nombreValeurs <= valeursMaxAxe) return {debut, debut + (nombreValeurs - 1) * a, a};
        }
}

GrilleAuto grilleAutomatique(const PreDimensionnement& pre, const std::optional<std::vector<double>>& echelles) {
    // Starting from 1 keeps the nominal load covered. Scales 0.8 and 1.2 around 25 kWc give bounds
    // of 16 and 48 before rounding.
    double sMin = 1, sMax = 1;
    if (echelles)
        for (double s : *echelles)
            if (estStrictementPositif(s)) {
                sMin = std::min(sMin, s);
                sMax = std::max(sMax, s);
            }
    const BornesGrilleAuto& b = bornesGrilleAuto;
    return {axeArrondi(b.champ.bas * sMin * pre.champKwc, b.champ.haut * sMax * pre.champKwc),
            axeArrondi(b.stockage.bas * sMin * pre.journeeKwh, b.stockage.haut * sMax * pre.journeeKwh)};
}

bool memeAxe(const PlageAxe& a, const PlageAxe& b) { return a.min == b.min && a.max == b.max && a.pas == b.pas; }

std::optional<GrilleAuto> appliquerGrilleAuto(bool grilleAuto, const DonneesPreDimensionnement& etude,
                                              const std::optional<std::vector<double>>& echelles,
                                              const PlageAxe& champActuel, const PlageAxe& stockageActuel,
                                              MemoFacteursPoa* memo) {
    if (!grilleAuto) return std::nullopt;
    const auto pre = preDimensionner(etude, memo);
    if (!pre) return std::nullopt;
    const GrilleAuto g = grilleAutomatique(*pre, echelles);
    if (memeAxe(g.champ, champActuel) && memeAxe(g.stockage, stockageActuel)) return std::nullopt;
    return g;
}

std::vector<AlerteGrille> detecterAlertesGrille(bool grilleAuto, const DonneesPreDimensionnement& etude,
                                                const std::vector<double>& champs, const std::vector<double>& stockages,
                                                MemoFacteursPoa* memo) {
    std::vector<AlerteGrille> alertes;
    if (grilleAuto) return alertes;
    const auto pre = preDimensionner(etude, memo);
    if (!pre) return alertes;
    // Relies on ascending values: the last is taken as the largest and the first as the smallest.
    // For a need of 25 kWc, the alerts start below 25 and above 31.25.
    if (!champs.empty() && champs.back() < pre->champKwc)
        alertes.push_back({"champ_trop_petit", champs.back(), pre->champKwc});
    else if (!champs.empty() && champs.front() > 1.25 * pre->champKwc)
        alertes.push_back({"champ_trop_grand", champs.front(), pre->champKwc});
    if (!stockages.empty() && stockages.back() < 0.25 * pre->journeeKwh)
        alertes.push_back({"stockage_trop_petit", stockages.back(), pre->journeeKwh});
    else if (!stockages.empty() && stockages.front() > pre->journeeKwh)
        alertes.push_back({"stockage_trop_grand", stockages.front(), pre->journeeKwh});
    return alertes;
}

}  // namespace merivo
