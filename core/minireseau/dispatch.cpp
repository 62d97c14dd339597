#include "minireseau/dispatch.h"

#include <algorithm>

#include "commun/erreurs.h"
#include "texte/nombre_js.h"

namespace merivo {

PasDispatch::PasDispatch(const ParametresStockage& s, const std::optional<GroupeEntrees>& groupe)
    : capacite_(s.capaciteUtileKwh), etaCharge_(s.etaCharge), etaDecharge_(s.etaDecharge), avecGroupe_(groupe.has_value()) {
    if (s.puissanceChargeMaxKw) limiteChargePv_ = *s.puissanceChargeMaxKw / s.etaCharge;
    if (s.puissanceDechargeMaxKw) limiteDechargeCharge_ = *s.puissanceDechargeMaxKw * s.etaDecharge;
    if (groupe) {
        puissanceDisponible_ = groupe->disponibilite * groupe->puissanceKw;
        minimumGroupe_ = groupe->chargeMinimale * puissanceDisponible_;
    }
}

void PasDispatch::jouer(double pv, double charge, double& soc, FluxPas& f) const {
    f = FluxPas{};
    const double bilan = pv - charge;
    if (bilan >= 0) {
        f.pvDirect = charge;
        const double place = (capacite_ - soc) / etaCharge_;
        const Plafonnement accepte = plafonnerParPuissance(place, limiteChargePv_);
        if (bilan <= accepte.valeur) {
            soc += bilan * etaCharge_;
            f.pvStocke = bilan;
        } else if (accepte.liantParPuissance) {
            soc += accepte.valeur * etaCharge_;
            f.pvStocke = accepte.valeur;
            f.ecretePuissance = bilan - accepte.valeur;
        } else {
            soc = capacite_;
            f.pvStocke = place;
            f.ecreteSaturation = bilan - place;
        }
        return;
    }
    f.pvDirect = pv;
    const double besoin = -bilan;
    const double disponible = soc * etaDecharge_;
    const Plafonnement plafond = plafonnerParPuissance(disponible, limiteDechargeCharge_);
    double manque = 0;
    if (plafond.valeur >= besoin) {
        soc -= besoin / etaDecharge_;
        f.dechargee = besoin;
    } else if (plafond.liantParPuissance) {
        soc -= plafond.valeur / etaDecharge_;
        f.dechargee = plafond.valeur;
        manque = besoin - plafond.valeur;
        f.bridePuissance = true;
    } else {
        soc = 0;
        f.dechargee = disponible;
        manque = besoin - disponible;
    }
    if (avecGroupe_ && manque > 0) {
        f.manqueAvantGroupe = manque;
        // Le groupe comble le déficit sans descendre sous son minimum technique
        // ni dépasser sa puissance disponible.
        const double sortie = std::min(puissanceDisponible_, std::max(manque, minimumGroupe_));
        const double servi = std::min(manque, sortie);
        f.groupeProduit = sortie;
        f.groupeServi = servi;
        f.groupeMarche = true;
        manque -= servi;
        const double excedent = sortie - servi;
        if (excedent > 0) chargerGroupe(excedent, soc, f);
    }
    // Ce qui manque encore garde la cause fixée par le stockage dans l'heure.
    if (f.bridePuissance) f.nonServiePuissance = manque;
    else f.nonServieEnergie = manque;
}

void PasDispatch::chargerGroupe(double excedent, double& soc, FluxPas& f) const {
    const double place = (capacite_ - soc) / etaCharge_;
    const double plafond = plafonnerParPuissance(place, limiteChargePv_).valeur;
    const double accepte = std::min(excedent, plafond);
    soc += accepte * etaCharge_;
    f.groupeCharge = accepte;
    f.groupeDissipe = excedent - accepte;
}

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
