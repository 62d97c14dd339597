#include "etudes/session_pv.h"

#include <algorithm>
#include <array>

#include <cmath>
#include <limits>

#include "commun/erreurs.h"
#include "commun/utf8.h"
#include "commun/uuid.h"
#include "connexion/erreurs_connexion.h"
#include "connexion/route_serveur.h"
#include "etudes/analyse_ressource.h"
#include "etudes/intentions.h"
#include "etudes/bornes.h"
#include "etudes/chemins.h"
#include "etudes/reprises.h"
#include "etudes/resolution.h"
#include "etudes/suivi_modifications.h"
#include "pv/evaluation.h"
#include "pv/site.h"
#include "pv/site_base.h"
#include "reference/base.h"
#include "reference/libelles.h"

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
    static pv::SaisiePvAutonome saisieDepuisJson(const json& j) { return pv::saisiePvAutonomeDepuisJson(j); }
    static ojson evaluation(const pv::SaisiePvAutonome& s, const std::optional<std::string>& refus) {
        auto r = pv::versJson(pv::evaluerPvAutonome(s, refus), s);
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
    static pv::SaisiePvChamp saisieDepuisJson(const json& j) { return pv::saisiePvChampDepuisJson(j); }
    static ojson evaluation(const pv::SaisiePvChamp& s, const std::optional<std::string>& refus) {
        return pv::versJson(pv::evaluerPvChamp(s, refus), s);
    }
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

// Un appareil d'une étude chargée, tel que la page le tient : une part de
// nuit qu'un fichier ancien tient est lue puis laissée, la part de nuit
// suivant toujours le moment d'usage ; l'enregistrement suivant ne la récrit
// pas.
pv::Appareil ligneAppareil(pv::Appareil a) {
    a.partNuit.reset();
    return a;
}
void chargerAppareils(pv::SaisiePvAutonome& s) {
    for (auto& a : s.appareils) a = ligneAppareil(std::move(a));
}
void chargerAppareils(pv::SaisiePvChamp&) {}

// La sous-préfecture choisie du site, ou rien (membre absent, null ou code
// inconnu de la base).
const SousPrefecture* sousPrefectureChoisie(const pv::SiteEtudePv& site) {
    if (!site.sousPrefecture || !*site.sousPrefecture) return nullptr;
    return trouverSousPrefecture(**site.sousPrefecture);
}

// Le calage demandé ne se lit que sur une sous-préfecture choisie : sa
// ressource en vigueur est calée.
template <class Saisie>
bool caleeDemandee(const Saisie& s) {
    return sousPrefectureChoisie(s.site) && s.ressource && s.ressource->mode == "cale";
}

// Un point libre attend sa ressource : point posé, aucune sous-préfecture,
// aucune ressource tenue (celle d'une étude rouverte reste en vigueur).
template <class Saisie>
std::optional<std::pair<double, double>> pointEnAttente(const Saisie& s) {
    if (s.ressource || !s.site.latitudeDeg || !s.site.longitudeDeg || sousPrefectureChoisie(s.site)) return std::nullopt;
    return std::pair{*s.site.latitudeDeg, *s.site.longitudeDeg};
}

// La ressource mensuelle d'un point libre, servie par le serveur de données
// (calée quand le point est couvert et qu'un jeton de calage est tenu).
pv::RessourcePv ressourcePoint(double lat, double lon, RouteServeur* route) {
    if (!route) throw ErreurSimple("SERVEUR_ABSENT", "Le serveur de données n'est pas joignable ici.");
    const auto capsule = route->capsulePoint(lat, lon);
    const auto analyse = analyserTexte(route->texte(capsule.poignee));
    if (!analyse->fichier) throw ErreurSimple("CAPSULE_ILLISIBLE", "Le fichier servi au point est illisible : " + analyse->erreur + ".");
    return pv::ressourceDepuisCapsule(*analyse->fichier);
}

// La cause d'une lecture échouée, en une phrase française : celle du client
// des serveurs pour un refus ou une réponse fautive, sinon le message même
// (réseau injoignable, fichier servi illisible, serveur absent).
std::string causeLecture(const std::exception& e) {
    if (dynamic_cast<const TavikHttpError*>(&e) || dynamic_cast<const TavikValidationError*>(&e) ||
        dynamic_cast<const TavikClientNonConfigureError*>(&e))
        return messageErreurConnexion(e);
    if (const auto* f = dynamic_cast<const ErreurMinireseau*>(&e))
        return std::string("Le fichier servi au point est illisible : ") + f->what() + ".";
    return e.what();
}

// Un point contrôlé par la forme de l'intention. Hors du globe, la table des
// bornes le refuse à son écriture, en disant pourquoi sous le champ.
std::pair<double, double> pointLu(const json& a) { return {a["latitudeDeg"].get<double>(), a["longitudeDeg"].get<double>()}; }

}  // namespace

