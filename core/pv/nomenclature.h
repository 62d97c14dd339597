/*
 * Holds the size tables, the inputs and the results used to list the hardware of a PV field. The
 * tables are searched from the start, so they must stay in ascending order. A field input is split
 * into one cable input per run, and the sized cables, protections and structure lines are gathered
 * in one result.
 */
#pragma once
// Câbles, protections, structure : la nomenclature d'un champ PV conçu.
// Tailles indicatives, tirées de tables normalisées ; rien n'est refusé.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace merivo::pv {

inline constexpr std::array<double, 15> sectionsNormalisees{1.5, 2.5, 4,  6,   10,  16,  25, 35,
                                                            50,  70,  95, 120, 150, 185, 240};
// Copper ampacity in amperes, index for index with the sections above: 2.5 mm² carries 26 A.
// Adding or removing a section means doing the same here.
inline constexpr std::array<double, 15> ampacitesCuivre{18,  26,  35,  46,  63,  85,  112, 138,
                                                        168, 213, 258, 299, 344, 392, 461};
inline constexpr std::array<double, 18> calibresNormalises{6,  10, 13,  16,  20,  25,  32,  40,  50,
                                                           63, 80, 100, 125, 160, 200, 250, 315, 400};

// Résistivités, Ω·mm²/m.
struct Resistivites {
    double cuivre, aluminium;
};
inline constexpr Resistivites resistivites{0.0225, 0.036};
// Celle du matériau : "aluminium", sinon le cuivre.
double resistivite(const std::string& materiau);

// The zero defaults are placeholders: the AC voltage, the allowed drops and the derating factor
// end up as divisors, so the caller must fill them.
struct EntreeNomenclature {
    std::int64_t nombreModules = 0;
    std::int64_t nombreStrings = 0;
    std::int64_t modulesParString = 0;
    std::int64_t stringsParMppt = 0;
    std::int64_t nombreOnduleurs = 0;
    double vocFroidV = 0;
    double iscA = 0;
    double impA = 0;
    double vmpV = 0;
    // When absent, only the bound of 2.4 × Isc limits the string fuse.
    std::optional<double> fusibleMaxA;
    double puissanceAcNomW = 0;
    double longueurStringM = 0;
    double longueurPrincipalDcM = 0;
    double longueurAcM = 0;
    double chuteMaxDcPct = 0;
    double chuteMaxAcPct = 0;
    std::string materiau = "cuivre";
    double tensionAcV = 0;
    bool triphase = true;
    double facteurDeratage = 0;
    double longueurModuleM = 0;
    double largeurModuleM = 0;
};

// One cable run. The design current sets the ampacity, the service current sets the voltage drop.
struct EntreeCable {
    std::string cle;
    double courantConceptionA = 0;
    double courantServiceA = 0;
    double longueurM = 0;
    double tensionV = 0;
    double chuteMaxPct = 0;
    std::string materiau = "cuivre";
    double facteurDeratage = 0;
    // 2 for a go and return pair, √3 for three-phase.
    double facteurChute = 2;
};

struct CableDimensionne {
    std::string cle;
    double courantConceptionA;
    double longueurM;
    double sectionMm2;
    double chuteReellePct;
    std::string contrainte;  // "chute" ou "ampacite"
};

// An empty `conforme` means that no check applies, which is not the same as false.
struct Protection {
    std::string cle;
    std::int64_t quantite;
    std::string calibre;
    std::optional<bool> conforme;      // fusibles de string seulement
    std::optional<std::string> motif;  // fusibles de string, quand il y a quelque chose à dire
};

struct LigneNomenclature {
    std::string cle;
    // A real number, because rail is counted in metres while clamps are counted in units.
    double quantite;
    std::string unite;  // "m" ou "u"
};

struct ResultatNomenclature {
    std::vector<CableDimensionne> cables;
    std::vector<Protection> protections;
    std::vector<LigneNomenclature> structure;
};

double ampaciteSection(double section, const std::string& materiau);
double sectionNormaliseeSuivante(double s);
double calibreNormaliseSuivant(double i);
bool fusiblesStringRequis(std::int64_t stringsParMppt);
CableDimensionne dimensionnerCable(const EntreeCable& entree);
ResultatNomenclature calculerNomenclature(const EntreeNomenclature& entree);

}  // namespace merivo::pv
