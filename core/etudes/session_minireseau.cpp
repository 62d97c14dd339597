/*
 * Holds one mini-grid study in memory and serves it to the screen as a single JSON projection,
 * rebuilt after each change. Typed changes and named intentions end in ecrire(), which normalises,
 * checks the bounds, stores the study and calls suivreSite() to see whether the site has changed.
 * One long-lived thread resolves the resource of the site and another is started for each
 * calculation; both work on copies without the lock and bring their result back under verrou_.
 * Request numbers and generation_ let late results be recognised and dropped. saisie_ is the JSON
 * of the current study and must be renewed whenever the study changes.
 */
#include "etudes/session_minireseau.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "commun/erreurs.h"
#include "commun/json_nombres.h"
#include "etudes/intentions.h"
#include "etudes/bornes.h"
#include "etudes/chemins.h"
#include "etudes/ecrans_minireseau.h"
#include "etudes/entrees_etude.h"
#include "etudes/provenance_minireseau.h"
#include "etudes/registre.h"
#include "etudes/reprises.h"
#include "figures/axes.h"
#include "minireseau/calcul.h"
#include "reference/base.h"

namespace merivo {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

// Membres que la vue écrit par `modifier` ; la ressource (texte, contenu,
// identifiants) n'est écrite que par sa résolution, le partage par ses
// intentions.
const std::vector<std::string_view> membresModifiables{
    "site",    "ressource.sousPrefecture", "horizon", "champ",    "plan",    "charge",        "stockage",
    "groupe",  "grille",                   "cible",   "selection", "economie", "monnaie",     "echellesCharge"};

// Un nombre contrôlé qui peut valoir null (valeur effacée).
std::optional<double> nombreLu(const json& v) {
    if (v.is_null()) return std::nullopt;
    return v.get<double>();
}

EtudeMinireseau& surfaceDe(MemoireMinireseau& m) {
    // The default study is created on first need, so an effect of the table can run on a memory
    // that has none yet.
    if (!m.surface) m.surface = normaliser(etudeMinireseauParDefaut());
    return *m.surface;
}

}  // namespace

// The table is built once, on the first call, and pairs the expected arguments, or none, with an
// effect. An effect works on the memory it is handed, which in intention() is a light copy, so one
// that throws leaves the session as it was. The effects read their arguments without testing for
// them, so the arguments have to fit the schema beforehand.
const TableIntentions<EffetMinireseau>& intentionsMinireseau() {
    using namespace champs;
    const auto nombreOuNull = Schema::nombre().ouNull();
    static const TableIntentions<EffetMinireseau> table{
        {"choisirMonnaie",
         {Schema::objetStrict({requis("monnaie", Schema::enumeration({"GNF", "USD", "EUR", "XOF"}))}),
          [](MemoireMinireseau& m, const json& a) { m.surface = changerMonnaie(surfaceDe(m), a["monnaie"].get<std::string>()); }}},
        {"changerDuree",
         {Schema::objetStrict({requis("annees", Schema::nombre())}),
          [](MemoireMinireseau& m, const json& a) {
              const double annees = a["annees"].get<double>();
              // The typed duration goes through its bounds check first, before changerDuree
              // derives a new study from it.
              refuserValeur(ModuleEtude::minireseau, "horizon.annees", annees);
              m.surface = changerDuree(surfaceDe(m), annees);
          }}},
        {"fixerConfidentialite",
         {Schema::objetStrict({requis("confidentielle", Schema::booleen())}),
          [](MemoireMinireseau& m, const json& a) {
              m.surface = fixerConfidentialite(surfaceDe(m), a["confidentielle"].get<bool>());
          }}},
        {"choisirSousPrefecture",
         {Schema::objetStrict({requis("pcode", Schema::texte())}),
          [](MemoireMinireseau& m, const json& a) {
              const auto pcode = a["pcode"].get<std::string>();
              const auto* sp = trouverSousPrefecture(pcode);
              // The code must be found before the effect goes on: choisirSousPrefecture takes a
              // reference and has no way to stand for an unknown place.
              if (!sp) throw ErreurEntree("ARGUMENTS_INVALIDES", "Sous-préfecture inconnue : « " + pcode + " ».");
              m.surface = choisirSousPrefecture(surfaceDe(m), *sp);
          }}},
        {"poserPoint",
         {Schema::objetStrict({requis("latitudeDeg", Schema::nombre()), requis("longitudeDeg", Schema::nombre())}),
          [](MemoireMinireseau& m, const json& a) {
              m.surface = poserPoint(surfaceDe(m), a["latitudeDeg"].get<double>(), a["longitudeDeg"].get<double>());
          }}},
        {"ajouterPoste",
         {Schema::objetStrict({requis("type", Schema::texte())}),
          [](MemoireMinireseau& m, const json& a) { m.surface = ajouterPoste(surfaceDe(m), a["type"].get<std::string>()); }}},
        {"retirerPoste",
         {Schema::objetStrict({requis("indice", Schema::entier(0, std::numeric_limits<std::int32_t>::max()))}),
          [](MemoireMinireseau& m, const json& a) {
              // Un entier écrit 2.0 par la vue est admis : lu en double, puis converti.
              m.surface = retirerPoste(surfaceDe(m), static_cast<std::size_t>(a["indice"].get<double>()));
          }}},
        {"ajouterGroupe", {std::nullopt, [](MemoireMinireseau& m, const json&) { m.surface = ajouterGroupe(surfaceDe(m)); }}},
        {"retirerGroupe", {std::nullopt, [](MemoireMinireseau& m, const json&) { m.surface = retirerGroupe(surfaceDe(m)); }}},
        {"choisirFacteurEmission",
         {Schema::objetStrict({requis("id", Schema::texte())}),
          [](MemoireMinireseau& m, const json& a) {
              m.surface = choisirFacteurEmission(surfaceDe(m), a["id"].get<std::string>());
          }}},
        {"saisirFacteurEmission",
         {Schema::objetStrict({requis("valeur", nombreOuNull)}),
          [](MemoireMinireseau& m, const json& a) { m.surface = saisirFacteurEmission(surfaceDe(m), nombreLu(a["valeur"])); }}},
        {"modifierAxe",
         {Schema::objetStrict({requis("axe", Schema::enumeration({"champ", "stockage"})), facultatif("min", nombreOuNull),
                               facultatif("max", nombreOuNull), facultatif("pas", nombreOuNull)}),
          [](MemoireMinireseau& m, const json& a) {
              // Une borne absente reste telle quelle ; null l'efface.
              BornesSaisies b;
              if (a.contains("min")) b.min = nombreLu(a["min"]);
              if (a.contains("max")) b.max = nombreLu(a["max"]);
              if (a.contains("pas")) b.pas = nombreLu(a["pas"]);
              m.surface = modifierAxe(surfaceDe(m), a["axe"].get<std::string>(), b);
          }}},
        {"modifierEconomie",
         {Schema::objetStrict({requis("membre", Schema::enumeration({"tauxActualisation", "opexAnnuel", "capexComplement",
                                                                      "anneeRemplacementStockage"})),
                               requis("valeur", nombreOuNull)}),
          [](MemoireMinireseau& m, const json& a) {
              m.surface = modifierEconomie(surfaceDe(m), a["membre"].get<std::string>(), nombreLu(a["valeur"]));
          }}},
        {"choisirEtape",
         {Schema::objetStrict({requis("etape", Schema::texte())}),
          [](MemoireMinireseau& m, const json& a) {
              const auto etape = a["etape"].get<std::string>();
              if (std::find(etapesParcours.begin(), etapesParcours.end(), etape) == etapesParcours.end())
                  throw ErreurEntree("ARGUMENTS_INVALIDES", "Étape inconnue : « " + etape + " ».");
              // Only the active step changes here, not the study, and intention() relies on that
              // to leave out ecrire() for this name.
              m.etapeActive = etape;
          }}},
    };
    return table;
}

