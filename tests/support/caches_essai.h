#pragma once
// Séries horaires et capsules des essais et des mesures, tenues une fois par
// programme comme le programme les tient dans ses services : chaque essai qui
// en a besoin lit les mêmes, au lieu de relire la base incorporée.
#include "ressource/capsule.h"
#include "ressource/horaire.h"

namespace merivo::essais {

inline CacheSeriesHoraires& seriesEssai() {
    static CacheSeriesHoraires series(baseSousPrefectures().mailles, lecteurHoraireEmbarque());
    return series;
}

inline CacheCapsules& capsulesEssai() {
    static CacheCapsules capsules(baseSousPrefectures(), seriesEssai());
    return capsules;
}

}  // namespace merivo::essais
