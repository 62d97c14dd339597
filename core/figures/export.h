#pragma once
// Export d'une figure en fichier SVG autonome, pour les rapports que Typst
// compile hors de l'interface : ni feuille de style, ni variable de thème, ni
// balisage d'interface. Les dessins de la figure sont empilés l'un sous
// l'autre et leurs couleurs écrites en toutes lettres, celles du thème clair
// quel que soit le thème affiché.
#include <map>
#include <string>
#include <string_view>

#include "figures/figure.h"

namespace merivo::figures {

// Nom de variable (sans « -- ») → valeur, références à d'autres variables
// résolues.
using CouleursFigures = std::map<std::string, std::string, std::less<>>;

// Les déclarations « --nom: valeur; » du premier bloc « :root { » d'une
// feuille de style, jusqu'à la première ligne qui commence par « } ». Les
// var(--nom) d'une valeur sont remplacés par la valeur résolue de ce nom
// (#000000 pour un nom inconnu), sur huit niveaux au plus : une référence
// plus profonde reste écrite telle quelle.
CouleursFigures lireVariablesCss(std::string_view feuille);

// La table de la feuille des jetons du programme, lue une fois.
const CouleursFigures& couleursFigures();

// Chaque var(--nom) du texte remplacé par sa couleur (#000000 pour un nom
// inconnu), puis chaque valeur « "transparent" » par « "none" ».
std::string incrusterCouleurs(std::string_view svg, const CouleursFigures& couleurs = couleursFigures());

// Le nombre de l'attribut "width" ou "height" de la balise ouvrante qui
// commence le texte ; 0 quand il n'y est pas écrit en chiffres et points.
double dimensionSvg(std::string_view svg, std::string_view attribut);

// Le SVG autonome d'une figure : ses dessins (sauf ceux marqués
// aria-hidden="true") empilés avec 4 px entre eux, couleurs incrustées ;
// une figure sans dessin donne un SVG de 0 × 0.
std::string empilerSvg(const Figure& figure, const CouleursFigures& couleurs = couleursFigures());

}  // namespace merivo::figures