SessionMinireseau::SessionMinireseau(ContexteEtudes contexte) : contexte_(std::move(contexte)) {
    // Started in the body and not in the initialiser list, so that the members the loop reads are
    // already built, whatever the order of their declaration. The thread then sleeps until a
    // request number differs from the last one taken.
    filResolution_ = std::jthread([this](std::stop_token arret) { boucleResolution(arret); });
}

// Both threads use the members of this object, so they are stopped and joined here before those
// members are destroyed. The calculation goes first, then the resolution.
SessionMinireseau::~SessionMinireseau() {
    {
        // The lock covers the stop request because calculer() replaces the stop source under the
        // same lock. It is released before the join: the calculation thread needs it in
        // finirCalcul() to end, and joining while holding it would block both.
        std::lock_guard l(verrou_);
        calcul_.arret.request_stop();
    }
    if (filCalcul_.joinable()) filCalcul_.join();
    filResolution_.request_stop();
    signal_.notify_all();
    if (filResolution_.joinable()) filResolution_.join();
}

// Gives the current study, creating it on the first access. The callers hold verrou_. On creation
// the site is followed before the memory is written, since suivreSite() may rewrite the
// identifiers and the JSON and signature must describe the final state.
EtudeMinireseau& SessionMinireseau::surface() {
    if (!memoire_.surface) {
        surfaceDe(memoire_);
        suivreSite();
        ecrireMemoireMinireseau();
    }
    return *memoire_.surface;
}

void SessionMinireseau::ecrireMemoireMinireseau(std::shared_ptr<const ojson> saisie) {
    // A JSON already written by the caller is taken over, otherwise the study is serialised again.
    // modifier() starts from this text, so a stale one would bring back old values with the next
    // change.
    saisie_ = saisie ? std::move(saisie) : std::make_shared<const ojson>(versJson(*memoire_.surface));
    contexte_.suivi.noterEmpreinte(ModuleEtude::minireseau, signatureMemoire(memoire_, saisie_.get(), &memoSignature_));
}

void SessionMinireseau::ecrire(EtudeMinireseau etude) {
    // Normalising, serialising and the bounds check work on local values. If one of them throws,
    // the study in memory is untouched; the assignments start after that.
    auto normale = normaliser(std::move(etude), &memoPoa_);
    auto saisie = std::make_shared<const ojson>(versJson(normale));
    // Refusée avant tout changement : l'étude, son suivi et son refus de
    // calcul restent ceux d'avant.
    if (saisie_) refuserHorsBornes(ModuleEtude::minireseau, *saisie_, *saisie);
    memoire_.surface = std::move(normale);
    calcul_.refus.reset();
    ++revision_;
    // La saisie écrite pour le contrôle sert au suivi, sauf si le site a
    // réécrit la surface.
    if (suivreSite()) saisie.reset();
    ecrireMemoireMinireseau(std::move(saisie));
}

