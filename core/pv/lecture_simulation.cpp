/*
 * Turns a finished simulation result into the ordered JSON that the view reads, so the view has
 * nothing to compute. The yearly losses are first summed from the monthly balances, then the
 * period, the outages, the worst year, the battery and the year-by-year list are written in a
 * fixed key order. Whatever the result may lack, such as a longest outage or a battery, becomes
 * null instead of a dropped key.
 */
#include "pv/lecture_simulation.h"

#include <cmath>

#include "commun/json_nombres.h"
#include "minireseau/lecture_releve.h"

namespace merivo::pv {

using ojson = nlohmann::ordered_json;

namespace {

ojson dateJson(const DateReleve& d) {
    // The year is optional; when absent it is written as null, so the object keeps its four keys.
    return {{"annee", d.annee ? ojson(*d.annee) : ojson(nullptr)}, {"mois", d.mois}, {"jour", d.jour}, {"heure", d.heure}};
}

}  // namespace

PertesAnnuellesSimulation pertesAnnuelles(const ResultatSimulationPvAutonome& r) {
    // Les bilans mensuels du relevé sont déjà ramenés à une année : leur somme
    // est l'année moyenne de la période.
    double nonServie = 0, ecretage = 0;
    for (const auto& m : r.releve.parMois) {
        nonServie += m.nonServieKwh;
        ecretage += m.ecretageKwh;
    }
    // The simulation raised the load by the inverter loss, so unserved energy is counted on the
    // battery side. Multiplying by the efficiency brings it back to the appliances: 10 kWh at 0.9
    // gives 9 kWh. Spilled energy never went through the inverter and stays as it is.
    return {nonServie * r.rendementOnduleur, ecretage};
}

ojson lectureSimulation(const ResultatSimulationPvAutonome& r, double tauxMensuel, double capaciteNominaleKwh,
                        double profondeurDecharge) {
    const auto& rel = r.releve;
    const double lpsp = r.totaux.lpsp;
    const auto pertes = pertesAnnuelles(r);
    ojson o;
    // The first four characters of each date are kept, as the year.
    o["periode"] = {{"debut", rel.periode.debut.substr(0, 4)}, {"fin", rel.periode.fin.substr(0, 4)}};
    o["annees"] = nombreJson(std::round(rel.annees));
    o["servie"] = nombreJson(1 - lpsp);
    o["tauxMensuel"] = nombreJson(tauxMensuel);
    o["lpsp"] = nombreJson(lpsp);
    o["lpspTexte"] = formaterLpsp(lpsp);
    o["nonServieKwhAn"] = nombreJson(pertes.nonServieKwhAn);
    o["heuresAn"] = nombreJson(rel.coupures.heuresAn);
    o["coupuresAn"] = nombreJson(rel.coupures.nombreAn);
    const auto& longue = rel.coupures.plusLongue;
    o["plusLongue"] = longue ? ojson{{"heures", longue->heures}, {"debut", dateJson(longue->debut)}} : ojson(nullptr);
    const auto* pire = pireAnnee(rel);
    o["pire"] = pire ? ojson{{"annee", pire->annee ? ojson(*pire->annee) : ojson(nullptr)},
                             {"heuresCoupure", pire->heuresCoupure},
                             {"lpspTexte", formaterLpsp(pire->lpsp)}}
                     : ojson(nullptr);
    if (rel.stockage) {
        o["batterie"] = {{"capaciteUtileKwh", nombreJson(r.capaciteUtileKwh)},
                         {"capaciteNominaleKwh", nombreJson(capaciteNominaleKwh)},
                         {"profondeurDecharge", nombreJson(profondeurDecharge)},
                         {"joursVideAn", nombreJson(rel.stockage->joursVideAn)},
                         {"etatChargeMoyen", nombreJson(rel.stockage->etatChargeMoyen)},
                         {"ecretageKwhAn", nombreJson(pertes.ecretageKwhAn)}};
    } else {
        o["batterie"] = nullptr;
    }
    auto annees = ojson::array();
    // The worst year is recognised by its address, so the loop must walk the elements by
    // reference; a copy would never match.
    for (const auto& a : rel.parAnnee)
        annees.push_back({{"annee", a.annee ? ojson(*a.annee) : ojson(nullptr)},
                          {"heuresCoupure", a.heuresCoupure},
                          {"pire", pire == &a}});
    o["parAnnee"] = annees;
    o["carte"] = lpsp > 0;
    o["semaine"] = rel.semaineCritique.has_value();
    return o;
}

}  // namespace merivo::pv
