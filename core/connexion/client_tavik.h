#pragma once
// Client du serveur de données « Tavik Socle » et du service de calage
// « tavik-calage » : chaque réponse est contrôlée par son schéma avant usage,
// chaque échec devient une erreur typée avec sa phrase française.
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connexion/schemas.h"
#include "connexion/transport_http.h"

namespace merivo {

// Adresses par défaut ; à remplacer par celles que le fabricant publie.
inline constexpr const char* urlSocleParDefaut = "https://socle.tavik.example";
inline constexpr const char* urlServiceCalage = "https://calage.tavik.example";
// L'adresse électronique où le fabricant délivre les jetons du service de
// calage, que l'aide du jeton dans les paramètres indique.
inline constexpr const char* courrielJetonsCalage = "calage@tavik.example";
inline constexpr int taillePageSeries = 1000;
inline constexpr int limitePagesSeries = 50;

using LecteurJeton = std::function<std::optional<std::string>()>;

// Format des clés d'accès : « tavik_ » puis au moins 20 caractères parmi
// A–Z, a–z, 0–9, « _ » et « - », d'un bout à l'autre de la clé. Simple
// conseil : la requête part quand même.
bool formatCleAcces(std::string_view cle);
nlohmann::json verifierFormatCleAcces(const std::string& cle);

// Les pays que le serveur peut nommer : code → nom français.
const std::map<std::string, std::string, std::less<>>& nomsPays();
// Nom français d'un pays, ou le code tel quel ; validerCodePays rend le code
// seulement s'il figure dans la table.
std::string nomPays(const std::string& code);
std::optional<std::string> validerCodePays(const nlohmann::json& valeur);

class ClientSocle {
public:
    ClientSocle(std::string baseUrl, LecteurJeton lecteurCle, ReglagesHttp reglages = {});

    const std::string& baseUrl() const { return baseUrl_; }

    std::optional<nlohmann::json> lireEdition() const;  // rien quand le serveur répond 404
    nlohmann::json lireSante() const;
    nlohmann::json resoudreLocalite(double lat, double lon) const;
    nlohmann::json listerSeries(const std::vector<std::pair<std::string, std::string>>& filtres = {},
                                int limitePages = limitePagesSeries) const;
    // Le texte du fichier de ressource, tel que le serveur l'envoie.
    std::string telechargerCapsule(double lat, double lon, bool calage) const;

    // Requête brute sur le client (en-tête d'autorisation compris), pour les
    // appels qui classent eux-mêmes les réponses (contributions).
    ReponseHttp envoyer(const std::string& methode, const std::string& cheminEtRequete,
                        std::optional<std::string> corps = std::nullopt,
                        std::vector<std::string> entetes = {}) const;

private:
    nlohmann::json appelerJson(const std::string& chemin, const std::string& requete, bool edition404Nulle,
                               const Schema& schema, const std::string& note) const;

    std::string baseUrl_;
    LecteurJeton lecteurCle_;
    ReglagesHttp reglages_;
};

struct ConfigClientCalage {
    std::string baseUrl;
    std::optional<std::string> token;
};

nlohmann::json requeteCouverture(const ConfigClientCalage& config, double lat, double lon,
                                 const ReglagesHttp& reglages = {});
nlohmann::json requeteDomaine(const ConfigClientCalage& config, const ReglagesHttp& reglages = {});
nlohmann::json requeteReserves(const ConfigClientCalage& config, const ReglagesHttp& reglages = {});
// La forme ancienne de la couverture, convertie dans la forme actuelle.
nlohmann::json convertirCouvertureAncienne(const nlohmann::json& ancienne);

// La configuration du client pour toute l'exécution : adresses et lecteurs
// de clés, posés par le câblage de la connexion.
class Connexion {
public:
    explicit Connexion(ReglagesHttp reglages = {}) : reglages_(reglages) {}

    // Rend vrai si l'adresse a changé (le client est alors reconstruit).
    bool definirUrlSocle(const std::string& url);
    void definirUrlCalage(const std::string& url);
    // Noms imposés par le contrat du câblage de la connexion (« BearerToken »,
    // « CalageToken » sont les noms des enregistrements vus par la vue).
    void definirLecteurBearerToken(LecteurJeton lecteur);
    void definirLecteurCalageToken(LecteurJeton lecteur);

    std::optional<std::string> urlSocle() const;
    std::optional<std::string> urlCalage() const;

    // TavikClientNonConfigureError sans adresse ou sans lecteur de clé.
    std::shared_ptr<const ClientSocle> clientSocle() const;
    nlohmann::json lireCouvertureCalage(double lat, double lon) const;
    nlohmann::json lireDomaineCalage() const;
    nlohmann::json lireReservesCalage() const;

private:
    ConfigClientCalage configCalage() const;

    mutable std::mutex verrou_;
    ReglagesHttp reglages_;
    std::optional<std::string> urlSocle_;
    std::optional<std::string> urlCalage_;
    LecteurJeton lecteurBearer_;
    LecteurJeton lecteurCalage_;
    mutable std::shared_ptr<const ClientSocle> client_;
};

}  // namespace merivo
