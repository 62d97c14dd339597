/*
 * Turns a site key into the solar resource of a study, either from the embedded base when the key
 * carries a pcode, or from the data server for a free point. Failures are not thrown to the
 * caller: they are caught, rewritten as JSON by versJson and returned in the IssueResolution
 * beside whatever succeeded. On the server route the verdict comes first and yields the
 * identifiers and coverage, then the capsule yields the file, and one can succeed without the
 * other. Both sources share couvertureEtude, so coverage has the same shape whichever route
 * produced it.
 */
#include "etudes/resolution.h"

#include "commun/erreur_fichier.h"
#include "commun/erreurs.h"
#include "connexion/erreurs_connexion.h"
#include "connexion/route_serveur.h"
#include "etudes/analyse_ressource.h"
#include "etudes/reprises.h"
#include "reference/base.h"
#include "ressource/capsule.h"

namespace merivo {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

// Membres d'une CouvertureSite d'étude, dans leur ordre.
constexpr const char* membresCouverture[] = {
    "localiteNom",        "distanceKm",        "celluleLatMin",      "celluleLonMin",  "memeCellule",
    "couvert",            "stationCalageCode", "distanceStationKm",  "ancreCalage",    "ancreLibelle",
    "ancrePays",          "versionCalage",     "residuGhiMedianPct", "residuGhiP80Pct", "residuDniMedianPct",
    "residuDniP80Pct",    "dphiGhi",           "ancreDni",           "dphiDni"};

// A json object keeps its keys sorted, so a nested object arrives here in that order; only keys
// inserted directly into an ojson keep their writing order.
ojson versOrdonne(const json& j) { return ojson(j); }

}  // namespace

// The key set is fixed: a member absent from `c` is written as null rather than skipped, so
// readers can rely on each key being there.
ojson couvertureEtude(const json& c, const json& saisons, const std::optional<json>& reserves) {
    ojson o;
    for (const char* m : membresCouverture) o[m] = c.contains(m) ? versOrdonne(c[m]) : ojson(nullptr);
    ojson s = ojson::array();
    if (saisons.is_array())
        for (const auto& x : saisons) s.push_back({{"nom", versOrdonne(x["nom"])}, {"mois", versOrdonne(x["mois"])}, {"biais", versOrdonne(x["biais"])}});
    o["saisons"] = std::move(s);
    // Null means the reserves are not known, whereas a known but empty object gives documentees
    // false, null texts and an empty items list.
    if (!reserves) {
        o["reserves"] = nullptr;
    } else {
        const auto& r = *reserves;
        auto texteOuNul = [&](const char* cle) { return r.contains(cle) && r[cle].is_string() ? ojson(r[cle]) : ojson(nullptr); };
        ojson items = ojson::array();
        if (r.contains("reserves"))
            for (const auto& x : r["reserves"]) items.push_back({{"cle", x["cle"]}, {"titre", x["titre"]}, {"texte", x["texte"]}});
        o["reserves"] = {{"documentees", r.value("documentees", false)},
                         {"correctionGhi", texteOuNul("correction_ghi")},
                         {"orlenneVersion", texteOuNul("orlenne_version")},
                         {"licence", texteOuNul("licence")},
                         {"items", std::move(items)}};
    }
    return o;
}

RessourceEtude identifiantsSousPrefecture(const SousPrefecture& sp, bool calee, std::optional<SousPrefectureChoisie> choix,
                                          CacheCapsules& capsules) {
    const auto& base = baseSousPrefectures();
    RessourceEtude r;
    r.editionId = editionBase(base);
    r.serieClimatologie = sp.pcode + "_ghi_normale_1991_2020";
    // Without calibration, serieSol and couverture are left as RessourceEtude initialises them.
    // With it, a calibration version "v2" and donors "A" and "B" give the ground series "v2:A+B".
    if (calee) {
        std::string donneurs;
        for (const auto& d : sp.donneursGhi) donneurs += (donneurs.empty() ? "" : "+") + d;
        r.serieSol = base.versionCalage + ":" + donneurs;
        const auto verdict = capsules.verdictSousPrefecture(sp.pcode);
        // A JSON null must become nullopt: wrapped in the optional it would count as known
        // reserves, and value() throws on a null.
        r.couverture = couvertureEtude(*verdict, (*verdict)["saisons"], (*verdict)["reserves"].is_null()
                                                                           ? std::nullopt
                                                                           : std::optional<json>((*verdict)["reserves"]));
    }
    r.sousPrefecture = std::move(choix);
    return r;
}

