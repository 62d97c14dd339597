#pragma once
// Le kit des figures : toutes les figures du programme sont dessinées ici, par
// le cœur, en SVG. Une même fonction sert l'écran et les rapports.
//
// Dessiner
//   Chaque figure est une fonction pure : des données (tableaux du moteur,
//   relevé, résumé de capsule…) et une largeur mesurée → `Figure` (figure.h) :
//     dessins   éléments <svg> complets, dans l'ordre où ils s'empilent ;
//     legende   entrées {cle, marque, couleur, libelle} que la vue dessine ;
//     note      texte sous la figure (nappe, point hors du cadre) ;
//     largeurMax, extensible : ce que le bloc de l'écran doit respecter.
//   Largeur 0 : la largeur initiale (560 pour la nappe, 760 pour la semaine,
//   640 pour les autres), celle de l'export et de l'écran avant mesure.
//
//   graphiques.h  graphiqueBarres, carteMoisHeure, graphiqueSemaineCritique,
//                 graphiqueProductionBesoin, nappeLpsp, graphiqueCoutFiabilite,
//                 graphiqueLpspMensuel, dateDecalee
//   instances.h   histogrammeEtatCharge, histogrammeChargeGroupe,
//                 graphiqueLpspAnnuel, carteHoraireEtatCharge,
//                 carteHoraireNonServie
//   ressource.h   barresMensuelles, histogrammeMensuel, grilleMoisHeure,
//                 schemaCouverture
//   resultat.h    les figures d'un résultat de mini-réseau par nom
//                 ("nappe", "semaine"… : les noms des fichiers du rapport)
//   axes.h        echelleAxe, decimalesPas, axeValeurs, noms des mois
//
//   Un écran de résultats ou la page d'une étude PV compose ces fonctions ;
//   le rapport PV résidentiel appelle graphiqueProductionBesoin,
//   graphiqueBarres, carteHoraireNonServie (cases déjà multipliées par le
//   rendement) et graphiqueSemaineCritique directement.
//
// Montrer à l'écran
//   La commande du pont `figures.dessiner {figure, largeur}` rend
//   versJson(figure). Dans la vue, `FigureCoeur` (ui/src/kit/) insère les
//   dessins tels quels (les variables var(--…) suivent le thème, le survol
//   marche), mesure son bloc et redemande la figure quand la largeur change.
//   Pour une nouvelle source de figure, ajouter un cas au lecteur des
//   figures (core/resultats/lecteur_figures.cpp) et à sa forme dans
//   core/commandes/figures.cpp.
//
// Exporter
//   export.h : empilerSvg(figure) donne le texte d'un fichier SVG autonome
//   (couleurs du thème clair incrustées, dessins empilés, légende laissée) ;
//   c'est ce qu'écrivent les rapports.
//
// Règles de dessin (svg.h) : couleurs toujours en var(--nom) des jetons
// (ui/src/theme/jetons.json), transparence écrite « transparent » ;
// coordonnées calculées arrondies au dixième, jamais « -0 » ; tout texte
// échappé. Un nombre montré passe par formaterNombre (texte/format_fr.h).
#include "figures/axes.h"
#include "figures/export.h"
#include "figures/figure.h"
#include "figures/graphiques.h"
#include "figures/instances.h"
#include "figures/ressource.h"
#include "figures/resultat.h"
#include "figures/svg.h"
