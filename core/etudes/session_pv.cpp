#include "etudes/session_pv.h"

#include <algorithm>
#include <array>

#include "commun/erreurs.h"
#include "etudes/arguments.h"
#include "commun/uuid.h"
#include "etudes/chemins.h"
#include "etudes/suivi_modifications.h"
#include "pv/evaluation.h"

namespace merivo {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

// Ce qui distingue les deux modules, au même endroit.
template <class Saisie>
struct Traits;

template <>
struct Traits<pv::SaisiePvAutonome> {
    static constexpr ModuleEtude module = ModuleEtude::pvAutonome;
    static constexpr std::array<std::string_view, 5> etapes{"site", "consommation", "reglages", "resultat", "simulation"};
    static pv::SaisiePvAutonome parDefaut() { return pv::saisiePvAutonomeParDefaut(); }
    static pv::SaisiePvAutonome depuisJson(const json& j) { return pv::saisiePvAutonomeDepuisJson(j); }
    static ojson evaluation(const pv::SaisiePvAutonome& s) {
        auto r = pv::versJson(pv::evaluerPvAutonome(s), s);
        r["empreinteSimulation"] = pv::empreinteSimulation(s);
        return r;
    }
};

template <>
struct Traits<pv::SaisiePvChamp> {
    static constexpr ModuleEtude module = ModuleEtude::pvChamp;
    static constexpr std::array<std::string_view, 7> etapes{"site", "cible", "module", "onduleur",
                                                           "pertes", "resultat", "nomenclature"};
    static pv::SaisiePvChamp parDefaut() { return pv::saisiePvChampParDefaut(); }
    static pv::SaisiePvChamp depuisJson(const json& j) { return pv::saisiePvChampDepuisJson(j); }
    static ojson evaluation(const pv::SaisiePvChamp& s) { return pv::versJson(pv::evaluerPvChamp(s), s); }
};

// Le site et la ressource d'un document PV s'écrivent par les intentions du
// site (choix de sous-préfecture, point posé) : la vue ne pose pas une
// ressource elle-même.
const std::vector<std::string_view> modifiablesAutonome{"site.nom",      "plan",     "appareils", "joursAutonomie",
                                                        "batterie",      "moduleWc", "couts"};
const std::vector<std::string_view> modifiablesChamp{"site.nom",          "plan",   "kWcCible", "temperaturesSaisies",
                                                     "hseMoyenneSaisie",  "module", "onduleur", "pertes",
                                                     "nomenclature"};

template <class Saisie>
void assurerPartage(Saisie& s) {
    if (!s.partage) s.partage = pv::PartageEtude{nouvelUuid(), false};
}

}  // namespace

template <class Saisie>
const std::map<std::string, typename SessionPv<Saisie>::Intention, std::less<>>& SessionPv<Saisie>::intentions() {
    static const auto table = [] {
        std::map<std::string, Intention, std::less<>> t;
        t["fixerConfidentialite"] = [](Saisie& s, std::string&, const json& a) {
            const bool c = lireArguments(a, [](const LecteurJson& l) { return l.booleen("confidentielle"); });
            s.partage = pv::PartageEtude{s.partage ? s.partage->uid : nouvelUuid(), c};
        };
        t["choisirEtape"] = [](Saisie&, std::string& etape, const json& a) {
            const auto e = lireArguments(a, [](const LecteurJson& l) { return l.texte("etape"); });
            const auto& etapes = Traits<Saisie>::etapes;
            if (std::find(etapes.begin(), etapes.end(), e) == etapes.end())
                throw ErreurEntree("ARGUMENTS_INVALIDES", "Étape inconnue : « " + e + " ».");
            etape = e;
        };
        if constexpr (std::is_same_v<Saisie, pv::SaisiePvAutonome>) {
            // Chaque prix encore égal au défaut de l'ancienne monnaie prend
            // celui de la nouvelle ; un prix saisi garde son nombre.
            t["choisirMonnaie"] = [](Saisie& s, std::string&, const json& a) {
                const auto m = lireArguments(a, [](const LecteurJson& l) { return l.parmi("monnaie", {"GNF", "USD", "EUR", "XOF"}); });
                auto& c = s.couts;
                using pv::ClePrix;
                c.kwcInstalle = pv::convertirPrixDefaut(c.kwcInstalle, ClePrix::kwcInstalle, s.monnaie, m);
                c.kwhBatterie = pv::convertirPrixDefaut(c.kwhBatterie, ClePrix::kwhBatterie, s.monnaie, m);
                c.onduleurParKw = pv::convertirPrixDefaut(c.onduleurParKw, ClePrix::onduleurParKw, s.monnaie, m);
                c.kwhEvite = pv::convertirPrixDefaut(c.kwhEvite, ClePrix::kwhEvite, s.monnaie, m);
                s.monnaie = m;
            };
        }
        return t;
    }();
    return table;
}

