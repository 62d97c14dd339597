#pragma once
// La ressource mensuelle d'un site PV, telle que les deux documents PV la
// gardent : depuis une sous-préfecture de la base, ou depuis la capsule d'un
// point servie par le serveur de données.
#include "pv/documents.h"
#include "ressource/types.h"

namespace merivo::pv {

// Climatologie calée quand le fichier porte un calage (sinon la climatologie du
// fichier, contrôlée sur ses 12 valeurs), températures de conception du
// fichier, mode "cale" ou "brut" ; ni fraction diffuse ni édition. Lève
// l'ErreurMinireseau de la transposition sur une climatologie invalide.
RessourcePv ressourceDepuisCapsule(const FichierRessource& fichier);

}  // namespace merivo::pv