void SessionMinireseau::ecrireIdentifiantsSousPrefecture() {
    auto& e = *memoire_.surface;
    // With no sub-prefecture chosen, or a code the reference does not know, the resource is left
    // as it stands.
    const auto* sp = e.ressource.sousPrefecture ? trouverSousPrefecture(e.ressource.sousPrefecture->pcode) : nullptr;
    if (!sp) return;
    e.ressource =
        identifiantsSousPrefecture(*sp, e.ressource.sousPrefecture->calee, e.ressource.sousPrefecture, contexte_.capsules);
}

// Compares the site of the study with the current request and returns true when a new one was
// opened. Call it with verrou_ held after replacing the study. It may change the resource of the
// study, so the JSON written before the call is out of date when it returns true.
bool SessionMinireseau::suivreSite() {
    auto& e = *memoire_.surface;
    const auto cle = cleSite(e);
    // Les identifiants d'une sous-préfecture ne dépendent que de son choix :
    // ils s'écrivent quand la demande change, et la relecture les garde.
    if (cle == resolution_.demande) return false;
    if (cle && cle->pcode) ecrireIdentifiantsSousPrefecture();
    resolution_.demande = cle;
    // The number rises even when the site has just been removed. That is what makes a resolution
    // still under way obsolete: its result comes back with the former number and is dropped.
    ++resolution_.numero;
    resolution_.erreur.reset();
    resolution_.resolutionSite.reset();
    // Without a site there is nothing to wait for, so the request is marked as not running
    // although its number has changed.
    resolution_.enCours = cle.has_value();
    // Sur la route du serveur, les identifiants suivent le texte tenu : ceux
    // d'un autre site s'effacent, ceux du texte de ce site (servi, ou gardé
    // d'un fichier rouvert) restent tant que le serveur n'a pas répondu.
    if ((!cle || !cle->pcode) && !texteDuSite(e)) {
        e.ressource.editionId.reset();
        e.ressource.serieClimatologie.reset();
        e.ressource.serieSol.reset();
        e.ressource.couverture.reset();
    }
    signal_.notify_all();
    return true;
}

void SessionMinireseau::boucleResolution(std::stop_token arret) {
    for (;;) {
        std::optional<CleSite> cle;
        std::uint64_t numero = 0, generation = 0;
        {
            std::unique_lock l(verrou_);
            // This wait returns the value of its condition: false means that a stop was asked for
            // and no request is pending, and the thread ends.
            if (!signal_.wait(l, arret, [this] { return resolution_.numero != resolution_.traite; })) return;
            cle = resolution_.demande;
            // Taking the number marks the request as seen. Requests are not queued: if 5 and 6
            // arrive while 4 is being resolved, the next pass takes 6 directly, with the site as
            // it is by then.
            numero = resolution_.traite = resolution_.numero;
            generation = generation_;
        }
        // A request without a site has nothing to resolve, but it had to be taken all the same:
        // attendreRepos() waits for the taken number to catch up with the requested one.
        if (!cle) continue;
        // Entre deux tentatives, une autre demande (autre site, autre étude)
        // ou l'arrêt abandonne celle-ci.
        const auto attendre =
            attenteReprise(verrou_, signal_, arret, contexte_.delaiReprise, resolution_.numero, numero);
        // The resolution runs without the lock, so the study can still be read and changed
        // meanwhile. The number and generation noted above travel with the result, to tell whether
        // it still applies.
        appliquerResolution(*cle, numero, generation, resoudreRessource(*cle, contexte_, attendre));
    }
}

// Brings the result of a resolution back into the study, if the request that caused it is still
// the current one. The generation is compared as well as the number, because opening a study
// without a site changes the first and may leave the second as it was.
void SessionMinireseau::appliquerResolution(const CleSite& cle, std::uint64_t numero, std::uint64_t generation,
                                            IssueResolution issue) {
    ojson proj;
    {
        std::lock_guard l(verrou_);
        // Une demande plus récente (ou une autre étude) attend : ce résultat
        // ne la concerne plus.
        if (numero != resolution_.numero || generation != generation_) return;
        resolution_.enCours = false;
        // An issue without an error clears the former one, whereas the site resolution below is
        // replaced only if a new one was supplied.
        resolution_.erreur = issue.erreur;
        if (issue.resolutionSite) resolution_.resolutionSite = std::move(issue.resolutionSite);
        auto e = *memoire_.surface;
        if (issue.fichier) e.fichierTavik = std::move(*issue.fichier);
        // Identifiers received apply to the route of a point alone; those of a sub-prefecture were
        // written by suivreSite() when it was chosen. The choice of sub-prefecture is set aside
        // and put back because it belongs to the view and the assignment replaces the whole
        // resource.
        if (issue.identifiants && !cle.pcode) {
            auto choix = e.ressource.sousPrefecture;
            e.ressource = std::move(*issue.identifiants);
            e.ressource.sousPrefecture = std::move(choix);
        }
        // The study is stored directly and not through ecrire(): these values were not typed, so
        // they do not go through the comparison of bounds, and a calculation refusal on display
        // stays there.
        memoire_.surface = normaliser(std::move(e), &memoPoa_);
        ++revision_;
        ecrireMemoireMinireseau();
        proj = projection();
    }
    // The projection was taken under the lock and is sent after its release, so other threads do
    // not wait for the receiver.
    emettre(proj);
}

