#pragma once
// Le calcul par défaut des mesures : le village des essais sur 25 ans,
// grille automatique portée à 20 × 20 (le pire cas de la grille
// automatique), échelles de charge [0,7 ; 1 ; 1,3], groupe de 40 kW.
#include <vector>

#include "fixture_moteur.h"
#include "minireseau/grille_auto.h"

namespace merivo::mesures {

// Axes de 20 valeurs sur l'étendue de la grille automatique de l'étude.
inline std::vector<double> vingtValeurs(const PlageAxe& a) {
    std::vector<double> v;
    for (int i = 0; i < 20; ++i) v.push_back(a.min + (a.max - a.min) * i / 19);
    return v;
}

inline EntreesMoteur entreesCalculDefaut(SerieHorairePartagee serie) {
    EntreesMoteur e = essais::entreesVillage(std::move(serie), 20);
    DonneesPreDimensionnement pre;
    for (const auto& p : e.charge.postes) pre.energiesJourKwh.push_back(p.energieJourKwh);
    pre.climatologie = e.ressource.climatologieHep;
    for (double f : e.charge.facteurParMois) pre.facteurParMois.push_back(f);
    for (double f : e.charge.croissance.facteurParAnnee) pre.facteurParAnnee.push_back(f);
    pre.degradationAnnuelle = e.champ.degradationAnnuelle;
    pre.horizonAnnees = e.horizon.annees;
    pre.pr = e.champ.pr;
    const GrilleAuto g = grilleAutomatique(*preDimensionner(pre), std::vector<double>{0.7, 1, 1.3});
    e.grille.champsKwc = vingtValeurs(g.champ);
    e.grille.stockagesKwh = vingtValeurs(g.stockage);
    e.echellesCharge = std::vector<double>{0.7, 1, 1.3};
    e.groupe = GroupeEntrees{40, 0.3, 0.9};
    return e;
}

}  // namespace merivo::mesures
