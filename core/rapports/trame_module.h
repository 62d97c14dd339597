#pragma once
// Ce que le module de tramage (poppler) offre au cœur. poppler et la dizaine
// de bibliothèques qu'il entraîne (NSS, TIFF, OpenJPEG…) ne servent qu'à
// l'aperçu des rapports : liées au programme, elles se chargeaient à chaque
// lancement avant la première image, et pesaient en mémoire sans aperçu
// ouvert. Le module est chargé à la première page tramée.
#include <vector>

extern "C" {

// Le document, ou nul quand les octets ne sont pas un PDF lisible ou qu'il est
// chiffré. poppler lit les octets en place : ils doivent vivre autant que lui.
void* merivoTrameOuvrir(const char* octets, int taille);
void merivoTrameFermer(void* document);
int merivoTramePages(const void* document);
// La page `page` (depuis 0) à `largeurPx` pixels de large, fond blanc opaque,
// réduite pour rester sous `proportionMax` largeurs de haut : vrai, avec ses
// dimensions et ses pixels RVB en lignes jointives ; faux quand elle n'existe
// pas ou ne se dessine pas.
bool merivoTrameTramer(const void* document, int page, int largeurPx, int proportionMax, int* largeur, int* hauteur,
                       std::vector<unsigned char>* rvb);
}
