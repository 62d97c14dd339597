#pragma once
// Point d'entrée du moteur : balayage champ × stockage sur l'enregistrement
// contraignant aux conditions de la dernière année, recherche de l'optimum
// sous la cible LPSP, sensibilité à la charge, puis configuration recommandée
// simulée en détail avec le groupe.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commun/annulation.h"
#include "commun/pool_travail.h"
#include "minireseau/balayage.h"
#include "minireseau/entrees.h"
#include "minireseau/releve.h"

namespace merivo {

inline constexpr const char* versionMoteur = "2.0.0";
inline constexpr const char* versionMethode = "methode-etude-v2";

struct OptimumGrille {
    double champKwc = 0;
    double stockageKwh = 0;
    double lpsp = 0;
    double coutProxy = 0;
};

struct BilanAnnuelRetenue {
    int annee = 1;
    double productionKwhAn = 0, ecretageKwhAn = 0, ecretagePctProduction = 0, energieDechargeeKwhAn = 0;
};

struct EpreuveCharge {
    double echelle = 1, lpspHorsGroupe = 0, lpspVecu = 0;
};

struct ConfigurationRetenue {
    double champKwc = 0, stockageKwh = 0;
    double lpspHorsGroupe = 0, lpspVecu = 0, partGroupe = 0;
    double nonServieEnergieKwhAn = 0, nonServiePuissanceKwhAn = 0;
    double ecreteSaturationKwhAn = 0, ecretePuissanceKwhAn = 0;
    double serviGroupeKwhAn = 0, dissipeGroupeKwhAn = 0, chargeGroupeKwhAn = 0;
    double heuresGroupeAn = 0, demarragesGroupeAn = 0;
    double demandeKwhAn = 0, energieChargeeKwhAn = 0, energieDechargeeKwhAn = 0;
    BilanAnnuelRetenue bilanAnnee1, bilanAnneeDerniere;
    Releve releve;
    std::vector<EpreuveCharge> epreuveCharge;
};

struct SubstitutionDonnee {
    std::string maillon, manquant, remplace;
};

struct QualificationDonnees {
    std::vector<std::pair<std::string, std::string>> parMaillon;  // dans l'ordre des neuf maillons
    std::string globale;
    std::vector<SubstitutionDonnee> substitutions;
};

struct ChargeResultat {
    std::array<double, 24> profilJourneeKw{};
    double energieJourSimuleeKwh = 0, pointeKw = 0;
};

struct SensibiliteCharge {
    double echelle = 1;
    std::optional<OptimumGrille> optimum;
};

struct ResultatDimensionnement {
    std::string engineVersion = versionMoteur;
    std::string versionMethode = merivo::versionMethode;
    int horizonAnnees = 1;
    std::vector<std::pair<std::string, double>> kParSaison;
    std::vector<double> hepCaleeParMois;
    double hepAnnuelleReconstituee = 0;
    ChargeResultat charge;
    std::array<double, 24> productionJourneeKwParKwc{};
    std::optional<std::vector<double>> facteursPoaParMois;
    std::vector<std::vector<double>> grilleLpsp;
    std::optional<OptimumGrille> optimumStrict;
    std::vector<std::string> axesEnButee;
    std::optional<ConfigurationRetenue> retenue;
    std::vector<SensibiliteCharge> sensibiliteCharge;
    QualificationDonnees qualification;
};

struct TamponsCalcul;

// Rapide : la nappe de l'échelle 1 en entier, l'optimum des autres échelles
// cherché par coût croissant sans calculer leurs nappes entières, la
// configuration retenue lancée dès que l'optimum est sûr, le relevé en
// cumuls parallèles. Scalaire : la référence, sur un seul fil, chaque
// cellule de chaque échelle par la répartition scalaire. Complet : le
// déroulement d'avant le rapide (chaque échelle balayée en entier par les
// voies SIMD, puis la configuration retenue), gardé comme point de
// comparaison des mesures. Les trois rendent le même résultat, au bit près.
enum class ModeBalayage { Rapide, Scalaire, Complet };

struct OptionsCalcul {
    ModeBalayage mode = ModeBalayage::Rapide;
    OptionsBalayage balayage;  // jeu SIMD, fils, annulation
    // Pool où se jouent les étapes indépendantes (séries, balayage,
    // répartitions de la configuration retenue) ; sans pool, le calcul s'en
    // donne un le temps de l'appel. La référence scalaire n'en utilise aucun.
    PoolTravail* pool = nullptr;
    // Séries gardées d'un calcul à l'autre (mode rapide) ; sans elles, le
    // calcul alloue les siennes.
    TamponsCalcul* tampons = nullptr;
};

ResultatDimensionnement dimensionnerMinireseau(const EntreesMoteur& entrees, const OptionsCalcul& options = {});

struct CritereOptimum {
    double lpspCible = 0;
    double coutParKwc = 0;
    double coutParKwhUtile = 0;
};

std::optional<OptimumGrille> chercherOptimum(const std::vector<std::vector<double>>& lpsp, const GrilleMoteur& axes,
                                             const CritereOptimum& critere);
std::vector<std::string> detecterButees(const std::optional<OptimumGrille>& optimum, const GrilleMoteur& axes);

struct TaillesConfiguration {
    double champKwc = 0, stockageKwh = 0;
};
TaillesConfiguration decalerCrans(const OptimumGrille& optimum, const GrilleMoteur& axes, double crans);

QualificationDonnees qualifierEntrees(const EntreesMoteur& entrees);
std::string niveauGlobal(const std::vector<std::string>& niveaux);

}  // namespace merivo
