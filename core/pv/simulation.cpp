/*
 * Runs an off-grid installation hour by hour over the resource years of its site. Appliances
 * become load items, the site irradiance becomes field power, and both series go with the battery
 * to the common hourly engine. The whole balance is kept on the battery side of the inverter, so
 * the efficiency is returned with the result for readers to convert back. Inputs are checked
 * before any heavy step.
 */
#include "pv/simulation.h"

#include <cmath>

#include "commun/annulation.h"
#include "minireseau/production.h"
#include "pv/calculs.h"
#include "ressource/fichier_ressource.h"
#include "ressource/transposition.h"

namespace merivo::pv {

using nlohmann::ordered_json;

std::vector<PosteCharge> postesDesAppareils(const std::vector<Appareil>& appareils) {
    std::vector<PosteCharge> postes;
    for (auto& a : appareils) {
        // Daily energy in kWh: four 60 W lamps for 5 h give 1.2.
        const double e = a.puissanceW * a.heuresParJour * a.quantite / 1000;
        // Written as a negation so that a NaN energy is dropped along with zero and negative ones.
        if (!(e > 0)) continue;
        bool blanc = true;
        // The unsigned type matters: std::isspace is undefined for negative values, which accented
        // bytes could give with a signed char.
        for (unsigned char c : a.nom)
            if (!std::isspace(c)) blanc = false;
        const auto p = profil24Moment(a.moment);
        postes.push_back({blanc ? "appareil" : a.nom, e, std::vector<double>(p.begin(), p.end())});
    }
    return postes;
}

namespace {

void verifierEntree(const EntreeSimulationPvAutonome& e, const std::vector<PosteCharge>& postes) {
    if (postes.empty()) throw RefusSimulation("aucun appareil ne consomme");
    if (e.facteursPlan.size() != 12)
        throw RefusSimulation("12 facteurs de plan attendus, " + std::to_string(e.facteursPlan.size()) + " reçus");
}

}  // namespace

ResultatSimulationPvAutonome simulerPvAutonome(const EntreeSimulationPvAutonome& entree) {
    const auto postes = postesDesAppareils(entree.appareils);
    // Checked here as well as in the overload below, so that a bad input is refused before the
    // resource text is parsed.
    verifierEntree(entree, postes);
    return simulerPvAutonome(entree, lireFichierRessource(entree.capsule));
}

ResultatSimulationPvAutonome simulerPvAutonome(const EntreeSimulationPvAutonome& entree,
                                               const FichierRessource& fichier,
                                               const std::stop_token& annulation) {
    const auto postes = postesDesAppareils(entree.appareils);
    verifierEntree(entree, postes);
    const auto& contraignant = fichier.ressource.enregistrementContraignant;
    const auto transposition = transposerRessource(fichier.ressource);
    // The token is not handed to the steps themselves, so a stop request takes effect once the
    // current step has returned.
    verifierAnnulation(annulation);
    const auto& site = transposition.contraignant;
    const auto& mois = site.mois();
    const auto& heures = site.heures();

    // Au plan des panneaux, puis par kWc : le PR « tout compris » couvre déjà
    // température, salissure et câblage ; pas de vieillissement sur un an.
    const auto poa = appliquerFacteursHoraires(site.ghiSite, mois, entree.facteursPlan);
    ParametresChampMinireseau champ;
    champ.pr = entree.pr;
    champ.conventionPr = "tout_compris";
    champ.degradationAnnuelle = 0;
    auto pvKw = productionParKwc(champ, CorrectionsRessource{}, poa, mois, 1, 1);
    // The series is for 1 kWc up to here; this scales it to the field: 0.5 kW per kWc with 3 kWc
    // gives 1.5 kW.
    for (auto& x : pvKw) x *= entree.puissanceChampKwc;
    verifierAnnulation(annulation);

    // L'onduleur est entre la batterie et les appareils : le côté continu voit
    // l'énergie des appareils plus la perte de l'onduleur.
    ChargeMinireseau charge{postes, std::vector<double>(12, 1.0), CroissanceCharge{{1.0}}};
    auto serie = serieChargeAnnee(charge, mois, heures, 1);
    // 0.9 kW at the appliances with an efficiency of 0.9 draws 1 kW from the battery side.
    for (auto& x : serie.serieKw) x /= entree.batterie.rendementOnduleur;
    verifierAnnulation(annulation);

    // Only the part allowed by the depth of discharge is simulated: 10 kWh at 0.8 gives 8 kWh.
    const double capaciteUtile = entree.capaciteBatterieKwh * entree.batterie.profondeurDecharge;
    // The round-trip efficiency is split evenly between charge and discharge: 0.81 gives 0.9 each
    // way, and 0.9 × 0.9 restores 0.81.
    const double eta = std::sqrt(entree.batterie.rendementBatterie);
    EntreeReleve er;
    er.pvKw = pvKw;
    er.chargeKw = serie.serieKw;
    er.mois = mois;
    er.heures = heures;
    er.capaciteUtileKwh = capaciteUtile;
    er.etaCharge = eta;
    er.etaDecharge = eta;
    er.periode = {contraignant.periode.debut, contraignant.periode.fin};
    er.anneeHorizon = 1;
    auto r = simulerReleve(er);
    verifierAnnulation(annulation);
    return {std::move(r.releve), r.totaux, capaciteUtile, entree.batterie.rendementOnduleur};
}

}  // namespace merivo::pv
