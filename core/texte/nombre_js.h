#pragma once
// Écriture des nombres exactement comme le langage de l'interface d'origine
// (String(nombre), Math.round, toFixed) : les fichiers, les empreintes et les
// messages du moteur en dépendent au caractère près.
#include <string>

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
