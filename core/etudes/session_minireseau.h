#pragma once
// L'étude de mini-réseau tenue par le cœur pour toute l'exécution : sa
// mémoire de module, la résolution de sa ressource en tâche de fond et son
// calcul asynchrone. Le protocole vu du pont est décrit dans etudes/etudes.h.
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "commun/pool_travail.h"
#include "etudes/contexte.h"
#include "etudes/etude_minireseau.h"
#include "etudes/intentions.h"
#include "etudes/resolution.h"
#include "minireseau/tampons_calcul.h"

namespace merivo {

// Une intention nommée : une règle d'écran qui ne se réduit pas à poser une
// valeur (changement de monnaie avec conversion des prix, nouvelle durée…).
// Elle modifie la mémoire ; la normalisation (grille automatique, partage)
// suit. `args` est l'objet envoyé par la vue, contrôlé selon sa forme
// déclarée.
using EffetMinireseau = std::function<void(MemoireMinireseau& memoire, const nlohmann::json& args)>;
const TableIntentions<EffetMinireseau>& intentionsMinireseau();

class SessionMinireseau {
public:
    explicit SessionMinireseau(ContexteEtudes contexte);
    ~SessionMinireseau();
    SessionMinireseau(const SessionMinireseau&) = delete;
    SessionMinireseau& operator=(const SessionMinireseau&) = delete;

    // Projections rendues à la vue (quelques Ko : jamais de donnée horaire).
    nlohmann::ordered_json etat();
    nlohmann::ordered_json modifier(std::string_view chemin, const std::optional<nlohmann::json>& valeur);
    nlohmann::ordered_json intention(std::string_view nom, const nlohmann::json& args);
    nlohmann::ordered_json nouvelle();
    nlohmann::ordered_json calculer();
    nlohmann::ordered_json annuler();
    // Le dernier résultat en entier, avec sa fraîcheur ; null sans résultat.
    nlohmann::ordered_json resultat();

    // Ouverture d'une étude lue dans un fichier : elle devient la base du
    // suivi, sa ressource est résolue à nouveau ; son texte est gardé d'ici
    // là pour l'enregistrement, sans servir au calcul.
    nlohmann::ordered_json ouvrir(EtudeMinireseau etude, std::optional<nlohmann::ordered_json> etatRapport);

    // Les serveurs ont changé (adresse, clé, jeton) : la ressource d'un point
    // libre est redemandée.
    void relancerResolution();

    MemoireMinireseau lireMemoireMinireseau() const;

    // L'état du rapport, que l'atelier lit et remplace. Une édition le
    // transforme sous le verrou de l'étude (deux éditions ne se perdent
    // pas) ; l'empreinte du suivi suit, un rapport modifié marque l'étude.
    using EditionRapport = std::function<nlohmann::ordered_json(const std::optional<nlohmann::ordered_json>&)>;
    nlohmann::ordered_json modifierEtatRapport(const EditionRapport& edition);
    // Lit le dernier résultat (nul sans résultat) et l'étude sous le verrou,
    // sans rien copier : les vues de résultats et leurs figures en sortent
    // leurs lignes à chaque demande.
    void lireResultat(const std::function<void(const ResultatRange*, const EtudeMinireseau&)>& lecture);
    // Essais et mesures : attend que la résolution et le calcul en cours
    // soient finis.
    void attendreRepos();

private:
    struct EtatResolution {
        std::optional<CleSite> demande;
        std::uint64_t numero = 0;  // croît à chaque nouvelle demande
        std::uint64_t traite = 0;
        bool enCours = false;
        std::optional<nlohmann::json> erreur;  // échec pour la demande courante
        std::optional<nlohmann::json> resolutionSite;  // du verdict de la demande courante
    };
    struct EtatCalcul {
        bool enCours = false;
        std::uint64_t numero = 0;
        std::optional<std::string> refus;  // montré jusqu'à la prochaine modification
        std::string derniereIssue;         // pose, annule, refuse, abandonne
        std::stop_source arret;
    };

    // Toutes appelées sous `verrou_`.
    EtudeMinireseau& surface();
    void ecrire(EtudeMinireseau etude);
    // Clôt chaque écriture de la mémoire, faite en place : la signature qui
    // en résulte part au suivi des modifications.
    // `saisie` : versJson de la surface quand l'appelant l'a déjà écrite.
    void ecrireMemoireMinireseau(std::shared_ptr<const nlohmann::ordered_json> saisie = nullptr);
    // Vrai quand la surface a changé (identifiants du site réécrits ou effacés).
    bool suivreSite();
    void ecrireIdentifiantsSousPrefecture();
    nlohmann::ordered_json projection() const;

    void boucleResolution(std::stop_token arret);
    void appliquerResolution(const CleSite& cle, std::uint64_t numero, std::uint64_t generation, IssueResolution issue);
    void finirCalcul(std::uint64_t numero, std::uint64_t generation, IssueCalcul issue);
    void emettre(const nlohmann::ordered_json& projection) const;

    ContexteEtudes contexte_;
    mutable std::mutex verrou_;
    std::condition_variable_any signal_;
    MemoireMinireseau memoire_;
    // versJson de la surface, écrit une fois par changement.
    std::shared_ptr<const nlohmann::ordered_json> saisie_;
    std::uint64_t revision_ = 0;    // croît à chaque changement de ce que la vue montre
    std::uint64_t generation_ = 1;  // croît à chaque nouvelle étude ou ouverture
    EtatResolution resolution_;
    EtatCalcul calcul_;
    // Derniers facteurs du plan et dernière forme du rapport de cette étude :
    // des caches à verrou propre, remplis aussi par les lectures.
    mutable MemoFacteursPoa memoPoa_;
    mutable MemoSignatureRapport memoSignature_;
    // Pool des étapes du moteur et grandes séries du calcul, gardés d'un
    // calcul à l'autre (créés au premier ; un calcul à la fois par étude).
    std::unique_ptr<PoolTravail> pool_;
    std::unique_ptr<TamponsCalcul> tampons_;
    std::mutex verrouFil_;  // garde la poignée du fil et le pool, jamais pris avec verrou_ tenu
    std::jthread filCalcul_;
    std::jthread filResolution_;  // en dernier : arrêté avant tout le reste
};

}  // namespace merivo
