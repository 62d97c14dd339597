// Noyau du balayage pour le jeu avx512, choisi à l'exécution quand la machine le porte. Pas de FMA :
// la contraction est coupée pour tout le projet et aucune intrinsèque FMA
// n'est employée, chaque voie fait donc les mêmes opérations que le scalaire.
#include <cstddef>

#include "minireseau/balayage_noyau.h"
#include "minireseau/seuils_place.h"

#pragma GCC push_options
#pragma GCC target("avx512f")
namespace merivo::noyau {
namespace avx512 {
constexpr int W = 8;
#include "minireseau/noyau_balayage.inc"
}  // namespace avx512

void ligneAvx512(const double* pvParKwc, double champ, const double* charge, std::size_t n, const double* capacites,
               std::size_t nCap, const Constantes& k, const Arret* arret, double* nonServieEnergie, double* nonServiePuissance,
               double* demande) {
    avx512::ligne(pvParKwc, champ, charge, n, capacites, nCap, k, arret, nonServieEnergie, nonServiePuissance, demande);
}
}  // namespace merivo::noyau
#pragma GCC pop_options
