#pragma once
// Arguments d'une intention nommée : ils viennent de la vue, un défaut est une
// entrée invalide nommée par son chemin (« args.args.monnaie »).
#include <nlohmann/json.hpp>

#include "commun/erreurs.h"
#include "commun/lecteur_json.h"

namespace merivo {

template <class F>
auto lireArguments(const nlohmann::json& args, F lire) {
    try {
        return lire(LecteurJson(args, "args.args"));
    } catch (const JsonNonConforme& e) {
        throw ErreurEntree("ARGUMENTS_INVALIDES", "Argument invalide : " + e.chemin() + ", " + e.attendu() + ".",
                           nlohmann::json{{"chemin", e.chemin()}});
    }
}

}  // namespace merivo
