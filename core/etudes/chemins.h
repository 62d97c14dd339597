#pragma once
// Modification d'un document par chemin de membre : « charge.facteurParMois »,
// « charge.postes[2].energieJourKwh ». La vue envoie une intention par saisie ;
// le document est réécrit en JSON, la valeur posée au chemin, puis relu par le
// même lecteur que les fichiers d'étude : une valeur du mauvais type est
// refusée avec son chemin, un chemin inconnu aussi (le lecteur l'aurait
// ignoré sans rien dire).
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merivo {

struct SegmentChemin {
    std::string membre;
    std::optional<std::size_t> indice;  // « [i] » après le membre
};

// Lève ErreurEntree ARGUMENTS_INVALIDES pour un chemin mal formé.
std::vector<SegmentChemin> decouperChemin(std::string_view chemin);

// Pose (ou retire, sans valeur) la valeur au chemin dans `document` ; rend
// faux quand le chemin ne mène nulle part (membre parent absent, indice hors
// du tableau).
bool poserAuChemin(nlohmann::ordered_json& document, const std::vector<SegmentChemin>& chemin,
                   const std::optional<nlohmann::json>& valeur);

// La valeur au chemin, ou rien.
std::optional<nlohmann::ordered_json> valeurAuChemin(const nlohmann::ordered_json& document,
                                                     const std::vector<SegmentChemin>& chemin);

// Le parcours complet pour un document de type D : `versJson` l'écrit,
// `depuisJson` le relit. `modifiables` liste les premiers membres que la vue
// peut écrire. Lève ErreurEntree ARGUMENTS_INVALIDES (chemin inconnu, valeur
// refusée par le lecteur, valeur non gardée à la relecture).
template <class D>
D modifierAuChemin(const D& document, std::string_view chemin, const std::optional<nlohmann::json>& valeur,
                   const std::function<nlohmann::ordered_json(const D&)>& versJson,
                   const std::function<D(const nlohmann::json&)>& depuisJson,
                   const std::vector<std::string_view>& modifiables);

namespace detail {
// Partie non générique : contrôle du chemin, pose, relecture JSON, contrôle
// de la valeur gardée. `relire` relit le JSON modifié et rend sa réécriture.
void modifierJson(const nlohmann::ordered_json& avant, std::string_view chemin,
                  const std::optional<nlohmann::json>& valeur, const std::vector<std::string_view>& modifiables,
                  const std::function<nlohmann::ordered_json(const nlohmann::json&)>& relire);
}  // namespace detail

template <class D>
D modifierAuChemin(const D& document, std::string_view chemin, const std::optional<nlohmann::json>& valeur,
                   const std::function<nlohmann::ordered_json(const D&)>& versJson,
                   const std::function<D(const nlohmann::json&)>& depuisJson,
                   const std::vector<std::string_view>& modifiables) {
    std::optional<D> relu;
    detail::modifierJson(versJson(document), chemin, valeur, modifiables, [&](const nlohmann::json& j) {
        relu = depuisJson(j);
        return versJson(*relu);
    });
    return std::move(*relu);
}

}  // namespace merivo
