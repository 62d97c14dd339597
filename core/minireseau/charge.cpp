/*
 * Builds hourly load series from daily items, monthly factors and yearly growth, and averages a
 * series by hour of day. The series builders all go through remplirCharge, which validates the
 * declaration, derives a 24-hour profile, then scales it by month at each step. For a given year,
 * the multiplier goes into the series as it is written, and the summary figures are scaled
 * afterwards. Rejected input surfaces as ErreurMinireseau.
 */
#include "minireseau/charge.h"

#include <cmath>
#include <exception>

#include "commun/erreurs.h"
#include "minireseau/messages.h"

namespace merivo {

void verifierCharge(const std::vector<PosteCharge>& postes, const std::vector<double>& facteurParMois) {
    // Throws on every call, so each check below can rely on the previous ones having passed.
    auto refuser = [](const std::string& message) { throw ErreurMinireseau("CHARGE_INVALIDE", message); };
    if (postes.empty()) refuser("aucun poste de charge");
    if (facteurParMois.size() != 12)
        refuser("12 facteurs mensuels attendus, " + std::to_string(facteurParMois.size()) + " reçus");
    // Zero is refused here, whereas an item's daily energy and its individual weights may be zero.
    for (double f : facteurParMois)
        if (!(std::isfinite(f) && f > 0)) refuser("facteur mensuel invalide : " + nombreJs(f));
    for (const PosteCharge& p : postes) {
        if (p.profil24.size() != 24)
            refuser("poste " + p.nom + " : 24 poids attendus, " + std::to_string(p.profil24.size()) + " reçus");
        if (!(std::isfinite(p.energieJourKwh) && p.energieJourKwh >= 0))
            refuser("poste " + p.nom + " : énergie journalière invalide (" + nombreJs(p.energieJourKwh) + ")");
        double somme = 0;
        for (double w : p.profil24) {
            if (!(std::isfinite(w) && w >= 0)) refuser("poste " + p.nom + " : poids négatif");
            somme += w;
        }
        // remplirCharge divides by this sum, so at least one weight must be positive.
        if (!(somme > 0)) refuser("poste " + p.nom + " : profil entièrement nul");
    }
}

namespace {

// La série horaire de la charge et son résumé ; chaque valeur est écrite
// multipliée par `multiplicateur` (le résumé reste avant multiplication),
// exactement comme une multiplication faite après coup.
void remplirCharge(const std::vector<PosteCharge>& postes, const std::vector<double>& facteurParMois,
                   std::span<const std::int32_t> mois, std::span<const std::int32_t> heures, double multiplicateur,
                   SerieCharge& s) {
    verifierCharge(postes, facteurParMois);
    s.profilJourneeKw = {};
    for (const PosteCharge& p : postes) {
        double somme = 0;
        for (double w : p.profil24) somme += w;
        // Weights are relative: 12 kWh with weight 1 at two hours and 0 elsewhere adds 6 kW to
        // each of those two hours.
        for (int h = 0; h < 24; ++h) s.profilJourneeKw[h] += p.energieJourKwh * p.profil24[h] / somme;
    }
    const std::size_t n = heures.size();
    // Must precede the loop, which takes its bound from heures but also indexes mois.
    if (mois.size() != n)
        throw ErreurMinireseau("SEQUENCE_INCOHERENTE", "tableaux parallèles incohérents (ghi " + std::to_string(n) +
                                                           ", mois " + std::to_string(mois.size()) + ", heures " +
                                                           std::to_string(n) + ")");
    // An unchanged length skips the resize, and every element is overwritten below, so no old
    // value survives.
    if (s.serieKw.size() != n) s.serieKw.resize(n);
    double total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t h = heures[i];
        if (h < 0 || h > 23) throw ErreurMinireseau("SEQUENCE_INCOHERENTE", "heure invalide au pas " + std::to_string(i) + " : " + std::to_string(h));
        // Le mois indexe un tableau : il est contrôlé ici aussi, même si les
        // appelants l'ont déjà fait.
        const std::int32_t m = mois[i];
        if (m < 1 || m > 12) throw ErreurMinireseau("SEQUENCE_INCOHERENTE", "mois invalide au pas " + std::to_string(i) + " : " + std::to_string(m));
        const double v = s.profilJourneeKw[h] * facteurParMois[m - 1];
        s.serieKw[i] = multiplicateur == 1 ? v : v * multiplicateur;
        // Sums the value before the multiplier, which remplirChargeAnnee applies to the summary
        // later.
        total += v;
    }
    // n / 24 is the number of days: 48 steps totalling 30 kWh give 15 kWh per day.
    s.energieJourSimuleeKwh = total / (static_cast<double>(n) / 24);
    // The peak comes from the profile before monthly factors, so serieKw can exceed it in a month
    // whose factor is above 1.
    double pointe = 0;
    for (double v : s.profilJourneeKw)
        if (v > pointe) pointe = v;
    s.pointeKw = pointe;
}

}  // namespace

