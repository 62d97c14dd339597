#pragma once
// Conception des strings d'un champ PV et ses six vérifications électriques.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pv/documents.h"

namespace merivo::pv {

struct EntreeConceptionStrings {
    double kWcCible = 0;
    ModulePv module;
    OnduleurPv onduleur;
    double tMinC = 0;
    double tMaxAmbiantC = 0;
    std::optional<double> deltaTCelluleC;  // 30 K quand absent
    std::optional<double> ratioDcAcMax;    // 1,3 quand absent
};

struct Verification {
    std::string cle;
    double valeur;
    double limite;
    bool respecte;
    double marge;
};

struct ConfigurationStrings {
    std::int64_t modulesParString = 0;
    std::int64_t modulesParStringMin = 0;
    std::int64_t modulesParStringMax = 0;
    bool fenetreValide = false;
    std::int64_t nombreStrings = 0;
    std::int64_t stringsParMppt = 0;
    std::int64_t nombreOnduleurs = 0;
    std::int64_t nombreModules = 0;
    double puissanceDcKwc = 0;
    double ratioDcAc = 0;
    std::vector<Verification> verifications;
    double tCellMaxC = 0;
    double vocFroidV = 0;
    double vmpChaudV = 0;
    double vmpFroidV = 0;
};

double corrigerTension(double tension25, double betaPctParC, double t);
double calculerTemperatureCelluleMax(const EntreeConceptionStrings& entree);
Verification verifierLimite(const std::string& cle, double valeur, double limite, const std::string& sens);

// Refuse (ErreurSimple) une puissance de module de 0 ou moins, et tout compte
// que les données rendraient non fini : la conception est alors indisponible.
ConfigurationStrings concevoirStrings(const EntreeConceptionStrings& entree);

}  // namespace merivo::pv
