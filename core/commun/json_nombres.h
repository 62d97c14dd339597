#pragma once
// Un nombre non fini n'a pas de forme JSON : il s'écrit null, et la vue le
// montre « - ». Seule règle pour tout ce que le cœur envoie à la vue.
#include <nlohmann/json.hpp>

#include <cmath>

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

}  // namespace merivo
