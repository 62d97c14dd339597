#include "pv/site.h"

#include "ressource/transposition.h"

namespace merivo::pv {

RessourcePv ressourceDepuisCapsule(const FichierRessource& fichier) {
    const auto& r = fichier.ressource;
    // Un membre de calage présent mais nul ne cale rien.
    const CalageSaisonnier* calage = r.calage && !r.calageNul ? &*r.calage : nullptr;
    RessourcePv p;
    p.hepParMois = climatologieCalee(r.climatologieHep, calage);
    if (r.temperaturesConception)
        p.temperatures = TemperaturesSite{r.temperaturesConception->froidC, r.temperaturesConception->chaudC};
    p.mode = calage ? "cale" : "brut";
    return p;
}

}  // namespace merivo::pv