void SessionMinireseau::relancerResolution() {
    std::lock_guard l(verrou_);
    // Trying again makes sense for a point alone. With no site, or with a sub-prefecture, whose
    // identifiers do not come from this request, the call does nothing.
    if (!resolution_.demande || resolution_.demande->pcode) return;
    // The request itself stays the same. Raising its number is enough to wake the thread, and also
    // outdates an attempt still in progress.
    ++resolution_.numero;
    resolution_.erreur.reset();
    resolution_.enCours = true;
    signal_.notify_all();
}

ojson SessionMinireseau::etat() {
    std::lock_guard l(verrou_);
    surface();
    return projection();
}

// Changes one member by its path: the study is written as JSON, edited, read back, then stored by
// ecrire(). The list of modifiable members is passed along with the path.
ojson SessionMinireseau::modifier(std::string_view chemin, const std::optional<json>& valeur) {
    std::lock_guard l(verrou_);
    const auto& avant = surface();
    // Le JSON de l'état présent est déjà écrit : la modification part de lui.
    bool premier = true;
    auto apres = modifierAuChemin<EtudeMinireseau>(
        avant, chemin, valeur,
        [&](const EtudeMinireseau& e) {
            // The first study to be serialised is the present one, whose JSON is at hand in
            // saisie_. Later calls may concern another study and write it afresh.
            if (std::exchange(premier, false) && saisie_) return *saisie_;
            return versJson(e);
        },
        [](const json& j) { return etudeMinireseauDepuisJson(j, "etude"); }, membresModifiables);
    // The resource text is carried over from the present study, since a change made by the view
    // has no say in it.
    apres.fichierTavik = avant.fichierTavik;
    // Ce que la résolution écrit ne vient pas de la vue : repris tel quel, et
    // non relu du JSON trié de la modification, où la couverture perdrait
    // l'ordre de ses membres (celui que le fichier d'étude doit garder).
    auto choix = std::move(apres.ressource.sousPrefecture);
    // The choice of sub-prefecture was moved out just before, because this assignment replaces the
    // whole resource and would otherwise bring the old choice back.
    apres.ressource = avant.ressource;
    apres.ressource.sousPrefecture = std::move(choix);
    ecrire(std::move(apres));
    return projection();
}

ojson SessionMinireseau::intention(std::string_view nom, const json& args) {
    const auto& table = intentionsMinireseau();
    const auto it = table.find(nom);
    if (it == table.end()) throw ErreurEntree("ARGUMENTS_INVALIDES", "Intention inconnue : « " + std::string(nom) + " ».");
    std::lock_guard l(verrou_);
    // Une copie légère : l'intention n'a pas à toucher au résultat.
    MemoireMinireseau m;
    // The stored result is left out of the copy, as are the other members not copied here. The
    // surface is set, which the dereference further down relies on.
    m.surface = surface();
    m.etapeActive = memoire_.etapeActive;
    m.etatRapport = memoire_.etatRapport;
    it->second.effet(m, args.is_object() ? args : json::object());
    if (nom == "choisirEtape") {
        // Changer d'étape ne modifie pas l'étude : un refus de calcul reste
        // affiché sur le dimensionnement.
        memoire_.etapeActive = m.etapeActive;
        ++revision_;
        return projection();
    }
    ecrire(std::move(*m.surface));
    // Set after ecrire() has returned: if the change is refused by an exception, the active step
    // and the report keep their former values along with the study.
    memoire_.etapeActive = m.etapeActive;
    memoire_.etatRapport = m.etatRapport;
    return projection();
}

ojson SessionMinireseau::nouvelle() {
    std::lock_guard l(verrou_);
    // Work started for the former study is outdated by the generation. The stop request shortens a
    // running calculation, but it may already have finished, and finirCalcul() then finds the
    // generation changed and drops the result.
    ++generation_;
    calcul_.arret.request_stop();
    memoire_ = MemoireMinireseau{};
    memoire_.surface = normaliser(etudeMinireseauParDefaut(), &memoPoa_);
    calcul_.refus.reset();
    ++revision_;
    auto& suivi = contexte_.suivi;
    suivreSite();
    // Written after suivreSite(), which may have changed the resource. The base signature below is
    // computed from this text, so a new study starts out equal to its own base.
    saisie_ = std::make_shared<const ojson>(versJson(*memoire_.surface));
    suivi.definirCheminEtude(ModuleEtude::minireseau, std::nullopt);
    suivi.definirBase(ModuleEtude::minireseau, signatureMemoire(memoire_, saisie_.get(), &memoSignature_));
    suivi.recommencerEcran(ModuleEtude::minireseau);
    return projection();
}