template <class Saisie>
const TableIntentions<typename SessionPv<Saisie>::Effet>& SessionPv<Saisie>::intentions() {
    static const auto table = [] {
        using namespace champs;
        TableIntentions<Effet> t;
        t["fixerConfidentialite"] = {Schema::objetStrict({requis("confidentielle", Schema::booleen())}),
                                     [](Saisie& s, std::string&, const json& a) {
                                         s.partage = pv::PartageEtude{s.partage ? s.partage->uid : nouvelUuid(),
                                                                      a["confidentielle"].get<bool>()};
                                     }};
        t["choisirEtape"] = {Schema::objetStrict({requis("etape", Schema::texte())}), [](Saisie&, std::string& etape, const json& a) {
                                 const auto e = a["etape"].get<std::string>();
                                 const auto& etapes = Traits<Saisie>::etapes;
                                 if (std::find(etapes.begin(), etapes.end(), e) == etapes.end())
                                     throw ErreurEntree("ARGUMENTS_INVALIDES", "Étape inconnue : « " + e + " ».");
                                 etape = e;
                             }};
        // Le site : une sous-préfecture de la base (ressource tirée de la base,
        // sans réseau), le calage de sa climatologie, ou un point posé.
        t["choisirSousPrefecture"] = {Schema::objetStrict({requis("pcode", Schema::texte())}), [](Saisie& s, std::string&, const json& a) {
            const auto pcode = a["pcode"].get<std::string>();
            const auto* sp = trouverSousPrefecture(pcode);
            if (!sp) throw ErreurEntree("ARGUMENTS_INVALIDES", "Sous-préfecture inconnue : « " + pcode + " ».");
            // Un nom laissé vide, ou qui reprenait la sous-préfecture
            // précédente, suit le nouveau choix ; un nom à soi reste.
            const auto nom = rognerJs(s.site.nom);
            const auto* avant = sousPrefectureChoisie(s.site);
            if (nom.empty() || (avant && (nom == rognerJs(avant->nom) || nom == libelleSousPrefecture(*avant))))
                s.site.nom = libelleSousPrefecture(*sp);
            const bool calee = caleeDemandee(s);
            s.site.sousPrefecture = std::optional<std::string>{sp->pcode};
            s.site.latitudeDeg = sp->lat;
            s.site.longitudeDeg = sp->lon;
            s.ressource = pv::ressourceDepuisSousPrefecture(*sp, calee);
        }};
        t["basculerCalage"] = {Schema::objetStrict({requis("calee", Schema::booleen())}), [](Saisie& s, std::string&, const json& a) {
            // Sans sous-préfecture, la ressource du point est relue.
            const auto* sp = sousPrefectureChoisie(s.site);
            s.ressource = sp ? std::optional(pv::ressourceDepuisSousPrefecture(*sp, a["calee"].get<bool>())) : std::nullopt;
        }};
        t["poserPoint"] = {Schema::objetStrict({requis("latitudeDeg", Schema::nombre()), requis("longitudeDeg", Schema::nombre())}),
                           [](Saisie& s, std::string&, const json& a) {
            const auto [lat, lon] = pointLu(a);
            if (const auto* sp = sousPrefectureChoisie(s.site)) {
                // Le point même de la sous-préfecture la garde ; tout autre
                // point en fait un point libre, non calé.
                if (lat == sp->lat && lon == sp->lon) {
                    s.ressource = pv::ressourceDepuisSousPrefecture(*sp, caleeDemandee(s));
                    return;
                }
                s.site.sousPrefecture = std::optional<std::string>{};
            }
            s.site.latitudeDeg = lat;
            s.site.longitudeDeg = lon;
            s.ressource.reset();
        }};
        if constexpr (std::is_same_v<Saisie, pv::SaisiePvAutonome>) {
            // Chaque prix encore égal au défaut de l'ancienne monnaie prend
            // celui de la nouvelle ; un prix saisi garde son nombre.
            t["choisirMonnaie"] = {Schema::objetStrict({requis("monnaie", Schema::enumeration({"GNF", "USD", "EUR", "XOF"}))}),
                                   [](Saisie& s, std::string&, const json& a) {
                const auto m = a["monnaie"].get<std::string>();
                auto& c = s.couts;
                using pv::ClePrix;
                c.kwcInstalle = pv::convertirPrixDefaut(c.kwcInstalle, ClePrix::kwcInstalle, s.monnaie, m);
                c.kwhBatterie = pv::convertirPrixDefaut(c.kwhBatterie, ClePrix::kwhBatterie, s.monnaie, m);
                c.onduleurParKw = pv::convertirPrixDefaut(c.onduleurParKw, ClePrix::onduleurParKw, s.monnaie, m);
                c.kwhEvite = pv::convertirPrixDefaut(c.kwhEvite, ClePrix::kwhEvite, s.monnaie, m);
                s.monnaie = m;
            }};
        }
        if constexpr (std::is_same_v<Saisie, pv::SaisiePvChamp>) {
            // Une perte se saisit en pour cent, comme l'écran la montre ; le
            // document la garde en fraction.
            t["modifierPerte"] = {Schema::objetStrict({requis("cle", Schema::texte()), requis("pourcent", Schema::nombre())}),
                                  [](Saisie& s, std::string&, const json& a) {
                const auto cle = a["cle"].get<std::string>();
                const auto pourcent = a["pourcent"].get<double>();
                if (!std::isfinite(pourcent))
                    throw ErreurEntree("ARGUMENTS_INVALIDES", "Perte illisible : la valeur doit être un nombre.");
                const auto poste = std::find_if(s.pertes.begin(), s.pertes.end(), [&](const auto& q) { return q.cle == cle; });
                if (poste == s.pertes.end()) throw ErreurEntree("ARGUMENTS_INVALIDES", "Poste de perte inconnu : « " + cle + " ».");
                poste->fraction = pourcent / 100;
            }};
        }
        return t;
    }();
    return table;
}

