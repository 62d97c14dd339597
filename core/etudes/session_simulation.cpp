/*
 * Simulates a standalone PV study hour by hour and returns the outcome as JSON. The study is first
 * evaluated into a `Preparation`, which feeds both the fingerprint and the simulation, so the two
 * describe the same inputs. The capsule then comes from the configured supplier, and the result is
 * projected for display. Starting a run stops the previous one; the lock covers only the supplier
 * and the current stop source, not the computation.
 */
#include "etudes/session_simulation.h"

#include "commun/annulation.h"
#include "commun/erreurs.h"
#include "pv/evaluation.h"
#include "pv/lecture_simulation.h"
#include "pv/simulation.h"

namespace merivo::pv {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Either `entree` and `dimensionnement` are both set, or neither is and `motif` says why; `lancer`
// tests only `entree` before dereferencing both.
struct Preparation {
    std::optional<EntreeSimulationPvAutonome> entree;
    std::optional<ResultatDimensionnementPvAutonome> dimensionnement;
    std::string motif;  // quand il n'y a pas d'entrée
};

Preparation preparer(const SaisiePvAutonome& s) {
    Preparation p;
    const auto e = evaluerPvAutonome(s);
    if (!e.dimensionnement || !e.facteursPlan) {
        p.motif = "aucun dimensionnement : posez le point et listez au moins un appareil";
        return p;
    }
    if (auto* i = std::get_if<Indisponible>(&*e.dimensionnement)) {
        p.motif = i->motif;
        return p;
    }
    // `R` refers into the local `e`, so what must outlive this function is copied into `p`.
    const auto& R = std::get<ResultatDimensionnementPvAutonome>(*e.dimensionnement);
    EntreeSimulationPvAutonome x;
    x.appareils = s.appareils;
    x.puissanceChampKwc = R.puissanceChampKwc;
    x.capaciteBatterieKwh = R.capaciteBatterieKwh;
    x.batterie = presetBatterieEtude(s.batterie);
    x.pr = 0.75;
    x.inclinaisonDeg = s.plan.inclinaisonDeg;
    x.facteursPlan = *e.facteursPlan;
    p.entree = std::move(x);
    p.dimensionnement = R;
    return p;
}

// Feeds the fingerprint: a simulation input missing here could change the result while the
// fingerprint stayed the same. The array keeps list order, so reordering appliances changes it
// too.
json entreesJson(const EntreeSimulationPvAutonome& e) {
    json a = json::array();
    for (auto& x : e.appareils)
        a.push_back({{"nom", x.nom},
                     {"puissanceW", x.puissanceW},
                     {"heuresParJour", x.heuresParJour},
                     {"quantite", x.quantite},
                     {"moment", x.moment}});
    return {{"appareils", a},
            {"puissanceChampKwc", e.puissanceChampKwc},
            {"capaciteBatterieKwh", e.capaciteBatterieKwh},
            {"batterie",
             {{"profondeurDecharge", e.batterie.profondeurDecharge},
              {"rendementBatterie", e.batterie.rendementBatterie},
              {"rendementOnduleur", e.batterie.rendementOnduleur}}},
            {"pr", e.pr},
            {"inclinaisonDeg", e.inclinaisonDeg},
            {"facteursPlan", e.facteursPlan}};
}

std::string empreinteDe(const SaisiePvAutonome& s, const Preparation& p) {
    // json (et non ordered_json) : clés triées, comme la sérialisation stable.
    json point = nullptr;
    if (s.site.latitudeDeg && s.site.longitudeDeg) point = {{"lat", *s.site.latitudeDeg}, {"lon", *s.site.longitudeDeg}};
    // Two levels to unwrap: an absent choice and an explicitly empty one both give null.
    json codeSp = s.site.sousPrefecture && *s.site.sousPrefecture ? json(**s.site.sousPrefecture) : json(nullptr);
    return json{{"entreesSimulation", p.entree ? entreesJson(*p.entree) : json(nullptr)},
                {"codeSp", codeSp},
                {"calee", s.ressource && s.ressource->mode == "cale"},
                {"point", point}}
        .dump();
}

}  // namespace