ojson SessionMinireseau::ouvrir(EtudeMinireseau etude, std::optional<ojson> etatRapport) {
    std::lock_guard l(verrou_);
    // The generation is needed in addition to the request number. If the opened study has no site,
    // suivreSite() finds nothing to change and leaves the number alone, so a resolution still
    // running for the former study would pass the test on the number.
    ++generation_;
    calcul_.arret.request_stop();
    memoire_ = MemoireMinireseau{};
    // Le texte que l'étude apporte n'est que gardé : le calcul attend celui
    // que la résolution va servir, qui le remplacera.
    etude.fichierTavik.garde = etude.fichierTavik.present();
    memoire_.surface = normaliser(std::move(etude), &memoPoa_);
    memoire_.etatRapport = std::move(etatRapport);
    calcul_.refus.reset();
    ++revision_;
    // Une étude rouverte est toujours résolue à nouveau. L'attente et l'échec
    // en cours étaient ceux de l'étude précédente : une étude ouverte sans
    // site, qui ne demande rien, ne doit pas les montrer comme siens.
    resolution_.demande.reset();
    // The request is cleared along with its error, so suivreSite() sees a site as new even if the
    // former study had the very same one.
    resolution_.erreur.reset();
    resolution_.enCours = false;
    suivreSite();
    saisie_ = std::make_shared<const ojson>(versJson(*memoire_.surface));
    contexte_.suivi.definirBase(ModuleEtude::minireseau, signatureMemoire(memoire_, saisie_.get(), &memoSignature_));
    contexte_.suivi.recommencerEcran(ModuleEtude::minireseau);
    return projection();
}

// Starts a calculation and returns at once with a projection that shows it running. The first part
// checks and takes a snapshot under verrou_; the second starts the thread under verrouFil_. A
// refusal here throws and leaves the calculation state as it was.
ojson SessionMinireseau::calculer() {
    ojson proj;
    std::stop_token arret;
    std::uint64_t numero = 0, generation = 0;
    EtudeMinireseau instantane;
    {
        std::lock_guard l(verrou_);
        const auto& e = surface();
        if (calcul_.enCours) throw ErreurSimple("DEJA_EN_COURS", "Un calcul est déjà en cours pour cette étude.");
        if (!porteCalcul(e).peut) {
            // Values out of bounds are named in the message when there are some; otherwise the
            // general message points to the reasons listed in the sizing step.
            if (const auto motif = motifHorsBornes(valeursHorsBornes(ModuleEtude::minireseau, *saisie_)))
                throw ErreurSimple("ETUDE_NON_PRETE", "Le calcul ne peut pas partir. " + *motif);
            throw ErreurSimple("ETUDE_NON_PRETE", "Le calcul ne peut pas partir : l'étude n'est pas prête (voir les motifs de l'étape Dimensionnement).");
        }
        // The thread receives this copy, so the study can be edited during the calculation.
        // finirCalcul() then compares fingerprints to find out whether the result still matches.
        instantane = e;
        numero = ++calcul_.numero;
        generation = generation_;
        calcul_.enCours = true;
        calcul_.refus.reset();
        // A stop that has been requested cannot be withdrawn, so each calculation gets a new
        // source. Reusing the former one after a cancellation would stop the next calculation from
        // the start.
        calcul_.arret = std::stop_source();
        arret = calcul_.arret.get_token();
        ++revision_;
        proj = projection();
    }
    // Le calcul précédent a fini (enCours était faux) : son fil se termine.
    // Ce fil peut avoir posé enCours à faux avant que l'appel qui l'a lancé
    // n'ait fini de ranger sa poignée : un second appel attendrait alors sur
    // une poignée en cours d'écriture. La poignée a donc son propre verrou.
    std::lock_guard lf(verrouFil_);
    // verrou_ has been released by now, which the ending thread may need. Joining also ensures
    // that the pool and the buffers, kept from one calculation to the next, serve one thread at a
    // time.
    if (filCalcul_.joinable()) filCalcul_.join();
    if (!pool_) pool_ = std::make_unique<PoolTravail>();
    if (!tampons_) tampons_ = std::make_unique<TamponsCalcul>();
    filCalcul_ = std::jthread([this, numero, generation, arret, etude = std::move(instantane)] {
        finirCalcul(numero, generation, lancerCalcul(etude, arret, pool_.get(), tampons_.get()));
    });
    return proj;
}

// Runs at the end of the calculation thread and sorts the outcome. The order of the tests counts:
// a cancellation comes first, then a change of study, then a refusal, and a result is stored only
// if the fingerprint of the study still equals its own.
void SessionMinireseau::finirCalcul(std::uint64_t numero, std::uint64_t generation, IssueCalcul issue) {
    ojson proj;
    json synthese;
    {
        std::lock_guard l(verrou_);
        // Checked before anything is touched, so an outdated number can neither clear the running
        // flag nor replace the outcome of a later calculation.
        if (numero != calcul_.numero) return;
        calcul_.enCours = false;
        if (issue.annule) {
            calcul_.derniereIssue = "annule";
        } else if (generation != generation_) {
            calcul_.derniereIssue = "abandonne";
        } else if (issue.refus) {
            // Le refus se lit sur l'étape du dimensionnement.
            calcul_.refus = issue.refus;
            calcul_.derniereIssue = "refuse";
            memoire_.etapeActive = "simulation";
        } else if (issue.range && empreinteFichierEtude(*memoire_.surface) == issue.range->empreinte) {
            // A change made and then undone during the calculation does no harm: the study gives
            // the same fingerprint again and the result is accepted.
            memoire_.resultatRange = std::move(issue.range);
            calcul_.derniereIssue = "pose";
            memoire_.etapeActive = "resultats";
            // The synthesis is asked for while the lock is held, because it reads the stored
            // result and study by reference.
            if (contexte_.syntheseResultat) synthese = contexte_.syntheseResultat(*memoire_.resultatRange, *memoire_.surface);
        } else {
            // L'entrée a changé pendant le calcul : ce résultat ne répond plus
            // à l'étude telle qu'elle est.
            calcul_.derniereIssue = "abandonne";
        }
        ++revision_;
        proj = projection();
    }
    // No synthesis means no new result, or no function to build one. The event then carries the
    // projection alone; otherwise the same event also has a "resultats" member, so that the screen
    // receives both together.
    if (synthese.is_null()) return emettre(proj);
    json evenement = json(proj);
    evenement["resultats"] = std::move(synthese);
    if (contexte_.emettre) contexte_.emettre("etude.changement", evenement);
}

