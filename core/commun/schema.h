#pragma once
// Contrôle de forme d'une valeur JSON venue de l'extérieur (arguments du pont,
// réponses des serveurs) : un schéma décrit ce qui est admis, la validation
// rend la valeur filtrée ou lève JsonNonConforme avec le chemin fautif
// (« args.saisie.plan », « items[3].code »). Ce qui a passé le contrôle se lit
// ensuite sans nouvelle vérification.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace merivo {

// Refus commun au validateur et aux lecteurs de documents : chaque appelant le
// traduit dans l'erreur de son domaine, sans perdre le chemin.
class JsonNonConforme : public std::runtime_error {
public:
    JsonNonConforme(std::string chemin, std::string attendu);
    // Vide pour la valeur entière (aucune racine nommée).
    const std::string& chemin() const noexcept { return chemin_; }
    // « nombre attendu », « membre manquant »…
    const std::string& attendu() const noexcept { return attendu_; }

private:
    std::string chemin_;
    std::string attendu_;
};

// Chemin d'un membre ou d'un élément, écrit comme on l'écrirait en JavaScript.
std::string cheminMembre(const std::string& parent, std::string_view nom);
std::string cheminElement(const std::string& parent, std::size_t indice);

class Schema {
public:
    enum class Genre { Texte, Nombre, Entier, Booleen, Enumeration, Objet, Liste, ObjetLibre, ValeurLibre, Selon };

    struct Champ;

    static Schema texte();
    static Schema texteNonVide();
    static Schema nombre();
    // Nombre entier entre deux bornes comprises (8 et 8.0 se valent en JSON).
    static Schema entier(std::int64_t minimum, std::int64_t maximum);
    static Schema booleen();
    static Schema enumeration(std::initializer_list<const char*> valeurs);
    static Schema objetLibre();   // un objet quelconque, gardé tel quel
    static Schema valeurLibre();  // n'importe quelle valeur JSON, null compris
    static Schema liste(Schema element);
    // Les membres qu'un objet ne cite pas sont abandonnés (une réponse de
    // serveur peut s'enrichir) ; un objet strict les refuse (un argument mal
    // orthographié par la vue ne doit pas passer pour absent).
    static Schema objet(std::vector<Champ> champs);
    static Schema objetStrict(std::vector<Champ> champs);
    // Un objet dont un membre texte choisit la forme entière (une intention et
    // ses arguments) : une valeur absente de la liste est refusée sur ce
    // membre, sinon l'objet est contrôlé par la forme choisie, qui déclare
    // aussi le membre.
    static Schema selon(std::string membre, std::vector<std::pair<std::string, Schema>> formes);

    // Admet aussi null.
    Schema ouNull() const;

    // Rend la valeur filtrée ; lève JsonNonConforme. `racine` préfixe le
    // chemin. Passée par déplacement, la valeur n'est jamais recopiée.
    nlohmann::json valider(nlohmann::json valeur, const std::string& racine = "") const;
    nlohmann::ordered_json valider(nlohmann::ordered_json valeur, const std::string& racine = "") const;
    // La même chose sur place : en cas de refus, la valeur reste à l'appelant
    // (qui peut avoir à l'effacer).
    void controler(nlohmann::ordered_json& valeur, const std::string& racine = "") const;

private:
    struct Noeud;
    friend struct AccesSchema;
    explicit Schema(std::shared_ptr<const Noeud> noeud) : noeud_(std::move(noeud)) {}
    std::shared_ptr<const Noeud> noeud_;
};

struct Schema::Champ {
    std::string nom;
    Schema schema;
    enum class Absence { Interdite, Permise, VautNull } absence = Absence::Interdite;
};

// Écritures courtes pour déclarer des champs.
namespace champs {
inline Schema::Champ requis(std::string nom, Schema s) { return {std::move(nom), std::move(s), Schema::Champ::Absence::Interdite}; }
inline Schema::Champ facultatif(std::string nom, Schema s) { return {std::move(nom), std::move(s), Schema::Champ::Absence::Permise}; }
inline Schema::Champ nullSiAbsent(std::string nom, Schema s) { return {std::move(nom), std::move(s), Schema::Champ::Absence::VautNull}; }
}  // namespace champs

}  // namespace merivo
