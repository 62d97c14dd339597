#pragma once
// Ce que les étapes « site » des trois études montrent de la ressource
// solaire : la carte de ressource, l'inspecteur de la climatologie, la
// couverture du calage d'un point posé et sa fiche. Projections toutes
// faites (textes français, nombres écrits) que la vue affiche sans calcul ;
// leurs figures sont décrites par une source que `figures.dessiner` dessine
// à la largeur du bloc.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "reference/base.h"

namespace merivo {

// Entrées de la carte de ressource, celles que l'écran d'une étude connaît.
struct EntreeResumeRessource {
    std::optional<std::vector<double>> valeurs;  // 12 moyennes mensuelles, kWh/m²/j
    std::string mode = "brut";                   // "cale" ou "brut"
    nlohmann::json couverture;                   // CouvertureSite, ou null
    bool pointPose = false;
    bool enCours = false;
    std::optional<std::string> erreur;
    const SousPrefecture* sousPrefecture = nullptr;
    bool climatologieCorrigee = false;
    bool avecDetail = false;
    // Source des barres pour `figures.dessiner` (la vue la renvoie telle quelle).
    nlohmann::json sourceBarres;
};

// {titre, avis: {ton: "vigilance"|"erreur", titre, texte} | null,
//  corps: {etat: "attente"|"erreur"|"etablissement", texte}
//       | {etat: "figures", mode, provenance, residu, lignes: [{libelle, valeur}], barres, note, detail}}
nlohmann::ordered_json resumeRessource(const EntreeResumeRessource& entree);

// Inspecteur de la ressource d'une capsule, d'après son résumé :
// {climatologie: source | null, saisons: [{libelle, mois, biais}], sequence: {faits, figure} | null}.
nlohmann::ordered_json inspecteurClimatologie(const nlohmann::json& resume, const nlohmann::json& poignee);

// Fiche de couverture d'un point : point, ancres, résidus, maille, correction
// saisonnière, série rattachée, limites d'emploi (réponse des réserves ou null).
nlohmann::ordered_json ficheCouverture(double latitudeDeg, double longitudeDeg, const nlohmann::json& couverture,
                                       const nlohmann::json& saisons, const nlohmann::json& reserves);

// Section « Couverture du calage » d'un point posé, d'après son verdict
// (VerdictCouverture), les réserves et le domaine du calage tels que l'écran
// les a reçus (null tant qu'il ne les a pas) : {etat: "brut"|"couvert"|
// "hors_domaine", badge, titre, lignes: [{texte, fort}], sources, schema,
// legendeSchema, fiche}. La source du schéma porte les mailles qu'il dessine
// (celles du domaine, aucune en brut) et la maille du site : le dessin ne
// demande rien aux serveurs.
nlohmann::ordered_json couvertureCalage(double latitudeDeg, double longitudeDeg, const nlohmann::json& verdict,
                                        const nlohmann::json& reserves, const nlohmann::json& domaine);

// Lettres des mois d'une saison séparées par des espaces, « ? » pour un mois
// qui n'en est pas un.
std::string lettresSaison(const nlohmann::json& mois);

}  // namespace merivo
