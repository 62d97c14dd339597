#pragma once
// Lectures d'un résultat que le rapport imprime comme les vues de résultats
// les montrent : totaux d'un relevé, dates, admissibilité de la nappe, marge
// en crans, maillons classés par niveau.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "minireseau/analyse.h"
#include "minireseau/dimensionnement.h"
#include "minireseau/releve.h"

namespace merivo::rapports {

inline constexpr const char* nomsMois[12] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                              "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
inline constexpr const char* initialesMois[12] = {"J", "F", "M", "A", "M", "J", "J", "A", "S", "O", "N", "D"};

// Nom d'un mois 1 à 12 ; le numéro écrit tel quel au-delà.
std::string nomMois(int mois);

struct TotauxReleve {
    double demandeKwh = 0, productionKwh = 0, pvDirectKwh = 0, stockageKwh = 0, groupeKwh = 0, nonServieKwh = 0,
           ecretageKwh = 0;
};
// Sommes des douze bilans mensuels (kWh par an).
TotauxReleve totauxReleve(const Releve& releve);

// « 12 mars 2015 » (sans l'année quand elle est inconnue).
std::string texteDateReleve(const DateReleve& date);
// « mars 2015 » pour « 2015-03 » ; tout autre texte rendu tel quel.
std::string texteMoisAnnee(std::string_view aaaamm);

struct Admissibles {
    int nombre = 0, total = 0;
};
// Cellules de la nappe dont la défaillance tient la cible (un NaN ne la tient jamais).
Admissibles carteAdmissible(const std::vector<std::vector<double>>& lpsp, double cible);

struct MargeCrans {
    long champ = 0, stockage = 0;
};
// Position de la retenue moins celle de l'optimum sur chaque axe ; rien
// quand l'une manque ou qu'une taille n'est pas une valeur de l'axe.
std::optional<MargeCrans> margeEnCrans(const ConfigurationRetenue* retenue, const std::optional<OptimumGrille>& optimum,
                                       const GrilleMoteur& grille);

struct MaillonClasse {
    std::string maillon, niveau;
    const SubstitutionDonnee* substitution = nullptr;
};
// Du plus faible au plus fort : absent, déclaré, transporté, modèle, mesure,
// puis les autres (sans objet) ; l'ordre des maillons dans un même niveau.
std::vector<MaillonClasse> maillonsParNiveau(const QualificationDonnees& q);

// Texte d'un avertissement, tiré du catalogue (espace « etudes ») avec ses
// paramètres ; le code lui-même pour un code inconnu.
std::string texteAvertissement(const Avertissement& a);
// Libellé d'un maillon de la chaîne de qualification.
std::string libelleMaillon(const std::string& maillon);

}  // namespace merivo::rapports
