#pragma once
// Erreurs du domaine : chaque classe porte le nom que la vue affiche, un code
// éventuel et un message en français, destiné à l'utilisateur tel quel.
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace merivo {

class ErreurDomaine : public std::runtime_error {
public:
    ErreurDomaine(std::string type, std::string code, const std::string& message,
                  nlohmann::json details = nlohmann::json::object())
        : std::runtime_error(message), type_(std::move(type)), code_(std::move(code)), details_(std::move(details)) {}
    const std::string& type() const noexcept { return type_; }
    const std::string& code() const noexcept { return code_; }
    const nlohmann::json& details() const noexcept { return details_; }

private:
    std::string type_;
    std::string code_;
    nlohmann::json details_;
};

// Moteur de mini-réseau, fichier de ressource et transposition de calage.
class ErreurMinireseau : public ErreurDomaine {
public:
    ErreurMinireseau(std::string code, const std::string& message)
        : ErreurDomaine("ErreurMinireseau", std::move(code), message) {}
};

// Fichiers d'étude : DOSSIER_NON_CONFIGURE, FICHIER_INVALIDE.
class ErreurEtude : public ErreurDomaine {
public:
    ErreurEtude(std::string code, const std::string& message)
        : ErreurDomaine("ErreurEtude", std::move(code), message) {}
};

// Appel refusé par la liste d'autorisation ou par une portée de chemin.
class ErreurAcces : public ErreurDomaine {
public:
    ErreurAcces(std::string code, const std::string& message)
        : ErreurDomaine("ErreurAcces", std::move(code), message) {}
};

// Erreur ordinaire avec un message en français (« Coffre non déverrouillé. »).
class ErreurSimple : public ErreurDomaine {
public:
    explicit ErreurSimple(const std::string& message) : ErreurDomaine("Error", "", message) {}
};

}  // namespace merivo
