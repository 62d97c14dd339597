#pragma once
// Lecture de l'UTF-8 et blancs au sens de JavaScript : un seul décodeur pour
// tout le cœur, strict (formes trop longues, substituts et points hors
// Unicode sont des erreurs), et une seule idée de ce qu'est un texte « vide
// une fois rogné » — celle que la vue applique avec String.prototype.trim.
#include <cstddef>
#include <string>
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

/**
 * Les lettres latines et les chiffres de `texte`, en minuscules ASCII : chaque
 * caractère est décomposé (NFD) et perd ses diacritiques combinants
 * (U+0300 à U+036F) — « Ḱ », « ǒ », « ṭ » donnent k, o, t comme « é » donne e —,
 * puis chaque suite d'autres caractères devient un seul `separateur`, jamais
 * en tête ni en queue. Une séquence UTF-8 invalide compte comme un autre
 * caractère. La recherche des lieux (séparateur espace) et le nom des
 * fichiers d'étude (séparateur tiret) suivent ainsi la même règle.
 */
std::string lettresLatines(std::string_view texte, char separateur);

}  // namespace merivo
