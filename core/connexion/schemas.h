#pragma once
// Schémas des réponses des serveurs Tavik : chaque corps est contrôlé avant
// usage, et les membres qu'un schéma ne cite pas sont abandonnés.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace merivo {

class Schema {
public:
    enum class Genre { Texte, Nombre, Booleen, Objet, Liste, ObjetLibre };

    struct Champ;

    static Schema texte();
    static Schema nombre();
    static Schema booleen();
    static Schema objetLibre();  // un objet quelconque, gardé tel quel
    static Schema liste(Schema element);
    static Schema objet(std::vector<Champ> champs);

    // Admet aussi null.
    Schema ouNull() const;

    // Rend la valeur filtrée ; lève SchemaNonRespecte avec le chemin fautif.
    nlohmann::json valider(const nlohmann::json& valeur) const;

private:
    struct Noeud;
    std::shared_ptr<const Noeud> noeud_;
};

struct Schema::Champ {
    std::string nom;
    Schema schema;
    enum class Absence { Interdite, Permise, VautNull } absence = Absence::Interdite;
};

struct SchemaNonRespecte : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace schemas {
const Schema& enveloppeErreur();
const Schema& reponseEdition();
const Schema& reponseSante();
const Schema& reponseResolution();
const Schema& pageSeries();
const Schema& reponseCouverture();
const Schema& reponseCouvertureAncienne();
const Schema& reponseDomaine();
const Schema& reponseReserves();
}  // namespace schemas

}  // namespace merivo
