#pragma once
// Lectures d'un relevé que les écrans de résultats, les figures et les
// rapports partagent, pour qu'ils disent tous la même chose.
#include <optional>
#include <string>
#include <vector>

#include "minireseau/releve.h"

namespace merivo {

// Défaillance écrite en pour cent : deux décimales sous 0,1 % (0,04 %), une
// au-delà (2,1 %), pour qu'une petite défaillance ne s'affiche pas « 0,0 % ».
std::string formaterLpsp(double fraction);

// Les années du relevé qui comptent au moins 8760 heures.
std::vector<const BilanAnneeReleve*> anneesCompletes(const Releve& releve);

// L'année complète la plus défaillante (la première en cas d'égalité) ;
// aucune avec moins de deux années complètes ou quand la pire ne manque de rien.
const BilanAnneeReleve* pireAnnee(const Releve& releve);

}  // namespace merivo
