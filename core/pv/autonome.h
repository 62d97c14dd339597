#pragma once
// Installation PV autonome d'un foyer : bilan des appareils, dimensionnement
// mensuel (batterie, champ, onduleur, couverture, économie) et simulation
// heure par heure sur les années réelles du site.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commun/erreurs.h"
#include "pv/documents.h"

namespace merivo::pv {

// Ordre du menu de la page.
inline constexpr std::array<const char*, 3> momentsUsage{"soir", "jour", "jour_nuit"};
inline constexpr int heuresJour = 11;  // 7 h à 17 h
inline constexpr int heuresSoir = 5;   // 18 h à 22 h

std::array<double, 24> profil24Moment(const std::string& moment);
double partNuitMoment(const std::string& moment);

// Nom de type imposé par le contrat de l'étude PV, d'où l'anglais.
struct PresetBatterie {
    double profondeurDecharge;
    double rendementBatterie;  // aller-retour
    double rendementOnduleur;
};

// Les constantes de chaque technologie de batterie, par son nom.
const std::map<std::string, PresetBatterie, std::less<>>& presetsBatterie();
// "lithium" ou "plomb" ; nullopt pour une autre valeur.
std::optional<PresetBatterie> presetBatterie(const std::string& batterie);
// Les constantes de la batterie d'une étude : le document n'admet que
// "lithium" et "plomb" ; un autre nom prend celles du lithium, le type par
// défaut d'une étude neuve.
PresetBatterie presetBatterieEtude(const std::string& batterie);

struct AppareilDimensionnement {
    std::string nom;
    double puissanceW = 0;
    double heuresParJour = 0;
    double quantite = 0;
    std::optional<double> partNuit;  // 0 quand absent
};

AppareilDimensionnement versAppareilDimensionnement(const Appareil& appareil);

struct BilanConsommation {
    double energieJourKwh;
    double energieNuitKwh;
    double pointeKw;
};

BilanConsommation calculerBilanConsommation(const std::vector<AppareilDimensionnement>& appareils);

struct CoutsDimensionnement {
    // Montants dans la monnaie de l'étude, malgré les noms.
    double coutKwcInstalleUsd;
    double coutKwhBatterieUsd;
    double coutOnduleurParKwUsd;
    double coutReferenceEviteParKwhUsd;
};

struct EntreeDimensionnementPvAutonome {
    std::vector<AppareilDimensionnement> appareils;
    double joursAutonomie = 1;
    std::vector<double> hseParMois;
    double pr = 0.75;
    PresetBatterie batterie{};
    double puissanceModuleWc = 0;
    std::optional<CoutsDimensionnement> couts;
    std::optional<std::string> baseDimensionnement;  // "moyenne_annuelle", sinon le mois le plus faible
    std::optional<double> margeConception;           // 1,2 quand absente
    std::optional<double> simultaneite;              // 1 quand absente
};

struct MoisDimensionnement {
    int mois;
    double productionKwh;
    double consommationKwh;
    double besoinPvKwh;
    double couverture;
};

struct EconomiePvAutonome {
    double coutInstallationUsd;
    double economiesAnnuellesUsd;
    double tempsRetourAns;  // infini sans économies
};

struct ResultatDimensionnementPvAutonome {
    BilanConsommation bilan;
    double capaciteBatterieKwh;
    std::int64_t nombreModules;
    double puissanceChampKwc;
    double puissanceOnduleurKw;
    double productibleAnnuelKwh;
    std::vector<double> prodMoisKwh;
    double hseDimensionnementKwhM2J;
    std::optional<int> moisDefavorable;  // absent quand dimensionné sur la moyenne annuelle
    double tauxAutonomie;
    std::vector<MoisDimensionnement> parMois;
    std::optional<EconomiePvAutonome> economie;
};

// Refuse (ErreurSimple, NON_CALCULABLE) un compte de valeurs mensuelles autre
// que 12 (une ressource lue d'un fichier peut en porter moins), une puissance
// de module de 0 ou moins et un nombre de modules non fini (un ensoleillement
// de dimensionnement nul, par exemple).
ResultatDimensionnementPvAutonome dimensionnerPvAutonome(const EntreeDimensionnementPvAutonome& entree);

// Lecture du résultat mois par mois. La synthèse envoyée à la vue et les
// rubriques du résultat la citent toutes deux : calculée ici une fois, elles
// ne peuvent pas se contredire.
struct BilanMensuelPvAutonome {
    double consommationAnnuelleKwh = 0;
    double surplusKwh = 0;         // production au-delà du besoin, sommée sur l'année
    std::vector<int> moisDeficit;  // mois (0 = janvier) à couverture incomplète
    // Le mois où la production couvre le moins le besoin (le premier à
    // égalité, un besoin nul comptant pour une couverture pleine) et sa marge.
    int moisSerre = 0;
    double margeMoisSerre = 0;  // production / besoin - 1 ; 0 sans besoin
};
BilanMensuelPvAutonome bilanMensuel(const ResultatDimensionnementPvAutonome& r);

// Refus propres à la simulation (message français montré tel quel).
class RefusSimulation : public ErreurSimple {
public:
    explicit RefusSimulation(const std::string& message) : ErreurSimple("SIMULATION_REFUSEE", message) {}
};

}  // namespace merivo::pv
