#pragma once
// Ce que l'étape de la simulation montre d'un état de simulation de
// l'installation autonome, déjà lu : bilan de la période, batterie, heures
// sans courant année par année. Le relevé complet reste dans le cœur ; la vue
// n'additionne rien.
#include <nlohmann/json.hpp>

#include "pv/simulation.h"

namespace merivo::pv {

// Lu une fois, quand la simulation finit, avec le taux d'autonomie du bilan
// mensuel, la capacité nominale et la profondeur de décharge de la batterie.
//
// → {periode: {debut, fin}, annees, servie, tauxMensuel, lpsp, lpspTexte,
//    nonServieKwhAn (côté appareils : relevé × rendement de l'onduleur),
//    heuresAn, coupuresAn, plusLongue: {heures, debut: {annee, mois, jour, heure}}|null,
//    pire: {annee, heuresCoupure, lpspTexte}|null,
//    batterie: {capaciteUtileKwh, capaciteNominaleKwh, profondeurDecharge,
//               joursVideAn, etatChargeMoyen, ecretageKwhAn}|null,
//    parAnnee: [{annee, heuresCoupure, pire}], carte, semaine}
// Ce que l'année moyenne de la période n'a pas servi aux appareils (relevé ×
// rendement de l'onduleur) et ce que la batterie pleine a écrêté. La lecture
// et les rubriques de la simulation en montrent les mêmes chiffres.
struct PertesAnnuellesSimulation {
    double nonServieKwhAn = 0;
    double ecretageKwhAn = 0;
};
PertesAnnuellesSimulation pertesAnnuelles(const ResultatSimulationPvAutonome& r);

nlohmann::ordered_json lectureSimulation(const ResultatSimulationPvAutonome& r, double tauxMensuel,
                                         double capaciteNominaleKwh, double profondeurDecharge);

}  // namespace merivo::pv
