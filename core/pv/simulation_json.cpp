// Projection JSON du résultat de simulation, telle que la vue la reçoit ; les
// nombres non finis s'écrivent null.
#include "pv/evaluation.h"
#include "pv/simulation.h"

namespace merivo::pv {

using nlohmann::ordered_json;

namespace {

ordered_json anneeJson(const std::optional<int>& a) { return a ? ordered_json(*a) : ordered_json(nullptr); }

ordered_json dateJson(const DateReleve& d) {
    ordered_json o;
    o["annee"] = anneeJson(d.annee);
    o["mois"] = d.mois;
    o["jour"] = d.jour;
    o["heure"] = d.heure;
    return o;
}

template <class C>
ordered_json nombres(const C& v) {
    auto a = ordered_json::array();
    for (double x : v) a.push_back(nombreJson(x));
    return a;
}

ordered_json carteJson(const Carte& c) {
    auto a = ordered_json::array();
    for (auto& ligne : c) a.push_back(nombres(ligne));
    return a;
}

ordered_json totauxJson(const TotauxDispatch& t) {
    ordered_json o;
    o["lpsp"] = nombreJson(t.lpsp);
    o["energieNonServieKwh"] = nombreJson(t.energieNonServieKwh);
    o["ecretageKwh"] = nombreJson(t.ecretageKwh);
    o["energieChargeeKwh"] = nombreJson(t.energieChargeeKwh);
    o["energieDechargeeKwh"] = nombreJson(t.energieDechargeeKwh);
    o["socInitialKwh"] = nombreJson(t.socInitialKwh);
    o["socFinalKwh"] = nombreJson(t.socFinalKwh);
    o["demandeKwh"] = nombreJson(t.demandeKwh);
    o["nonServieEnergieKwh"] = nombreJson(t.nonServieEnergieKwh);
    o["nonServiePuissanceKwh"] = nombreJson(t.nonServiePuissanceKwh);
    o["ecreteSaturationKwh"] = nombreJson(t.ecreteSaturationKwh);
    o["ecretePuissanceKwh"] = nombreJson(t.ecretePuissanceKwh);
    o["serviGroupeKwh"] = nombreJson(t.serviGroupeKwh);
    o["dissipeGroupeKwh"] = nombreJson(t.dissipeGroupeKwh);
    o["chargeGroupeKwh"] = nombreJson(t.chargeGroupeKwh);
    o["heuresGroupe"] = nombreJson(t.heuresGroupe);
    o["demarragesGroupe"] = nombreJson(t.demarragesGroupe);
    return o;
}

ordered_json releveJson(const Releve& r) {
    ordered_json o;
    o["anneeHorizon"] = r.anneeHorizon;
    o["periode"] = {{"debut", r.periode.debut}, {"fin", r.periode.fin}};
    o["annees"] = nombreJson(r.annees);
    auto mois = ordered_json::array();
    for (auto& m : r.parMois) {
        ordered_json x;
        x["mois"] = m.mois;
        x["demandeKwh"] = nombreJson(m.demandeKwh);
        x["pvDirectKwh"] = nombreJson(m.pvDirectKwh);
        x["stockageKwh"] = nombreJson(m.stockageKwh);
        x["groupeKwh"] = nombreJson(m.groupeKwh);
        x["nonServieKwh"] = nombreJson(m.nonServieKwh);
        x["productionKwh"] = nombreJson(m.productionKwh);
        x["versStockageKwh"] = nombreJson(m.versStockageKwh);
        x["ecretageKwh"] = nombreJson(m.ecretageKwh);
        x["groupeProduitKwh"] = nombreJson(m.groupeProduitKwh);
        x["heuresGroupe"] = nombreJson(m.heuresGroupe);
        x["heuresCoupure"] = nombreJson(m.heuresCoupure);
        x["lpsp"] = nombreJson(m.lpsp);
        if (m.pire)
            x["pire"] = {{"annee", anneeJson(m.pire->annee)}, {"lpsp", nombreJson(m.pire->lpsp)}};
        else
            x["pire"] = nullptr;
        mois.push_back(x);
    }
    o["parMois"] = mois;
    auto annees = ordered_json::array();
    for (auto& a : r.parAnnee) {
        ordered_json x;
        x["annee"] = anneeJson(a.annee);
        x["heures"] = a.heures;
        x["demandeKwh"] = nombreJson(a.demandeKwh);
        x["nonServieKwh"] = nombreJson(a.nonServieKwh);
        x["lpsp"] = nombreJson(a.lpsp);
        x["groupeKwh"] = nombreJson(a.groupeKwh);
        x["productionKwh"] = nombreJson(a.productionKwh);
        x["ecretageKwh"] = nombreJson(a.ecretageKwh);
        x["heuresCoupure"] = a.heuresCoupure;
        annees.push_back(x);
    }
    o["parAnnee"] = annees;
    if (r.pireMois) {
        ordered_json x;
        x["annee"] = anneeJson(r.pireMois->annee);
        x["mois"] = r.pireMois->mois;
        x["lpsp"] = nombreJson(r.pireMois->lpsp);
        x["nonServieKwh"] = nombreJson(r.pireMois->nonServieKwh);
        o["pireMois"] = x;
    } else {
        o["pireMois"] = nullptr;
    }
    ordered_json c;
    c["heuresAn"] = nombreJson(r.coupures.heuresAn);
    c["nombreAn"] = nombreJson(r.coupures.nombreAn);
    if (r.coupures.plusLongue) {
        ordered_json x;
        x["heures"] = r.coupures.plusLongue->heures;
        x["energieKwh"] = nombreJson(r.coupures.plusLongue->energieKwh);
        x["debut"] = dateJson(r.coupures.plusLongue->debut);
        c["plusLongue"] = x;
    } else {
        c["plusLongue"] = nullptr;
    }
    auto classes = ordered_json::array();
    for (auto& k : r.coupures.classes)
        classes.push_back({{"jusquaH", k.jusquaH ? ordered_json(*k.jusquaH) : ordered_json(nullptr)},
                           {"nombreAn", nombreJson(k.nombreAn)}});
    c["classes"] = classes;
    o["coupures"] = c;
    if (r.stockage) {
        ordered_json x;
        x["capaciteKwh"] = nombreJson(r.stockage->capaciteKwh);
        x["etatChargeMoyen"] = nombreJson(r.stockage->etatChargeMoyen);
        x["partVide"] = nombreJson(r.stockage->partVide);
        x["partPleine"] = nombreJson(r.stockage->partPleine);
        x["joursVideAn"] = nombreJson(r.stockage->joursVideAn);
        x["histogramme"] = nombres(r.stockage->histogramme);
        o["stockage"] = x;
    } else {
        o["stockage"] = nullptr;
    }
    if (r.groupe) {
        ordered_json x;
        x["heuresAn"] = nombreJson(r.groupe->heuresAn);
        x["demarragesAn"] = nombreJson(r.groupe->demarragesAn);
        x["heuresMinimumAn"] = nombreJson(r.groupe->heuresMinimumAn);
        x["chargeMoyenne"] = nombreJson(r.groupe->chargeMoyenne);
        x["histogrammeCharge"] = nombres(r.groupe->histogrammeCharge);
        o["groupe"] = x;
    } else {
        o["groupe"] = nullptr;
    }
    o["carteNonServieKwh"] = carteJson(r.carteNonServieKwh);
    o["carteEtatCharge"] = r.carteEtatCharge ? carteJson(*r.carteEtatCharge) : ordered_json(nullptr);
    if (r.semaineCritique) {
        const auto& s = *r.semaineCritique;
        ordered_json x;
        x["critere"] = s.critere;
        x["debut"] = dateJson(s.debut);
        x["pvKw"] = nombres(s.pvKw);
        x["chargeKw"] = nombres(s.chargeKw);
        x["etatChargeKwh"] = nombres(s.etatChargeKwh);
        x["groupeKw"] = nombres(s.groupeKw);
        x["nonServieKw"] = nombres(s.nonServieKw);
        o["semaineCritique"] = x;
    } else {
        o["semaineCritique"] = nullptr;
    }
    return o;
}

}  // namespace

ordered_json versJson(const ResultatSimulationPvAutonome& r) {
    ordered_json o;
    o["releve"] = releveJson(r.releve);
    o["totaux"] = totauxJson(r.totaux);
    o["capaciteUtileKwh"] = nombreJson(r.capaciteUtileKwh);
    o["rendementOnduleur"] = nombreJson(r.rendementOnduleur);
    return o;
}

}  // namespace merivo::pv
