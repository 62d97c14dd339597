#pragma once
// Issue d'une opération qui peut échouer avec un message français : la
// réussite (avec sa valeur, s'il y en a une) ou le message de l'échec, jamais
// les deux. Un optionnel de texte où « une valeur » voulait dire « un échec »
// se lisait à l'envers ; ici chaque branche porte son nom.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace merivo {

struct Echec {
    std::string message;
};

template <class T = std::monostate>
class [[nodiscard]] Resultat {
public:
    // Réussite d'une opération qui ne rend rien.
    Resultat()
        requires std::is_same_v<T, std::monostate>
    = default;
    Resultat(T valeur) : etat_(std::in_place_index<0>, std::move(valeur)) {}
    Resultat(Echec echec) : etat_(std::in_place_index<1>, std::move(echec)) {}

    bool reussi() const noexcept { return etat_.index() == 0; }
    bool echoue() const noexcept { return etat_.index() == 1; }
    const T& valeur() const { return std::get<0>(etat_); }
    T& valeur() { return std::get<0>(etat_); }
    // Le message de l'échec ; à ne lire que sur un échec.
    const std::string& message() const { return std::get<1>(etat_).message; }

private:
    std::variant<T, Echec> etat_;
};

// Contrôle qui passe ou refuse avec son motif.
using Verification = Resultat<>;

}  // namespace merivo
