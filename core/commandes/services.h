#pragma once
// Ce que les commandes du pont atteignent : l'état du programme, possédé par
// le cœur pour toute la durée de l'exécution.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "acces/confinement.h"
#include "connexion/client_tavik.h"
#include "connexion/coffre.h"
#include "connexion/preferences.h"
#include "connexion/route_serveur.h"
#include "commun/fichiers.h"
#include "commun/journal.h"
#include "pv/session_simulation.h"
#include "minireseau/calcul.h"

namespace merivo {

// Événements du cœur vers la vue ; la plateforme les remet sur le fil
// principal. Sans abonné (tests), ils sont ignorés.
class Evenements {
public:
    using Rappel = std::function<void(const std::string& nom, const nlohmann::json& donnees)>;
    void abonner(Rappel rappel) { rappel_ = std::move(rappel); }
    void emettre(const std::string& nom, const nlohmann::json& donnees) const {
        if (rappel_) rappel_(nom, donnees);
    }

private:
    Rappel rappel_;
};

struct Services {
    explicit Services(std::filesystem::path dossierDonnees) : confinement(std::move(dossierDonnees)) {
        // Un enregistrement interrompu par un arrêt brutal a pu laisser un
        // temporaire (préférences, copie chiffrée du coffre) : retiré au démarrage.
        effacerTemporairesPerimes(confinement.dossierDonnees());
    }
    Confinement confinement;
    Evenements evenements;
    Preferences preferences{confinement.dossierDonnees()};
    // Posée par la plateforme au démarrage : la dérivation du mot de passe du coffre.
    DerivationCle deriverCleCoffre;
    Coffre coffre{confinement.dossierDonnees(), [this](std::string_view m, std::span<std::uint8_t, 32> s) {
                      return deriverCleCoffre ? deriverCleCoffre(m, s) : std::optional<std::string>("dérivation absente");
                  }};
    Connexion connexion;
    RouteServeur routeServeur{connexion, [this] { return jetonCalageNonBlanc(coffre.lire(enregistrementJetonCalage)); }};
    Journal journal;
    pv::SimulationsPvAutonome simulationsPvAutonome;
    GestionnaireCalculs calculs;  // un calcul de mini-réseau à la fois par étude
};

}  // namespace merivo
