/*
 * Turns a study into the engine's input, runs the sizing on it and later tells whether a stored
 * result still matches the study. assemblerEntrees builds the input from the study and its
 * resource file, empreinteEntrees hashes it, and dimensionnerEtude keeps the hash with the result.
 * fraicheurResultat rebuilds the input from the current study and compares hashes, so what is left
 * out of the input, such as the group's emission factor, cannot make a result stale. lancerCalcul
 * wraps the run and turns exceptions into an outcome the caller can read.
 */
#include "etudes/entrees_etude.h"

#include <chrono>

#include "commun/erreurs.h"
#include "etudes/canonique.h"
#include "texte/format_fr.h"

namespace merivo {

using nlohmann::json;

// The power is optional in the study but required by the engine, hence the throw before the
// dereference.
GroupeEntrees groupeEntrees(const GroupeMinireseau& g) {
    if (!g.puissanceKw) throw ErreurInterne("groupe present sans puissance posee : etude incomplete, non assemblable");
    return {*g.puissanceKw, g.chargeMinimale, g.disponibilite};
}

PlanPoa planEntrees(const PlanCapteursMinireseau& plan, const SiteEtude& site) {
    if (!site.latitudeDeg) throw ErreurInterne("plan actif sans site pose : etude incomplete, non assemblable");
    return {*site.latitudeDeg, plan.orientationDeg, plan.fractionDiffuse, plan.albedo};
}

EntreesAssemblees assemblerEntrees(const EtudeMinireseau& e, const FichierRessource& fichier) {
    EntreesAssemblees a;
    // The site's identity stays beside the engine input, so its name takes no part in the
    // fingerprint.
    a.identite = e.site;
    auto& x = a.entrees;
    x.horizon = e.horizon;
    x.ressource = fichier.ressource;
    x.corrections = fichier.corrections;
    x.champ = e.champ;
    // The field block is copied whole, then its plan is cleared, so that e.plan.actif alone
    // decides whether the engine gets one.
    x.champ.plan = std::nullopt;
    if (e.plan.actif) x.champ.plan = planEntrees(e.plan, e.site);
    x.charge = e.charge;
    x.stockage = e.stockage;
    if (e.groupe) x.groupe = groupeEntrees(*e.groupe);
    x.grille = {valeursAxe(e.grille.champ), valeursAxe(e.grille.stockage)};
    x.cible = e.cible;
    x.selection = e.selection;
    x.echellesCharge = e.echellesCharge;
    return a;
}

// Axes enter as expanded values, so an automatic and a manual grid with the same values hash
// alike. Posts go into an array, so their order counts, and so do their names.
std::string empreinteEntrees(const EntreesMoteur& x, const std::string& empreinteRessource) {
    // `json` range ses membres dans l'ordre des octets : c'est l'ordre canonique.
    json champ{{"pr", x.champ.pr},
               {"conventionPr", x.champ.conventionPr},
               {"inclinaisonDeg", x.champ.inclinaisonDeg},
               {"degradationAnnuelle", x.champ.degradationAnnuelle}};
    if (x.champ.plan)
        champ["plan"] = {{"latitudeDeg", x.champ.plan->latitudeDeg},
                         {"orientationDeg", x.champ.plan->orientationDeg},
                         {"fractionDiffuse", x.champ.plan->fractionDiffuse},
                         {"albedo", x.champ.plan->albedo}};
    json postes = json::array();
    for (const auto& p : x.charge.postes)
        postes.push_back({{"nom", p.nom}, {"energieJourKwh", p.energieJourKwh}, {"profil24", p.profil24}});
    json stockage{{"etaCharge", x.stockage.etaCharge},
                  {"etaDecharge", x.stockage.etaDecharge},
                  {"profondeurDecharge", x.stockage.profondeurDecharge},
                  {"vieillissementAnnuel", x.stockage.vieillissementAnnuel}};
    // Optional members are written when set and otherwise left out, which keeps an unset limit
    // distinct from a limit of any value.
    if (x.stockage.puissanceChargeMaxKw) stockage["puissanceChargeMaxKw"] = *x.stockage.puissanceChargeMaxKw;
    if (x.stockage.puissanceDechargeMaxKw) stockage["puissanceDechargeMaxKw"] = *x.stockage.puissanceDechargeMaxKw;
    json cible{{"lpsp", x.cible.lpsp}};
    if (x.cible.lpspPuissance) cible["lpspPuissance"] = *x.cible.lpspPuissance;
    json selection{{"coutParKwc", x.selection.coutParKwc}, {"coutParKwhUtile", x.selection.coutParKwhUtile}};
    if (x.selection.margeCransRecommandation)
        selection["margeCransRecommandation"] = *x.selection.margeCransRecommandation;
    json e{{"horizon", {{"annees", x.horizon.annees}}},
           {"ressource", empreinteRessource},
           {"champ", champ},
           {"charge",
            {{"postes", postes},
             {"facteurParMois", x.charge.facteurParMois},
             {"croissance", {{"facteurParAnnee", x.charge.croissance.facteurParAnnee}}}}},
           {"stockage", stockage},
           {"grille", {{"champsKwc", x.grille.champsKwc}, {"stockagesKwh", x.grille.stockagesKwh}}},
           {"cible", cible},
           {"selection", selection}};
    if (x.groupe)
        e["groupe"] = {{"puissanceKw", x.groupe->puissanceKw},
                       {"chargeMinimale", x.groupe->chargeMinimale},
                       {"disponibilite", x.groupe->disponibilite}};
    if (x.echellesCharge) e["echellesCharge"] = *x.echellesCharge;
    // Les corrections sont comprises dans l'empreinte du bloc de ressource.
    return empreinteCanonique([&](EcrivainCanonique& w) { w.valeur(e); });
}

std::optional<std::string> empreinteFichierEtude(const EtudeMinireseau& etude) {
    // This test has to stay ahead of the hashing: a file found here is what allows analyse to be
    // dereferenced below.
    const auto* f = fichierEffectif(etude);
    if (!f) return std::nullopt;
    // A study that does not assemble has no fingerprint, and fraicheurResultat reads that as
    // stale.
    try {
        return empreinteEntrees(assemblerEntrees(etude, *f).entrees, etude.fichierTavik.analyse->empreinteRessource);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

const char* texteFraicheur(FraicheurResultat f) {
    switch (f) {
        case FraicheurResultat::frais: return "frais";
        case FraicheurResultat::perime: return "perime";
        case FraicheurResultat::nonCertifie: return "non_certifie";
    }
    return "non_certifie";
}

FraicheurResultat fraicheurResultat(const std::string& empreinte, const EtudeMinireseau& etude) {
    // « Non certifié » dit à l'écran que le fichier de ressource a été retiré :
    // seule son absence (ou un texte illisible, ou servi pour un autre site)
    // le mérite. Une étude qui ne s'assemble plus (axe démesuré d'une grille
    // manuelle, groupe sans puissance) ne donne pas l'entrée qui a été
    // calculée, puisque celle-ci s'assemblait : le résultat est périmé.
    if (!fichierEffectif(etude)) return FraicheurResultat::nonCertifie;
    const auto actuelle = empreinteFichierEtude(etude);
    return actuelle && *actuelle == empreinte ? FraicheurResultat::frais : FraicheurResultat::perime;
}

ResultatRange dimensionnerEtude(const EtudeMinireseau& etude, std::stop_token arret, PoolTravail* pool,
                                TamponsCalcul* tampons) {
    const auto* f = fichierEffectif(etude);
    // A file that is present but whose analysis holds no readable content raises its own error
    // text; the other cases share the unresolved-resource refusal.
    if (!f) {
        const auto& a = etude.fichierTavik.analyse;
        if (etude.fichierTavik.present() && a && !a->fichier) throw ErreurSimple("CAPSULE_ILLISIBLE", a->erreur);
        throw ErreurSimple("RESSOURCE_NON_RESOLUE", "ressource du site non résolue : le calcul attend le fichier de ressource du site");
    }
    const auto assemblees = assemblerEntrees(etude, *f);
    OptionsCalcul options;
    options.balayage.annulation = arret;
    options.pool = pool;
    options.tampons = tampons;
    ResultatRange r;
    r.resultat = dimensionnerMinireseau(assemblees.entrees, options);
    // Une annulation arrivée après la dernière étape ne doit pas passer pour
    // un résultat.
    if (arret.stop_requested()) throw CalculAnnule{};
    // Hashes the very input that was computed, not a second assembly, so an unchanged study gives
    // the same hash in fraicheurResultat.
    r.empreinte = empreinteEntrees(assemblees.entrees, etude.fichierTavik.analyse->empreinteRessource);
    // Target and grid travel with the result, since the study can be edited afterwards; ecranRail
    // reads the target from here.
    r.cible = assemblees.entrees.cible;
    r.grille = assemblees.entrees.grille;
    return r;
}

IssueCalcul lancerCalcul(const EtudeMinireseau& etude, std::stop_token arret, PoolTravail* pool,
                         TamponsCalcul* tampons) {
    // A steady clock is not moved by changes of system time. The duration covers assembly, sizing
    // and hashing.
    const auto debut = std::chrono::steady_clock::now();
    IssueCalcul issue;
    try {
        ResultatRange r = dimensionnerEtude(etude, arret, pool, tampons);
        r.dureeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - debut).count();
        issue.range = std::move(r);
    } catch (const CalculAnnule&) {
        // This handler comes before the general one so that a stop sets annule and is not reported
        // as a refusal, whatever base class CalculAnnule has.
        issue.annule = true;
    } catch (const std::exception& e) {
        issue.refus = virguleDecimale(e.what());
    } catch (...) {
        issue.refus = "Erreur inconnue pendant le calcul.";
    }
    return issue;
}

}  // namespace merivo
