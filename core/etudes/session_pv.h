#pragma once
// Les études des deux modules PV tenues par le cœur : document, étape
// affichée, suivi des modifications, évaluation à chaque changement et, pour
// l'installation autonome, la simulation heure par heure en tâche de fond.
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "etudes/contexte.h"
#include "etudes/intentions.h"
#include "etudes/modules.h"
#include "pv/documents.h"
#include "etudes/session_simulation.h"
#include "pv/simulation.h"

namespace merivo {

// La session d'un module PV ; `Saisie` est pv::SaisiePvAutonome ou
// pv::SaisiePvChamp.
template <class Saisie>
class SessionPv {
public:
    // L'effet d'une intention sur le document et l'étape affichée ; `args` a
    // la forme qu'elle déclare (etudes/intentions.h).
    using Effet = std::function<void(Saisie& saisie, std::string& etape, const nlohmann::json& args)>;

    explicit SessionPv(ContexteEtudes contexte);
    ~SessionPv();
    SessionPv(const SessionPv&) = delete;
    SessionPv& operator=(const SessionPv&) = delete;

    nlohmann::ordered_json etat();
    nlohmann::ordered_json modifier(std::string_view chemin, const std::optional<nlohmann::json>& valeur);
    nlohmann::ordered_json intention(std::string_view nom, const nlohmann::json& args);
    nlohmann::ordered_json nouvelle();
    nlohmann::ordered_json ouvrir(Saisie saisie);
    // Installation autonome seulement : la simulation heure par heure.
    nlohmann::ordered_json calculer();
    nlohmann::ordered_json annuler();
    // Le dernier état de simulation en entier (relevé compris), ou null.
    nlohmann::ordered_json resultat();

    Saisie saisie() const;
    // Le document et, pris sous le même verrou, si la ressource de son point
    // est en train d'être lue (l'enregistrement attend alors un instant). Une
    // lecture échouée n'est pas « en lecture » : l'étude s'enregistre avec
    // son point, sans ressource.
    std::pair<Saisie, bool> saisieEtLecture() const;
    // Données actualisées, autre adresse, autre clé : la ressource d'un point
    // libre est relue, celle qui manque comme celle déjà lue pendant cette
    // exécution (qui reste en vigueur jusqu'à la réponse). Une ressource
    // gelée, celle d'une étude rouverte, ne l'est pas.
    void relireRessource();
    // Installation autonome : la probabilité de délestage de la dernière
    // simulation, tant qu'elle est fraîche pour le document courant.
    std::optional<double> lpspSimulationFraiche() const;
    // La simulation tenue telle que l'étape la montre, périmée ou non : son
    // résultat, les grandeurs du dimensionnement qu'elle éprouvait et son
    // numéro (clé des figures). Rien sans simulation aboutie.
    struct SimulationTenue {
        std::shared_ptr<const pv::ResultatSimulationPvAutonome> resultat;
        double tauxMensuel = 0, capaciteNominaleKwh = 0, profondeurDecharge = 0;
        std::uint64_t numero = 0;
        // Simulée sur les heures de la base intégrée (une sous-préfecture
        // était choisie), lu dans l'empreinte : une simulation périmée garde
        // ce qu'elle était, quel que soit le site d'aujourd'hui.
        bool heuresDeLaBase = false;
    };
    std::optional<SimulationTenue> simulationTenue() const;
    std::uint64_t revision() const;
    // Le dernier résultat de simulation tenu, périmé ou non (figures, rapport).
    std::shared_ptr<const pv::ResultatSimulationPvAutonome> resultatSimulation() const;
    // Ce que le rapport lit, pris d'un coup sous le verrou : le document et,
    // pour l'installation autonome, la simulation seulement quand elle est
    // fraîche pour ce document (son résultat, ou le motif de son refus).
    struct InstantaneRapport {
        Saisie saisie;
        std::shared_ptr<const pv::ResultatSimulationPvAutonome> simulation;
        std::optional<std::string> refus;
    };
    InstantaneRapport instantaneRapport() const;
    // L'état du rapport que l'atelier édite. Rebâti depuis l'étude à chaque
    // ouverture de l'atelier et jamais enregistré avec elle : il n'entre ni
    // dans le fichier ni dans l'empreinte des modifications ; une étude neuve
    // ou ouverte l'oublie.
    using EditionRapport = std::function<nlohmann::ordered_json(const std::optional<nlohmann::ordered_json>&)>;
    nlohmann::ordered_json modifierEtatRapport(const EditionRapport& edition);
    std::optional<nlohmann::ordered_json> etatRapport() const;
    // Le fournisseur de capsule de la simulation (point libre : serveur).
    void definirFournisseur(pv::SimulationsPvAutonome::Fournisseur fournisseur);
    void attendreRepos();
    // Attend que la ressource du point posé soit lue (ou refusée).
    void attendreRessource();

