/*
 * Sizes a stand-alone PV installation from a household's appliances and twelve monthly sun
 * figures. The appliances are first reduced to daily energy, its night share and peak power;
 * battery, module count and inverter follow from these. The rounded module count then drives a
 * month-by-month balance, which yields the autonomy rate and, when costs are given, the payback
 * time. The monthly reading at the end works only from that finished result.
 */
#include "pv/autonome.h"

#include <cmath>
#include <limits>

#include "pv/calculs.h"

namespace merivo::pv {

// Hours are flagged 1 or 0, not scaled to a sum of 1; any moment other than "jour" or "soir" gets
// all 24 hours.
std::array<double, 24> profil24Moment(const std::string& moment) {
    std::array<double, 24> p{};
    for (int h = 0; h < 24; ++h) {
        if (moment == "jour")
            p[h] = (h >= 7 && h <= 17) ? 1 : 0;
        else if (moment == "soir")
            p[h] = (h >= 18 && h <= 22) ? 1 : 0;
        else
            p[h] = 1;
    }
    return p;
}

double partNuitMoment(const std::string& moment) {
    if (moment == "jour") return 0;
    if (moment == "soir") return 1;
    // Evening counts as night: 24 hours minus the 11 from 7 to 17 leaves 13.
    return 13.0 / 24.0;
}

const std::map<std::string, PresetBatterie, std::less<>>& presetsBatterie() {
    static const std::map<std::string, PresetBatterie, std::less<>> presets{
        {"lithium", {0.8, 0.9, 0.95}},
        {"plomb", {0.5, 0.8, 0.92}},
    };
    return presets;
}

std::optional<PresetBatterie> presetBatterie(const std::string& batterie) {
    const auto& presets = presetsBatterie();
    const auto it = presets.find(batterie);
    if (it == presets.end()) return std::nullopt;
    return it->second;
}

PresetBatterie presetBatterieEtude(const std::string& batterie) {
    // The fallback is evaluated even when the preset is found, so removing "lithium" from the
    // table would make every call throw.
    return presetBatterie(batterie).value_or(presetsBatterie().at("lithium"));
}

AppareilDimensionnement versAppareilDimensionnement(const Appareil& a) {
    return {a.nom, a.puissanceW, a.heuresParJour, a.quantite, partNuitMoment(a.moment)};
}

BilanConsommation calculerBilanConsommation(const std::vector<AppareilDimensionnement>& appareils) {
    BilanConsommation b{0, 0, 0};
    for (auto& a : appareils) {
        // Two 100 W appliances running 5 h give 100 × 5 × 2 / 1000 = 1 kWh a day.
        const double e = a.puissanceW * a.heuresParJour * a.quantite / 1000;
        b.energieJourKwh += e;
        b.energieNuitKwh += e * a.partNuit.value_or(0);
        b.pointeKw += a.puissanceW * a.quantite / 1000;
    }
    return b;
}

ResultatDimensionnementPvAutonome dimensionnerPvAutonome(const EntreeDimensionnementPvAutonome& entree) {
    const auto& hse = entree.hseParMois;
    // Checked first because the loops below index twelve values.
    if (hse.size() != 12)
        throw ErreurSimple("NON_CALCULABLE", "12 HSE mensuelles attendues, " + std::to_string(hse.size()) + " reçues");
    const auto& bat = entree.batterie;
    ResultatDimensionnementPvAutonome r;
    r.bilan = calculerBilanConsommation(entree.appareils);
    const double E = r.bilan.energieJourKwh;
    const double N = r.bilan.energieNuitKwh;
    // The battery carries the whole day's energy, not just the night's: 4 kWh over 1 day on
    // lithium needs 4 / (0.8 × 0.9 × 0.95), about 5.85 kWh.
    r.capaciteBatterieKwh =
        E * entree.joursAutonomie / (bat.profondeurDecharge * bat.rendementBatterie * bat.rendementOnduleur);
    // L'énergie du soir et de la nuit passe par la batterie : sa perte
    // aller-retour s'ajoute au besoin des panneaux.
    const double S = E + N * (1 / bat.rendementBatterie - 1);

    if (entree.baseDimensionnement && *entree.baseDimensionnement == "moyenne_annuelle") {
        double somme = 0;
        for (double v : hse) somme += v;
        r.hseDimensionnementKwhM2J = somme / 12;
    } else {
        int iMin = 0;
        // The strict comparison keeps the earliest month on a tie.
        for (int m = 1; m < 12; ++m)
            if (hse[m] < hse[iMin]) iMin = m;
        r.hseDimensionnementKwhM2J = hse[iMin];
        r.moisDefavorable = iMin;
    }
    // With S = 4.22, margin 1.2, 4 sun hours and pr 0.75, P is about 1.69 kWc; 550 Wc modules then
    // round up to 4, so 2.2 kWc is used from here on.
    const double P = S * entree.margeConception.value_or(1.2) / (r.hseDimensionnementKwhM2J * entree.pr);
    r.nombreModules = calculerNombreModules(P, entree.puissanceModuleWc);
    r.puissanceChampKwc = calculerPuissanceCreteKwc(static_cast<double>(r.nombreModules), entree.puissanceModuleWc);
    r.puissanceOnduleurKw = r.bilan.pointeKw * entree.simultaneite.value_or(1);
    r.prodMoisKwh = calculerProductionMensuelle(r.puissanceChampKwc, hse, entree.pr);

    double couvert = 0, total = 0;
    r.productibleAnnuelKwh = 0;
    for (int m = 0; m < 12; ++m) {
        const double d = joursDuMois(m);
        // Coverage starts at 1 and stays there for a month without need, which avoids dividing by
        // zero.
        MoisDimensionnement x{m, r.prodMoisKwh[m], E * d, S * d, 1};
        if (x.besoinPvKwh != 0) x.couverture = minJs(x.productionKwh, x.besoinPvKwh) / x.besoinPvKwh;
        // Weighting by consumption makes this the kWh actually served, reused for the savings.
        couvert += x.couverture * x.consommationKwh;
        total += x.consommationKwh;
        r.productibleAnnuelKwh += r.prodMoisKwh[m];
        r.parMois.push_back(x);
    }
    r.tauxAutonomie = total == 0 ? 0 : couvert / total;

    if (entree.couts) {
        const auto& k = *entree.couts;
        EconomiePvAutonome e;
        e.coutInstallationUsd = r.puissanceChampKwc * k.coutKwcInstalleUsd + r.capaciteBatterieKwh * k.coutKwhBatterieUsd +
                                r.puissanceOnduleurKw * k.coutOnduleurParKwUsd;
        e.economiesAnnuellesUsd = couvert * k.coutReferenceEviteParKwhUsd;
        e.tempsRetourAns = e.economiesAnnuellesUsd == 0 ? std::numeric_limits<double>::infinity()
                                                        : e.coutInstallationUsd / e.economiesAnnuellesUsd;
        r.economie = e;
    }
    return r;
}

BilanMensuelPvAutonome bilanMensuel(const ResultatDimensionnementPvAutonome& r) {
    BilanMensuelPvAutonome b;
    std::size_t serre = 0;
    double ratioSerre = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < r.parMois.size(); ++i) {
        const auto& m = r.parMois[i];
        b.consommationAnnuelleKwh += m.consommationKwh;
        // Clamped month by month, so a deficit never cancels another month's surplus.
        b.surplusKwh += std::fmax(0.0, m.productionKwh - m.besoinPvKwh);
        if (m.couverture < 1) b.moisDeficit.push_back(m.mois);
        // Unlike the coverage, this ratio is not capped at 1, so fully covered months can still be
        // ranked: 300 kWh for a need of 250 gives 1.2, a margin of 0.2.
        const double ratio = m.besoinPvKwh == 0 ? 1 : m.productionKwh / m.besoinPvKwh;
        if (ratio < ratioSerre) {
            ratioSerre = ratio;
            serre = i;
        }
    }
    // Un résultat sans mois n'a pas de mois serré : zéro plutôt qu'une lecture
    // hors du tableau.
    if (r.parMois.empty()) return b;
    const auto& m = r.parMois[serre];
    b.moisSerre = m.mois;
    b.margeMoisSerre = m.besoinPvKwh > 0 ? ratioSerre - 1 : 0;
    return b;
}

}  // namespace merivo::pv
