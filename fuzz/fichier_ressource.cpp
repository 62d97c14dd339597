// Fichier de ressource « tavik-ressource-1 » : il arrive du serveur de
// données (capsule d'un point) et des fichiers d'étude. Ce que le lecteur
// accepte, l'écrivain doit le rendre sous une forme que le lecteur relit et
// réécrit à l'identique : sinon une étude enregistrée ne se rouvrirait pas.
#include "commun/erreurs.h"
#include "outils_fuzz.h"
#include "ressource/fichier_ressource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    merivo::FichierRessource lu;
    try {
        lu = merivo::lireFichierRessource(fuzz::texte(donnees, taille));
    } catch (const merivo::ErreurDomaine&) {
        return 0;
    }
    const std::string ecrit = merivo::ecrireFichierRessource(lu);
    merivo::FichierRessource relu;
    try {
        relu = merivo::lireFichierRessource(ecrit);
    } catch (const merivo::ErreurDomaine& e) {
        fuzz::echec(std::string("le lecteur refuse ce que l'écrivain a produit : ") + e.what());
    }
    if (merivo::ecrireFichierRessource(relu) != ecrit) fuzz::echec("la relecture ne réécrit pas le même texte");
    return 0;
}
