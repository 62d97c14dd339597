#pragma once
// Modèles de lignes des résultats d'une étude de mini-réseau : ce que montre
// chaque vue (synthèse, mois par mois, défaillances, batterie, groupe, coût
// et fiabilité, économie, avertissements), rubrique par rubrique, textes déjà
// écrits en français. La vue de l'écran ne fait que les dessiner ; le rapport
// reprend les mêmes lignes (ou les grandeurs d'où elles sortent :
// `echelleCoutFiabilite`, `lignesEcartCharge`, lectures.h) pour qu'écran et
// rapport ne puissent pas se contredire.
//
// Chaque vue juge la fiabilité contre la cible du calcul (`range.cible`),
// jamais contre celle, peut-être changée depuis, de l'étude. Rien n'est
// recalculé par le moteur : tout se lit dans le résultat gardé ; ce qui
// dépend des saisies économiques (coûts, carburant, LCOE) se dérive de
// l'étude telle qu'elle est, ces saisies n'entrant pas dans le moteur.
//
// Forme d'une vue : une suite de `Rubrique` (titre, aide, blocs). Une
// rubrique sans titre pose ses blocs à nu (« Cette configuration n'a pas de
// stockage. »). Les blocs :
//   Definitions  lignes libellé / valeur / note (+ bulle d'aide en ligne)
//   Tableau      colonnes (numériques alignées à droite) et lignes de cellules
//                (ton, graisse moyenne, lien vers une étape)
//   FigureVue    une figure du résultat par son nom (figures/resultat.h)
//   Avis         paragraphe filet de vigilance
//   Ligne        phrase simple (ton atténué pour les légendes d'axe)
//   Bouton       action de page : "couts" (étape Coûts), "simulation"
//   Qualification  la confiance des données, maillon par maillon
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "etudes/entrees_etude.h"
#include "etudes/lectures_etude.h"
#include "figures/figure.h"
#include "resultats/lectures.h"