template <class Saisie>
SessionPv<Saisie>::SessionPv(ContexteEtudes contexte) : contexte_(std::move(contexte)), etape_("site") {
    filResolution_ = std::jthread([this](std::stop_token arret) { boucleResolution(arret); });
}

template <class Saisie>
SessionPv<Saisie>::~SessionPv() {
    simulations_.annuler();
    if (filSimulation_.joinable()) filSimulation_.join();
    filResolution_.request_stop();
    signal_.notify_all();
    if (filResolution_.joinable()) filResolution_.join();
}

template <class Saisie>
std::optional<std::pair<double, double>> SessionPv<Saisie>::pointRelisible() const {
    const auto& s = *saisie_;
    if (figee_ || !s.ressource || !s.site.latitudeDeg || !s.site.longitudeDeg || sousPrefectureChoisie(s.site))
        return std::nullopt;
    return std::pair{*s.site.latitudeDeg, *s.site.longitudeDeg};
}

template <class Saisie>
void SessionPv<Saisie>::demanderLecture(std::pair<double, double> point, bool relecture) {
    resolution_.demande = point;
    resolution_.relecture = relecture;
    ++resolution_.numero;
    resolution_.enCours = true;
    resolution_.erreur.reset();
    signal_.notify_all();
}

template <class Saisie>
void SessionPv<Saisie>::suivreSite() {
    const auto voulu = pointEnAttente(*saisie_);
    // La relecture d'un point qui a sa ressource continue tant que le site
    // reste ce point.
    if (resolution_.relecture && resolution_.enCours && !voulu && pointRelisible() == resolution_.demande) return;
    if (voulu == resolution_.demande && !resolution_.relecture) return;
    if (voulu) return demanderLecture(*voulu, false);
    resolution_.demande.reset();
    resolution_.relecture = false;
    ++resolution_.numero;
    resolution_.enCours = false;
    resolution_.erreur.reset();
    signal_.notify_all();
}

