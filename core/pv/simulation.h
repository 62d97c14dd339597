#pragma once
// Simulation heure par heure d'une installation autonome sur les années
// réelles du site : les appareils deviennent les postes du modèle de charge,
// le champ dimensionné produit au plan des panneaux, et le pas horaire commun
// du moteur les répartit à travers la batterie, sans groupe.
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <vector>

#include "minireseau/charge.h"
#include "minireseau/releve.h"
#include "pv/autonome.h"
#include "ressource/types.h"

namespace merivo::pv {

struct EntreeSimulationPvAutonome {
    std::string capsule;  // texte du fichier de ressource du site
    std::vector<Appareil> appareils;
    double puissanceChampKwc = 0;
    double capaciteBatterieKwh = 0;
    PresetBatterie batterie{};
    double pr = 0.75;
    double inclinaisonDeg = 0;  // porté pour l'empreinte des entrées, lu par aucune formule
    std::vector<double> facteursPlan;
};

struct ResultatSimulationPvAutonome {
    Releve releve;
    TotauxDispatch totaux;
    double capaciteUtileKwh;
    double rendementOnduleur;
};

// Postes de charge des appareils (les appareils sans énergie sont écartés).
std::vector<PosteCharge> postesDesAppareils(const std::vector<Appareil>& appareils);

ResultatSimulationPvAutonome simulerPvAutonome(const EntreeSimulationPvAutonome& entree);
// Même calcul sur un fichier déjà lu ; `annulation` est consulté entre les
// étapes, qui lèvent CalculAnnule quand l'arrêt est demandé.
ResultatSimulationPvAutonome simulerPvAutonome(const EntreeSimulationPvAutonome& entree,
                                               const FichierRessource& fichier,
                                               const std::stop_token& annulation = {});

nlohmann::ordered_json versJson(const ResultatSimulationPvAutonome& r);

}  // namespace merivo::pv
