#include "minireseau/calcul.h"

#include "minireseau/json_moteur.h"

namespace merivo {

nlohmann::ordered_json jsonRange(const ResultatRange& r) {
    return nlohmann::ordered_json{{"resultat", jsonResultat(r.resultat)},
                                  {"empreinte", r.empreinte},
                                  {"cible", jsonCible(r.cible)},
                                  {"grille", jsonGrille(r.grille)},
                                  {"dureeMs", r.dureeMs}};
}

nlohmann::ordered_json jsonIssue(const IssueCalcul& issue) {
    using ojson = nlohmann::ordered_json;
    if (issue.annule) return ojson{{"annule", true}};
    if (issue.refus) return ojson{{"refus", *issue.refus}};
    return jsonRange(*issue.range);
}

}  // namespace merivo
