#pragma once
// Écriture des nombres exactement comme le langage de l'interface d'origine
// (String(nombre), Math.round, toFixed) : les fichiers, les empreintes et les
// messages du moteur en dépendent au caractère près.
#include <optional>
#include <string>
#include <string_view>

namespace merivo {

// String(x) : plus courte écriture décimale qui se relit en x ; "1e-7",
// "1e+21", "NaN", "Infinity", "-Infinity" ; -0 s'écrit "0".
std::string texteNombreJs(double x);

// Math.round : entier le plus proche, les égalités vers +∞ ; garde -0.
double arrondiJs(double x);

// x.toFixed(decimales), 0 ≤ decimales ≤ 100 : arrondi sur la valeur binaire
// exacte, les égalités en s'éloignant de zéro ; au-delà de 1e21, String(x).
std::string toFixedJs(double x, int decimales);

// Chiffres décimaux exacts de |x| arrondis à `decimales` chiffres après la
// virgule, égalités en s'éloignant de zéro (sans signe ni séparateur de
// milliers) : base commune de toFixedJs et des formats français.
std::string decimalesArrondies(double valeurAbsolue, int decimales);

}  // namespace merivo

namespace merivo {

// parseFloat(texte) : blancs de tête ignorés (ceux du langage d'origine, dont
// U+00A0 et les retours à la ligne), puis le plus long préfixe qui s'écrit
// comme un nombre décimal (signe, chiffres, point, exposant) ou "Infinity" ;
// NaN quand le texte ne commence pas par un nombre. "12.5 kW" → 12,5 ;
// "1e400" → Infinity ; "-0" → -0.
double lireNombreEnTete(std::string_view texte);

// Cellule numérique d'un fichier : tout le texte, blancs autour ignorés, doit
// être un nombre décimal (signe facultatif, chiffres, partie décimale et
// exposant facultatifs ; "Infinity", "0x10" ou "1 000" ne le sont pas).
// Sans valeur aussi quand le nombre déborde vers l'infini : aucun fichier ne
// doit faire entrer une valeur non finie dans un calcul.
std::optional<double> lireNombreStrict(std::string_view texte);

}  // namespace merivo