template <class Saisie>
SessionPv<Saisie>::SessionPv(ContexteEtudes contexte) : contexte_(std::move(contexte)), etape_("site") {}

template <class Saisie>
SessionPv<Saisie>::~SessionPv() {
    simulations_.annuler();
    if (filSimulation_.joinable()) filSimulation_.join();
}

template <class Saisie>
Saisie& SessionPv<Saisie>::document() {
    if (!saisie_) {
        auto s = Traits<Saisie>::parDefaut();
        assurerPartage(s);
        saisie_ = std::move(s);
        contexte_.suivi.noterEmpreinte(Traits<Saisie>::module, serialiserStable(pv::versJson(*saisie_)));
    }
    return *saisie_;
}

template <class Saisie>
void SessionPv<Saisie>::ecrire(Saisie s) {
    assurerPartage(s);
    saisie_ = std::move(s);
    ++revision_;
    contexte_.suivi.noterEmpreinte(Traits<Saisie>::module, serialiserStable(pv::versJson(*saisie_)));
}

template <class Saisie>
ojson SessionPv<Saisie>::etat() {
    std::lock_guard l(verrou_);
    document();
    return projection();
}

template <class Saisie>
ojson SessionPv<Saisie>::modifier(std::string_view chemin, const std::optional<json>& valeur) {
    std::lock_guard l(verrou_);
    const auto& modifiables =
        std::is_same_v<Saisie, pv::SaisiePvAutonome> ? modifiablesAutonome : modifiablesChamp;
    ecrire(modifierAuChemin<Saisie>(
        document(), chemin, valeur, [](const Saisie& s) { return pv::versJson(s); },
        [](const json& j) { return Traits<Saisie>::depuisJson(j); }, modifiables));
    return projection();
}

template <class Saisie>
ojson SessionPv<Saisie>::intention(std::string_view nom, const json& args) {
    const auto& table = intentions();
    const auto it = table.find(nom);
    if (it == table.end()) throw ErreurEntree("ARGUMENTS_INVALIDES", "Intention inconnue : « " + std::string(nom) + " ».");
    std::lock_guard l(verrou_);
    auto s = document();
    auto etape = etape_;
    it->second(s, etape, args.is_object() ? args : json::object());
    etape_ = etape;
    ecrire(std::move(s));
    return projection();
}

template <class Saisie>
ojson SessionPv<Saisie>::nouvelle() {
    std::lock_guard l(verrou_);
    ++generation_;
    simulations_.annuler();
    auto s = Traits<Saisie>::parDefaut();
    assurerPartage(s);
    saisie_ = std::move(s);
    etape_ = "site";
    simulation_.reset();
    ++revision_;
    auto& suivi = contexte_.suivi;
    suivi.definirCheminEtude(Traits<Saisie>::module, std::nullopt);
    suivi.definirBase(Traits<Saisie>::module, serialiserStable(pv::versJson(*saisie_)));
    suivi.recommencerEcran(Traits<Saisie>::module);
    return projection();
}

