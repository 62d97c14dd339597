#pragma once
// Production PV par kWc installé : éclairement du site × PR × corrections
// mensuelles × vieillissement du champ. Aucune géométrie ici : l'inclinaison
// n'entre que par les facteurs du plan, appliqués avant.
#include <cstdint>
#include <span>
#include <vector>

#include "minireseau/entrees.h"

namespace merivo {

std::vector<double> productionParKwc(const ParametresChampMinireseau& champ, const CorrectionsRessource& corrections,
                                     std::span<const double> eclairement, std::span<const std::int32_t> mois,
                                     double ageAnnee, double horizonAnnees);
// La même, écrite dans `sortie` (de la taille de l'éclairement), chaque
// valeur multipliée par `champKwc` comme le ferait une multiplication après
// coup.
void remplirProduction(const ParametresChampMinireseau& champ, const CorrectionsRessource& corrections,
                       std::span<const double> eclairement, std::span<const std::int32_t> mois, double ageAnnee,
                       double horizonAnnees, std::span<double> sortie, double champKwc = 1);

}  // namespace merivo
