/*
 * Turns a calculation's outcome into JSON that keeps its keys in insertion order; a successful
 * outcome is handed on to the overload for results.
 */
#include "minireseau/calcul.h"

#include "minireseau/json_moteur.h"

namespace merivo {

nlohmann::ordered_json versJson(const ResultatRange& r) {
    return nlohmann::ordered_json{{"resultat", versJson(r.resultat)},
                                  {"empreinte", r.empreinte},
                                  {"cible", versJson(r.cible)},
                                  {"grille", versJson(r.grille)},
                                  {"dureeMs", r.dureeMs}};
}

nlohmann::ordered_json versJson(const IssueCalcul& issue) {
    using ojson = nlohmann::ordered_json;
    if (issue.annule) return ojson{{"annule", true}};
    if (issue.refus) return ojson{{"refus", *issue.refus}};
    // Reached only without cancellation or refusal, so range must hold a value: dereferencing an
    // empty optional is undefined.
    return versJson(*issue.range);
}

}  // namespace merivo
