#pragma once
// Grille de balayage automatique : un pré-dimensionnement (champ d'équilibre
// du mois le plus défavorable, énergie de la journée la plus chargée) et des
// axes de valeurs rondes qui encadrent l'optimum en 20 valeurs au plus ; en
// grille manuelle, les alertes quand les plages ne peuvent pas l'encadrer.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ressource/types.h"

namespace merivo {

struct BornesAxeAuto {
    double bas, haut;
};
struct BornesGrilleAuto {
    BornesAxeAuto champ, stockage;
};
inline constexpr BornesGrilleAuto bornesGrilleAuto{{0.8, 1.6}, {0.1, 1.15}};
inline constexpr int valeursMaxAxe = 20;

struct PreDimensionnement {
    double champKwc = 0;
    double journeeKwh = 0;
};

// Un axe tel que calculé, de la forme d'une plage d'étude.
struct PlageAxe {
    double min = 0, max = 0, pas = 0;
};

struct GrilleAuto {
    PlageAxe champ, stockage;
};

struct AlerteGrille {
    std::string cle;  // champ_trop_petit, champ_trop_grand, stockage_trop_petit, stockage_trop_grand
    double borne = 0;
    double besoin = 0;
};

// Ce que le pré-dimensionnement lit de l'étude ; une valeur encore à saisir
// est absente.
struct DonneesPreDimensionnement {
    std::vector<std::optional<double>> energiesJourKwh;  // un par poste de charge
    std::optional<std::vector<double>> climatologie;     // kWh/m²/jour, 12 valeurs
    std::vector<std::optional<double>> facteurParMois;
    std::vector<std::optional<double>> facteurParAnnee;
    std::optional<double> degradationAnnuelle;
    std::optional<double> horizonAnnees;
    std::optional<double> pr;
    bool planActif = false;
    std::optional<double> latitudeDeg;  // du site
    std::optional<double> orientationDeg, fractionDiffuse, albedo, inclinaisonDeg;
};

// Les facteurs du plan ne dépendent que du plan et de l'inclinaison ; une
// étude les redemande à chaque modification, le plus souvent inchangés. La
// session qui tient l'étude garde le dernier calcul (refus compris) : deux
// études ouvertes ne se disputent pas la même case.
class MemoFacteursPoa {
public:
    std::optional<std::vector<double>> facteurs(const PlanPoa& plan, double inclinaisonDeg);

private:
    struct Entree {
        double cle[5];
        std::optional<std::vector<double>> facteurs;
    };
    std::mutex verrou_;
    std::optional<Entree> derniere_;
};

bool estStrictementPositif(double x);
// Sans `memo`, les facteurs du plan sont recalculés.
std::optional<PreDimensionnement> preDimensionner(const DonneesPreDimensionnement& etude, MemoFacteursPoa* memo = nullptr);
// Refuse (GRILLE_INVALIDE) des bornes non finies, qui ne s'arrondiraient jamais.
PlageAxe axeArrondi(double bas, double haut);
GrilleAuto grilleAutomatique(const PreDimensionnement& pre, const std::optional<std::vector<double>>& echellesCharge);
bool memeAxe(const PlageAxe& a, const PlageAxe& b);

// Axes automatiques à écrire dans l'étude, ou rien quand l'étude reste telle
// quelle (grille manuelle, pré-dimensionnement impossible, axes inchangés).
std::optional<GrilleAuto> appliquerGrilleAuto(bool grilleAuto, const DonneesPreDimensionnement& etude,
                                              const std::optional<std::vector<double>>& echellesCharge,
                                              const PlageAxe& champActuel, const PlageAxe& stockageActuel,
                                              MemoFacteursPoa* memo = nullptr);

// Alertes d'une grille manuelle ; `champs` et `stockages` sont les valeurs
// des plages de l'étude.
std::vector<AlerteGrille> detecterAlertesGrille(bool grilleAuto, const DonneesPreDimensionnement& etude,
                                                const std::vector<double>& champs, const std::vector<double>& stockages,
                                                MemoFacteursPoa* memo = nullptr);

}  // namespace merivo
