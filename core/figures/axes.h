#pragma once
// Échelle « ronde » d'un axe, décimales d'un pas, axe des valeurs, et les
// textes que toutes les figures partagent (noms de mois, catalogue).
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "figures/svg.h"
#include "texte/traduction.h"

namespace merivo::figures {

struct Echelle {
    double min = 0;
    double max = 1;
    double pas = 1;
    std::vector<double> graduations;
};

// Échelle de [min, max] en au plus n + 1 graduations : pas de 1, 2, 2,5, 5,
// 10 ou 20 fois une puissance de dix (50 fois en dernier recours). Un
// intervalle vide est pris de min à min + 1.
Echelle echelleAxe(double min, double max, int n = 4);

// Décimales qu'il faut pour écrire un pas : la plus petite de 0, 1 et 2 qui
// tombe sur un entier à 1e-9 près, sinon 3.
int decimalesPas(double pas);

// Axe des valeurs : l'unité en (0, yUnite), puis pour chaque graduation un
// filet de `gauche` à `droite` et son libellé aligné à droite 7 px avant.
void axeValeurs(DessinSvg& d, const Echelle& e, const std::function<double(double)>& y, double gauche,
                double droite, std::string_view unite, double yUnite = 12);

// Largeurs de départ des figures mesurées : celles de l'export, et celles de
// l'écran avant la première mesure.
inline constexpr double largeurInitiale = 640;
inline constexpr double largeurInitialeNappe = 560;
inline constexpr double largeurInitialeSemaine = 760;

// Largeur retenue pour un dessin : la mesure de l'écran quand elle est
// positive, sinon la largeur initiale ; jamais plus que le bloc qui le porte.
double largeurRetenue(double mesure, double initiale, double maximum);

// Catalogue de l'espace « etudes », où vivent les textes des figures.
const Traducteur& textesEtudes();
// Noms complets (« janvier ») et lettres (« J ») des mois, du catalogue.
const std::array<std::string, 12>& nomsMoisFigures();
const std::array<std::string, 12>& lettresMois();
// « Janvier » : première lettre en capitale (les noms de mois commencent
// tous par une lettre ASCII).
std::string capitaliser(std::string texte);

}  // namespace merivo::figures
