#pragma once
// Répartition horaire de l'énergie entre le champ PV, le stockage et le
// groupe. Un seul pas horaire (`PasDispatch`) sert à la répartition stockage
// seul, à la répartition avec groupe et au relevé détaillé : les trois rendent
// ainsi les mêmes énergies, au bit près, pour les mêmes entrées.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>

namespace merivo {

// Groupe électrogène tel que le moteur le reçoit (les données de carburant
// n'en font pas partie).
struct GroupeEntrees {
    double puissanceKw = 0;
    double chargeMinimale = 0;  // fraction de la puissance disponible
    double disponibilite = 1;   // fraction de la puissance nominale
};

struct Plafonnement {
    double valeur;
    bool liantParPuissance;
};

// Une égalité avec la limite ne compte pas comme bridée par la puissance.
inline Plafonnement plafonnerParPuissance(double valeur, const std::optional<double>& limite) {
    if (!limite || valeur <= *limite) return {valeur, false};
    return {*limite, true};
}

struct TotauxDispatch {
    double lpsp = 0;
    double energieNonServieKwh = 0;
    double ecretageKwh = 0;
    double energieChargeeKwh = 0;
    double energieDechargeeKwh = 0;
    double socInitialKwh = 0;
    double socFinalKwh = 0;
    double demandeKwh = 0;
    double nonServieEnergieKwh = 0;
    double nonServiePuissanceKwh = 0;
    double ecreteSaturationKwh = 0;
    double ecretePuissanceKwh = 0;
    double serviGroupeKwh = 0;
    double dissipeGroupeKwh = 0;
    double chargeGroupeKwh = 0;
    double heuresGroupe = 0;
    double demarragesGroupe = 0;
};

// Stockage d'une simulation : capacité utile déjà vieillie.
struct ParametresStockage {
    double capaciteUtileKwh = 0;
    double etaCharge = 1;
    double etaDecharge = 1;
    std::optional<double> puissanceChargeMaxKw;
    std::optional<double> puissanceDechargeMaxKw;
};

// Ce qu'une heure a fait de l'énergie.
struct FluxPas {
    double pvDirect = 0;           // charge couverte directement par le PV
    double pvStocke = 0;           // PV accepté par le stockage (avant rendement)
    double ecreteSaturation = 0;
    double ecretePuissance = 0;
    double dechargee = 0;          // énergie rendue à la charge (après rendement)
    double nonServieEnergie = 0;
    double nonServiePuissance = 0;
    double groupeProduit = 0;
    double groupeServi = 0;
    double groupeCharge = 0;       // accepté par le stockage (avant rendement)
    double groupeDissipe = 0;
    double manqueAvantGroupe = 0;  // déficit restant quand le groupe démarre
    bool groupeMarche = false;
    bool bridePuissance = false;   // déficit bridé par la puissance de décharge
};

// Le pas horaire commun. Les limites converties (côté PV pour la charge, côté
// charge pour la décharge) sont calculées une fois, avec les mêmes opérations
// que si elles l'étaient à chaque heure.
class PasDispatch {
public:
    PasDispatch(const ParametresStockage& stockage, const std::optional<GroupeEntrees>& groupe);

    double socInitial() const { return 0.5 * capacite_; }

    // Joue une heure ; `soc` est l'énergie stockée, mise à jour.
    void jouer(double pv, double charge, double& soc, FluxPas& flux) const;

private:
    void chargerGroupe(double excedent, double& soc, FluxPas& flux) const;

    double capacite_;
    double etaCharge_;
    double etaDecharge_;
    std::optional<double> limiteChargePv_;       // puissanceChargeMaxKw / etaCharge
    std::optional<double> limiteDechargeCharge_;  // puissanceDechargeMaxKw × etaDecharge
    bool avecGroupe_;
    double puissanceDisponible_ = 0;
    double minimumGroupe_ = 0;
};

// Le pas est défini ici, en ligne : appelé d'une autre unité (le relevé), il
// y restait un appel par heure, avec la remise à zéro de `FluxPas` en mémoire
// (`rep stos`) et l'état de charge relu par référence sur le chemin d'une
// heure à l'autre. En ligne, le compilateur garde tout dans les registres ;
// les opérations restent les mêmes, sans contraction (-ffp-contract=off),
// donc les mêmes bits.
inline void PasDispatch::jouer(double pv, double charge, double& soc, FluxPas& f) const {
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

inline void PasDispatch::chargerGroupe(double excedent, double& soc, FluxPas& f) const {
    const double place = (capacite_ - soc) / etaCharge_;
    const double plafond = plafonnerParPuissance(place, limiteChargePv_).valeur;
    const double accepte = std::min(excedent, plafond);
    soc += accepte * etaCharge_;
    f.groupeCharge = accepte;
    f.groupeDissipe = excedent - accepte;
}

// Cumul des totaux heure par heure, commun aux deux répartitions et au
// relevé détaillé : mêmes additions dans le même ordre.
class CumulTotaux {
public:
    explicit CumulTotaux(double socInitial) { t_.socInitialKwh = socInitial; }
    void ajouter(double charge, const FluxPas& f) {
        t_.demandeKwh += charge;
        t_.energieChargeeKwh += f.pvStocke;
        t_.energieDechargeeKwh += f.dechargee;
        if (f.ecretePuissance > 0) {
            t_.ecretageKwh += f.ecretePuissance;
            t_.ecretePuissanceKwh += f.ecretePuissance;
        } else if (f.ecreteSaturation > 0) {
            t_.ecretageKwh += f.ecreteSaturation;
            t_.ecreteSaturationKwh += f.ecreteSaturation;
        }
        t_.nonServieEnergieKwh += f.nonServieEnergie;
        t_.nonServiePuissanceKwh += f.nonServiePuissance;
        if (f.groupeMarche) {
            t_.serviGroupeKwh += f.groupeServi;
            t_.chargeGroupeKwh += f.groupeCharge;
            t_.dissipeGroupeKwh += f.groupeDissipe;
            t_.heuresGroupe += 1;
            if (!groupeAvant_) t_.demarragesGroupe += 1;
        }
        groupeAvant_ = f.groupeMarche;
    }
    TotauxDispatch terminer(double socFinal) const {
        TotauxDispatch t = t_;
        t.socFinalKwh = socFinal;
        t.energieNonServieKwh = t.nonServieEnergieKwh + t.nonServiePuissanceKwh;
        t.lpsp = t.demandeKwh > 0 ? (t.nonServieEnergieKwh + t.nonServiePuissanceKwh) / t.demandeKwh : 0;
        return t;
    }

private:
    TotauxDispatch t_;
    bool groupeAvant_ = false;
};

// Stockage seul.
TotauxDispatch simulerStockage(std::span<const double> pvKw, std::span<const double> chargeKw,
                               double capaciteUtileKwh, double etaCharge, double etaDecharge,
                               std::optional<double> puissanceChargeMaxKw = std::nullopt,
                               std::optional<double> puissanceDechargeMaxKw = std::nullopt);

// Stockage puis groupe ; sans groupe, exactement `simulerStockage`.
TotauxDispatch simulerStockageGroupe(std::span<const double> pvKw, std::span<const double> chargeKw,
                                     double capaciteUtileKwh, double etaCharge, double etaDecharge,
                                     const std::optional<GroupeEntrees>& groupe,
                                     std::optional<double> puissanceChargeMaxKw = std::nullopt,
                                     std::optional<double> puissanceDechargeMaxKw = std::nullopt);

// Contrôle d'alignement commun aux deux répartitions.
void verifierSeriesDispatch(std::size_t n, std::size_t m);

}  // namespace merivo