ojson SessionMinireseau::annuler() {
    std::lock_guard l(verrou_);
    surface();
    // This only asks for the stop. The running flag stays true in the projection returned here and
    // falls when the thread reaches finirCalcul().
    if (calcul_.enCours) calcul_.arret.request_stop();
    return projection();
}

ojson SessionMinireseau::resultat() {
    std::lock_guard l(verrou_);
    const auto& e = surface();
    if (!memoire_.resultatRange) return nullptr;
    auto r = versJson(*memoire_.resultatRange);
    // The freshness is worked out on reading, against the study as it now stands, and is not
    // stored: the same result can be read as fresh and later as outdated.
    r["fraicheur"] = texteFraicheur(fraicheurResultat(memoire_.resultatRange->empreinte, e));
    return r;
}

ojson SessionMinireseau::modifierEtatRapport(const EditionRapport& edition) {
    std::lock_guard l(verrou_);
    surface();
    // The edit function receives the present report state and returns the one to keep. It runs
    // under the lock, so no other change can slip in between the reading and the writing. An
    // identical state is not written again.
    auto nouveau = edition(memoire_.etatRapport);
    if (memoire_.etatRapport != nouveau) {
        memoire_.etatRapport = nouveau;
        ecrireMemoireMinireseau();
    }
    return nouveau;
}

void SessionMinireseau::lireResultat(const std::function<void(const ResultatRange*, const EtudeMinireseau&)>& lecture) {
    std::lock_guard l(verrou_);
    const auto& e = surface();
    // The pointer and the reference lead into the memory of the session and are protected only
    // while lecture runs; it must copy what it wants to keep. A null pointer means that there is
    // no result.
    lecture(memoire_.resultatRange ? &*memoire_.resultatRange : nullptr, e);
}

MemoireMinireseau SessionMinireseau::lireMemoireMinireseau() const {
    std::lock_guard l(verrou_);
    // A full copy, result included. Unlike the other readers it does not create the default study,
    // so the surface may be empty.
    return memoire_;
}

