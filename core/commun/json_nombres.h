#pragma once
// Un nombre non fini n'a pas de forme JSON : il s'écrit null, et la vue le
// montre « - ». Seule règle pour tout ce que le cœur envoie à la vue.
#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <string>

namespace merivo {

template <class J = nlohmann::ordered_json>
J nombreJson(double x) {
    return std::isfinite(x) ? J(x) : J(nullptr);
}

template <class J = nlohmann::ordered_json, class C>
J listeNombresJson(const C& valeurs) {
    J a = J::array();
    for (double v : valeurs) a.push_back(nombreJson<J>(v));
    return a;
}

// Lecture indulgente d'un membre de réponse ou de résumé : absent, d'un autre
// type ou non fini, il se lit comme « pas de valeur » (la projection écrit
// alors son texte de manque au lieu d'échouer).
inline std::optional<double> membreNombre(const nlohmann::json& j, const char* cle) {
    if (!j.is_object()) return std::nullopt;
    const auto it = j.find(cle);
    if (it == j.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

inline std::optional<std::string> membreTexte(const nlohmann::json& j, const char* cle) {
    if (!j.is_object()) return std::nullopt;
    const auto it = j.find(cle);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace merivo
