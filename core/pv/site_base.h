#pragma once
// La ressource mensuelle d'un site PV choisi dans la base des sous-préfectures.
#include "pv/documents.h"
#include "reference/base.h"

namespace merivo::pv {

// Climatologie calée (`calee`) ou brute de l'enregistrement, ses températures,
// sa fraction diffuse et l'édition de la base : « <versionCalage> (<dateDonnees>) ».
RessourcePv ressourceDepuisSousPrefecture(const SousPrefecture& sp, bool calee,
                                          const BaseSousPrefectures& base = baseSousPrefectures());

}  // namespace merivo::pv
