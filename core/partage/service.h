#pragma once
// Le service de partage : tient la file des contributions chargée depuis le
// coffre, y range la demande de chaque étude enregistrée, et la livre au
// serveur de données sur son propre fil, une tournée à la fois : aussitôt,
// après chaque demande, puis toutes les 6 heures.
//
// Une tournée ne part que si le coffre est ouvert, la file chargée, l'avis
// de partage lu et une clé d'accès posée ; tout changement de l'une de ces
// conditions, de la clé ou de l'adresse du serveur relance le calendrier par
// une tournée immédiate.
//
// Une file illisible dans le coffre n'est jamais écrasée : elle est déplacée
// à part dans le coffre sous un nom à elle, le journal le dit, et une file
// neuve la remplace, dans le coffre aussi, pour que le partage reprenne et
// que le déverrouillage suivant ne la remette pas de côté encore. Tant que le
// déplacement ne peut pas se faire, elle reste non chargée (rien n'y est
// ajouté ni livré).
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "partage/file.h"

namespace merivo {

class Coffre;
class Journal;

inline constexpr std::chrono::milliseconds intervalleEnvoiContributions{6 * 3'600'000};
inline constexpr const char* valeurAvisLu = "1";

// Garde à part la file illisible `brut` que tient l'enregistrement
// "contributions-en-attente" et met une file vide à sa place. La copie va
// sous "contributions-en-attente.illisible-<instant UTC>", suivi de "-2",
// "-3"… quand une autre file a déjà été mise de côté dans la même seconde ;
// copie et file vide partent en une seule écriture du coffre. Une copie
// identique déjà gardée n'est pas refaite : seule la file vide s'écrit.
// Rend le nom qui garde la file illisible ; lève l'erreur du coffre, qui
// n'a alors rien changé.
std::string mettreDeCoteFileIllisible(Coffre& coffre, std::string_view brut,
                                      std::chrono::system_clock::time_point instant);

class ServicePartage {
public:
    using LecteurUrl = std::function<std::string()>;
    using Ecouteur = std::function<void(const nlohmann::ordered_json& etat)>;

    ServicePartage(Coffre& coffre, Journal& journal, LecteurUrl urlSocle,
                   std::chrono::milliseconds intervalle = intervalleEnvoiContributions);
    ~ServicePartage();
    ServicePartage(const ServicePartage&) = delete;
    ServicePartage& operator=(const ServicePartage&) = delete;

    // {avisLu, chargee, illisible, enAttente} ; `avisLu` vaut vrai tant que la
    // file n'est pas chargée, pour que l'avis ne s'affiche jamais alors.
    nlohmann::ordered_json etat() const;

    // Inscrit « 1 » dans le coffre ; lève « Coffre non déverrouillé. » s'il est fermé.
    void lireAvis();
    // Dépôt de `demande` pour l'étude `uid`, ou son retrait quand `demande`
    // est absente. Sans file chargée, rien n'est rangé (et une file illisible
    // le dit au journal). La file est écrite avant le retour.
    void partager(const std::string& uid, std::optional<nlohmann::ordered_json> demande);

    // Le coffre a changé de phase, ou la clé, ou l'adresse du serveur.
    void conditionsChangees();

    void ecouter(Ecouteur ecouteur);
    // Essais : attend que le fil n'ait plus rien à faire (tournées
    // demandées faites).
    void attendreRepos();
    // Essais : la file telle qu'elle est tenue en mémoire.
    FileContributions file() const;

private:
    void boucle(std::stop_token arret);
    void charger();
    void tournee();
    void enregistrerFile();  // écrit la file tenue ; lève l'erreur du coffre
    void prevenir();
    bool peutLivrer() const;  // sous verrou_

    Coffre& coffre_;
    Journal& journal_;
    LecteurUrl urlSocle_;
    const std::chrono::milliseconds intervalle_;

    mutable std::mutex verrou_;
    std::condition_variable_any signal_;
    FileContributions file_;
    bool chargee_ = false;
    bool illisible_ = false;
    bool avisLu_ = false;
    // Travail demandé au fil.
    bool tourneeDemandee_ = false;
    bool reprogrammer_ = false;
    bool occupe_ = false;
    std::chrono::steady_clock::time_point echeance_ = std::chrono::steady_clock::time_point::max();

    // Une écriture à la fois, chacune avec la file la plus récente : deux
    // écritures croisées ne remettent jamais une file ancienne sur la récente.
    std::mutex ecriture_;
    std::mutex verrouEcouteurs_;
    std::vector<Ecouteur> ecouteurs_;
    nlohmann::ordered_json dernierEtat_;  // le dernier état annoncé, sous verrouEcouteurs_
    std::jthread fil_;  // en dernier : arrêté avant tout le reste
};

}  // namespace merivo
