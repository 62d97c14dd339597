/*
 * Derives the bill of materials of a PV field from its electrical design: cables, then
 * protections, then mounting hardware. Each cable gets the larger of two sections, one for the
 * current it must carry and one for the voltage drop allowed. Every size comes from the ascending
 * tables of the header by taking the first entry that is large enough, and a need beyond the table
 * stays at its last entry. A string fuse that fits no size is still listed, marked as not
 * conforming and with its reason.
 */
#include "pv/nomenclature.h"

#include <cmath>

#include "texte/nombre_js.h"

namespace merivo::pv {

namespace {
// Tolérance des arrondis aux tailles normalisées : 2,5000000001 mm² reste 2,5.
constexpr double tolerance = 1e-9;
const double racine3 = std::sqrt(3.0);

std::string n(double x) { return texteNombreJs(x); }
}  // namespace

double resistivite(const std::string& materiau) {
    return materiau == "aluminium" ? resistivites.aluminium : resistivites.cuivre;
}

// The section is matched by exact equality, so it must be a value taken from the table itself; any
// other gives 0. Aluminium carries 0.78 of the copper value: 16 mm² gives 85 × 0.78 = 66.3 A.
double ampaciteSection(double section, const std::string& materiau) {
    for (std::size_t i = 0; i < sectionsNormalisees.size(); ++i)
        if (sectionsNormalisees[i] == section)
            return materiau == "aluminium" ? ampacitesCuivre[i] * 0.78 : ampacitesCuivre[i];
    return 0;
}

double sectionNormaliseeSuivante(double s) {
    for (double x : sectionsNormalisees)
        if (x >= s - tolerance) return x;
    // Reached above 240 mm², and also for an infinite or NaN need, since every comparison then
    // fails.
    return sectionsNormalisees.back();
}

double calibreNormaliseSuivant(double i) {
    for (double x : calibresNormalises)
        if (x >= i - tolerance) return x;
    return calibresNormalises.back();
}

bool fusiblesStringRequis(std::int64_t stringsParMppt) { return stringsParMppt > 2; }

CableDimensionne dimensionnerCable(const EntreeCable& e) {
    const double rho = resistivite(e.materiau);
    // Derating lowers what a cable can carry, so the need is raised instead: 12.5 A at a factor of
    // 0.8 asks for 15.625 A in the table.
    const double ampaciteRequise = e.courantConceptionA / e.facteurDeratage;
    // Starts at the largest section, which is kept when no entry carries the required current.
    double sectionAmpacite = sectionsNormalisees.back();
    for (double s : sectionsNormalisees)
        if (ampaciteSection(s, e.materiau) >= ampaciteRequise) {
            sectionAmpacite = s;
            break;
        }
    const double chuteAdmiseV = e.chuteMaxPct / 100 * e.tensionV;
    // Smallest section that holds the drop. With copper, factor 2, 50 m, 10 A and 4 V allowed: 2 ×
    // 0.0225 × 50 × 10 / 4 = 5.625, hence 6 mm². The drop uses the service current, the ampacity
    // the higher design current.
    const double sectionChute =
        sectionNormaliseeSuivante(e.facteurChute * rho * e.longueurM * e.courantServiceA / chuteAdmiseV);
    const double section = sectionChute > sectionAmpacite ? sectionChute : sectionAmpacite;
    CableDimensionne c;
    c.cle = e.cle;
    c.courantConceptionA = e.courantConceptionA;
    c.longueurM = e.longueurM;
    c.sectionMm2 = section;
    // On a tie the ampacity is named as the constraint.
    c.contrainte = sectionChute > sectionAmpacite ? "chute" : "ampacite";
    // Computed again with the section retained, so it differs from the allowed drop: in the
    // example above, 22.5 / 6 = 3.75 V.
    c.chuteReellePct = e.facteurChute * rho * e.longueurM * e.courantServiceA / section / e.tensionV * 100;
    return c;
}

ResultatNomenclature calculerNomenclature(const EntreeNomenclature& e) {
    ResultatNomenclature r;
    const double mps = static_cast<double>(e.modulesParString);
    const double spm = static_cast<double>(e.stringsParMppt);
    const double ns = static_cast<double>(e.nombreStrings);
    const double udc = e.vmpV * mps;
    // In three-phase the voltage is the one between phases: 10,000 W at 400 V gives about 14.4 A.
    const double iac = e.triphase ? e.puissanceAcNomW / (racine3 * e.tensionAcV) : e.puissanceAcNomW / e.tensionAcV;
    // The drop counts both conductors in single-phase, hence 2, and √3 between phases in
    // three-phase.
    const double facteurChuteAc = e.triphase ? racine3 : 2.0;

    auto cable = [&](const char* cle, double conception, double service, double longueur, double tension,
                     double chuteMax, double facteurChute) {
        return dimensionnerCable(
            {cle, conception, service, longueur, tension, chuteMax, e.materiau, e.facteurDeratage, facteurChute});
    };
    r.cables.push_back(cable("string_dc", 1.25 * e.iscA, e.impA, e.longueurStringM, udc, e.chuteMaxDcPct, 2));
    // Strings in parallel add their currents while the voltage stays that of one string, so only
    // the currents are multiplied.
    r.cables.push_back(cable("principal_dc", 1.25 * e.iscA * spm, e.impA * spm, e.longueurPrincipalDcM, udc,
                             e.chuteMaxDcPct, 2));
    r.cables.push_back(cable("ac", 1.25 * iac, iac, e.longueurAcM, e.tensionAcV, e.chuteMaxAcPct, facteurChuteAc));

    // The cold open-circuit voltage is the highest the string reaches; it is rounded up so the
    // rating never falls below it: 49.5 V × 13 = 643.5 gives 644 V.
    const double tensionDc = std::ceil(e.vocFroidV * mps);
    if (fusiblesStringRequis(e.stringsParMppt)) {
        const double b = 1.5 * e.iscA;
        const double borneIsc = 2.4 * e.iscA;
        // Sans fusible max donné par la fiche, seule la borne de la norme compte.
        const double borneHaute = e.fusibleMaxA && *e.fusibleMaxA < borneIsc ? *e.fusibleMaxA : borneIsc;
        // The smallest size from 1.5 × Isc upwards must also stay under the upper bound. For Isc =
        // 10 A, 16 A lies between 15 and 24 and conforms; with a module maximum of 15 A it does
        // not. For Isc = 4.1 A, 10 A exceeds 9.84 A even without a module maximum.
        const double g = calibreNormaliseSuivant(b);
        Protection p{"fusible_string", e.nombreStrings * 2, n(g) + " A gPV / " + n(tensionDc) + " V", g <= borneHaute,
                     std::nullopt};
        if (*p.conforme) {
            // A conforming fuse still carries a note when the module's own limit is unknown.
            if (!e.fusibleMaxA) p.motif = "fusible max du module non renseigné, borne du module non vérifiée";
        } else if (e.fusibleMaxA && g > *e.fusibleMaxA) {
            p.motif = "aucun calibre normalisé dans [" + toFixedJs(b, 1) + " A ; fusible max module " +
                      n(*e.fusibleMaxA) + " A]";
        } else {
            p.motif = "aucun calibre normalisé dans [" + toFixedJs(b, 1) + " ; " + toFixedJs(borneIsc, 1) +
                      "] A (IEC 62548)";
        }
        r.protections.push_back(p);
    }
    r.protections.push_back({"sectionneur_dc", e.nombreOnduleurs,
                             n(calibreNormaliseSuivant(1.25 * e.iscA * spm)) + " A / " + n(tensionDc) + " V",
                             std::nullopt, std::nullopt});
    r.protections.push_back({"parafoudre_dc", e.nombreOnduleurs, "type 2", std::nullopt, std::nullopt});
    r.protections.push_back({"disjoncteur_ac", e.nombreOnduleurs,
                             n(calibreNormaliseSuivant(1.25 * iac)) + (e.triphase ? " A tétrapolaire" : " A bipolaire"),
                             std::nullopt, std::nullopt});
    r.protections.push_back({"parafoudre_ac", e.nombreOnduleurs, "type 2", std::nullopt, std::nullopt});

    // Une rangée de modules par string, deux rails par rangée, modules côte à
    // côte dans leur largeur ; longueur de rail arrondie au décimètre.
    const double rail = arrondiJs(2 * ns * mps * e.largeurModuleM * 10) / 10;
    // Two strings of 10 modules 1.134 m wide need 45.36 m of rail, written 45.4, then 36 middle
    // clamps and 8 end clamps. Adding 0.0 turns a negative zero, possible with no string, into a
    // plain zero.
    r.structure = {{"rail", rail, "m"},
                   {"pince_milieu", 2 * (mps - 1) * ns + 0.0, "u"},
                   {"pince_extremite", 4 * ns, "u"}};
    return r;
}

}  // namespace merivo::pv
