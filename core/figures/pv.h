#pragma once
// Les figures des deux études PV, partagées par leurs écrans et le rapport de
// l'installation autonome : production face au besoin, heures sans courant
// année par année, carte de l'énergie non servie, semaine la plus difficile,
// production mensuelle du champ.
#include <string>
#include <vector>

#include "figures/figure.h"
#include "pv/autonome.h"
#include "pv/simulation.h"

namespace merivo::figures {

struct LegendesProductionBesoin {
    std::string aria, production, besoin, deficit;
};

// Les légendes de l'écran (« Production des panneaux », « Besoin », « Part du
// besoin non couverte ») ; le rapport a les siennes, plus courtes.
LegendesProductionBesoin legendesProductionBesoinEcran();

Figure figureProductionBesoinPv(const pv::ResultatDimensionnementPvAutonome& r, const LegendesProductionBesoin& l,
                                double largeur = 0);
// Une barre par année, la plus difficile accentuée ; au plus neuf étiquettes.
// L'infobulle de l'écran dit « 2007 : 12 h sans courant », celle du rapport
// « 2007 : 12 h ».
Figure figureAnneesSansCourant(const Releve& releve, double largeur = 0);
Figure figureAnneesSansCourantRapport(const Releve& releve);
// L'énergie non servie côté appareils : la carte du relevé × le rendement de l'onduleur.
Figure figureCarteNonServiePv(const pv::ResultatSimulationPvAutonome& r, double largeur = 0);
// Avec la capacité utile, sans groupe.
Figure figureSemainePv(const pv::ResultatSimulationPvAutonome& r, double largeur = 0);
// Production du champ mois par mois, en kWh.
Figure figureProductionMensuelleChamp(const std::vector<double>& productionKwh, double largeur = 0);

}  // namespace merivo::figures
