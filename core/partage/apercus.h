#pragma once
// Aperçus « Ce qui est partagé » : la fiche qu'un enregistrement mettrait en
// file, relue champ par champ et écrite en français, en rubriques du même
// modèle que les écrans de résultats. Ils relisent la fiche elle-même (et non
// l'étude) : l'utilisateur voit exactement ce qui part, rien de plus, et une
// valeur que la fiche arrondit se montre arrondie. La vue ne fait que poser
// ces rubriques dans sa fenêtre.
//
// Une rubrique par partie de la fiche, titrée ; son bloc est une table de
// définitions (libellé, valeur, note) ou, pour des résultats absents, un
// paragraphe atténué. Un membre absent ou null ne se lit jamais comme 0 : il
// s'écrit « - ».
#include <vector>

#include "partage/fiches.h"
#include "resultats/vues.h"

namespace merivo {

// Les rubriques de l'aperçu de cette demande ; un module inconnu n'en a aucune.
std::vector<resultats::Rubrique> apercuPartage(const DemandePartage& demande);

}  // namespace merivo