void SessionMinireseau::attendreRepos() {
    for (;;) {
        {
            std::lock_guard l(verrou_);
            // Both conditions are needed. Once the thread has taken a request the two numbers are
            // equal, although the work is still going on, and only enCours tells so until the
            // result is applied.
            const bool resolutionFinie = resolution_.traite == resolution_.numero && !resolution_.enCours;
            if (resolutionFinie && !calcul_.enCours) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The running flag falls before the final event is sent. Joining the thread waits for that
    // event too.
    if (filCalcul_.joinable()) filCalcul_.join();
}

void SessionMinireseau::emettre(const ojson& projection) const {
    // Without a receiver nothing is sent. The conversion to json sorts the members by name, so the
    // order of the projection is not kept in the event.
    if (contexte_.emettre) contexte_.emettre("etude.changement", json(projection));
}

// --- Projection -------------------------------------------------------------

namespace {

ojson periode(const Periode& p) { return {{"debut", p.debut}, {"fin", p.fin}}; }

ojson enregistrement(const EnregistrementHoraire& r) {
    // A record without a sequence is reported with its period and 0 hours.
    return {{"periode", periode(r.periode)}, {"heures", r.sequence ? r.sequence->taille() : 0}};
}

ojson contenuResume(const FichierRessource* f) {
    ojson c;
    if (!f) {
        // The same keys are given as for a real file, with null or an empty object, so the view
        // reads one shape in both cases.
        c = {{"climatologie", nullptr}, {"calage", nullptr}, {"enregistrementType", nullptr},
             {"enregistrementContraignant", nullptr}, {"corrections", ojson::object()}};
        return c;
    }
    const auto& r = f->ressource;
    c["climatologie"] = listeNombresJson(r.climatologieHep);
    if (r.calage) {
        ojson saisons = ojson::array();
        for (const auto& s : r.calage->saisons)
            saisons.push_back({{"nom", s.nom}, {"mois", listeNombresJson(s.mois)}, {"biais", nombreJson(s.biais)}});
        c["calage"] = {{"saisons", std::move(saisons)}};
    } else {
        c["calage"] = nullptr;
    }
    c["enregistrementType"] = enregistrement(r.enregistrementType);
    c["enregistrementContraignant"] = enregistrement(r.enregistrementContraignant);
    // Each correction appears only if the file has it. An empty object therefore means that none
    // was applied, and a missing key is not the same thing as a null factor list.
    ojson corrections = ojson::object();
    if (f->corrections.thermique) corrections["thermique"] = {{"facteurs", listeNombresJson(f->corrections.thermique->facteurs)}};
    if (f->corrections.salissure) corrections["salissure"] = {{"facteurs", listeNombresJson(f->corrections.salissure->facteurs)}};
    c["corrections"] = std::move(corrections);
    return c;
}

// Gives the message key for a missing field, or nothing for a field outside the resource. The
// error flag matters only for the four contents the resolution brings: they read as failed after
// an error and as awaited otherwise.
std::optional<std::string> messagesManque(std::string_view cle, bool enErreur) {
    if (cle == "ressource.editionId" || cle == "corrections.thermique" || cle == "corrections.salissure")
        return "parcours.ressource_manque_socle";
    if (cle == "ressource.serieClimatologie" || cle == "ressource.serieSol") return "parcours.ressource_manque_site";
    if (cle == "ressource.climatologie" || cle == "ressource.calage" || cle == "ressource.enregistrementType" ||
        cle == "ressource.enregistrementContraignant")
        return enErreur ? "parcours.ressource_manque_erreur" : "parcours.ressource_manque_attente";
    return std::nullopt;
}

ojson axe(const PlageGrille& p) {
    try {
        return listeNombresJson(valeursAxe(p));
    } catch (const std::exception&) {
        return nullptr;  // le verdict de la grille dit pourquoi
    }
}

}  // namespace

// Builds the whole state the screen shows, from memory alone and without changing it; the caller
// holds verrou_. The register view, the verdicts and the gate are computed once at the top and
// reused, so the sections below describe the same study.
ojson SessionMinireseau::projection() const {
    const auto& e = *memoire_.surface;
    const auto vue = vueRegistre(e, saisie_);
    const auto verdicts = verdictsChamps(e, vue);
    const auto porte = porteCalcul(e, vue, verdicts);
    const bool sert = texteSertLeSite(e);
    const auto cle = cleSite(e);
    // La carte de ressource montre l'échec dès que la demande courante a
    // échoué, même quand un texte gardé sert encore le site (étude rouverte
    // hors ligne) : les lignes d'état disent la même chose qu'elle.
    const bool enErreur = cle && resolution_.erreur.has_value();
    // Resolved takes three conditions: the text serves the site, no error, nothing running. A
    // study reopened offline may hold a text that serves the site and still have a failed request:
    // it is then reported as an error, not as resolved.
    const bool resolu = sert && !enErreur && !resolution_.enCours;

    ojson p;
    p["module"] = "minireseau";
    p["revision"] = revision_;
    p["generation"] = generation_;
    p["etapeActive"] = memoire_.etapeActive;
    p["etude"] = *vue.saisie;

    ojson r;
    r["route"] = !cle ? ojson(nullptr) : cle->pcode ? ojson("sous-prefecture") : ojson("point");
    const auto& texte = e.fichierTavik;
    // A text that is there but whose analysis gave no file is unreadable, which is kept apart from
    // having no text.
    r["texte"] = !texte.present() ? "absent" : texte.analyse && texte.analyse->fichier ? "present" : "illisible";
    r["sertLeSite"] = sert;
    r["enCours"] = resolution_.enCours;
    r["erreur"] = resolution_.erreur ? ojson(*resolution_.erreur) : ojson(nullptr);
    r["mode"] = vue.mode;
    // The third case is null: still waiting, or no site. The four contents share this one status
    // because they arrive together in the same text.
    const char* statut = resolu ? "resolu" : enErreur ? "erreur" : nullptr;
    ojson statuts;
    for (const char* item : {"climatologie", "calage", "enregistrementType", "enregistrementContraignant"})
        statuts[item] = statut ? ojson(statut) : ojson(nullptr);
    r["statuts"] = std::move(statuts);
    r["contenu"] = contenuResume(vue.fichier);
    ojson ligne = nullptr;
    EntreeProvenance prov;
    if (cle) {
        if (enErreur) {
            const auto& err = *resolution_.erreur;
            // A 503 from the service gets a text of its own; another failure, such as a 500, shows
            // the message it came with. The row for the view holds a key in the first case and a
            // plain text in the second, while the provenance receives the finished text in both.
            const bool indisponible = err.value("type", "") == "TavikHttpError" && err.value("status", 0) == 503;
            ligne = {{"cle", "parcours.fichier_emission_echec"},
                     {"cause", indisponible ? ojson{{"cle", "parcours.fichier_calage_indisponible"}}
                                            : ojson{{"texte", err.value("message", "")}}}};
            prov.etat = EtatEmission::echec;
            prov.causeEchec = indisponible ? figures::textesEtudes()("parcours.fichier_calage_indisponible") : err.value("message", "");
        } else if (resolu) {
            ligne = {{"cle", vue.mode == "cale" ? "parcours.fichier_emise" : "parcours.fichier_emise_brut"}};
            prov.etat = EtatEmission::emise;
        } else {
            ligne = {{"cle", "parcours.fichier_emission"}};
        }
    }
    r["ligne"] = std::move(ligne);
    p["ressource"] = std::move(r);

    ojson completude, onglets;
    for (auto etape : etapesParcours) {
        const std::string nom(etape);
        completude[nom] = texteEtat(completudeEtape(etape, vue));
        ojson o = ojson::object();
        for (auto onglet : ongletsEtape(etape)) o[std::string(onglet)] = texteEtat(completudeOnglet(etape, onglet, vue));
        onglets[nom] = std::move(o);
    }
    p["completude"] = std::move(completude);
    p["onglets"] = std::move(onglets);

    ojson vides = ojson::array();
    for (const auto& v : champsVides(vue)) {
        ojson x{{"cle", v.cle}, {"etape", v.etape}, {"onglet", v.onglet}, {"registre", v.amont ? "amont" : "saisie"}};
        if (auto m = messagesManque(v.cle, enErreur)) x["message"] = *m;
        vides.push_back(std::move(x));
    }
    p["champsVides"] = std::move(vides);

    prov.etude = &e;
    prov.pointPose = cle.has_value();
    prov.sousPrefecture = cle && cle->pcode ? trouverSousPrefecture(*cle->pcode) : nullptr;
    prov.mode = vue.mode;
    prov.fichier = vue.fichier;
    // On the route of a point, the provenance draws on the resolution and on the coverage. A
    // sub-prefecture is described by its own record, set above, and these two stay empty.
    if (cle && !cle->pcode) {
        if (resolution_.resolutionSite) prov.resolution = *resolution_.resolutionSite;
        if (e.ressource.couverture) prov.couverture = json(*e.ressource.couverture);
    }
    // Only the empty fields of the resource step that have a message are passed on; the others
    // remain visible in the list of empty fields above.
    for (const auto& v : champsVides(vue))
        if (v.etape == "ressource")
            if (auto m = messagesManque(v.cle, enErreur)) prov.vides.push_back({std::string(v.onglet), *m});
    // The dereference relies on this key having a message with or without an error. Removing it
    // from messagesManque would break this line.
    prov.manqueEnregistrement = *messagesManque("ressource.enregistrementType", enErreur);
    p["provenance"] = provenanceMinireseau(prov);

    ojson verdictsJson = ojson::object();
    // The step level is created as its first field comes up. A null marks a field that was checked
    // and has no fault, which differs from a field that is absent.
    for (const auto& v : verdicts)
        verdictsJson[std::string(v.etape)][std::string(v.cle)] = v.faute ? ojson{{"faute", *v.faute}} : ojson(nullptr);
    p["verdicts"] = std::move(verdictsJson);
    const auto horsBornes = valeursHorsBornes(ModuleEtude::minireseau, *vue.saisie);
    p["bornes"] = versJson(horsBornes);

    ojson motifs = ojson::array();
    for (const auto& m : porte.motifs) {
        ojson maillons = ojson::array();
        for (auto x : m.maillons) maillons.push_back(x);
        ojson motif{{"code", m.code}, {"maillons", std::move(maillons)}, {"registre", registreMotif(m.code)}};
        // Le refus nomme ses champs hors bornes : la phrase même de chacun.
        if (m.code == "valeur_refusee" && !horsBornes.empty()) {
            ojson champs = ojson::array();
            for (const auto& f : horsBornes) champs.push_back({{"chemin", f.chemin}, {"message", f.message}});
            motif["champs"] = std::move(champs);
        }
        motifs.push_back(std::move(motif));
    }
    p["porte"] = {{"peut", porte.peut}, {"motifs", std::move(motifs)}};
    p["axes"] = {{"champ", axe(e.grille.champ)}, {"stockage", axe(e.grille.stockage)}};

    p["calcul"] = {{"enCours", calcul_.enCours},
                   {"numero", calcul_.numero},
                   {"refus", calcul_.refus ? ojson(*calcul_.refus) : ojson(nullptr)},
                   {"derniereIssue", calcul_.derniereIssue.empty() ? ojson(nullptr) : ojson(calcul_.derniereIssue)}};
    // Worked out once and used twice, for the result section and for the screens below, so both
    // state the same freshness. It stays empty as long as there is no result.
    std::optional<std::string> fraicheur;
    if (memoire_.resultatRange) {
        const auto& rr = *memoire_.resultatRange;
        fraicheur = texteFraicheur(fraicheurResultat(rr.empreinte, e));
        // A result may exist without a retained size. It is then reported with its freshness and
        // duration, and a null in this place.
        ojson retenue = nullptr;
        if (rr.resultat.retenue)
            retenue = {{"champKwc", nombreJson(rr.resultat.retenue->champKwc)},
                       {"stockageKwh", nombreJson(rr.resultat.retenue->stockageKwh)},
                       {"lpspVecu", nombreJson(rr.resultat.retenue->lpspVecu)}};
        p["resultat"] = {{"fraicheur", *fraicheur},
                         {"dureeMs", nombreJson(rr.dureeMs)},
                         {"retenue", std::move(retenue)}};
    } else {
        p["resultat"] = nullptr;
    }
    p["ecrans"] = projectionEcrans(e, memoire_.resultatRange ? &*memoire_.resultatRange : nullptr, fraicheur, &memoPoa_);
    p["aRapport"] = memoire_.etatRapport.has_value();
    return p;
}

}  // namespace merivo
