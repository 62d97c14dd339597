#pragma once
// Le JSON que le cœur écrit garde l'ordre de ses membres : il fait partie des
// formats de fichier et c'est l'ordre que la vue parcourt (saisons, maillons…).
// `nlohmann::json`, qui trie, reste pour ce qui est seulement lu.
#include <nlohmann/json.hpp>

namespace merivo {

using ojson = nlohmann::ordered_json;

}  // namespace merivo
