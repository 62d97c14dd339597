#pragma once
// Lectures d'un résultat gardé que partagent les écrans de résultats et le
// rapport du mini-réseau : des grandeurs (totaux, carte d'admissibilité,
// marge en crans, échelles triées) et des textes (dates du relevé, niveaux,
// maillons, avertissements). Rien ici ne relance le moteur : tout se lit dans
// le résultat et dans l'étude telle qu'elle est au moment de l'affichage.
//
// `formaterLpsp`, `anneesCompletes` et `pireAnnee` vivent avec le relevé
// (minireseau/lecture_releve.h), parce que les figures s'en servent aussi ;
// cet en-tête les rend visibles avec le reste.
//
// Les textes viennent du catalogue (espace "etudes") ; les noms de mois sont
// ceux de `parcours.detail_mois_noms`.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "etudes/etude_minireseau.h"
#include "etudes/lectures_etude.h"
#include "minireseau/analyse.h"
#include "minireseau/calcul.h"
#include "minireseau/economie.h"
#include "minireseau/lecture_releve.h"

namespace merivo {

using NomsMois = std::array<std::string, 12>;
// Les douze noms du catalogue, « janvier » à « décembre ».
const NomsMois& nomsMoisCatalogue();

// Coût de l'énergie : sans décimale à partir de 100 (1 520 GNF/kWh), trois
// en dessous (0,246 GNF/kWh), l'unité étant la monnaie suivie de « /kWh ».
std::string formaterCoutKwh(double valeur, std::string_view monnaie);

// Sommes des douze bilans mensuels du relevé : des kWh par an.
struct TotauxReleve {
    double demandeKwh = 0, productionKwh = 0, pvDirectKwh = 0, stockageKwh = 0, groupeKwh = 0, nonServieKwh = 0,
           ecretageKwh = 0;
};
TotauxReleve totauxReleve(const Releve& releve);

// « 14 mars 2009 » ; le numéro du mois tel quel hors de 1 à 12, sans l'année
// quand elle est inconnue.
std::string texteDateReleve(const DateReleve& date, const NomsMois& noms = nomsMoisCatalogue());
// « 2001-03 » → « mars 2001 » ; tout autre texte revient tel quel.
std::string texteMoisAnnee(std::string_view aaaaMm, const NomsMois& noms = nomsMoisCatalogue());
// Nom d'un mois, « ? » hors de 1 à 12 (tableaux et lignes de synthèse).
std::string nomMoisOuInconnu(int mois, const NomsMois& noms = nomsMoisCatalogue());

struct ResumeResultat {
    bool sansConfig = false;
    std::vector<std::string> axesEnButee;
    std::string qualifGlobale;
};
ResumeResultat resumerResultat(const ResultatDimensionnement& r);

// Les maillons dont le niveau est le niveau global : ceux qui le fixent.
std::vector<std::string> maillonsLimitants(const QualificationDonnees& q);

struct MaillonNiveau {
    std::string maillon, niveau;
    std::optional<SubstitutionDonnee> substitution;  // la première du maillon
};
// Tous les maillons, du plus faible niveau au plus fort (absent, déclaré,
// transporté, modèle, mesuré, puis tout autre niveau) ; l'ordre des maillons
// est gardé à niveau égal.
std::vector<MaillonNiveau> maillonsParNiveau(const QualificationDonnees& q);

struct CarteAdmissible {
    std::vector<std::vector<bool>> carte;  // vrai où la défaillance tient la cible
    int nombre = 0, total = 0;
};
// Une défaillance NaN n'est jamais admissible (la comparaison la rejette).
CarteAdmissible carteAdmissible(const std::vector<std::vector<double>>& lpsp, double cible);

struct MargeCrans {
    int champCrans = 0, stockageCrans = 0;
    // Une taille hors des valeurs de son axe : la marge n'a pas de sens, les
    // crans valent 0 et l'écran le dit au lieu d'afficher « aucune ».
    bool horsGrille = false;
    bool nulle() const { return !horsGrille && champCrans == 0 && stockageCrans == 0; }
};
// Position de la retenue sur chaque axe moins celle de l'optimum strict ;
// rien quand l'une des deux manque.
std::optional<MargeCrans> margeEnCrans(const std::optional<TaillesConfiguration>& retenue,
                                       const std::optional<OptimumGrille>& optimum, const GrilleMoteur& axes);
std::optional<TaillesConfiguration> taillesRetenue(const ResultatDimensionnement& r);

// Copie triée par échelle, la plus forte d'abord (ordre gardé à égalité).
std::vector<SensibiliteCharge> trierParEchelle(std::vector<SensibiliteCharge> entrees);

// « Charge déclarée » pour 1, sinon « Charge +20 % » ou « Charge −10 % »
// (signe moins U+2212).
std::string texteEchelleCharge(double echelle);

// Libellés des six classes de durée de coupure : 1 h, 2 à 3 h, 4 à 6 h,
// 7 à 12 h, 13 à 24 h, Plus de 24 h.
std::array<std::string, 6> libellesClassesCoupure();

// Textes du catalogue pour un niveau de confiance, un maillon, un axe en
// butée, un niveau d'avertissement ; la clé elle-même pour une valeur inconnue.
std::string texteNiveauConfiance(const std::string& niveau);
std::string libelleMaillon(const std::string& maillon);
std::string texteAxesButee(const std::vector<std::string>& axes);
std::string texteNiveauAvertissement(const std::string& niveau);
std::string titreEtape(const std::string& etape);

// Le texte d'un avertissement selon son code ; le code lui-même quand il est
// inconnu.
std::string texteAvertissement(const Avertissement& a);

// ─── Ce que les lectures prennent de l'étude ────────────────────────────────

// `groupeEtude`, `donneesEconomie`, `couvertureResidus` et
// `contexteAvertissements` : etudes/lectures_etude.h.
// Les avertissements du résultat, la fraîcheur contre l'étude comprise.
std::vector<Avertissement> avertissementsResultat(const ResultatRange& range, const EtudeMinireseau& etude);

// Investissement : champ et stockage aux coûts de l'étape Coûts, plus le
// complément saisi.
double investissementRetenue(const ConfigurationRetenue& retenue, const EtudeMinireseau& etude);

}  // namespace merivo
