#pragma once
// Arguments communs des commandes d'étude : textes requis, valeur d'une
// modification (absente : le membre est retiré), arguments d'une intention.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "commandes/table.h"
#include "commun/erreurs.h"

namespace merivo {

inline std::string texteRequis(const json& args, const char* nom) {
    if (!args.is_object() || !args.contains(nom) || !args[nom].is_string())
        throw ErreurAcces("ARGUMENTS_INVALIDES", std::string("Argument « ") + nom + " » attendu (texte).");
    return args[nom].get<std::string>();
}

// Absent : le membre est retiré du document.
inline std::optional<nlohmann::json> valeurFacultative(const json& args) {
    if (!args.is_object() || !args.contains("valeur")) return std::nullopt;
    return nlohmann::json::parse(args["valeur"].dump());
}

inline nlohmann::json argumentsIntention(const json& args) {
    if (!args.is_object() || !args.contains("args")) return nlohmann::json::object();
    return nlohmann::json::parse(args["args"].dump());
}

}  // namespace merivo