SerieCharge serieChargeHoraire(const std::vector<PosteCharge>& postes, const std::vector<double>& facteurParMois,
                               std::span<const std::int32_t> mois, std::span<const std::int32_t> heures) {
    SerieCharge s;
    remplirCharge(postes, facteurParMois, mois, heures, 1, s);
    return s;
}

double facteurCroissance(const CroissanceCharge& croissance, int annee) {
    const auto& f = croissance.facteurParAnnee;
    // Testing annee < 1 first keeps a negative year from becoming a huge unsigned value in the
    // cast.
    if (annee < 1 || static_cast<std::size_t>(annee) > f.size())
        throw ErreurMinireseau("CROISSANCE_INCOHERENTE", "croissance : " + std::to_string(f.size()) +
                                                             " facteurs pour un horizon de " + std::to_string(annee) + " années");
    return f[annee - 1];
}

void remplirChargeAnnee(const ChargeMinireseau& charge, std::span<const std::int32_t> mois,
                        std::span<const std::int32_t> heures, int annee, double echelle, SerieCharge& s) {
    // Le multiplicateur sert dès l'écriture de la série, mais une charge ou
    // une séquence refusée l'est avant une année hors horizon, comme quand la
    // série se faisait d'abord.
    double m = 1;
    std::exception_ptr refusCroissance;
    try {
        m = facteurCroissance(charge.croissance, annee) * echelle;
    } catch (...) {
        // m stays 1 here, so the series is still built and its own errors come out first; the
        // growth error is rethrown only if that succeeds.
        refusCroissance = std::current_exception();
    }
    remplirCharge(charge.postes, charge.facteurParMois, mois, heures, m, s);
    if (refusCroissance) std::rethrow_exception(refusCroissance);
    if (m == 1) return;
    // serieKw already carries m and must not be scaled again. With growth 1.1 and scale 2, m is
    // 2.2 and a 5 kW peak becomes 11 kW.
    for (double& v : s.profilJourneeKw) v *= m;
    s.energieJourSimuleeKwh *= m;
    s.pointeKw *= m;
}

SerieCharge serieChargeAnnee(const ChargeMinireseau& charge, std::span<const std::int32_t> mois,
                             std::span<const std::int32_t> heures, int annee, double echelle) {
    SerieCharge s;
    remplirChargeAnnee(charge, mois, heures, annee, echelle, s);
    return s;
}

std::array<double, 24> moyenneParHeure(std::span<const double> serie, std::span<const std::int32_t> heures) {
    std::array<double, 24> somme{};
    std::array<double, 24> nombre{};
    // Spans of unequal length are cut to the shorter one instead of being refused.
    const std::size_t n = std::min(serie.size(), heures.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t h = heures[i];
        // An hour out of range is skipped, unlike in remplirCharge, which throws.
        if (h < 0 || h > 23) continue;
        somme[h] += serie[i];
        nombre[h] += 1;
    }
    std::array<double, 24> moyenne{};
    for (int h = 0; h < 24; ++h) moyenne[h] = nombre[h] > 0 ? somme[h] / nombre[h] : 0;
    return moyenne;
}

}  // namespace merivo
