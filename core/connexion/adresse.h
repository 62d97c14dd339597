#pragma once
// Adresses des serveurs : forme sûre exigée avant toute requête.
#include <string>
#include <string_view>

#include "commun/resultat.h"

namespace merivo {

// Contrôle d'une adresse de serveur, refusée avec son motif : https:// exigé ; http:// admis seulement vers la machine
// elle-même (127.0.0.0/8, [::1], localhost), pour les serveurs d'essai.
// Une adresse avec identifiants ou fragment est refusée, et une requête
// (« ?… ») aussi sauf pour l'adresse complète d'un appel.
Verification verifierAdresseServeur(std::string_view adresse, bool requeteAdmise = false);

// Hôte d'une adresse, avec son port s'il est donné ; le texte tel quel s'il ne
// se lit pas comme une adresse.
std::string hoteUrl(std::string_view adresse);

// Un texte UTF-8 codé comme encodeURIComponent le code : octet par octet,
// sauf les lettres et chiffres ASCII et « -_.!~*'() ».
std::string encoderComposantUri(std::string_view texte);

// L'adresse sans ses "/" finaux.
std::string sansBarresFinales(std::string_view adresse);

}  // namespace merivo
