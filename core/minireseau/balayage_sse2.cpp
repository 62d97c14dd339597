// Noyau du balayage pour le jeu sse2 (socle de tout x86-64). Pas de FMA :
// la contraction est coupée pour tout le projet et aucune intrinsèque FMA
// n'est employée, chaque voie fait donc les mêmes opérations que le scalaire.
#include <cstddef>

#include "minireseau/balayage_noyau.h"
#include "minireseau/seuils_place.h"


namespace merivo::noyau {
namespace sse2 {
constexpr int W = 2;
#include "minireseau/noyau_balayage.inc"
}  // namespace sse2

void ligneSse2(const double* pvParKwc, double champ, const double* charge, std::size_t n, const double* capacites,
               std::size_t nCap, const Constantes& k, const Arret* arret, double* nonServieEnergie, double* nonServiePuissance,
               double* demande) {
    sse2::ligne(pvParKwc, champ, charge, n, capacites, nCap, k, arret, nonServieEnergie, nonServiePuissance, demande);
}
}  // namespace merivo::noyau

