#pragma once
// Ce que les commandes du pont atteignent : l'état du programme, possédé par
// le cœur pour toute la durée de l'exécution.
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "acces/confinement.h"
#include "connexion/client_tavik.h"
#include "connexion/coffre.h"
#include "connexion/preferences.h"
#include "connexion/route_serveur.h"
#include "commun/dialogues.h"
#include "commun/journal.h"
#include "etudes/dossier_etudes.h"
#include "etudes/etudes.h"
#include "etudes/suivi_modifications.h"
#include "rapports/atelier.h"
#include "rapports/compilation.h"
#include "partage/service.h"
#include "ressource/capsule.h"
#include "resultats/lecteur_figures.h"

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

// Adresse par défaut du serveur de données et adresse fixe du service de
// calage. Seul l'interrupteur des tests de bout en bout les remplace, pour
// mener le programme vers un serveur d'essai de la boucle locale.
struct AdressesServeurs {
    std::string socleParDefaut = urlSocleParDefaut;
    std::string calage = urlServiceCalage;
};

// Projections envoyées à la vue qui ne changent pas pendant l'exécution :
// bâties à la première demande, puis gardées.
struct ProjectionsReference {
    std::once_flag baseFaite, geometrieFaite;
    nlohmann::ordered_json base, geometrie;
};

// La synthèse d'un résultat posé, telle que « parcours.resultats » la rend.
nlohmann::json syntheseResultatPose(const ResultatRange& range, const EtudeMinireseau& etude);

// Tout l'état de l'exécution, caches compris : un Services neuf part de zéro,
// ce qui suffit aux essais pour les remettre à zéro.
struct Services {
    // Câble aussi, en un seul endroit, le coffre, les préférences, la
    // connexion et le journal entre eux et vers les événements de la vue.
    // `lecteurHoraire` : les fichiers horaires incorporés, sauf sous
    // l'interrupteur de test, où le harnais peut les dire absents.
    explicit Services(std::filesystem::path dossierDonnees, AdressesServeurs adresses = {},
                      CacheSeriesHoraires::Lecteur lecteurHoraire = lecteurHoraireEmbarque());
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    const AdressesServeurs adresses;

    Confinement confinement;
    Evenements evenements;
    Preferences preferences{confinement.dossierDonnees()};
    // Posée par la plateforme au démarrage : la dérivation du mot de passe du coffre.
    DerivationCle deriverCleCoffre;
    Coffre coffre;
    Connexion connexion;
    RouteServeur routeServeur;
    Journal journal;
    // Séries horaires des mailles, capsules des sous-préfectures et
    // projections de la base.
    CacheSeriesHoraires series;
    CacheCapsules capsules{baseSousPrefectures(), series};
    ProjectionsReference projections;
    // Posés par la plateforme : les dialogues de fichiers natifs (absents
    // dans les tests du cœur, qui en fournissent un au besoin).
    std::shared_ptr<Dialogues> dialogues;
    // Le compilateur de rapports livré à côté du programme, un aperçu à la fois.
    rapports::CompilateurRapports rapports{rapports::cheminTypstLivre(), confinement};
    SuiviModifications suivi;
    // Liste du dossier d'études, avec le cache des fichiers déjà lus.
    DossierEtudes dossierEtudes;
    // Un enregistrement d'étude à la fois.
    std::mutex verrouEnregistrement;
    // Posé par la plateforme : montre des chemins dans le gestionnaire de
    // fichiers du bureau.
    std::function<void(const std::vector<std::string>& chemins)> afficherDansExplorateur;
    // La file des contributions et sa livraison (fil propre, arrêté avant le
    // coffre et le journal qu'il atteint).
    ServicePartage partage{coffre, journal,
                           [this] { return connexion.urlSocle().value_or(adresses.socleParDefaut); }};
    // Délai avant la première reprise d'une lecture de ressource échouée au
    // serveur de données, doublé à la suivante ; les essais du cœur le
    // mettent à zéro.
    std::atomic<std::int64_t> delaiRepriseMs{1000};
    // Les trois études de l'exécution, tenues par le cœur (en dernier :
    // détruites d'abord, leurs fils arrêtés avant tout ce qu'ils atteignent).
    EtudesTenues etudes{ContexteEtudes{
        suivi, [this](const std::string& nom, const nlohmann::json& donnees) { evenements.emettre(nom, donnees); },
        &routeServeur, capsules, [this]() -> std::optional<std::string> {
            const auto e = connexion.clientSocle()->lireEdition();
            if (!e || !e->contains("edition_id") || !(*e)["edition_id"].is_string()) return std::nullopt;
            return (*e)["edition_id"].get<std::string>();
        },
        syntheseResultatPose,
        [this] { return std::chrono::milliseconds(delaiRepriseMs.load()); }}};
    // Les services de l'atelier de rapport et des figures : sans fil ni état
    // à eux, ils lisent les études et les caches ci-dessus.
    rapports::AtelierRapport atelierRapport{etudes, rapports, journal, dialogues};
    LecteurFigures lecteurFigures{routeServeur, capsules, etudes};
};

// Ouvre le sélecteur natif de dossier ; le dossier choisi devient la
// préférence "dossierEtudes" (seul écrivain de cette préférence). Rien :
// la personne a renoncé.
std::optional<std::string> choisirDossierEtudes(Services& services);

// Ce que la vue montre du coffre : phase et présence des deux clés.
nlohmann::json etatCoffre(Services& services);
// Adresses en vigueur des deux serveurs et leurs hôtes affichés, et celle
// où demander un jeton de calage.
nlohmann::json configurationConnexion(Services& services);

}  // namespace merivo