template <class Saisie>
void SessionPv<Saisie>::relireRessource() {
    ojson proj;
    {
        std::lock_guard l(verrou_);
        if (!saisie_) return;
        // Une lecture en cours repart aussi : sa réponse pourrait venir des
        // serveurs d'avant.
        if (const auto attendu = pointEnAttente(*saisie_)) demanderLecture(*attendu, false);
        else if (const auto lu = pointRelisible()) demanderLecture(*lu, true);
        else return;
        ++revision_;
        proj = projection();
    }
    if (contexte_.emettre) contexte_.emettre("etude.changement", json(proj));
}

template <class Saisie>
void SessionPv<Saisie>::boucleResolution(std::stop_token arret) {
    for (;;) {
        std::pair<double, double> point;
        std::uint64_t numero = 0, generation = 0;
        {
            std::unique_lock l(verrou_);
            if (!signal_.wait(l, arret, [this] { return resolution_.numero != resolution_.traite; })) return;
            numero = resolution_.traite = resolution_.numero;
            generation = generation_;
            if (!resolution_.demande) continue;
            point = *resolution_.demande;
        }
        // Entre deux tentatives, une autre demande (autre point, autre
        // étude) ou l'arrêt abandonne celle-ci.
        const auto attendre =
            attenteReprise(verrou_, signal_, arret, contexte_.delaiReprise, resolution_.numero, numero);
        std::optional<pv::RessourcePv> ressource;
        std::optional<json> erreur;
        try {
            ressource = avecReprises([&] { return ressourcePoint(point.first, point.second, contexte_.routeServeur); },
                                     attendre);
        } catch (const std::exception& e) {
            erreur = versJson(e);
            (*erreur)["cause"] = causeLecture(e);
        }
        ojson proj;
        {
            std::lock_guard l(verrou_);
            // Un autre point a été posé (ou une autre étude ouverte) entre-temps.
            if (numero != resolution_.numero || generation != generation_) continue;
            const bool relecture = resolution_.relecture;
            resolution_.enCours = false;
            resolution_.relecture = false;
            // Une relecture échouée laisse la ressource lue en vigueur, sans
            // rien dire à l'écran.
            if (!relecture) resolution_.erreur = erreur;
            if (ressource) {
                auto s = *saisie_;
                s.ressource = std::move(*ressource);
                // Relue identique, la ressource ne change pas l'étude.
                if (pv::versJson(s) != pv::versJson(*saisie_)) ecrire(std::move(s));
                else ++revision_;
            } else {
                ++revision_;
            }
            if (relecture) resolution_.demande.reset();
            proj = projection();
        }
        if (contexte_.emettre) contexte_.emettre("etude.changement", json(proj));
    }
}

