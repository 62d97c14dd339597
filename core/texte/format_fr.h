#pragma once
// Écriture française des nombres montrés à l'utilisateur (écrans, rapports,
// messages) : groupes de trois chiffres séparés par une espace insécable,
// virgule décimale, signe moins ASCII, "-" pour une valeur non finie.
#include <string>
#include <string_view>

namespace merivo {

// U+00A0 en UTF-8 : jamais une espace ordinaire ni une espace fine.
inline constexpr std::string_view espaceInsecable = "\u00a0";
// U+202F en UTF-8, l'espace fine insécable de `formaterUneDecimale` seule.
inline constexpr std::string_view espaceFineInsecable = "\u202f";

// Valeur écrite avec exactement `decimales` chiffres après la virgule, arrondie
// sur la valeur binaire exacte, égalités en s'éloignant de zéro (0,125 → 0,13 ;
// 2,675 → 2,67). Une valeur négative qui s'arrondit à zéro garde son signe
// (-0,00) ; -0 lui-même s'écrit sans signe. `decimales` est ramené à [0, 100].
std::string formaterNombre(double valeur, int decimales = 2);

// Exactement une décimale, les milliers séparés par l'espace fine insécable
// (U+202F) de l'écriture française : les lignes d'écart attendu de la carte de
// ressource s'écrivent ainsi, comme la fiche de la sous-préfecture à l'écran.
std::string formaterUneDecimale(double valeur);

// Fraction (1 = 100 %) écrite en pour cent : formaterNombre(fraction × 100),
// une espace insécable, "%".
std::string formaterPourcent(double fraction, int decimales = 2);

// formaterNombre(valeur), une espace insécable, l'unité telle quelle.
std::string formaterAvecUnite(double valeur, std::string_view unite, int decimales = 1);

// Nombre de décimales qui convient à une grandeur : 0 pour 0 exactement, 1 à
// partir de 0,95, 2 à partir de 0,095, sinon 3 (aussi pour une valeur non
// numérique). Seuils 0,95 et 0,095 plutôt que 1 et 0,1 : une valeur qui
// s'affiche déjà 1,0 (ou 0,10) une fois arrondie se lit comme de cet ordre.
int decimalesAdaptees(double valeur);

// Remplace par une virgule chaque point compris entre deux chiffres, de gauche
// à droite sans chevauchement ("1.2.3" → "1,2.3") : les messages anglais du
// moteur et des fiches passent ainsi en écriture française.
std::string virguleDecimale(std::string_view texte);

}  // namespace merivo
