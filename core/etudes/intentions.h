#pragma once
// Une intention nommée d'étude déclare la forme de ses arguments comme une
// commande déclare la sienne : la table du pont la contrôle avec le même code
// (commun/schema.h) avant que l'intention ne tourne, et refuse une forme
// fausse avec son chemin (« args.args.monnaie »). L'effet lit donc des
// valeurs déjà contrôlées.
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commun/schema.h"

namespace merivo {

template <class Effet>
struct DefinitionIntention {
    // Absente : l'intention ne prend aucun argument (`args` absent ou {}).
    std::optional<Schema> args;
    Effet effet;
};

template <class Effet>
using TableIntentions = std::map<std::string, DefinitionIntention<Effet>, std::less<>>;

// La forme d'une requête d'intention {…communs, nom, args} : `nom` choisit,
// parmi les intentions de la table, la forme de `args`.
template <class Effet>
Schema formeIntentions(const TableIntentions<Effet>& table, const std::vector<Schema::Champ>& communs) {
    std::vector<std::pair<std::string, Schema>> formes;
    for (const auto& [nom, definition] : table) {
        auto champs = communs;
        champs.push_back(champs::requis("nom", Schema::texte()));
        champs.push_back(definition.args ? champs::requis("args", *definition.args)
                                         : champs::facultatif("args", Schema::objetStrict({})));
        formes.emplace_back(nom, Schema::objetStrict(std::move(champs)));
    }
    return Schema::selon("nom", std::move(formes));
}

}  // namespace merivo