json versJson(const std::exception& e) {
    json j;
    const auto* d = dynamic_cast<const ErreurDomaine*>(&e);
    if (d) {
        j["type"] = d->type();
        if (!d->code().empty()) j["code"] = d->code();
    } else {
        j["type"] = "Error";
    }
    // La carte de ressource et la provenance montrent le message de l'erreur
    // tel que le client l'a écrit (« Socle /v1/etudes/capsule a échoué
    // (status 503). ») : la phrase de la connexion n'est que celle de la
    // barre d'état et du panneau de connexion. Un échec du disque se dit en
    // français, fichier et cause.
    j["message"] = phraseErreurSysteme(e).value_or(e.what());
    // The status is added only for an HTTP error that actually carries one; otherwise the key is
    // absent, not null.
    if (const auto* h = dynamic_cast<const TavikHttpError*>(&e); h && h->status()) j["status"] = *h->status();
    return j;
}

IssueResolution resoudreRessource(const CleSite& cle, const ContexteEtudes& ctx,
                                  const std::function<bool(int)>& attendre) {
    IssueResolution issue;
    // This branch fills only the file or the error, leaving identifiants and resolutionSite empty,
    // and never calls `attendre`.
    if (cle.pcode) {
        try {
            auto& capsules = ctx.capsules;
            const auto capsule = capsules.capsuleSousPrefecture(*cle.pcode, cle.calee);
            FichierTavik f;
            f.analyse = analyserCapsule(capsules, capsule.poignee);
            // Records which site the text was served to, the condition for using it in the
            // calculation.
            f.servi = cle;
            issue.fichier = std::move(f);
        } catch (const std::exception& e) {
            issue.erreur = versJson(e);
        }
        return issue;
    }
    if (!ctx.routeServeur) {
        issue.erreur = json{{"type", "Error"}, {"message", "Le serveur de données n'est pas joignable ici."}};
        return issue;
    }
    auto& route = *ctx.routeServeur;
    const double lat = cle.latitudeDeg, lon = cle.longitudeDeg;
    // Held apart so that a failed verdict does not stop the capsule request. If the capsule then
    // succeeds, erreur stays empty and the missing identifiants are the sign of the failure.
    std::optional<json> erreurVerdict;
    try {
        // At most three calls, with attendre(0) and attendre(1) between them; if either returns
        // false, the last exception goes to the outer catch.
        const json verdict = avecReprises([&] { return route.verdictCouverture(lat, lon); }, attendre);
        RessourceEtude ids;
        const auto& resolution = verdict["resolution"];
        if (resolution.is_object()) issue.resolutionSite = resolution;
        // contains() returns false on anything but an object, so a null resolution passes through
        // here without throwing.
        if (resolution.contains("serieClimatologie") && resolution["serieClimatologie"].is_string())
            ids.serieClimatologie = resolution["serieClimatologie"].get<std::string>();
        const auto& couverture = verdict["couverture"];
        if (couverture.is_object()) {
            if (couverture.contains("serieSol") && couverture["serieSol"].is_string())
                ids.serieSol = couverture["serieSol"].get<std::string>();
            std::optional<json> reserves;
            try {
                // Asked once, without retries: a failure leaves the optional empty and the
                // coverage gets "reserves": null.
                reserves = route.reserves();
            } catch (const std::exception&) {
                // Sans réserves, la couverture reste montrable ; elles suivront.
            }
            ids.couverture = couvertureEtude(couverture, verdict["saisonsCalage"], reserves);
        }
        try {
            // Only an ErreurDomaine is absorbed here; another exception reaches the outer catch
            // and the identifiers gathered so far are dropped.
            if (ctx.editionServeur) ids.editionId = ctx.editionServeur();
        } catch (const ErreurDomaine&) {
            // Un serveur qui ne dit pas son édition laisse l'identifiant vide ;
            // la résolution elle-même a réussi.
        }
        // Assigned last, so the caller receives either the finished identifiers or none.
        issue.identifiants = std::move(ids);
    } catch (const std::exception& e) {
        erreurVerdict = versJson(e);
    }
    try {
        const auto capsule = avecReprises([&] { return route.capsulePoint(lat, lon); }, attendre);
        // Reading the text and building the file sit outside avecReprises: a failure here is
        // reported at once, without fetching the capsule again.
        issue.fichier = fichierTavik(route.texte(capsule.poignee), cle);
    } catch (const std::exception& e) {
        issue.erreur = versJson(e);
    }
    if (!issue.erreur && erreurVerdict && !issue.fichier) issue.erreur = erreurVerdict;
    return issue;
}

}  // namespace merivo
