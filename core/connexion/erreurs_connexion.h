#pragma once
// Erreurs du coffre et du client des serveurs Tavik. Chacune porte le nom que
// la vue reconnaît ; les détails voyagent dans l'enveloppe d'erreur du pont.
// Les noms anglais (…Error) sont imposés : la vue et les contrats des
// serveurs les connaissent sous ces noms.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "commun/erreurs.h"

namespace merivo {

// Coffre : MOT_DE_PASSE_INCORRECT, COFFRE_ABSENT, COFFRE_ILLISIBLE,
// COFFRE_ENDOMMAGE, COFFRE_VERSION_INCONNUE, COFFRE_INACCESSIBLE,
// DERIVATION_ECHEC, ECRITURE_ECHEC. Seul le premier signifie « mauvais mot de
// passe » : les autres ne doivent jamais pousser à réinitialiser.
class ErreurCoffre : public ErreurDomaine {
public:
    ErreurCoffre(std::string code, const std::string& message)
        : ErreurDomaine("ErreurCoffre", std::move(code), message) {}
};

class VaultDejaInitialiseError : public ErreurDomaine {
public:
    VaultDejaInitialiseError()
        : ErreurDomaine("VaultDejaInitialiseError", "",
                        "Un coffre sécurisé existe déjà sur ce poste. Réinitialisez-le avant d'en créer un "
                        "nouveau.") {}
};

class TavikClientNonConfigureError : public ErreurDomaine {
public:
    explicit TavikClientNonConfigureError(const std::string& message)
        : ErreurDomaine("TavikClientNonConfigureError", "", message, nlohmann::json{{"texte", message}}) {}
};

// Réponse de statut hors 200–299.
class TavikHttpError : public ErreurDomaine {
public:
    TavikHttpError(const std::string& message, std::optional<long> status, nlohmann::json payload,
                   std::string endpoint);
    std::optional<long> status() const { return status_; }
    const nlohmann::json& payload() const { return payload_; }
    const std::string& endpoint() const { return endpoint_; }
    // Le code de l'enveloppe d'erreur du serveur, s'il y en a une valide.
    const std::optional<std::string>& codeErreurSocle() const { return codeErreurSocle_; }

private:
    std::optional<long> status_;
    nlohmann::json payload_;
    std::string endpoint_;
    std::optional<std::string> codeErreurSocle_;
};

// Corps de réponse qui ne suit pas son schéma.
class TavikValidationError : public ErreurDomaine {
public:
    TavikValidationError(const std::string& message, std::string cause, std::string endpoint);
    const std::string& cause() const { return cause_; }
    const std::string& endpoint() const { return endpoint_; }

private:
    std::string cause_;
    std::string endpoint_;
};

// La phrase de tout échec que le client ne type pas, réseau compris.
inline constexpr const char* texteErreurInattendue = "Erreur inattendue lors de la communication avec Tavik.";

// Le serveur n'a pas pu être joint (nom introuvable, connexion refusée,
// délai dépassé, connexion sécurisée impossible, corps trop gros) : une
// erreur ordinaire, dont le message est la cause en français, comme le
// transport la constate. Là où la phrase de la connexion est de mise (barre
// d'état, panneau de connexion), elle se lit comme tout échec imprévu
// (texteErreurInattendue). Son motif ("injoignable", "delai" ou "volume")
// dit la cause sans la confondre avec un refus de la clé.
class ErreurReseauTavik : public ErreurDomaine {
public:
    ErreurReseauTavik(const std::string& cause, const std::string& endpoint, const std::string& motif);
};

// La phrase d'un statut HTTP d'échec sans code d'erreur du serveur : celle
// d'une requête invalide pour 422, « Erreur HTTP <status> sur <endpoint>. »
// pour tout autre.
std::string texteStatutHttp(std::optional<long> status, const std::string& endpoint);

// Un refus de la clé d'accès : statut 401 ou 403, ou code AUTH_… du serveur.
// Seul ce cas dit « clé refusée » ; un serveur éteint ou lent ne juge pas la clé.
bool estRefusAuthentification(std::optional<long> status, const std::optional<std::string>& code);

// Enveloppe d'erreur du serveur : {"erreur": {"code", "message", "details"?}}.
std::optional<std::string> extraireCodeErreur(const nlohmann::json& payload);
// Message français d'un code d'erreur du serveur de données.
std::string traduireCodeErreur(const std::string& code);
// La phrase montrée à l'utilisateur pour une erreur de connexion.
std::string messageErreurConnexion(const std::exception& erreur);

}  // namespace merivo
