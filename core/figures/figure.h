#pragma once
// Une figure telle que le kit la rend : ses dessins SVG, sa légende en
// données et sa note éventuelle. L'écran montre les dessins tels quels
// (variables de couleur résolues par le thème) et dessine la légende ;
// l'export des rapports empile les dessins et ignore le reste.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace merivo::figures {

// Marqueurs de légende que la vue sait dessiner.
inline constexpr const char* marqueCarre = "carre";
inline constexpr const char* marqueTrait = "trait";
inline constexpr const char* marqueTirets = "tirets";
inline constexpr const char* marqueAnneau = "anneau";
inline constexpr const char* marqueCroix = "croix";

// « currentColor » : la couleur du texte qui entoure la légende.
inline constexpr const char* couleurTexte = "currentColor";

struct EntreeLegende {
    std::string cle;
    std::string marque;   // carre, trait, tirets, anneau, croix
    std::string couleur;  // var(--…) ou currentColor
    std::string libelle;
    bool operator==(const EntreeLegende&) const = default;
};

struct Figure {
    // Éléments <svg> complets, dans l'ordre où ils s'empilent. Vide quand la
    // figure n'a rien à dessiner.
    std::vector<std::string> dessins;
    std::vector<EntreeLegende> legende;
    // Texte sous la légende (nappe, point hors du cadre) ; vide sinon.
    std::string note;
    // Largeur maximale du bloc qui porte la figure à l'écran, en px.
    double largeurMax = 760;
    // Vrai quand le dessin a une taille fixe que l'écran peut réduire
    // (schéma de couverture) ; faux pour les figures mesurées.
    bool extensible = false;
};

// {svg: [dessins], legende: [{cle, marque, couleur, libelle}], note?, largeurMax, extensible}
nlohmann::ordered_json versJson(const Figure& figure);

}  // namespace merivo::figures
