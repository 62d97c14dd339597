#pragma once
// Lecture d'un document JSON membre par membre (entrée du moteur, documents
// d'étude, fichiers d'étude) : chaque refus lève JsonNonConforme avec le
// chemin du membre fautif, que l'appelant traduit dans l'erreur de son
// domaine. Un membre facultatif absent n'est jamais lu comme un zéro.
#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commun/schema.h"

namespace merivo {

class LecteurJson {
public:
    // `valeur` doit survivre au lecteur et à ceux qu'il rend.
    LecteurJson(const nlohmann::json& valeur, std::string chemin) : valeur_(&valeur), chemin_(std::move(chemin)) {}

    const nlohmann::json& valeur() const { return *valeur_; }
    const std::string& chemin() const { return chemin_; }
    [[noreturn]] void refuser(const std::string& attendu) const;

    // Membres d'un objet.
    LecteurJson membre(std::string_view nom) const;  // présent (null compris), sinon refus
    bool contient(std::string_view nom) const;        // présent, null compris
    bool present(std::string_view nom) const;         // présent et non null
    std::optional<LecteurJson> facultatif(std::string_view nom) const;  // absent ou null : nullopt

    // Éléments d'une liste.
    std::size_t taille() const;
    LecteurJson element(std::size_t indice) const;

    // La valeur elle-même.
    bool estNull() const { return valeur_->is_null(); }
    double nombre() const;
    std::optional<double> nombreOuNull() const;
    std::string texte() const;
    bool booleen() const;
    std::string parmi(std::initializer_list<const char*> valeurs) const;
    std::vector<double> nombres() const;

    // Raccourcis : le membre `nom`, lu comme la valeur du même nom.
    double nombre(std::string_view nom) const { return membre(nom).nombre(); }
    std::optional<double> nombreOuNull(std::string_view nom) const { return membre(nom).nombreOuNull(); }
    std::string texte(std::string_view nom) const { return membre(nom).texte(); }
    bool booleen(std::string_view nom) const { return membre(nom).booleen(); }
    std::string parmi(std::string_view nom, std::initializer_list<const char*> valeurs) const {
        return membre(nom).parmi(valeurs);
    }
    std::vector<double> nombres(std::string_view nom) const { return membre(nom).nombres(); }
    // Absent ou null : nullopt ; présent, il doit être un nombre.
    std::optional<double> nombreFacultatif(std::string_view nom) const;

private:
    void exigerObjet() const;
    const nlohmann::json* valeur_;
    std::string chemin_;
};

}  // namespace merivo