    static const TableIntentions<Effet>& intentions();

private:
    Saisie& document();
    void ecrire(Saisie saisie);
    nlohmann::ordered_json projection() const;
    void marquerCapsuleLue(std::uint64_t generation);
    void finirSimulation(std::uint64_t generation, nlohmann::ordered_json issue,
                         std::shared_ptr<const pv::ResultatSimulationPvAutonome> resultat);
    // Un point libre sans ressource demande la sienne au serveur de données ;
    // tout autre site retire la demande en cours (sauf la relecture du point
    // qui garde sa ressource).
    void suivreSite();
    // Le point libre dont la ressource a été lue pendant cette exécution, qui
    // se relit quand les serveurs changent ; rien pour une ressource gelée.
    std::optional<std::pair<double, double>> pointRelisible() const;
    // Pose une demande de lecture pour `point` (verrou tenu) ; `relecture` :
    // la ressource tenue reste en vigueur pendant ce temps.
    void demanderLecture(std::pair<double, double> point, bool relecture);
    // Pose une étude neuve ou ouverte (verrou tenu) : oublie la simulation
    // et toute lecture de ressource de l'étude d'avant, puis prend sa base.
    void poserEtude(Saisie s, std::string etape);
    void boucleResolution(std::stop_token arret);

    ContexteEtudes contexte_;
    mutable std::mutex verrou_;
    std::optional<Saisie> saisie_;
    std::string etape_;
    std::uint64_t revision_ = 0;
    std::uint64_t generation_ = 1;
    bool simulationEnCours_ = false;
    std::optional<nlohmann::ordered_json> simulation_;  // EtatSimulationPvAutonome
    std::shared_ptr<const pv::ResultatSimulationPvAutonome> resultatSimulation_;
    bool capsuleLue_ = false;  // la simulation en cours a sa ressource : elle calcule
    std::uint64_t numeroSimulation_ = 0;  // croît à chaque simulation posée : les figures s'y rattachent
    std::optional<nlohmann::ordered_json> etatRapport_;
    pv::SimulationsPvAutonome simulations_;
    std::mutex verrouFil_;  // garde la poignée du fil et le pool, jamais pris avec verrou_ tenu
    std::jthread filSimulation_;

    // Ressource gelée : celle de l'étude rouverte, en vigueur sans lecture
    // jusqu'à la première action sur le site ; seul cas où reposer le même
    // point relit.
    bool figee_ = false;
    // Lecture de la ressource d'un point libre, en tâche de fond, reprise
    // deux fois après un échec.
    struct Resolution {
        std::optional<std::pair<double, double>> demande;  // (lat, lon)
        std::uint64_t numero = 0, traite = 0;
        bool enCours = false;
        // La lecture en cours relit un point qui a déjà sa ressource : elle
        // reste en vigueur, et un échec ne se montre pas.
        bool relecture = false;
        std::optional<nlohmann::json> erreur;  // {type, code?, message, status?, cause}
    } resolution_;
    std::condition_variable_any signal_;
    std::jthread filResolution_;
};

using SessionPvAutonome = SessionPv<pv::SaisiePvAutonome>;
using SessionPvChamp = SessionPv<pv::SaisiePvChamp>;

extern template class SessionPv<pv::SaisiePvAutonome>;
extern template class SessionPv<pv::SaisiePvChamp>;

}  // namespace merivo
