#pragma once
// Interface interne des noyaux SIMD du balayage, compilés chacun pour son jeu
// d'instructions (voir noyau_balayage.inc).
#include <cstddef>

namespace merivo::noyau {

// Constantes du pas horaire, calculées une fois avec les opérations mêmes du
// pas scalaire.
struct Constantes {
    double etaCharge, etaDecharge;
    bool limiteCharge, limiteDecharge;
    double limiteChargePv;        // puissanceChargeMaxKw / etaCharge
    double limiteChargeStockee;   // limiteChargePv × etaCharge
    double limiteDechargeCharge;  // puissanceDechargeMaxKw × etaDecharge
    double limiteDechargeSoc;     // limiteDechargeCharge / etaDecharge
};

// Arrêt au plus tôt d'une passe dont chaque voie est déjà sûrement
// inadmissible (voir ArretInadmissible dans balayage.h), vu du noyau.
struct Arret {
    double demande;  // la demande totale que la passe trouvera, au bit près, > 0
    double lpspMax, partMax;
};

// Une ligne : un champ, une charge, `nCap` capacités. Écrit les non-servis
// par cause de chaque capacité et la demande totale. Avec `arret`, un groupe
// de voies dont chacune a déjà passé l'un des deux seuils s'arrête et écrit
// +∞ pour ses deux non-servis.
using FonctionLigne = void (*)(const double* pvParKwc, double champ, const double* charge, std::size_t n,
                               const double* capacites, std::size_t nCap, const Constantes& k, const Arret* arret,
                               double* nonServieEnergie, double* nonServiePuissance, double* demande);

void ligneSse2(const double*, double, const double*, std::size_t, const double*, std::size_t, const Constantes&,
               const Arret*, double*, double*, double*);
void ligneAvx2(const double*, double, const double*, std::size_t, const double*, std::size_t, const Constantes&,
               const Arret*, double*, double*, double*);
void ligneAvx512(const double*, double, const double*, std::size_t, const double*, std::size_t, const Constantes&,
                 const Arret*, double*, double*, double*);

}  // namespace merivo::noyau
