#pragma once
// Entrée du moteur du mini-réseau et ses validateurs. Chaque validateur lève
// ErreurMinireseau au premier défaut ; `verifierEntrees` les enchaîne dans
// l'ordre où l'étude doit découvrir ses erreurs.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "minireseau/charge.h"
#include "minireseau/dispatch.h"
#include "ressource/types.h"

namespace merivo {

struct HorizonMoteur {
    double annees = 1;  // entier attendu ; gardé en nombre pour pouvoir refuser 2,5
};

struct ParametresChampMinireseau {
    double pr = 0.8;
    std::string conventionPr = "hors_corrections";  // ou "tout_compris"
    double inclinaisonDeg = 0;
    double degradationAnnuelle = 0;
    std::optional<PlanPoa> plan;
};

struct StockageMinireseau {
    double etaCharge = 1;
    double etaDecharge = 1;
    double profondeurDecharge = 1;
    double vieillissementAnnuel = 0;
    std::optional<double> puissanceChargeMaxKw;
    std::optional<double> puissanceDechargeMaxKw;
};

struct GrilleMoteur {
    std::vector<double> champsKwc;
    std::vector<double> stockagesKwh;
};

struct CibleMinireseau {
    double lpsp = 0.05;
    std::optional<double> lpspPuissance;
};

struct SelectionMinireseau {
    double coutParKwc = 0;
    double coutParKwhUtile = 0;
    std::optional<double> margeCransRecommandation;
};

struct EntreesMoteur {
    HorizonMoteur horizon;
    RessourceFichier ressource;
    CorrectionsRessource corrections;
    ParametresChampMinireseau champ;
    ChargeMinireseau charge;
    StockageMinireseau stockage;
    std::optional<GroupeEntrees> groupe;
    GrilleMoteur grille;
    CibleMinireseau cible;
    SelectionMinireseau selection;
    std::optional<std::vector<double>> echellesCharge;
};

// Bornes du travail qu'un calcul peut demander : au-delà, le calcul ne
// finirait pas dans un temps raisonnable, il est refusé avec un message clair.
inline constexpr std::size_t valeursMaxAxeManuel = 200;
inline constexpr std::size_t couplesMaxGrille = 10000;
inline constexpr double horizonMaxAnnees = 100;
// Chaque échelle de charge distincte ajoute une série de charge de
// l'enregistrement entier (1,75 Mo sur 25 ans) et un balayage de la grille.
inline constexpr std::size_t echellesMaxCharge = 20;

struct FacteursMensuels {
    std::array<double, 12> thermique;
    std::array<double, 12> salissure;
};

void verifierEntrees(const EntreesMoteur& entrees, double annees);
void verifierHorizon(double annees);
void verifierGrille(const GrilleMoteur& grille);
void verifierCible(const CibleMinireseau& cible);
void verifierSelection(const SelectionMinireseau& selection);
void verifierSequence(const SerieHoraire* sequence);
void verifierCroissance(const CroissanceCharge& croissance, double annees);
void verifierStockage(const StockageMinireseau& stockage, double annees);
void verifierDegradation(double taux, double annees, const std::string& libelle);
FacteursMensuels correctionsMensuelles(const ParametresChampMinireseau& champ, const CorrectionsRessource& corrections);
std::array<double, 12> verifierDouzeFacteurs(const std::vector<double>& facteurs, const std::string& nom);
void verifierGroupe(const GroupeEntrees& groupe);
void verifierEchellesCharge(const std::optional<std::vector<double>>& echelles);

// Échelles de charge effectives : [0,7 ; 1 ; 1,3] quand l'entrée n'en donne pas.
std::vector<double> echellesEffectives(const EntreesMoteur& entrees);

}  // namespace merivo
