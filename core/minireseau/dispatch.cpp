/*
 * Runs paired hourly PV and load series through the storage, with or without a generator, and
 * returns energy totals. Both public functions pack their arguments and call one shared loop,
 * which checks the series, then lets PasDispatch move the state of charge while CumulTotaux sums
 * the flows. Hours must be played in order, since each starts from the charge left by the previous
 * one.
 */
#include "minireseau/dispatch.h"

#include <algorithm>

#include "commun/erreurs.h"
#include "texte/nombre_js.h"

namespace merivo {

PasDispatch::PasDispatch(const ParametresStockage& s, const std::optional<GroupeEntrees>& groupe)
    : capacite_(s.capaciteUtileKwh), etaCharge_(s.etaCharge), etaDecharge_(s.etaDecharge), avecGroupe_(groupe.has_value()) {
    // Converted to the PV side, because the step compares it with the surplus before charging
    // losses: 9 kW at 0.9 accepts 10 kW of PV. Without a limit, only the remaining room bounds
    // charging.
    if (s.puissanceChargeMaxKw) limiteChargePv_ = *s.puissanceChargeMaxKw / s.etaCharge;
    if (s.puissanceDechargeMaxKw) limiteDechargeCharge_ = *s.puissanceDechargeMaxKw * s.etaDecharge;
    if (groupe) {
        puissanceDisponible_ = groupe->disponibilite * groupe->puissanceKw;
        // A fraction of the available power, not the nominal: 100 kW at 0.9 availability and 0.3
        // minimum gives 27 kW.
        minimumGroupe_ = groupe->chargeMinimale * puissanceDisponible_;
    }
}

// Throws on empty or unequal series, as the loop reads both with one index.
void verifierSeriesDispatch(std::size_t n, std::size_t m) {
    if (n == 0 || n != m)
        throw ErreurMinireseau("SEQUENCE_INCOHERENTE", "séries PV (" + std::to_string(n) + ") et charge (" +
                                                           std::to_string(m) + ") désalignées");
}

namespace {

TotauxDispatch repartir(std::span<const double> pvKw, std::span<const double> chargeKw, const ParametresStockage& stockage,
                        const std::optional<GroupeEntrees>& groupe) {
    verifierSeriesDispatch(pvKw.size(), chargeKw.size());
    const PasDispatch pas(stockage, groupe);
    double soc = pas.socInitial();
    CumulTotaux cumul(soc);
    FluxPas f;
    const std::size_t n = pvKw.size();
    for (std::size_t i = 0; i < n; ++i) {
        pas.jouer(pvKw[i], chargeKw[i], soc, f);
        cumul.ajouter(chargeKw[i], f);
    }
    return cumul.terminer(soc);
}

}  // namespace

TotauxDispatch simulerStockage(std::span<const double> pvKw, std::span<const double> chargeKw, double capaciteUtileKwh,
                               double etaCharge, double etaDecharge, std::optional<double> puissanceChargeMaxKw,
                               std::optional<double> puissanceDechargeMaxKw) {
    // Without a generator, any deficit left by the storage stays unserved.
    return repartir(pvKw, chargeKw,
                    {capaciteUtileKwh, etaCharge, etaDecharge, puissanceChargeMaxKw, puissanceDechargeMaxKw},
                    std::nullopt);
}

TotauxDispatch simulerStockageGroupe(std::span<const double> pvKw, std::span<const double> chargeKw,
                                     double capaciteUtileKwh, double etaCharge, double etaDecharge,
                                     const std::optional<GroupeEntrees>& groupe,
                                     std::optional<double> puissanceChargeMaxKw,
                                     std::optional<double> puissanceDechargeMaxKw) {
    return repartir(pvKw, chargeKw,
                    {capaciteUtileKwh, etaCharge, etaDecharge, puissanceChargeMaxKw, puissanceDechargeMaxKw}, groupe);
}

}  // namespace merivo