template <class Saisie>
void SessionPv<Saisie>::attendreRessource() {
    for (;;) {
        {
            std::lock_guard l(verrou_);
            if (!resolution_.enCours) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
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
    suivreSite();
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
    auto apres = modifierAuChemin<Saisie>(
        document(), chemin, valeur, [](const Saisie& s) { return pv::versJson(s); },
        [](const json& j) { return Traits<Saisie>::saisieDepuisJson(j); }, modifiables);
    refuserHorsBornes(Traits<Saisie>::module, pv::versJson(*saisie_), pv::versJson(apres));
    ecrire(std::move(apres));
    return projection();
}

template <class Saisie>
ojson SessionPv<Saisie>::intention(std::string_view nom, const json& args) {
    const auto& table = intentions();
    const auto it = table.find(nom);
    if (it == table.end()) throw ErreurEntree("ARGUMENTS_INVALIDES", "Intention inconnue : « " + std::string(nom) + " ».");
    std::lock_guard l(verrou_);
    auto s = document();
    // Reposer le point déjà posé ne fait rien, sauf quand une ressource
    // gelée est en vigueur : il la relit. Une lecture échouée se retente par
    // l'actualisation des données, après ses reprises.
    if (nom == "poserPoint" && !figee_) {
        const auto [lat, lon] = pointLu(args);
        if (s.site.latitudeDeg == lat && s.site.longitudeDeg == lon) return projection();
    }
    auto etape = etape_;
    it->second.effet(s, etape, args.is_object() ? args : json::object());
    refuserHorsBornes(Traits<Saisie>::module, pv::versJson(*saisie_), pv::versJson(s));
    etape_ = etape;
    // Toute action sur le site dégèle la ressource de l'étude rouverte.
    if (nom == "choisirSousPrefecture" || nom == "poserPoint" || nom == "basculerCalage") figee_ = false;
    ecrire(std::move(s));
    return projection();
}

template <class Saisie>
void SessionPv<Saisie>::poserEtude(Saisie s, std::string etape) {
    ++generation_;
    simulations_.annuler();
    assurerPartage(s);
    chargerAppareils(s);
    saisie_ = std::move(s);
    etape_ = std::move(etape);
    simulation_.reset();
    resultatSimulation_.reset();
    etatRapport_.reset();
    ++revision_;
    // Une lecture en cours pour l'étude d'avant ne la concerne plus.
    resolution_.demande.reset();
    resolution_.enCours = false;
    resolution_.relecture = false;
    resolution_.erreur.reset();
    ++resolution_.numero;
    suivreSite();
    contexte_.suivi.definirBase(Traits<Saisie>::module, serialiserStable(pv::versJson(*saisie_)));
    contexte_.suivi.recommencerEcran(Traits<Saisie>::module);
}

template <class Saisie>
ojson SessionPv<Saisie>::nouvelle() {
    std::lock_guard l(verrou_);
    contexte_.suivi.definirCheminEtude(Traits<Saisie>::module, std::nullopt);
    figee_ = false;
    poserEtude(Traits<Saisie>::parDefaut(), "site");
    return projection();
}

template <class Saisie>
ojson SessionPv<Saisie>::ouvrir(Saisie s) {
    std::lock_guard l(verrou_);
    // Rouverte, l'étude montre exactement la ressource avec laquelle elle a
    // été enregistrée, sans rien demander.
    figee_ = s.ressource.has_value();
    poserEtude(std::move(s), "resultat");
    return projection();
}

template <class Saisie>
ojson SessionPv<Saisie>::calculer() {
    if constexpr (!std::is_same_v<Saisie, pv::SaisiePvAutonome>) {
        throw ErreurSimple("RIEN_A_LANCER", "La conception d'un champ PV se calcule à chaque modification : rien à lancer.");
    } else {
        ojson proj;
        Saisie instantane;
        std::uint64_t generation = 0;
        {
            std::lock_guard l(verrou_);
            if (simulationEnCours_) throw ErreurSimple("DEJA_EN_COURS", "Une simulation est déjà en cours pour cette étude.");
            instantane = document();
            if (const auto motif = motifHorsBornes(valeursHorsBornes(Traits<Saisie>::module, pv::versJson(instantane))))
                throw ErreurSimple("ETUDE_NON_PRETE", "La simulation ne peut pas partir. " + *motif);
            generation = generation_;
            simulationEnCours_ = true;
            capsuleLue_ = false;
            ++revision_;
            proj = projection();
        }
        // Même raison que pour le calcul du mini-réseau : la simulation
        // précédente peut finir avant que sa poignée ne soit rangée.
        std::lock_guard lf(verrouFil_);
        if (filSimulation_.joinable()) filSimulation_.join();
        filSimulation_ = std::jthread([this, generation, s = std::move(instantane)] {
            std::shared_ptr<const pv::ResultatSimulationPvAutonome> resultat;
            auto issue = simulations_.lancer(s, &resultat, [this, generation] { marquerCapsuleLue(generation); });
            finirSimulation(generation, std::move(issue), std::move(resultat));
        });
        return proj;
    }
}

template <class Saisie>
void SessionPv<Saisie>::finirSimulation(std::uint64_t generation, ojson issue,
                                        std::shared_ptr<const pv::ResultatSimulationPvAutonome> resultat) {
    ojson proj;
    {
        std::lock_guard l(verrou_);
        simulationEnCours_ = false;
        // Une simulation annulée ou lancée pour une autre étude ne se pose pas ;
        // une simulation d'un état antérieur se pose, marquée périmée par son
        // empreinte.
        if (generation == generation_ && !issue.contains("annulee")) {
            simulation_ = std::move(issue);
            resultatSimulation_ = std::move(resultat);
            ++numeroSimulation_;
        }
        ++revision_;
        proj = projection();
    }
    if (contexte_.emettre) contexte_.emettre("etude.changement", json(proj));
}

template <class Saisie>
void SessionPv<Saisie>::marquerCapsuleLue(std::uint64_t generation) {
    ojson proj;
    {
        std::lock_guard l(verrou_);
        if (generation != generation_ || !simulationEnCours_) return;
        capsuleLue_ = true;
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
std::optional<double> SessionPv<Saisie>::lpspSimulationFraiche() const {
    if constexpr (!std::is_same_v<Saisie, pv::SaisiePvAutonome>) {
        return std::nullopt;
    } else {
        std::lock_guard l(verrou_);
        if (!simulation_ || !saisie_ || !simulation_->contains("resultat")) return std::nullopt;
        if ((*simulation_)["empreinte"] != pv::empreinteSimulation(*saisie_)) return std::nullopt;
        const auto& lpsp = (*simulation_)["resultat"]["totaux"]["lpsp"];
        return lpsp.is_number() ? std::optional<double>(lpsp.get<double>()) : std::nullopt;
    }
}

template <class Saisie>
std::pair<Saisie, bool> SessionPv<Saisie>::saisieEtLecture() const {
    std::lock_guard l(verrou_);
    return {saisie_ ? *saisie_ : Traits<Saisie>::parDefaut(), saisie_ && resolution_.enCours && !resolution_.relecture};
}

template <class Saisie>
Saisie SessionPv<Saisie>::saisie() const {
    std::lock_guard l(verrou_);
    return saisie_ ? *saisie_ : Traits<Saisie>::parDefaut();
}

template <class Saisie>
typename SessionPv<Saisie>::InstantaneRapport SessionPv<Saisie>::instantaneRapport() const {
    std::lock_guard l(verrou_);
    InstantaneRapport i{saisie_ ? *saisie_ : Traits<Saisie>::parDefaut(), nullptr, std::nullopt};
    if constexpr (std::is_same_v<Saisie, pv::SaisiePvAutonome>) {
        if (simulation_ && !simulationEnCours_ && (*simulation_)["empreinte"] == pv::empreinteSimulation(i.saisie)) {
            if (simulation_->contains("refus")) i.refus = (*simulation_)["refus"].template get<std::string>();
            else i.simulation = resultatSimulation_;
        }
    }
    return i;
}

template <class Saisie>
ojson SessionPv<Saisie>::modifierEtatRapport(const EditionRapport& edition) {
    std::lock_guard l(verrou_);
    document();
    etatRapport_ = edition(etatRapport_);
    return *etatRapport_;
}

template <class Saisie>
std::optional<ojson> SessionPv<Saisie>::etatRapport() const {
    std::lock_guard l(verrou_);
    return etatRapport_;
}

template <class Saisie>
std::optional<typename SessionPv<Saisie>::SimulationTenue> SessionPv<Saisie>::simulationTenue() const {
    std::lock_guard l(verrou_);
    if (!simulation_ || !resultatSimulation_ || !simulation_->contains("lecture")) return std::nullopt;
    const auto nombre = [&](const char* cle) {
        const auto& x = (*simulation_)[cle];
        return x.is_number() ? x.template get<double>() : std::numeric_limits<double>::quiet_NaN();
    };
    const auto& empreinte = (*simulation_)["empreinte"];
    return SimulationTenue{resultatSimulation_,
                           nombre("tauxMensuel"),
                           nombre("capaciteNominaleKwh"),
                           nombre("profondeurDecharge"),
                           numeroSimulation_,
                           empreinte.is_string() && pv::empreinteSurLaBase(empreinte.template get<std::string>())};
}

template <class Saisie>
std::uint64_t SessionPv<Saisie>::revision() const {
    std::lock_guard l(verrou_);
    return revision_;
}

template <class Saisie>
std::shared_ptr<const pv::ResultatSimulationPvAutonome> SessionPv<Saisie>::resultatSimulation() const {
    std::lock_guard l(verrou_);
    return resultatSimulation_;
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
    const auto fautes = valeursHorsBornes(Traits<Saisie>::module, p["saisie"]);
    p["bornes"] = versJson(fautes);
    p["evaluation"] = Traits<Saisie>::evaluation(s, motifHorsBornes(fautes));
    ojson site;
    site["calee"] = caleeDemandee(s);
    // Le point attend sa ressource : ni ressource ni échec pour l'instant.
    site["enLecture"] = resolution_.enCours && !resolution_.relecture;
    // Une lecture tourne, première ou relecture d'un point qui a sa ressource.
    site["lecture"] = resolution_.enCours;
    site["erreur"] = resolution_.erreur ? ojson(*resolution_.erreur) : ojson(nullptr);
    site["figee"] = figee_;
    p["site"] = std::move(site);
    if constexpr (std::is_same_v<Saisie, pv::SaisiePvAutonome>) {
        ojson sim;
        sim["enCours"] = simulationEnCours_;
        // Tant que la simulation attend le fichier horaire du site (capsule
        // synthétisée ou servie au point), la page le dit : « lecture ».
        sim["phase"] = !simulationEnCours_ ? ojson(nullptr) : ojson(capsuleLue_ ? "simulation" : "lecture");
        sim["present"] = simulation_.has_value();
        sim["refus"] = simulation_ && simulation_->contains("refus") ? (*simulation_)["refus"] : ojson(nullptr);
        sim["perimee"] = simulation_ && (*simulation_)["empreinte"] != p["evaluation"]["empreinteSimulation"];
        sim["numero"] = numeroSimulation_;
        sim["lecture"] = simulation_ && simulation_->contains("lecture") ? (*simulation_)["lecture"] : ojson(nullptr);
        p["simulation"] = std::move(sim);
        // Un prix s'édite sans décimale quand il est entier, avec deux sinon :
        // 0,40 $ le kWh, pas 0,4.
        const auto decimales = [](double x) { return std::isfinite(x) && x == std::floor(x) ? 0 : 2; };
        p["decimalesPrix"] = {{"kwcInstalle", decimales(s.couts.kwcInstalle)},
                              {"kwhBatterie", decimales(s.couts.kwhBatterie)},
                              {"onduleurParKw", decimales(s.couts.onduleurParKw)},
                              {"kwhEvite", decimales(s.couts.kwhEvite)}};
    } else {
        // Chaque perte telle que son champ la montre : en pour cent, arrondie
        // à deux décimales (la fraction gardée peut en porter davantage).
        ojson pertes = ojson::array();
        for (const auto& q : s.pertes) pertes.push_back({{"cle", q.cle}, {"pourcent", std::floor(q.fraction * 10000 + 0.5) / 100}});
        p["pertesEnPourcent"] = std::move(pertes);
    }
    return p;
}

template class SessionPv<pv::SaisiePvAutonome>;
template class SessionPv<pv::SaisiePvChamp>;

}  // namespace merivo
