#pragma once
// Catalogue des textes français et traducteur : la même mécanique que celle
// de la vue (espaces de noms, clés pointées, {{nom}}, formes _one / _other,
// defaultValue, clé rendue telle quelle quand le texte manque), écrite une fois
// de chaque côté et tenue par les mêmes vecteurs de test.
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace merivo {

// Les six espaces de noms du catalogue, dans l'ordre où la vue les déclare
// ("etudes" en dernier, chargé avec les autres).
inline constexpr std::string_view espacesCatalogue[] = {"common", "parametres", "systeme",
                                                        "pv",     "accueil",    "etudes"};

// Un espace de noms : arbre d'objets dont les feuilles sont des textes.
using CatalogueTextes = std::map<std::string, nlohmann::json, std::less<>>;

// Le catalogue embarqué dans l'exécutable, lu une fois (sûr entre fils).
// Lève std::runtime_error si un espace manque ou n'est pas un objet JSON : un
// catalogue absent est une faute de construction, pas un cas d'exécution.
const CatalogueTextes& catalogueFr();

// Vrai quand la forme française est "_one" : partie entière
// de |count| égale à 0 ou 1 (règle CLDR du français).
bool formeUn(double count);

// Traducteur lié à un espace de noms ("common" par défaut).
//
// Options (objet JSON, facultatif) : `count` (nombre) choisit la forme et sert
// aussi de {{count}} ; `ns` désigne un autre espace pour cette clé ;
// `defaultValue` (texte) remplace une clé absente ; toute autre entrée remplit
// le {{nom}} du même nom, insérée telle quelle (jamais relue comme gabarit).
// Un nombre s'insère comme String(nombre) ; un {{nom}} sans valeur reste écrit.
class Traducteur {
public:
    explicit Traducteur(const CatalogueTextes& catalogue, std::string espace = "common");
    std::string operator()(std::string_view cle, const nlohmann::json& options = nlohmann::json::object()) const;

private:
    const CatalogueTextes* catalogue_;
    std::string espace_;
};

// Remplace les {{nom}} d'un texte en une passe.
std::string interpoler(std::string_view texte, const nlohmann::json& valeurs);

}  // namespace merivo
