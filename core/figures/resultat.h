#pragma once
// Les figures d'un résultat de mini-réseau, par nom : celles des vues de
// résultats et des fichiers du rapport (nom + ".svg"). Un seul endroit
// décide quelles figures un résultat possède, pour que l'écran et le rapport
// montrent les mêmes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures/figure.h"
#include "minireseau/analyse.h"
#include "minireseau/calcul.h"

namespace merivo::figures {

// Ce que les figures lisent de l'étude, en plus du calcul : les coûts de
// sélection actuels (le front se recalcule à l'affichage) et la monnaie.
struct EtudeFigures {
    double coutParKwc = 0;
    double coutParKwhUtile = 0;
    std::string monnaie;
};

// Les points de la grille avec leur coût aux coûts de sélection de l'étude,
// leur front de Pareto et le point de la configuration retenue (rien sans
// configuration retenue) : ce que la figure « frontiere » dessine, et la
// grille chiffrée que la table du rapport parcourt.
struct PointsEtFront {
    std::vector<PointGrille> points;
    std::vector<PointGrille> front;
    std::optional<PointGrille> retenue;
};
PointsEtFront pointsEtFront(const ResultatRange& range, const EtudeFigures& etude);

// Noms des figures que possède un résultat, dans l'ordre du rapport :
// "nappe" et "frontiere" toujours ; les autres selon la configuration
// retenue et son relevé.
std::vector<std::string> nomsFiguresResultat(const ResultatRange& range);

// Une figure par son nom, à la largeur mesurée (0 : largeur de l'export) ;
// rien pour un nom que ce résultat ne possède pas. La cible est celle du
// calcul, jamais celle, peut-être changée depuis, de l'étude.
std::optional<Figure> figureResultat(std::string_view nom, const ResultatRange& range, const EtudeFigures& etude,
                                     double largeur = 0);

}  // namespace merivo::figures
