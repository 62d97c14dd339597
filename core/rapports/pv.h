#pragma once
// Les rapports des deux études PV : installation autonome et champ PV. Ils
// n'ont aucune section générée : à chaque demande, l'étude en cours donne un
// rapport complet de briques figées écrites en Typst, avec leur préambule et,
// pour l'installation autonome, ses figures. Rien n'en est enregistré avec
// l'étude.
//
// Une seule évaluation par étude : l'entrée du rapport est bâtie sur
// l'évaluation dont l'écran tire ses lignes (pv/evaluation.h), si bien que
// l'écran et le PDF ne peuvent pas se contredire sur un nombre ; le rapport
// les met en page à sa façon, avec ses propres textes et décimales.
// Chaque brique a sa fonction (sections_pv_autonome.cpp,
// sections_pv_champ.cpp), sur les outils Typst partagés avec le mini-réseau
// (briques_typst.h).
//
// Rendre le texte inerte : tout texte d'étude (nom du site, des appareils,
// motifs, date, édition de la base) passe par echapperTypst (echappement.h),
// la même règle que le rapport du mini-réseau : chaque nom s'imprime tel que
// tapé, apostrophe droite comprise. Les textes fixes du rapport et les
// nombres qu'il formate n'ont rien à neutraliser : l'installation autonome les
// écrit tels quels (tableauTypstPvEcrit), pour que sa source soit celle que
// ses textes disent.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pv/autonome.h"
#include "pv/calculs.h"
#include "pv/champ.h"
#include "pv/documents.h"
#include "pv/nomenclature.h"
#include "pv/simulation.h"
#include "rapports/briques_typst.h"
#include "rapports/rapport.h"
#include "resultats/vues_pv.h"

namespace merivo::rapports {

// Couleur des titres, de leurs filets et des filets des tableaux.
inline constexpr std::string_view couleurTitrePv = "rgb(\"#1f3352\")";

// Préambule des deux rapports PV ; le titre tel quel, la date échappée, sans
// saut de ligne final.
std::string preambulePv(std::string_view titre, std::string_view date);

// Une brique figée en Typst, telle que l'état du rapport la tient : {id,
// nature "libre", cle null, actif, source "figee", mode "typst", titre,
// contenu}.
BriqueRapport briqueTypst(std::string id, std::string titre, std::string contenu);

// Ce qu'un bâtisseur de briques rend : l'identifiant, le titre, le Typst.
struct BriquePv {
    std::string id;
    std::string titre;
    std::string contenu;
};

struct ImagePv {
    std::string nom;  // nom simple, à côté de la source
    std::string svg;
};

struct PointRapport {
    double lat = 0;
    double lon = 0;
};

struct SousPrefectureRapport {
    std::string nom;         // libellé affiché
    std::string prefecture;
    std::string base;        // édition de la ressource, "" sans
};

struct EntreeRapportPvAutonome {
    std::string nom;  // sans blancs autour
    std::optional<PointRapport> point;
    std::optional<SousPrefectureRapport> sousPrefecture;
    bool donneesCalees = false;
    pv::PlanPanneaux plan;
    std::vector<double> hseParMoisPlan;  // vide quand inconnu
    std::vector<pv::Appareil> appareils;
    std::string batterie;  // "lithium" ou "plomb"
    pv::PresetBatterie constantesBatterie{};
    double joursAutonomie = 1;
    double moduleWc = 0;
    double pr = 0.75;
    std::string monnaie;
    pv::CoutsPvAutonome couts;
    pv::ResultatDimensionnementPvAutonome resultat;
    const pv::ResultatSimulationPvAutonome* simulation = nullptr;  // fraîche seulement
    std::optional<std::string> simulationAbsente;                  // motif du refus
    std::string dateEtablie;                                       // « 16 décembre 2026 »
};

// Sept briques dans l'ordre (l'économie manque sans économie).
std::vector<BriquePv> briquesRapportPvAutonome(const EntreeRapportPvAutonome& e);
// pv-mois.svg toujours ; pv-annees.svg, pv-carte.svg, pv-semaine.svg selon la simulation.
std::vector<ImagePv> imagesRapportPvAutonome(const EntreeRapportPvAutonome& e);

struct EntreeRapportPvChamp {
    std::optional<PointRapport> point;
    double kWcCible = 0;
    double tMinC = 0, tMaxC = 0;
    double hseMoyenne = 0;
    std::optional<std::vector<double>> hseParMoisPlan;
    pv::PlanPanneaux plan;
    pv::ModulePv module;
    pv::OnduleurPv onduleur;
    struct Reseau {
        std::string materiau;  // "cuivre" ou aluminium
        double tensionAcV = 0;
        bool triphase = true;
    } reseau;
    pv::ConfigurationStrings resultat;
    pv::BilanPertes pertes;
    pv::ResultatNomenclature nomen;
    bool donneesCalees = false;
    std::optional<SousPrefectureRapport> sousPrefecture;
    std::optional<std::string> temperaturesServies;  // "base", "serveur" ou rien (déclarées)
    std::string dateEtablie;
};

// Dix briques, toutes gardées. Le rapport a ses propres textes et tableaux ;
// ses nombres sont ceux de la conception, du bilan et de la nomenclature
// ci-dessus, la même évaluation que celle dont l'écran tire ses lignes.
std::vector<BriquePv> briquesRapportPvChamp(const EntreeRapportPvChamp& e);

// L'état complet que l'atelier ouvre : les briques figées, le préambule PV
// (« Rapport photovoltaïque autonome » / « Rapport bureau d'études ») à la
// place de celui des réglages et, pour l'installation autonome, ses figures
// en images (SVG encodé en UTF-8 puis Base64).
EtatRapport etatRapportPvAutonome(const EntreeRapportPvAutonome& e);
EtatRapport etatRapportPvChamp(const EntreeRapportPvChamp& e);

// Les entrées des deux rapports, tirées de l'étude tenue comme la page les
// bâtit. Rien sans dimensionnement (installation autonome) ni sans conception
// (champ PV, module de puissance nulle) : il n'y a pas de rapport à faire.
// `simulation` : le résultat frais seulement ; `refus` : le motif d'une
// simulation refusée.
std::optional<EntreeRapportPvAutonome> entreeRapportPvAutonome(const pv::SaisiePvAutonome& saisie,
                                                               const pv::ResultatSimulationPvAutonome* simulation,
                                                               std::optional<std::string> refus, std::string dateEtablie);
std::optional<EntreeRapportPvChamp> entreeRapportPvChamp(const pv::SaisiePvChamp& saisie, std::string dateEtablie);

// Le nom d'où l'atelier tire celui du PDF : le nom de l'étude, ou
// « installation-autonome » sans nom ; toujours « dimensionnement-pv » pour le
// champ, quel que soit son nom.
std::string nomFichierRapportPvAutonome(const pv::SaisiePvAutonome& saisie);
inline constexpr std::string_view nomFichierRapportPvChamp = "dimensionnement-pv";

// Date du jour en toutes lettres : « 16 décembre 2026 ».
std::string dateLongueFr(int annee, int mois, int jour);

}  // namespace merivo::rapports
