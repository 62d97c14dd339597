#pragma once
// Évaluation d'un document PV : les valeurs en vigueur (ensoleillement au
// plan, températures), puis la conception ou le dimensionnement, ou son refus
// motivé. Ce que les écrans montrent, déjà calculé : la vue n'a rien à refaire.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commun/json_nombres.h"
#include "pv/autonome.h"
#include "pv/calculs.h"
#include "pv/champ.h"
#include "pv/documents.h"
#include "pv/nomenclature.h"

namespace merivo::pv {

// Un calcul qui n'a pas pu se faire : son motif, en français.
struct Indisponible {
    std::string motif;
};

// Ensoleillement mensuel au plan des panneaux : les valeurs horizontales
// transposées au plan quand un point est posé, les valeurs horizontales sinon
// ou quand la transposition échoue (latitude australe, par exemple).
std::vector<double> hseAuPlanOuHorizontal(const std::vector<double>& horizontal, const SiteEtudePv& site,
                                          const PlanPanneaux& plan, std::optional<double> fractionDiffuse);

struct EvaluationPvChamp {
    std::optional<std::vector<double>> hseParMoisPlan;  // présentes seulement avec une ressource
    double hseMoyenne;                                  // en vigueur : moyenne au plan, sinon la saisie
    bool hseServie;
    double tMinC, tMaxC;  // en vigueur : servies, sinon saisies
    bool temperaturesServies;
    std::variant<ConfigurationStrings, Indisponible> conception;
    BilanPertes pertes;  // productible non fini quand la conception est indisponible
    std::optional<ResultatNomenclature> nomenclature;
    std::variant<std::int64_t, Indisponible> modulesPourCible;
    std::optional<double> borneTemperature;  // perte de température indicative, avec γ
};

// `refus` : motif posé par l'appelant (une valeur saisie hors de ses bornes
// physiques) ; la conception n'est alors pas tentée et le dit.
EvaluationPvChamp evaluerPvChamp(const SaisiePvChamp& saisie, const std::optional<std::string>& refus = std::nullopt);
nlohmann::ordered_json versJson(const EvaluationPvChamp& e, const SaisiePvChamp& saisie);

struct EvaluationPvAutonome {
    std::optional<std::vector<double>> hseParMoisHorizontal;
    std::optional<std::vector<double>> hseParMoisPlan;
    std::optional<std::vector<double>> facteursPlan;
    BilanConsommation bilan;
    // Absent : il manque la ressource ou un appareil ; sinon le résultat ou son refus.
    std::optional<std::variant<ResultatDimensionnementPvAutonome, Indisponible>> dimensionnement;
};

EntreeDimensionnementPvAutonome entreeDimensionnement(const SaisiePvAutonome& saisie,
                                                      const std::vector<double>& hseParMoisPlan);
// `refus` : comme pour le champ, le dimensionnement n'est pas tenté.
EvaluationPvAutonome evaluerPvAutonome(const SaisiePvAutonome& saisie, const std::optional<std::string>& refus = std::nullopt);
nlohmann::ordered_json versJson(const EvaluationPvAutonome& e, const SaisiePvAutonome& saisie);

// Enregistrements de résultat en JSON, dans l'ordre de leurs membres ; un
// nombre non fini s'écrit null (la vue le montre « - »).
nlohmann::ordered_json versJson(const ConfigurationStrings& c);
nlohmann::ordered_json versJson(const BilanPertes& b);
nlohmann::ordered_json versJson(const ResultatNomenclature& r);
nlohmann::ordered_json versJson(const BilanConsommation& b);
nlohmann::ordered_json versJson(const ResultatDimensionnementPvAutonome& r);

}  // namespace merivo::pv