std::string empreinteSimulation(const SaisiePvAutonome& saisie) { return empreinteDe(saisie, preparer(saisie)); }

// Parsing without exceptions turns malformed text into a discarded value, which is not an object,
// hence false. `{"codeSp":null}` also gives false; a string there gives true.
bool empreinteSurLaBase(std::string_view empreinte) {
    const auto j = json::parse(empreinte, nullptr, false);
    return j.is_object() && j.contains("codeSp") && j["codeSp"].is_string();
}


void SimulationsPvAutonome::definirFournisseur(Fournisseur fournisseur) {
    std::lock_guard v(verrou_);
    fournisseur_ = std::move(fournisseur);
}

// Returns a copy, so a slow read runs without the lock and a replacement affects only later
// fetches.
SimulationsPvAutonome::Fournisseur SimulationsPvAutonome::fournisseur() const {
    std::lock_guard v(verrou_);
    return fournisseur_;
}

// Only requests the stop, without waiting: the run ends at its next cancellation check.
void SimulationsPvAutonome::annuler() {
    std::lock_guard v(verrou_);
    courante_.request_stop();
}

ordered_json SimulationsPvAutonome::lancer(const SaisiePvAutonome& saisie,
                                          std::shared_ptr<const ResultatSimulationPvAutonome>* garde,
                                          const std::function<void()>& ressourceLue) {
    std::stop_source source;
    {
        std::lock_guard v(verrou_);
        // Stopping and replacing under one lock keeps `annuler` from slipping in between. The copy
        // shares its stop state with `source`, so it reaches this run.
        courante_.request_stop();
        courante_ = source;
    }
    const std::stop_token annulation = source.get_token();
    ++actives_;
    // Lowers the count on every exit, including an exception from `preparer`, which runs outside
    // the `try`.
    struct Sortie {
        std::atomic<int>& n;
        ~Sortie() { --n; }
    } sortie{actives_};

    const auto p = preparer(saisie);
    ordered_json o;
    o["empreinte"] = empreinteDe(saisie, p);
    if (!p.entree) {
        o["refus"] = p.motif;
        return o;
    }
    try {
        const auto source = fournisseur();
        if (!source) throw ErreurInterne("aucune source de ressource n'est branchée pour la simulation");
        const auto fichier = source(saisie);
        // Checked before the null test, so a run cancelled during the read ends as cancelled
        // rather than refused for a missing capsule.
        verifierAnnulation(annulation);
        if (!fichier) throw ErreurSimple("CAPSULE_ABSENTE", "capsule du site absente");
        if (ressourceLue) ressourceLue();
        const auto r = simulerPvAutonome(*p.entree, *fichier, annulation);
        verifierAnnulation(annulation);
        o["resultat"] = versJson(r);
        o["tauxMensuel"] = nombreJson(p.dimensionnement->tauxAutonomie);
        o["capaciteNominaleKwh"] = nombreJson(p.dimensionnement->capaciteBatterieKwh);
        o["profondeurDecharge"] = p.entree->batterie.profondeurDecharge;
        o["lecture"] = lectureSimulation(r, p.dimensionnement->tauxAutonomie, p.dimensionnement->capaciteBatterieKwh,
                                         p.entree->batterie.profondeurDecharge);
        // Set last: a refused or cancelled run leaves the caller's pointer untouched.
        if (garde) *garde = std::make_shared<const ResultatSimulationPvAutonome>(r);
    } catch (const CalculAnnule&) {
        // A fresh object drops the fingerprint and anything already filled in `o`.
        ordered_json a;
        a["annulee"] = true;
        return a;
    } catch (const std::exception& e) {
        // Ressource illisible, transposition incohérente, charge refusée… : la
        // page montre le message comme cause du refus.
        o["refus"] = e.what();
    }
    return o;
}

}  // namespace merivo::pv
