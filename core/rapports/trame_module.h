#pragma once
// Ce que le module de tramage (librsvg) offre au cœur. librsvg et ce qu'il
// entraîne ne servent qu'à l'aperçu des rapports : liés au programme, ils se
// chargeraient à chaque lancement avant la première image, et pèseraient en
// mémoire sans aperçu ouvert. Le module est chargé à la première page tramée.
#include <cstddef>
#include <vector>

extern "C" {

// La page SVG `octets` à `largeurPx` pixels de large, fond blanc opaque,
// réduite pour rester sous `proportionMax` largeurs de haut : vrai, avec ses
// dimensions et ses pixels RVB en lignes jointives ; faux quand elle ne se lit
// pas ou ne se dessine pas.
bool merivoTrameSvg(const char* octets, std::size_t taille, int largeurPx, int proportionMax, int* largeur, int* hauteur,
                    std::vector<unsigned char>* rvb);
}
