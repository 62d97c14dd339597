#pragma once
// Lecture contrôlée d'un document JSON d'étude : chaque lecture porte le chemin
// du membre lu, et le premier défaut lève ErreurEtude FICHIER_INVALIDE avec ce
// chemin. Le même lecteur sert aux fichiers d'étude et aux modifications
// envoyées par la vue : une valeur refusée à l'un l'est à l'autre.
#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "commun/erreurs.h"

namespace merivo::lecture {

using nlohmann::json;

[[noreturn]] inline void refuser(const std::string& chemin, const std::string& attendu) {
    throw ErreurEtude("FICHIER_INVALIDE", "Étude invalide : " + chemin + " — " + attendu + " attendu.");
}

inline const json& objet(const json& j, const std::string& chemin) {
    if (!j.is_object()) refuser(chemin, "un objet");
    return j;
}

inline const json& membre(const json& j, const char* cle, const std::string& chemin) {
    objet(j, chemin);
    auto it = j.find(cle);
    if (it == j.end()) refuser(chemin + "." + cle, "un membre présent");
    return *it;
}

inline double nombreDe(const json& v, const std::string& chemin) {
    if (!v.is_number()) refuser(chemin, "un nombre");
    return v.get<double>();
}

inline double nombre(const json& j, const char* cle, const std::string& chemin) {
    return nombreDe(membre(j, cle, chemin), chemin + "." + cle);
}

// Présent, nombre ou null.
inline std::optional<double> nombreOuNul(const json& j, const char* cle, const std::string& chemin) {
    const auto& v = membre(j, cle, chemin);
    if (v.is_null()) return std::nullopt;
    if (!v.is_number()) refuser(chemin + "." + cle, "un nombre ou null");
    return v.get<double>();
}

// Facultatif : absent se lit absent ; null n'est pas un nombre.
inline std::optional<double> nombreFacultatif(const json& j, const char* cle, const std::string& chemin) {
    auto it = j.find(cle);
    if (it == j.end()) return std::nullopt;
    if (!it->is_number()) refuser(chemin + "." + cle, "un nombre");
    return it->get<double>();
}

// Facultatif et nul admis : trois états (absent, null, nombre).
inline std::optional<std::optional<double>> nombreFacultatifOuNul(const json& j, const char* cle,
                                                                  const std::string& chemin) {
    auto it = j.find(cle);
    if (it == j.end()) return std::nullopt;
    if (it->is_null()) return std::optional<double>{};
    if (!it->is_number()) refuser(chemin + "." + cle, "un nombre ou null");
    return std::optional<double>{it->get<double>()};
}

inline std::vector<double> nombres(const json& v, const std::string& chemin,
                                   std::optional<std::size_t> taille = std::nullopt) {
    const std::string attendu =
        taille ? "un tableau de " + std::to_string(*taille) + " nombres" : std::string("un tableau de nombres");
    if (!v.is_array() || (taille && v.size() != *taille)) refuser(chemin, attendu);
    std::vector<double> r;
    r.reserve(v.size());
    for (const auto& x : v) {
        if (!x.is_number()) refuser(chemin, attendu);
        r.push_back(x.get<double>());
    }
    return r;
}

inline std::string texte(const json& j, const char* cle, const std::string& chemin) {
    const auto& v = membre(j, cle, chemin);
    if (!v.is_string()) refuser(chemin + "." + cle, "un texte");
    return v.get<std::string>();
}

inline std::optional<std::string> texteOuNul(const json& j, const char* cle, const std::string& chemin) {
    const auto& v = membre(j, cle, chemin);
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) refuser(chemin + "." + cle, "un texte ou null");
    return v.get<std::string>();
}

inline bool booleen(const json& j, const char* cle, const std::string& chemin) {
    const auto& v = membre(j, cle, chemin);
    if (!v.is_boolean()) refuser(chemin + "." + cle, "un booléen");
    return v.get<bool>();
}

inline std::string enumeration(const json& j, const char* cle, const std::string& chemin,
                               std::initializer_list<const char*> valeurs) {
    auto v = texte(j, cle, chemin);
    for (auto* p : valeurs)
        if (v == p) return v;
    std::string liste;
    for (auto* p : valeurs) liste += (liste.empty() ? "" : ", ") + std::string("\"") + p + "\"";
    refuser(chemin + "." + cle, "une valeur parmi " + liste);
}

inline const json& tableau(const json& j, const char* cle, const std::string& chemin) {
    const auto& v = membre(j, cle, chemin);
    if (!v.is_array()) refuser(chemin + "." + cle, "un tableau");
    return v;
}

inline std::string indice(const std::string& chemin, std::size_t i) { return chemin + "[" + std::to_string(i) + "]"; }

}  // namespace merivo::lecture
