#pragma once
// Géométrie de la carte du pays (contours déjà projetés, en unités de carte) et
// cadre du schéma du domaine de calage. Données constantes incorporées.
#include <string>
#include <utility>
#include <vector>

namespace merivo {

// Projection équirectangulaire à la latitude moyenne du pays.
struct CadreCarte {
    double lonMin;
    double latMax;
    double cosLat;
    double echelle;  // unités de carte par degré de latitude
    double largeur;
    double hauteur;
};

inline constexpr CadreCarte cadreCarte{-15.08626, 12.67621, 0.985004, 81.8159, 600, 448.6};

struct GeometriePays {
    CadreCarte cadre;
    std::string pays;         // tracé SVG du contour du pays
    std::string prefectures;  // tracé SVG des limites de préfecture
    // (pcode, tracé SVG), dans l'ordre croissant des pcodes de la base.
    std::vector<std::pair<std::string, std::string>> sousPrefectures;
};

// Lue une fois dans les données incorporées.
const GeometriePays& geometriePays();

// Contour grossier du pays dans le cadre du schéma du domaine.
const std::string& contourDomaine();

struct PointCarte {
    double x;
    double y;
};

PointCarte projeterPoint(double lat, double lon);

// Cadre du schéma du domaine de calage : degrés simples, 40 unités par degré.
inline constexpr double lonMinDomaine = -15.5;
inline constexpr double lonMaxDomaine = -7.3;
inline constexpr double latMinDomaine = 7;
inline constexpr double latMaxDomaine = 13;
inline constexpr double echelleDomaine = 40;
inline constexpr double largeurDomaine = (lonMaxDomaine - lonMinDomaine) * echelleDomaine;
inline constexpr double hauteurDomaine = (latMaxDomaine - latMinDomaine) * echelleDomaine;

double xDomaine(double lon);
double yDomaine(double lat);
// Bords compris.
bool dansCadreDomaine(double lon, double lat);
// Une maille d'un degré (coin sud-ouest) qui ne fait que toucher un bord ne compte pas.
bool celluleDansCadreDomaine(double lonMin, double latMin);

}  // namespace merivo
