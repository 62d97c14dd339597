// Noyau du balayage pour le jeu avx2, choisi à l'exécution quand la machine le porte. Pas de FMA :
// la contraction est coupée pour tout le projet et aucune intrinsèque FMA
// n'est employée, chaque voie fait donc les mêmes opérations que le scalaire.
#include <cstddef>

#include "minireseau/balayage_noyau.h"
#include "minireseau/seuils_place.h"

#pragma GCC push_options
#pragma GCC target("avx2")
namespace merivo::noyau {
namespace avx2 {
constexpr int W = 4;
#include "minireseau/noyau_balayage.inc"
}  // namespace avx2

void ligneAvx2(const double* pvParKwc, double champ, const double* charge, std::size_t n, const double* capacites,
               std::size_t nCap, const Constantes& k, const Arret* arret, double* nonServieEnergie, double* nonServiePuissance,
               double* demande) {
    avx2::ligne(pvParKwc, champ, charge, n, capacites, nCap, k, arret, nonServieEnergie, nonServiePuissance, demande);
}
}  // namespace merivo::noyau
#pragma GCC pop_options
