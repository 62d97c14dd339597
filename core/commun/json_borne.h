#pragma once
// Lire, copier ou écrire une valeur JSON est récursif : un texte imbriqué sur
// des milliers de niveaux ferait déborder la pile. Tout texte JSON venu de
// l'extérieur (fichier, serveur, vue) est d'abord mesuré ici.
#include <string_view>

namespace merivo {

// Vrai si aucun tableau ni objet n'est imbriqué sur plus de `profondeurMax`
// niveaux ; les crochets et accolades des chaînes ne comptent pas.
bool imbricationJsonBornee(std::string_view texte, int profondeurMax);

}  // namespace merivo