namespace merivo::resultats {

enum class Ton { normal, erreur, vigilance, attenue };

struct LigneDefinition {
    std::string libelle, valeur, note;
    std::string aide;  // bulle en ligne après la note ; vide : aucune
    bool operator==(const LigneDefinition&) const = default;
};
struct Definitions {
    std::vector<LigneDefinition> lignes;
};

struct Colonne {
    std::string titre;
    bool nombre = false;  // aligné à droite
    int largeurMax = 0;   // px, 0 : libre
};
struct Cellule {
    std::string texte;
    Ton ton = Ton::normal;
    bool moyen = false;
    std::string etape;  // lien vers cette étape de l'étude
};
struct LigneTableau {
    std::vector<Cellule> cellules;
    bool moyen = false;
};
struct Tableau {
    std::vector<Colonne> colonnes;
    std::vector<LigneTableau> lignes;
};

struct FigureVue {
    std::string nom;       // nom de la figure du résultat
    bool marques = true;   // nappe : retenue et optimum marqués
    std::string famille = "resultat";  // "pv" : figures des études PV (figures/pv.h)
};
struct Avis {
    std::string texte;
};
struct Ligne {
    std::string texte;
    Ton ton = Ton::normal;
};
struct Bouton {
    std::string action;
    std::string libelle;
    bool primaire = false;
};
struct MaillonMontre {
    std::string maillon, libelle, niveau, texteNiveau, substitution;  // substitution : phrase, ou vide
};
struct Qualification {
    std::string phrase;
    std::vector<MaillonMontre> maillons;
};

using Bloc = std::variant<Definitions, Tableau, FigureVue, Avis, Ligne, Bouton, Qualification>;

struct Rubrique {
    std::string titre;   // vide : blocs posés sans cadre
    std::string detail;  // aide du titre ; vide : aucune
    bool large = false;
    std::vector<Bloc> blocs;
};

// Ce que lit toute vue : le calcul, l'étude actuelle et la fraîcheur de l'un
// contre l'autre.
struct ContexteVue {
    const ResultatRange& range;
    const EtudeMinireseau& etude;
    FraicheurResultat fraicheur = FraicheurResultat::frais;
};

// `VueRail`, `vuesResultats` et `vuesOffertes` : etudes/lectures_etude.h.

// ─── Synthèse, rubrique par rubrique ────────────────────────────────────────
std::vector<LigneDefinition> lignesConfiguration(const ContexteVue& c);
std::vector<LigneDefinition> lignesFiabilite(const ContexteVue& c);
std::vector<LigneDefinition> lignesEnergie(const ContexteVue& c);
std::vector<LigneDefinition> lignesStockage(const ContexteVue& c);  // vide sans stockage
std::vector<Rubrique> vueSynthese(const ContexteVue& c);
Rubrique blocQualification(const ResultatDimensionnement& r);

// ─── Grandeurs des tableaux de l'arbitrage ──────────────────────────────────
struct LigneEchelleCibles {
    double cible = 0;
    bool cibleEtude = false;
    std::optional<PointGrille> configuration;  // la moins chère qui tient cette cible
    std::optional<double> ecart;               // contre la moins chère sous la cible de l'étude
};
std::vector<LigneEchelleCibles> echelleCoutFiabilite(const std::vector<PointGrille>& points, double cible);

struct LigneEcartCharge {
    double echelle = 1;
    std::optional<EpreuveCharge> epreuve;      // la retenue à cette charge
    std::optional<OptimumGrille> necessaire;   // la moins chère qui tiendrait
    bool depasse = false;                      // défaillance, groupe compris, au-dessus de la cible
};
std::vector<LigneEcartCharge> lignesEcartCharge(const ResultatDimensionnement& r, double cible);
// « 120 kWc, 450 kWh » ; « aucune dans la grille » sans configuration.
std::string texteConfiguration(const std::optional<TaillesConfiguration>& tailles);

// ─── Les sept autres vues ───────────────────────────────────────────────────
std::vector<Rubrique> vueMois(const ContexteVue& c);
std::vector<Rubrique> vueDefaillances(const ContexteVue& c);
std::vector<Rubrique> vueBatterie(const ContexteVue& c);
std::vector<Rubrique> vueGroupe(const ContexteVue& c);
std::vector<Rubrique> vueArbitrage(const ContexteVue& c);
std::vector<Rubrique> vueEconomie(const ContexteVue& c);
std::vector<Rubrique> vueAvertissements(const std::vector<Avertissement>& liste);

// ─── Routeur ────────────────────────────────────────────────────────────────
// Ce qui précède toute vue : la ligne de base, les avis (sans configuration,
// butée, fraîcheur) et, sans configuration, la nappe sans marque.
struct EnteteResultats {
    std::string base, baseAide;  // vides sans configuration retenue
    std::vector<std::string> avis;
    bool nappeSansMarque = false;
};
EnteteResultats enteteResultats(const ContexteVue& c);
// Les rubriques de la vue demandée (une vue inconnue donne la synthèse).
std::vector<Rubrique> rubriquesVue(const ContexteVue& c, std::string_view vue);

// Projection pour la vue : {vide, vues: [{vue, libelle}], vue, base, baseAide,
// avis, nappe, synthese (deux colonnes), rubriques: [...]}. Sans résultat :
// {vide: true, titre, detail, action}.
nlohmann::ordered_json projectionResultats(const ResultatRange* range, const EtudeMinireseau& etude,
                                           FraicheurResultat fraicheur, std::string_view vue);
nlohmann::ordered_json versJson(const std::vector<Rubrique>& rubriques, const std::string& versionFigures = {});

// Une figure que nomme une vue, à la largeur mesurée : celles du résultat
// (figures/resultat.h) et, `marques` faux, la nappe sans marque de l'avis
// « aucune configuration ». Rien pour un nom que ce résultat n'a pas.
std::optional<figures::Figure> figureVue(std::string_view nom, bool marques, const ResultatRange& range,
                                         const EtudeMinireseau& etude, double largeur = 0);
// Ce dont dépendent les figures d'un résultat (le calcul, les coûts et la
// monnaie de l'étude) : la vue en fait la clé de son cache de dessins, pour
// qu'un nouveau calcul ou un coût changé ne montre pas l'ancien dessin.
std::string versionFigures(const ResultatRange& range, const EtudeMinireseau& etude);

}  // namespace merivo::resultats