template <class Saisie>
ojson SessionPv<Saisie>::ouvrir(Saisie s) {
    std::lock_guard l(verrou_);
    ++generation_;
    simulations_.annuler();
    assurerPartage(s);
    saisie_ = std::move(s);
    etape_ = "resultat";
    simulation_.reset();
    ++revision_;
    contexte_.suivi.definirBase(Traits<Saisie>::module, serialiserStable(pv::versJson(*saisie_)));
    contexte_.suivi.recommencerEcran(Traits<Saisie>::module);
    return projection();
}

template <class Saisie>
ojson SessionPv<Saisie>::calculer() {
    if constexpr (!std::is_same_v<Saisie, pv::SaisiePvAutonome>) {
        throw ErreurSimple("La conception d'un champ PV se calcule à chaque modification : rien à lancer.");
    } else {
        ojson proj;
        Saisie instantane;
        std::uint64_t generation = 0;
        {
            std::lock_guard l(verrou_);
            if (simulationEnCours_) throw ErreurSimple("Une simulation est déjà en cours pour cette étude.");
            instantane = document();
            generation = generation_;
            simulationEnCours_ = true;
            ++revision_;
            proj = projection();
        }
        if (filSimulation_.joinable()) filSimulation_.join();
        filSimulation_ = std::jthread([this, generation, s = std::move(instantane)] {
            finirSimulation(generation, simulations_.lancer(s));
        });
        return proj;
    }
}

template <class Saisie>
void SessionPv<Saisie>::finirSimulation(std::uint64_t generation, ojson issue) {
    ojson proj;
    {
        std::lock_guard l(verrou_);
        simulationEnCours_ = false;
        // Une simulation annulée ou lancée pour une autre étude ne se pose pas ;
        // une simulation d'un état antérieur se pose, marquée périmée par son
        // empreinte.
        if (generation == generation_ && !issue.contains("annulee")) simulation_ = std::move(issue);
        ++revision_;
        proj = projection();
    }
    if (contexte_.emettre) contexte_.emettre("etude.changement", json(proj));
}

template <class Saisie>
ojson SessionPv<Saisie>::annuler() {
    std::lock_guard l(verrou_);
    document();
    simulations_.annuler();
    return projection();
}

template <class Saisie>
ojson SessionPv<Saisie>::resultat() {
    std::lock_guard l(verrou_);
    return simulation_ ? *simulation_ : ojson(nullptr);
}

template <class Saisie>
Saisie SessionPv<Saisie>::saisie() const {
    std::lock_guard l(verrou_);
    return saisie_ ? *saisie_ : Traits<Saisie>::parDefaut();
}

template <class Saisie>
void SessionPv<Saisie>::definirFournisseur(pv::SimulationsPvAutonome::Fournisseur fournisseur) {
    simulations_.definirFournisseur(std::move(fournisseur));
}

template <class Saisie>
void SessionPv<Saisie>::attendreRepos() {
    for (;;) {
        {
            std::lock_guard l(verrou_);
            if (!simulationEnCours_) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (filSimulation_.joinable()) filSimulation_.join();
}

template <class Saisie>
ojson SessionPv<Saisie>::projection() const {
    const auto& s = *saisie_;
    ojson p;
    p["module"] = idModule(Traits<Saisie>::module);
    p["revision"] = revision_;
    p["generation"] = generation_;
    p["etapeActive"] = etape_;
    p["saisie"] = pv::versJson(s);
    p["evaluation"] = Traits<Saisie>::evaluation(s);
    if constexpr (std::is_same_v<Saisie, pv::SaisiePvAutonome>) {
        ojson sim;
        sim["enCours"] = simulationEnCours_;
        sim["present"] = simulation_.has_value();
        sim["refus"] = simulation_ && simulation_->contains("refus") ? (*simulation_)["refus"] : ojson(nullptr);
        sim["perimee"] = simulation_ && (*simulation_)["empreinte"] != p["evaluation"]["empreinteSimulation"];
        p["simulation"] = std::move(sim);
    }
    return p;
}

template class SessionPv<pv::SaisiePvAutonome>;
template class SessionPv<pv::SaisiePvChamp>;

}  // namespace merivo
