// Projection JSON du résultat de simulation, telle que la vue la reçoit ; les
// nombres non finis s'écrivent null.
#include "pv/evaluation.h"
#include "pv/simulation.h"
#include "minireseau/json_moteur.h"

namespace merivo::pv {

using nlohmann::ordered_json;

namespace {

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

}  // namespace

ordered_json versJson(const ResultatSimulationPvAutonome& r) {
    ordered_json o;
    // Même forme que le relevé du mini-réseau : la vue les lit avec le même code.
    o["releve"] = versJson(r.releve);
    o["totaux"] = totauxJson(r.totaux);
    o["capaciteUtileKwh"] = nombreJson(r.capaciteUtileKwh);
    o["rendementOnduleur"] = nombreJson(r.rendementOnduleur);
    return o;
}

}  // namespace merivo::pv
