#pragma once
// Rendre le texte inerte dans une source Typst : une seule règle pour les
// trois rapports (mini-réseau, installation autonome, champ PV).
//
// Dans le balisage de Typst, bien des signes ordinaires agissent : « # »
// ouvre du code, « $ » des maths, « * » et « _ » l'emphase, « ` » du code
// brut, « <x> » une étiquette, « @x » un renvoi, « // » et « /* » un
// commentaire, « ] » ferme le bloc (la cellule) qui contient le texte ; en
// tête de ligne « = », « - », « + », « / » et « 1. » ouvrent un titre, une
// liste ou une définition ; « ~ », « -- », « --- », « -? », « ... » et « - »
// devant un chiffre deviennent espace insécable, tirets, césure, points de
// suspension et signe moins ; les guillemets droits deviennent « » et ’.
// Chacun reçoit une barre oblique inverse : Typst imprime alors le signe tel
// quel. Un « * » en plein milieu d'une phrase (« prix 5 * 3 kWh ») ouvrirait
// un gras jamais refermé et la compilation échouerait : le rapport ne
// pourrait plus sortir à cause d'une phrase ordinaire.
//
// echapperTypst : tout texte inséré comme donnée (noms, notes, entête, pied
//   de page, cellules, textes venus du serveur ou de la base) ; il s'imprime
//   exactement tel que tapé, saut de ligne compris (rendu par un retour à la
//   ligne forcé, jamais par une ligne vide qui couperait un gras ou une
//   cellule). Rien d'autre ne s'y glisse : le PDF porte le texte tapé, que
//   l'on y cherche et copie tel quel. Où un mot ou une unité peut aller à la
//   ligne, c'est l'affaire du préambule (reglesCoupure, rapport.h). Le texte
//   d'une brique en mode simple, qui garde le balisage léger, a sa propre
//   règle (texte_simple.h).
#include <string>
#include <string_view>

namespace merivo::rapports {

std::string echapperTypst(std::string_view texte);

// Les deux règles travaillent ligne à ligne (fins « \n », « \r » ou
// « \r\n ») : chaque ligne passe par `ligne(morceau, sortie)`, et
// `separateur` les rejoint.
template <class F>
std::string parLignes(std::string_view texte, std::string_view separateur, F&& ligne) {
    std::string sortie;
    sortie.reserve(texte.size() + texte.size() / 8 + 8);
    std::size_t debut = 0;
    while (true) {
        std::size_t fin = debut;
        while (fin < texte.size() && texte[fin] != '\n' && texte[fin] != '\r') ++fin;
        ligne(texte.substr(debut, fin - debut), sortie);
        if (fin == texte.size()) break;
        sortie += separateur;
        debut = fin + (texte[fin] == '\r' && fin + 1 < texte.size() && texte[fin + 1] == '\n' ? 2 : 1);
    }
    return sortie;
}

}  // namespace merivo::rapports
