#pragma once
// Erreurs du domaine : chaque classe porte le nom que la vue reconnaît, un code
// et un message en français, une phrase que la vue affiche comme texte.
// Trois familles se distinguent partout, parce qu'elles n'appellent pas la
// même réaction : une entrée invalide venue de la vue (ErreurEntree : la vue
// doit corriger sa demande), des données endommagées (ErreurDonnees : un
// fichier ou une archive à remplacer, jamais à écraser comme s'il était vide)
// et une faute interne (ErreurInterne : un défaut du programme). Les erreurs
// propres à un domaine (moteur, étude, coffre, serveurs) gardent leur nom.
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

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
    ErreurEtude(std::string code, const std::string& message, nlohmann::json details = nlohmann::json::object())
        : ErreurDomaine("ErreurEtude", std::move(code), message, std::move(details)) {}
};

// Entrée invalide venue de la vue : ARGUMENTS_INVALIDES (le membre `chemin`
// des détails nomme l'argument fautif, « args.saisie.plan »).
class ErreurEntree : public ErreurDomaine {
public:
    ErreurEntree(std::string code, const std::string& message, nlohmann::json details = nlohmann::json::object())
        : ErreurDomaine("ErreurEntree", std::move(code), message, std::move(details)) {}
};

// Une poignée de capsule que le cœur n'a jamais donnée, ou plus pour cette
// édition de la base : la vue garde une poignée périmée.
inline ErreurEntree capsuleInconnue(std::string_view poignee) {
    return ErreurEntree("CAPSULE_INCONNUE", "Capsule inconnue : « " + std::string(poignee) + " ».");
}

// Données endommagées : DONNEES_ENDOMMAGEES (archive ou actif incorporé
// altéré), FICHIER_ILLISIBLE.
class ErreurDonnees : public ErreurDomaine {
public:
    ErreurDonnees(std::string code, const std::string& message)
        : ErreurDomaine("ErreurDonnees", std::move(code), message) {}
};

// Faute interne : FAUTE_INTERNE. Ne dépend ni de la vue ni des données.
class ErreurInterne : public ErreurDomaine {
public:
    explicit ErreurInterne(const std::string& message) : ErreurDomaine("ErreurInterne", "FAUTE_INTERNE", message) {}
};

// Appel refusé par la liste d'autorisation ou par une portée de chemin.
class ErreurAcces : public ErreurDomaine {
public:
    ErreurAcces(std::string code, const std::string& message)
        : ErreurDomaine("ErreurAcces", std::move(code), message) {}
};

// Refus destiné tel quel à l'utilisateur (« Coffre non déverrouillé. ») : le
// message se lit sans interprétation, le code dit au journal et aux tests de
// quel refus il s'agit sans dépendre du texte.
class ErreurSimple : public ErreurDomaine {
public:
    ErreurSimple(std::string code, const std::string& message) : ErreurDomaine("Error", std::move(code), message) {}
};

}  // namespace merivo
