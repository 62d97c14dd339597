#pragma once
// Une étude de village complète, sur un point libre, avec son texte de
// ressource : l'enregistrement réel d'une maille (2001-2025) écrit comme le
// serveur de données l'enverrait.
#include <memory>
#include <string>

#include "etudes/analyse_ressource.h"
#include "etudes/etude_minireseau.h"
#include "ressource/fichier_ressource.h"
#include "fixture_moteur.h"

namespace merivo::essais {

inline std::shared_ptr<const std::string> texteRessourcePoint(const SerieHorairePartagee& serie, double lat = 9.5,
                                                               double lon = -7.5) {
    const EntreesMoteur e = entreesVillage(serie);
    FichierRessource f;
    f.metadonnees = ojson::parse(R"({"identite":{"nom":"Essai","latitudeDeg":0,"longitudeDeg":0},
        "edition":{"id":"e1","revisionSource":"r1"},
        "provenance":{"climatologieAuPoint":{},"climatologieSource":{},"sequenceType":{},"sequenceContraignant":{}}})");
    f.metadonnees["identite"]["latitudeDeg"] = lat;
    f.metadonnees["identite"]["longitudeDeg"] = lon;
    f.ressource = e.ressource;
    return std::make_shared<const std::string>(ecrireFichierRessource(f));
}

// L'étude du village de `entreesVillage`, posée au point du texte.
inline EtudeMinireseau etudeVillage(std::shared_ptr<const std::string> texte, double lat = 9.5, double lon = -7.5) {
    EtudeMinireseau e = etudeMinireseauParDefaut();
    const EntreesMoteur x = entreesVillage(enregistrementVingtCinqAns());
    e.site = {"Village d'essai", lat, lon};
    e.horizon = x.horizon;
    e.champ = x.champ;
    e.champ.inclinaisonDeg = 10;
    e.plan.actif = false;
    e.charge = x.charge;
    e.stockage = x.stockage;
    e.groupe = GroupeMinireseau{30, 0.3, 0.9, {}, {}, {}, {}, {}};
    e.grille = {{40, 150, 10}, {100, 1000, 100}, false};
    e.cible = {0.05, std::nullopt};
    e.selection = {900, 350, std::nullopt};
    e.echellesCharge = std::nullopt;
    if (texte) e.fichierTavik = fichierTavik(std::move(texte));
    return e;
}

}  // namespace merivo::essais
