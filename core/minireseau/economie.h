#pragma once
// Carburant, coût actualisé de l'énergie (LCOE) et indicateurs de la
// configuration recommandée. Ces grandeurs se dérivent du résultat gardé et
// des saisies économiques du moment : aucune d'elles n'entre dans le moteur,
// les modifier ne rend donc jamais un résultat périmé.
#include <optional>
#include <string>
#include <vector>

#include "commun/resultat.h"
#include "minireseau/dimensionnement.h"

namespace merivo {

struct CourbeCarburant {
    double ordonneeLParHParKw = 0;
    double penteLParKwh = 0;
};

struct PointsCarburant {
    double consoDemiChargeLh = 0;
    double consoPleineChargeLh = 0;
};

struct ParametresCarburant {
    double consoDemiChargeLh = 0;
    double consoPleineChargeLh = 0;
    std::optional<double> prixLitre;
    std::optional<double> facteurEmissionKgParL;
};

struct BilanCarburant {
    double ordonneeLParHParKw = 0, penteLParKwh = 0, litresAn = 0;
    std::optional<double> litresParKwhProduit, coutAn, co2KgAn;
};

struct Remplacement {
    double annee = 0;
    double cout = 0;
};

// Ce que le LCOE compte : les coûts d'un côté, l'énergie servie de l'autre.
// Seule l'énergie suit la croissance de la charge, à rebours depuis la
// dernière année ; l'OPEX et le carburant sont les mêmes chaque année.
struct EntreeLcoe {
    struct Couts {
        double tauxActualisation = 0;
        double capex = 0;  // dépensé à l'année 0, sans actualisation
        std::optional<double> opexAnnuel, carburantAnnuel;  // 0 quand absents
        std::vector<Remplacement> remplacements;
    };
    struct Energie {
        double servieDerniereKwhAn = 0;
        std::vector<double> facteurParAnnee;  // un par année de l'horizon
    };
    Couts couts;
    Energie energie;
};

struct LigneLcoe {
    int annee = 1;
    double energieKwh = 0, opex = 0, carburant = 0, remplacement = 0, facteurActualisation = 1;
};

struct ResultatLcoe {
    double lcoeParKwh = 0, coutActualise = 0, energieActualiseeKwh = 0;
    double partCapex = 0, partOpex = 0, partCarburant = 0, partRemplacement = 0;
    std::vector<LigneLcoe> parAnnee;
};

// Saisies économiques de l'étude ; une valeur encore à saisir est absente.
struct EconomieMinireseau {
    std::optional<double> tauxActualisation, opexAnnuel, capexComplement, anneeRemplacementStockage;
};

// Groupe tel que l'étude le décrit (données de carburant comprises).
struct GroupeEtude {
    std::optional<double> puissanceKw, consoDemiChargeLh, consoPleineChargeLh, prixLitreCarburant, facteurEmissionKgParL;
};

struct DonneesEconomie {
    std::optional<EconomieMinireseau> economie;  // absent : pas de bloc économique
    std::optional<GroupeEtude> groupe;           // absent : pas de groupe
    double coutParKwc = 0, coutParKwhUtile = 0;  // poids de coût actuels de l'étude
    std::vector<double> facteurParAnnee;         // croissance actuelle de la charge
};

// Le bilan du groupe, ou le refus de ses données (message à virgules décimales).
using IssueCarburant = Resultat<BilanCarburant>;

struct DeriveLcoe {
    ResultatLcoe resultat;
    bool groupePresent = false, carburantCompte = false, opexCompte = false, complementCompte = false,
         remplacementCompte = false;
};

// Le LCOE dérivé de l'étude et ce qu'il compte, ou le refus de ses données.
using DeriveEconomie = Resultat<DeriveLcoe>;

struct IndicateursRetenue {
    double yfKwhParKwcAn = 0, facteurCapacite = 0, cyclesEquivalentsAn = 0;
};

struct CouvertureResidus {
    std::optional<bool> couvert;
    std::optional<double> residuGhiP80Pct, residuGhiMedianPct;
};

struct FourchetteProduction {
    double basseKwhAn = 0, hauteKwhAn = 0, p80Pct = 0;
    std::optional<double> medianPct;
};

CourbeCarburant courbeCarburant(double puissanceKw, const PointsCarburant& points);
BilanCarburant calculerBilanCarburant(double puissanceKw, double heuresAn, double energieKwhAn,
                                      const ParametresCarburant& parametres);
std::optional<IssueCarburant> bilanCarburantRetenue(const std::optional<GroupeEtude>& groupe,
                                                    const ConfigurationRetenue& retenue);
double calculerCoutProxy(double champKwc, double stockageKwh, double coutParKwc, double coutParKwhUtile);
[[noreturn]] void refuserLcoe(const std::string& message);
ResultatLcoe calculerLcoe(const EntreeLcoe& entree);
std::optional<DeriveEconomie> deriverEconomie(const DonneesEconomie& etude, const ConfigurationRetenue& retenue);
IndicateursRetenue indicateursRetenue(const ConfigurationRetenue& retenue);
std::optional<FourchetteProduction> fourchetteProduction(const std::optional<CouvertureResidus>& couverture,
                                                         double productionKwhAn);

}  // namespace merivo
