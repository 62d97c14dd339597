#pragma once
// Serveur d'essai local (127.0.0.1, port éphémère) qui parle l'API du serveur
// de données et du service de calage, avec des interrupteurs pour chaque
// panne : statut et code d'erreur, lenteur, corps malformé ou démesuré.
// Le même code sert les tests du cœur (en fil de fond) et le programme
// « merivo_serveur_essai » que lancent les tests de bout en bout.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace essai {

struct Comportement {
    int status = 0;                     // 0 : la réponse normale de l'adresse
    std::optional<std::string> code;    // enveloppe {"erreur":{"code",…}} avec ce code
    std::optional<std::string> corps;   // corps imposé tel quel (malformé, hors schéma…)
    int delaiMs = 0;                    // attente avant de répondre
    std::size_t tailleCorps = 0;        // corps démesuré de cette taille
    bool sansLongueur = false;          // corps démesuré envoyé par morceaux, sans longueur annoncée
    std::size_t octetsParSeconde = 0;   // corps envoyé au compte-gouttes, sans fin utile
    std::optional<std::string> redirection;  // en-tête Location (avec un statut 3xx)
    std::size_t fois = 0;                    // 0 : toujours ; n : les n requêtes suivantes, puis la réponse normale
};

struct RequeteRecue {
    std::string methode;
    std::string chemin;
    std::string requete;  // sans le « ? »
    std::string autorisation;
    std::string corps;
    std::string cible;  // chemin et requête tels qu'ils sont arrivés, encore codés
};

class ServeurTavik {
public:
    ServeurTavik();
    ~ServeurTavik();
    ServeurTavik(const ServeurTavik&) = delete;
    ServeurTavik& operator=(const ServeurTavik&) = delete;

    std::string url() const;  // http://127.0.0.1:<port>

    void regler(const std::string& chemin, Comportement c);
    void toutRetablir();

    // Données servies.
    void definirTotalSeries(int total);
    void definirCouvertureAncienne(bool ancienne);
    void definirCouvert(bool couvert);
    void definirCapsule(std::string texte);
    // Identifiant d'édition servi par "/v1/edition" et "/v1/health" ; rien :
    // aucune édition publiée ("/v1/edition" répond 404).
    void definirEdition(std::optional<std::string> identifiant);

    // Ferme le port : toute requête suivante échoue comme vers un serveur
    // éteint. Sans effet la seconde fois.
    void arreter();

    // Fiches déposées et non retirées, par identifiant d'étude (corps reçu).
    std::map<std::string, std::string> contributions() const;

    std::vector<RequeteRecue> requetes() const;
    void oublierRequetes();

private:
    struct Etat;
    static void repondreContribution(Etat& e, const httplib::Request& req, httplib::Response& res);
    std::unique_ptr<Etat> etat_;
};

}  // namespace essai
