#pragma once
// La ressource d'un point posé hors de la base : capsule servie par le
// serveur de données, verdict de couverture (résolution du lieu, plus la
// couverture du service de calage en mode calé), domaine calé et réserves.
// Les capsules, le domaine et les réserves ne périment jamais : ils sont
// gardés jusqu'à ce qu'une adresse ou une clé change.
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connexion/client_tavik.h"
#include "ressource/cache_textes.h"
#include "ressource/types.h"

namespace merivo {

// `ResolutionSite` tiré de la réponse de résolution du serveur.
nlohmann::json resolutionSite(const nlohmann::json& reponseResolution);
// `CouvertureSite` d'un point posé, tiré des deux réponses des serveurs.
nlohmann::json couvertureDepuisReponses(const nlohmann::json& reponseResolution,
                                        const nlohmann::json& reponseCouverture);
// Mode calé : un jeton de calage qui n'est pas blanc.
bool jetonCalageNonBlanc(const std::optional<std::string>& jeton);
// Vrai seulement en mode calé et quand `couvert` vaut exactement vrai.
bool calageApplicable(bool modeCale, const nlohmann::json& couvert);

class RouteServeur {
public:
    // Vrai quand un jeton de calage non blanc est tenu par le coffre.
    using LecteurModeCale = std::function<bool()>;

    RouteServeur(Connexion& connexion, LecteurModeCale modeCale, std::size_t textesGardes = 4);

    // `VerdictCouverture` du point, dans le mode courant ; gardé cinq minutes.
    nlohmann::json verdictCouverture(double lat, double lon);
    // Télécharge (une fois) la capsule du point, la contrôle avec le lecteur
    // du fichier de ressource et rend sa poignée et son résumé. En mode calé,
    // le calage n'est demandé que si le verdict dit le point couvert.
    CapsuleServie capsulePoint(double lat, double lon);
    // Texte d'une poignée ; retéléchargé s'il n'est plus parmi les derniers
    // gardés (la poignée porte tout ce qu'il faut pour le redemander).
    std::shared_ptr<const std::string> texte(std::string_view poignee);
    // Résumé d'une poignée servie depuis la dernière invalidation ; rien sinon.
    std::optional<nlohmann::json> resume(std::string_view poignee);

    nlohmann::json domaine();
    nlohmann::json reserves();

    // Oublie tout (adresse, clé ou jeton changé ; rafraîchissement demandé),
    // puis prévient les abonnés : une étude qui attendait le serveur redemande.
    void invalider();
    void ecouterInvalidation(std::function<void()> ecouteur);

private:
    struct Verdict {
        nlohmann::json valeur;
        std::chrono::steady_clock::time_point le;
    };
    std::shared_ptr<const std::string> telecharger(double lat, double lon, bool calage);

    Connexion& connexion_;
    LecteurModeCale modeCale_;
    std::mutex verrou_;
    std::uint64_t generation_ = 0;  // tout résultat d'avant une invalidation est jeté
    std::map<std::string, Verdict, std::less<>> verdicts_;
    std::map<std::string, nlohmann::json, std::less<>> resumes_;
    CacheTextes textes_;
    std::optional<nlohmann::json> domaine_;
    std::optional<nlohmann::json> reserves_;
    std::vector<std::function<void()>> ecouteurs_;
    // Valeur gardée jusqu'à la prochaine invalidation ; une lecture lancée
    // avant une invalidation n'est pas gardée.
    template <class Lire>
    nlohmann::json garderJusquAInvalidation(std::optional<nlohmann::json>& garde, Lire lire);
};

}  // namespace merivo
