#pragma once
// Lecture de l'UTF-8 et blancs au sens de JavaScript : un seul décodeur pour
// tout le cœur, strict (formes trop longues, substituts et points hors
// Unicode sont des erreurs), et une seule idée de ce qu'est un texte « vide
// une fois rogné » — celle que la vue applique avec String.prototype.trim.
#include <cstddef>
#include <string_view>

namespace merivo {

struct PointCode {
    char32_t valeur;    // U+FFFD pour une séquence invalide
    std::size_t octets; // au moins 1 : une séquence invalide avance d'un octet
    bool valide;
};

/** Le point de code qui commence à l'octet `i` (< taille) de `texte`. */
PointCode lirePointCode(std::string_view texte, std::size_t i);

/** Vrai quand `texte` est de l'UTF-8 valide de bout en bout. */
bool utf8Valide(std::string_view texte);

/** Les blancs que String.prototype.trim ôte (espaces Unicode, fins de ligne, BOM). */
bool blancJs(char32_t c);

/** `texte` sans ses blancs de tête et de queue, comme String.prototype.trim. */
std::string_view rognerJs(std::string_view texte);

/** Vrai quand `texte` n'a que des blancs (ou rien). */
inline bool videUneFoisRogne(std::string_view texte) { return rognerJs(texte).empty(); }

}  // namespace merivo
