#include "minireseau/calcul.h"

#include <chrono>

#include "commun/erreurs.h"
#include "minireseau/json_moteur.h"
#include "ressource/fichier_ressource.h"
#include "ressource/horaire.h"
#include "texte/format_fr.h"

namespace merivo {

using json = nlohmann::json;

ResultatRange dimensionnerEtude(const json& demande, const OptionsCalcul& options) {
    if (!demande.is_object() || !demande.contains("entrees"))
        throw ErreurEntree("ARGUMENTS_INVALIDES", "Entrée du moteur absente.", json{{"chemin", "entrees"}});
    std::optional<FichierRessource> fichier;
    if (demande.contains("fichierRessource") && !demande["fichierRessource"].is_null()) {
        if (!demande["fichierRessource"].is_string())
            throw ErreurEntree("ARGUMENTS_INVALIDES", "Le fichier de ressource doit être un texte.",
                               json{{"chemin", "fichierRessource"}});
        fichier = lireFichierRessource(demande["fichierRessource"].get_ref<const std::string&>());
    }
    const EntreesMoteur entrees = entreesDepuisJson(demande["entrees"], fichier ? &*fichier : nullptr);
    ResultatRange r;
    r.resultat = dimensionnerMinireseau(entrees, options);
    // L'empreinte ne couvre que ce qui fait le calcul, pas l'étude qui le demande.
    json calcul{{"entrees", demande["entrees"]}};
    if (demande.contains("fichierRessource")) calcul["fichierRessource"] = demande["fichierRessource"];
    const std::string canonique = jsonCanoniqueMoteur(calcul);
    r.empreinte = empreinteSha256(std::span(reinterpret_cast<const std::uint8_t*>(canonique.data()), canonique.size()));
    r.cible = entrees.cible;
    r.grille = entrees.grille;
    return r;
}

IssueCalcul lancerCalcul(const json& demande, const OptionsCalcul& options) {
    const auto debut = std::chrono::steady_clock::now();
    IssueCalcul issue;
    try {
        ResultatRange r = dimensionnerEtude(demande, options);
        r.dureeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - debut).count();
        issue.range = std::move(r);
    } catch (const CalculAnnule&) {
        issue.annule = true;
    } catch (const std::exception& e) {
        issue.refus = virguleDecimale(e.what());
    } catch (...) {
        issue.refus = "Erreur inconnue pendant le calcul.";
    }
    return issue;
}

nlohmann::ordered_json jsonIssue(const IssueCalcul& issue) {
    using ojson = nlohmann::ordered_json;
    if (issue.annule) return ojson{{"annule", true}};
    if (issue.refus) return ojson{{"refus", *issue.refus}};
    const ResultatRange& r = *issue.range;
    return ojson{{"resultat", jsonResultat(r.resultat)},
                 {"empreinte", r.empreinte},
                 {"cible", jsonCible(r.cible)},
                 {"grille", jsonGrille(r.grille)},
                 {"dureeMs", r.dureeMs}};
}

PoolTravail& GestionnaireCalculs::pool() {
    std::lock_guard verrou(verrou_);
    if (!pool_) pool_ = std::make_unique<PoolTravail>();
    return *pool_;
}

nlohmann::ordered_json GestionnaireCalculs::calculer(const std::string& etude, const json& demande) {
    std::stop_source annulation;
    {
        std::lock_guard verrou(verrou_);
        if (enCours_.count(etude)) return {{"refus", "Un calcul est déjà en cours pour cette étude."}};
        enCours_.emplace(etude, annulation);
    }
    OptionsCalcul options;
    options.balayage.annulation = annulation.get_token();
    options.pool = &pool();
    const IssueCalcul issue = lancerCalcul(demande, options);
    {
        std::lock_guard verrou(verrou_);
        enCours_.erase(etude);
    }
    return jsonIssue(issue);
}

bool GestionnaireCalculs::annuler(const std::string& etude) {
    std::lock_guard verrou(verrou_);
    auto it = enCours_.find(etude);
    if (it == enCours_.end()) return false;
    it->second.request_stop();
    return true;
}

}  // namespace merivo
