/*
 * Turns an irradiance series into a PV output series of the same length; the variant that returns
 * a vector allocates it and delegates to the one filling a caller's buffer, so both share the same
 * checks and arithmetic.
 */
#include "minireseau/production.h"

#include "commun/erreurs.h"

namespace merivo {

std::vector<double> productionParKwc(const ParametresChampMinireseau& champ, const CorrectionsRessource& corrections,
                                     std::span<const double> eclairement, std::span<const std::int32_t> mois,
                                     double ageAnnee, double horizonAnnees) {
    std::vector<double> pv(eclairement.size());
    remplirProduction(champ, corrections, eclairement, mois, ageAnnee, horizonAnnees, pv);
    return pv;
}

void remplirProduction(const ParametresChampMinireseau& champ, const CorrectionsRessource& corrections,
                       std::span<const double> eclairement, std::span<const std::int32_t> mois, double ageAnnee,
                       double horizonAnnees, std::span<double> pv, double champKwc) {
    verifierDegradation(champ.degradationAnnuelle, horizonAnnees, "degradation du champ");
    const FacteursMensuels f = correctionsMensuelles(champ, corrections);
    // Computed once per call: every step of the series gets the same ageing factor.
    const double d = facteurVieillissement(champ.degradationAnnuelle, ageAnnee);
    const std::size_t n = eclairement.size();
    if (mois.size() != n)
        throw ErreurMinireseau("SEQUENCE_INCOHERENTE", "tableaux parallèles incohérents (ghi " + std::to_string(n) +
                                                           ", mois " + std::to_string(mois.size()) + ", heures " +
                                                           std::to_string(n) + ")");
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t m = mois[i];
        // Checked before m - 1 indexes the monthly factors; a throw here leaves the earlier steps
        // already written in pv.
        if (m < 1 || m > 12)
            throw ErreurMinireseau("SEQUENCE_INCOHERENTE", "mois invalide au pas " + std::to_string(i) + " : " + std::to_string(m));
        // With irradiance 800, pr 0.8 and the other factors at 1, this gives 0.64; a champKwc of
        // 50 then stores 32.
        const double parKwc = eclairement[i] / 1000 * champ.pr * f.thermique[m - 1] * f.salissure[m - 1] * d;
        pv[i] = champKwc == 1 ? parKwc : parKwc * champKwc;
    }
}

}  // namespace merivo
