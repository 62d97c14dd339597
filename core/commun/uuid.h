#pragma once
// Identifiants de partage : UUID aléatoires (version 4) tirés du générateur
// de libsodium, et contrôle de la forme d'un UUID lu dans un fichier.
#include <string>

namespace merivo {

// Huit, quatre, quatre, quatre et douze chiffres hexadécimaux minuscules,
// version 4, variante 8 à b.
std::string nouvelUuid();

// Huit, quatre, quatre, quatre et douze chiffres hexadécimaux (l'une ou
// l'autre casse), version 1 à 8, variante 8, 9, a ou b ; l'UUID nul et
// l'UUID tout « f » sont admis aussi. L'identifiant sert de clé au serveur
// pour remplacer ou retirer la fiche d'une étude : un texte quelconque n'en
// est pas un.
bool estUuid(const std::string& texte);

}  // namespace merivo
