#pragma once
// Modèles de lignes des deux études PV, vue par vue : ce que montrent le
// résultat et la simulation de l'installation autonome, la configuration et la
// nomenclature du champ PV, et les petits aperçus des étapes de saisie (bilan
// de consommation, configuration obtenue, comportement en température). Les
// mêmes `Rubrique` que le mini-réseau, dessinées par les mêmes blocs : la vue
// ne formate ni ne calcule rien, et le rapport pourra relire ces lignes pour
// que l'écran et le PDF ne se contredisent pas.
//
// Chaque fonction prend le document et son évaluation (ou le résultat de la
// simulation) et rend ses rubriques, sans passer par le JSON.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "pv/evaluation.h"
#include "pv/simulation.h"
#include "resultats/vues.h"

namespace merivo::resultats {

// ─── Installation autonome ──────────────────────────────────────────────────
// « Le bilan » de l'étape Consommation.
std::vector<Rubrique> vueBilanConsommation(const pv::EvaluationPvAutonome& e);
// Colonne « Énergie / jour » du tableau des appareils, dans leur ordre, unité comprise.
std::vector<std::string> energiesAppareils(const pv::SaisiePvAutonome& s);
// Le résultat mois par mois ; vide sans dimensionnement.
std::vector<Rubrique> vueResultatPvAutonome(const pv::SaisiePvAutonome& s, const pv::EvaluationPvAutonome& e,
                                            const std::string& versionFigures = {});

// Ce que la simulation tenue donne, avec les grandeurs du dimensionnement
// qu'elle éprouvait. `heuresDeLaBase` : elle a tourné sur les séries horaires
// de la base intégrée (une sous-préfecture choisie), modélisées et non
// relevées ; les textes ne les disent alors pas « réelles ».
struct SimulationMontree {
    const pv::ResultatSimulationPvAutonome& resultat;
    double tauxMensuel = 0;
    double capaciteNominaleKwh = 0;
    double profondeurDecharge = 0;
    bool heuresDeLaBase = false;
};
std::vector<Rubrique> vueSimulationPvAutonome(const SimulationMontree& s);

// ─── Champ PV ───────────────────────────────────────────────────────────────
// La configuration des strings : complète pour le résultat, réduite (fenêtre,
// strings, onduleurs) pour l'aperçu de l'étape Onduleur. Fenêtre vide ou
// conception refusée : le motif, en ton d'erreur.
std::vector<Bloc> blocsConfiguration(const pv::SaisiePvChamp& s, const pv::EvaluationPvChamp& e, bool complete);
// « Configuration obtenue » de l'étape Cible.
std::vector<Rubrique> vueCiblePvChamp(const pv::SaisiePvChamp& s, const pv::EvaluationPvChamp& e);
// « Comportement en température » de l'étape Module.
std::vector<Rubrique> vueComportementPvChamp(const pv::SaisiePvChamp& s, const pv::EvaluationPvChamp& e);
// Températures servies (étape Site), vide quand elles sont saisies.
std::vector<Rubrique> vueTemperaturesPvChamp(const pv::EvaluationPvChamp& e);
std::vector<Rubrique> vueConfigurationPvChamp(const pv::SaisiePvChamp& s, const pv::EvaluationPvChamp& e,
                                              const std::string& versionFigures = {});
std::vector<Rubrique> vueNomenclaturePvChamp(const pv::SaisiePvChamp& s, const pv::EvaluationPvChamp& e);

// Projection d'une vue PV pour l'écran : {rubriques, ...}. Vues de
// l'installation autonome : "consommation" (avec `energies`), "resultat",
// "simulation" ; du champ : "site", "cible", "module", "onduleur",
// "resultat", "nomenclature". Une vue inconnue ne donne aucune rubrique.
nlohmann::ordered_json projectionVuePvAutonome(const pv::SaisiePvAutonome& s, std::string_view vue,
                                               const std::optional<SimulationMontree>& simulation,
                                               std::uint64_t revision, std::uint64_t numeroSimulation);
nlohmann::ordered_json projectionVuePvChamp(const pv::SaisiePvChamp& s, std::string_view vue, std::uint64_t revision);

}  // namespace merivo::resultats
