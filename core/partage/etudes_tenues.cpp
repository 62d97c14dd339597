/*
 * Takes the study held for one of three modules, turns it into a sharing request and, after a
 * save, hands that request to the sharing service. The three builders follow one path: read the
 * held study, stop with nothing when it has no sharing identity, find the result that may go with
 * it, and let the fiche builder write the whole. Results travel as pointers into local values,
 * null meaning no result, so those locals must outlive the call that builds the fiche.
 */
#include "partage/etudes_tenues.h"

#include "commun/erreurs.h"
#include "config/identite.h"
#include "etudes/entrees_etude.h"
#include "etudes/etudes.h"
#include "partage/service.h"
#include "etudes/bornes.h"

namespace merivo {

namespace {

std::optional<PartageEtudeTenue> pvAutonome(EtudesTenues& etudes, std::chrono::system_clock::time_point maintenant) {
    const auto saisie = etudes.pvAutonome().saisie();
    if (!saisie.partage) return std::nullopt;
    const auto evaluation = pv::evaluerPvAutonome(saisie, refusBornes(saisie));
    // Stays null when no sizing came out or when the variant holds something else; the fiche is
    // still built, with its inputs and null results.
    const pv::ResultatDimensionnementPvAutonome* resultat = nullptr;
    if (evaluation.dimensionnement)
        resultat = std::get_if<pv::ResultatDimensionnementPvAutonome>(&*evaluation.dimensionnement);
    auto demande = construireFichePvAutonome(
        {saisie, resultat, etudes.pvAutonome().lpspSimulationFraiche(), identite::versionApplication, maintenant});
    return PartageEtudeTenue{saisie.partage->uid, saisie.partage->confidentielle, std::move(demande)};
}

std::optional<PartageEtudeTenue> pvChamp(EtudesTenues& etudes, std::chrono::system_clock::time_point maintenant) {
    const auto saisie = etudes.pvChamp().saisie();
    if (!saisie.partage) return std::nullopt;
    const auto evaluation = pv::evaluerPvChamp(saisie, refusBornes(saisie));
    ConditionsFichePvChamp conditions{evaluation.tMinC, evaluation.tMaxC, std::nullopt};
    // La moyenne saisie ne part que lorsqu'elle est celle qui sert au calcul.
    if (!evaluation.hseServie) conditions.hseSaisie = saisie.hseMoyenneSaisie;
    // Without a string configuration, the losses and nomenclature passed here are left out too,
    // since resultatsFichePvChamp stops at a null configuration.
    auto demande = construireFichePvChamp({saisie, conditions, std::get_if<pv::ConfigurationStrings>(&evaluation.conception),
                                           &evaluation.pertes,
                                           evaluation.nomenclature ? &*evaluation.nomenclature : nullptr,
                                           identite::versionApplication, maintenant});
    return PartageEtudeTenue{saisie.partage->uid, saisie.partage->confidentielle, std::move(demande)};
}

std::optional<PartageEtudeTenue> minireseau(EtudesTenues& etudes, std::chrono::system_clock::time_point maintenant) {
    const auto memoire = etudes.minireseau().lireMemoireMinireseau();
    if (!memoire.surface || !memoire.surface->partage) return std::nullopt;
    const auto& etude = *memoire.surface;
    // Seul un résultat frais pour l'étude telle qu'elle est enregistrée part :
    // un résultat périmé décrirait une autre étude.
    const ConfigurationRetenue* retenue = nullptr;
    // The order of the tests matters: a stored result must exist before its retained configuration
    // and its fingerprint are read. The pointer aims into memoire, which lives until the return.
    if (const auto& rr = memoire.resultatRange;
        rr && rr->resultat.retenue && fraicheurResultat(rr->empreinte, etude) == FraicheurResultat::frais)
        retenue = &*rr->resultat.retenue;
    auto demande = construireFicheMinireseau({etude, retenue, identite::versionApplication, maintenant});
    return PartageEtudeTenue{etude.partage->uid, etude.partage->confidentielle, std::move(demande)};
}

}  // namespace

// An empty return means the study has no sharing identity; an unknown module name throws instead.
std::optional<PartageEtudeTenue> partageEtudeTenue(EtudesTenues& etudes, std::string_view module,
                                                   std::chrono::system_clock::time_point maintenant) {
    if (module == "minireseau") return minireseau(etudes, maintenant);
    if (module == "pv-autonome") return pvAutonome(etudes, maintenant);
    if (module == "pv-champ") return pvChamp(etudes, maintenant);
    throw ErreurEntree("MODULE_INCONNU", "Module d'étude inconnu : " + std::string(module) + ".");
}

void partagerApresEnregistrement(EtudesTenues& etudes, ServicePartage& partage, std::string_view module) {
    auto p = partageEtudeTenue(etudes, module, std::chrono::system_clock::now());
    if (!p) return;
    // The confidential branch passes the uid alone and drops the request already built.
    if (p->confidentielle)
        partage.partager(p->uid, std::nullopt);
    else
        partage.partager(p->uid, versJson(p->demande));
}

}  // namespace merivo
