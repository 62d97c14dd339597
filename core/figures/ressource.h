#pragma once
// Figures de la ressource solaire d'un site : barres de la carte, histogramme
// mensuel et carte mois × heure de l'inspecteur, schéma de couverture du
// calage.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "figures/figure.h"
#include "ressource/capsule.h"

namespace merivo::figures {

// Douze moyennes mensuelles (kWh/m²/j) ; une valeur absente vaut nullopt.
using Mensuel = std::array<std::optional<double>, 12>;

// Les douze barres de la carte de ressource, 80 px de haut au plus, chacune
// au moins 4 % de cette hauteur pour qu'un mois faible reste visible.
Figure barresMensuelles(const Mensuel& valeurs, double largeur = 0);

// Climatologie mensuelle de l'inspecteur, axe à trois intervalles.
Figure histogrammeMensuel(const Mensuel& valeurs, double largeur = 0);

// Moyennes horaires de l'enregistrement, une case par mois et par heure UTC.
Figure grilleMoisHeure(const MoyennesMoisHeure& moyennes, double largeur = 0);

// Une maille du domaine calé (coin sud-ouest) et sa station d'ancrage.
struct CelluleCouverte {
    double latMin = 0;
    double lonMin = 0;
    std::string ancre;
};
struct CelluleSite {
    double latMin = 0;
    double lonMin = 0;
};
struct PointSite {
    double latitudeDeg = 0;
    double longitudeDeg = 0;
};

// Schéma du domaine calé (328 × 240) : contour du pays, quadrillage d'un
// degré, mailles teintées par station d'ancrage, maille du site cernée et
// point du site ; un point hors du cadre est dit dans la note.
Figure schemaCouverture(const std::vector<CelluleCouverte>& cellules, const std::optional<CelluleSite>& celluleSite,
                        const std::optional<PointSite>& point);

}  // namespace merivo::figures
