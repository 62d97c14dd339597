/*
 * Builds, adjusts, reads, writes and signs mini-grid study documents. Update functions take the
 * study by value and return the changed copy, and normaliser follows a modification because the
 * automatic grid depends on the load, field and resource values just set. A site key ties the
 * resource text to the study's current site, so moving the site disconnects the derived content
 * and mode without clearing the text. The JSON writer and reader mirror one another member by
 * member, and the signature reuses the writer's output after dropping the resource identifiers.
 */
#include "etudes/etude_minireseau.h"

#include <cmath>
#include <mutex>

#include "commun/erreurs.h"
#include "commun/json_nombres.h"
#include "commun/lecteur_json.h"
#include "commun/uuid.h"
#include "etudes/suivi_modifications.h"
#include "minireseau/grille_auto.h"
#include "reference/base.h"
#include "texte/nombre_js.h"

namespace merivo {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

// Members left out here keep their struct initialisers, such as the grid ranges and the sensor
// plane. The twelve monthly factors hold six at 1.05 and six at 0.97, so they average 1.01, not 1.
// The growth list has one entry to match the one-year horizon.
EtudeMinireseau etudeMinireseauParDefaut() {
    EtudeMinireseau e;
    e.horizon.annees = 1;
    e.champ.pr = 0.78;
    e.champ.conventionPr = "tout_compris";
    e.champ.inclinaisonDeg = 12;
    e.champ.degradationAnnuelle = 0;
    e.charge.facteurParMois = {1.05, 1.05, 1.05, 1.05, 0.97, 0.97, 0.97, 0.97, 0.97, 0.97, 1.05, 1.05};
    e.charge.croissance.facteurParAnnee = {1};
    e.stockage = {0.96, 0.96, 1, 0, std::nullopt, std::nullopt};
    e.cible.lpsp = 0.02;
    // The pointer is used without a test, so GNF has to stay in the price table. The currency
    // stored below must be the one looked up here, since changerMonnaie compares the weights with
    // that currency's defaults.
    const auto* prix = pv::prixParMonnaie("GNF");
    e.selection = {prix->selectionKwc, prix->selectionKwhUtile, 1.0};
    e.monnaie = "GNF";
    e.echellesCharge = std::vector<double>{0.7, 1, 1.3};
    return e;
}

std::vector<double> valeursAxe(const PlageGrille& p) {
    if (!p.min || !p.max || !p.pas) return {};
    const double min = *p.min, max = *p.max, pas = *p.pas;
    // Written as a negation so that a NaN step is caught too, which a plain comparison with zero
    // would let through.
    if (!(pas > 0) || min > max) return {};
    // Both ends count, hence the added one: 70 to 150 by 10 gives floor(8) + 1 = 9 values. A
    // maximum of 155 also gives 9, the last being 150, because the axis stops at the last whole
    // step.
    const double compte = std::floor((max - min) / pas) + 1;
    // The test is done on the double, before any cast, because converting a NaN or an oversized
    // double to size_t is undefined. It also catches a NaN bound, which passes the min and max
    // comparison above.
    if (!std::isfinite(compte) || compte > static_cast<double>(valeursMaxAxeManuel))
        throw ErreurMinireseau("GRILLE_INVALIDE", "axe de " + texteNombreJs(compte) + " valeurs, au plus " +
                                                      std::to_string(valeursMaxAxeManuel) + " peuvent être calculées");
    std::vector<double> v;
    v.reserve(static_cast<std::size_t>(compte));
    // Each value is computed from min by multiplication, so rounding errors do not pile up along
    // the axis as repeated addition would make them.
    for (std::size_t i = 0; i < static_cast<std::size_t>(compte); ++i) v.push_back(min + static_cast<double>(i) * pas);
    return v;
}

// Repeated calls change nothing once a share exists, which lets normaliser run it on every update.
// A share created here starts as not confidential.
EtudeMinireseau assurerPartage(EtudeMinireseau etude) {
    if (!etude.partage) etude.partage = PartageEtude{nouvelUuid(), false};
    return etude;
}

EtudeMinireseau fixerConfidentialite(EtudeMinireseau etude, bool confidentielle) {
    // The new share is fully built, old identifier included, before the assignment replaces the
    // old one. A study without a share gets its identifier here, so this can run before
    // assurerPartage.
    etude.partage = PartageEtude{etude.partage ? etude.partage->uid : nouvelUuid(), confidentielle};
    return etude;
}

EtudeMinireseau changerMonnaie(EtudeMinireseau etude, const std::string& monnaie) {
    // Refused before any member is touched, so an unknown currency produces no half-converted
    // study.
    if (!pv::prixParMonnaie(monnaie))
        throw ErreurEntree("ARGUMENTS_INVALIDES", "Monnaie inconnue : « " + monnaie + " ».");
    auto& s = etude.selection;
    // Both conversions read etude.monnaie as the old currency, so it must be overwritten after
    // them. Set earlier, the old and new currency would be the same and the old defaults could not
    // be recognised.
    s.coutParKwc = pv::convertirPrixDefaut(s.coutParKwc, pv::ClePrix::selectionKwc, etude.monnaie, monnaie);
    s.coutParKwhUtile = pv::convertirPrixDefaut(s.coutParKwhUtile, pv::ClePrix::selectionKwhUtile, etude.monnaie, monnaie);
    etude.monnaie = monnaie;
    return etude;
}

// With old factors 1, 1.05, 1.1, a change to 5 years gives 1, 1.05, 1.1, 1.1, 1.1, and a change to
// 2 years gives 1, 1.05. Shortening discards the later factors: going from 2 back to 3 years then
// repeats 1.05 instead of restoring 1.1.
EtudeMinireseau changerDuree(EtudeMinireseau etude, double annees) {
    // The argument order matters: std::max keeps its first argument when the comparison is false,
    // so a NaN after rounding ends as 1 year.
    const double n = std::max(1.0, arrondiJs(annees));
    // Refus avant l'allocation : une durée démesurée ne construit pas sa liste.
    verifierHorizon(n);
    // This is a reference to the list being replaced, so the new factors go into a separate vector
    // that is moved in once complete.
    const auto& ancien = etude.charge.croissance.facteurParAnnee;
    std::vector<double> f;
    f.reserve(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
        f.push_back(i == 0 ? 1 : i < ancien.size() ? ancien[i] : !ancien.empty() ? ancien.back() : 1);
    etude.charge.croissance.facteurParAnnee = std::move(f);
    // Set together with the list, so that the number of growth factors equals the number of years.
    etude.horizon.annees = n;
    return etude;
}

namespace {

// Null covers both a free point and a code for which the lookup gives no record. In both cases
// cleSite falls back to the coordinates.
const SousPrefecture* recordChoisi(const EtudeMinireseau& e) {
    return e.ressource.sousPrefecture ? trouverSousPrefecture(e.ressource.sousPrefecture->pcode) : nullptr;
}

PlageAxe axeDe(const PlageGrille& p) {
    // The axis takes plain numbers, so a bound still to be entered is passed as NaN. A zero would
    // look like a bound the user had typed.
    const double nan = std::nan("");
    return {p.min.value_or(nan), p.max.value_or(nan), p.pas.value_or(nan)};
}

}  // namespace

DonneesPreDimensionnement donneesPreDimensionnement(const EtudeMinireseau& e) {
    DonneesPreDimensionnement d;
    for (const auto& p : e.charge.postes) d.energiesJourKwh.push_back(p.energieJourKwh);
    // Going through fichierEffectif means that a text merely kept from a reopened file, or served
    // for another site, supplies no climatology. The member then keeps its initial value.
    if (const auto* f = fichierEffectif(e)) d.climatologie = f->ressource.climatologieHep;
    d.facteurParMois.assign(e.charge.facteurParMois.begin(), e.charge.facteurParMois.end());
    d.facteurParAnnee.assign(e.charge.croissance.facteurParAnnee.begin(), e.charge.croissance.facteurParAnnee.end());
    d.degradationAnnuelle = e.champ.degradationAnnuelle;
    d.horizonAnnees = e.horizon.annees;
    d.pr = e.champ.pr;
    d.planActif = e.plan.actif;
    d.latitudeDeg = e.site.latitudeDeg;
    d.orientationDeg = e.plan.orientationDeg;
    d.fractionDiffuse = e.plan.fractionDiffuse;
    d.albedo = e.plan.albedo;
    d.inclinaisonDeg = e.champ.inclinaisonDeg;
    return d;
}

EtudeMinireseau normaliser(EtudeMinireseau etude, MemoFacteursPoa* memo) {
    // An absent automatic flag counts as manual. That happens for a document read without the auto
    // member, whereas a new study starts with the flag set to true.
    const auto grille = appliquerGrilleAuto(etude.grille.automatique.value_or(false), donneesPreDimensionnement(etude),
                                            etude.echellesCharge, axeDe(etude.grille.champ), axeDe(etude.grille.stockage),
                                            memo);
    // Without a result, the ranges stay exactly as entered. With one, both axes are overwritten,
    // so manual bounds do not survive an automatic grid.
    if (grille) {
        etude.grille.champ = {grille->champ.min, grille->champ.max, grille->champ.pas};
        etude.grille.stockage = {grille->stockage.min, grille->stockage.max, grille->stockage.pas};
    }
    return assurerPartage(std::move(etude));
}

std::optional<CleSite> cleSite(const EtudeMinireseau& e) {
    // A known sub-prefecture takes priority over the posted point. Its coordinates are set to 0 in
    // the key so that two studies with the same code and calibration choice match even if their
    // points differ. Changing the calibration choice changes the key, and a text served for the
    // other choice stops matching.
    if (const auto* sp = recordChoisi(e)) return CleSite{sp->pcode, e.ressource.sousPrefecture->calee, 0, 0};
    // Free points are compared as exact doubles, so even a tiny move gives another key. With
    // either coordinate missing there is no key, and no text can match.
    if (e.site.latitudeDeg && e.site.longitudeDeg)
        return CleSite{std::nullopt, false, *e.site.latitudeDeg, *e.site.longitudeDeg};
    return std::nullopt;
}

bool texteDuSite(const EtudeMinireseau& e) {
    const auto& f = e.fichierTavik;
    // A text with no recorded site matches nothing, even when it is readable.
    if (!f.present() || !f.servi) return false;
    const auto cle = cleSite(e);
    return cle && *cle == *f.servi;
}

bool texteSertLeSite(const EtudeMinireseau& e) { return !e.fichierTavik.garde && texteDuSite(e); }

// The raw pointer belongs to the shared analysis, so it stays valid as long as some study still
// holds that analysis. Null can also mean that the text matches the site but could not be read.
const FichierRessource* fichierDuSite(const EtudeMinireseau& e) {
    if (!texteDuSite(e) || !e.fichierTavik.analyse) return nullptr;
    return e.fichierTavik.analyse->fichier.get();
}

// Differs from fichierDuSite by rejecting a text that is only kept for saving, so calculations go
// through this one.
const FichierRessource* fichierEffectif(const EtudeMinireseau& e) {
    return e.fichierTavik.garde ? nullptr : fichierDuSite(e);
}

std::string modeEffectif(const EtudeMinireseau& e) {
    const auto* f = fichierEffectif(e);
    // The mode comes from the content actually loaded, not from the user's request: a study that
    // asks for calibrated climatology reports brut until a file with a calibration serves it.
    return f && f->ressource.calage ? "cale" : "brut";
}

// --- JSON -------------------------------------------------------------------

namespace {

ojson nombreOuNulJson(const std::optional<double>& x) { return x ? nombreJson(*x) : ojson(nullptr); }
ojson texteOuNulJson(const std::optional<std::string>& x) { return x ? ojson(*x) : ojson(nullptr); }

// An empty outer optional leaves the key out, an empty inner one writes null, and otherwise the
// value is written. Merging the first two would turn a value still to be entered into one that
// does not apply.
template <class T>
void facultatifOuNul(ojson& o, const char* cle, const FacultatifOuNul<T>& v) {
    if (!v) return;
    if (!*v)
        o[cle] = nullptr;
    else if constexpr (std::is_same_v<T, double>)
        o[cle] = nombreJson(**v);
    else
        o[cle] = **v;
}

ojson plage(const PlageGrille& p) {
    ojson o;
    o["min"] = nombreOuNulJson(p.min);
    o["max"] = nombreOuNulJson(p.max);
    o["pas"] = nombreOuNulJson(p.pas);
    return o;
}

}  // namespace

// ordered_json keeps insertion order, so the order of the assignments below is the member order of
// the output. A member added here also needs its counterpart in etudeMinireseauDepuisJson, or it
// is lost on rereading.
ojson versJson(const EtudeMinireseau& e) {
    ojson o;
    o["site"] = {{"nom", e.site.nom}, {"latitudeDeg", nombreOuNulJson(e.site.latitudeDeg)},
                 {"longitudeDeg", nombreOuNulJson(e.site.longitudeDeg)}};
    ojson r;
    r["editionId"] = texteOuNulJson(e.ressource.editionId);
    r["serieClimatologie"] = texteOuNulJson(e.ressource.serieClimatologie);
    r["serieSol"] = texteOuNulJson(e.ressource.serieSol);
    r["couverture"] = e.ressource.couverture ? *e.ressource.couverture : ojson(nullptr);
    r["sousPrefecture"] = e.ressource.sousPrefecture
                              ? ojson{{"pcode", e.ressource.sousPrefecture->pcode}, {"calee", e.ressource.sousPrefecture->calee}}
                              : ojson(nullptr);
    o["ressource"] = std::move(r);
    o["horizon"] = {{"annees", nombreJson(e.horizon.annees)}};
    o["champ"] = {{"pr", nombreJson(e.champ.pr)},
                  {"conventionPr", e.champ.conventionPr},
                  {"inclinaisonDeg", nombreJson(e.champ.inclinaisonDeg)},
                  {"degradationAnnuelle", nombreJson(e.champ.degradationAnnuelle)}};
    o["plan"] = {{"actif", e.plan.actif},
                 {"orientationDeg", nombreJson(e.plan.orientationDeg)},
                 {"fractionDiffuse", nombreJson(e.plan.fractionDiffuse)},
                 {"albedo", nombreJson(e.plan.albedo)}};
    // Declared as an array so that a study without load items writes an empty list. A default
    // ojson would be written as null.
    ojson postes = ojson::array();
    for (const auto& p : e.charge.postes)
        postes.push_back({{"nom", p.nom}, {"energieJourKwh", nombreJson(p.energieJourKwh)}, {"profil24", listeNombresJson(p.profil24)}});
    o["charge"] = {{"postes", std::move(postes)},
                   {"facteurParMois", listeNombresJson(e.charge.facteurParMois)},
                   {"croissance", {{"facteurParAnnee", listeNombresJson(e.charge.croissance.facteurParAnnee)}}}};
    ojson s;
    s["etaCharge"] = nombreJson(e.stockage.etaCharge);
    s["etaDecharge"] = nombreJson(e.stockage.etaDecharge);
    s["profondeurDecharge"] = nombreJson(e.stockage.profondeurDecharge);
    s["vieillissementAnnuel"] = nombreJson(e.stockage.vieillissementAnnuel);
    // The power limits are left out when absent, never written as null, because the reader takes a
    // member that is present as a number.
    if (e.stockage.puissanceChargeMaxKw) s["puissanceChargeMaxKw"] = nombreJson(*e.stockage.puissanceChargeMaxKw);
    if (e.stockage.puissanceDechargeMaxKw) s["puissanceDechargeMaxKw"] = nombreJson(*e.stockage.puissanceDechargeMaxKw);
    o["stockage"] = std::move(s);
    if (e.groupe) {
        const auto& g = *e.groupe;
        ojson j;
        j["puissanceKw"] = nombreOuNulJson(g.puissanceKw);
        j["chargeMinimale"] = nombreJson(g.chargeMinimale);
        j["disponibilite"] = nombreJson(g.disponibilite);
        facultatifOuNul(j, "consoDemiChargeLh", g.consoDemiChargeLh);
        facultatifOuNul(j, "consoPleineChargeLh", g.consoPleineChargeLh);
        facultatifOuNul(j, "prixLitreCarburant", g.prixLitreCarburant);
        facultatifOuNul(j, "facteurEmissionKgParL", g.facteurEmissionKgParL);
        facultatifOuNul(j, "facteurEmissionSource", g.facteurEmissionSource);
        o["groupe"] = std::move(j);
    }
    ojson g;
    g["champ"] = plage(e.grille.champ);
    g["stockage"] = plage(e.grille.stockage);
    if (e.grille.automatique) g["auto"] = *e.grille.automatique;
    o["grille"] = std::move(g);
    ojson c;
    c["lpsp"] = nombreJson(e.cible.lpsp);
    if (e.cible.lpspPuissance) c["lpspPuissance"] = nombreJson(*e.cible.lpspPuissance);
    o["cible"] = std::move(c);
    ojson sel;
    sel["coutParKwc"] = nombreJson(e.selection.coutParKwc);
    sel["coutParKwhUtile"] = nombreJson(e.selection.coutParKwhUtile);
    if (e.selection.margeCransRecommandation) sel["margeCransRecommandation"] = nombreJson(*e.selection.margeCransRecommandation);
    o["selection"] = std::move(sel);
    if (e.economie) {
        const auto& x = *e.economie;
        o["economie"] = {{"tauxActualisation", nombreOuNulJson(x.tauxActualisation)},
                         {"opexAnnuel", nombreOuNulJson(x.opexAnnuel)},
                         {"capexComplement", nombreOuNulJson(x.capexComplement)},
                         {"anneeRemplacementStockage", nombreOuNulJson(x.anneeRemplacementStockage)}};
    }
    o["monnaie"] = e.monnaie;
    if (e.echellesCharge) o["echellesCharge"] = listeNombresJson(*e.echellesCharge);
    if (e.partage) o["partage"] = {{"uid", e.partage->uid}, {"confidentielle", e.partage->confidentielle}};
    return o;
}

namespace {

// Facultatif : absent se lit absent ; présent, null compris, il doit être un nombre.
std::optional<double> nombreFacultatifStrict(const LecteurJson& j, std::string_view nom) {
    if (!j.contient(nom)) return std::nullopt;
    return j.membre(nom).nombre();
}

// Facultatif et nul admis : trois états (absent, null, nombre).
FacultatifOuNul<double> nombreFacultatifOuNul(const LecteurJson& j, std::string_view nom) {
    if (!j.contient(nom)) return std::nullopt;
    return j.membre(nom).nombreOuNull();
}

FacultatifOuNul<std::string> texteFacultatifOuNul(const LecteurJson& j, std::string_view nom) {
    if (!j.contient(nom)) return std::nullopt;
    const auto m = j.membre(nom);
    // The inner optional is spelled out because returning std::nullopt here would empty the outer
    // one, and null would be read as absent.
    if (m.estNull()) return std::optional<std::string>{};
    return std::optional<std::string>{m.texte()};
}

std::optional<std::string> texteOuNul(const LecteurJson& j, std::string_view nom) {
    const auto m = j.membre(nom);
    if (m.estNull()) return std::nullopt;
    return m.texte();
}

PlageGrille lirePlage(const LecteurJson& p) {
    return {p.nombreOuNull("min"), p.nombreOuNull("max"), p.nombreOuNull("pas")};
}

std::vector<double> nombresDeTaille(const LecteurJson& j, std::size_t taille) {
    // The length is checked first, so that a daily profile of 23 values is refused at its own path
    // instead of being stored short.
    if (j.taille() != taille) j.refuser("liste de " + std::to_string(taille) + " nombres attendue");
    return j.nombres();
}

std::optional<EconomieMinireseau> lireEconomie(const LecteurJson& j) {
    // Un bloc économique mal formé est ignoré sans faire échouer le reste.
    if (!j.contient("economie")) return std::nullopt;
    // One bad member drops the whole block: text in place of tauxActualisation also loses a valid
    // opexAnnuel. Other exception types still go through.
    try {
        const auto x = j.membre("economie");
        return EconomieMinireseau{x.nombreOuNull("tauxActualisation"), x.nombreOuNull("opexAnnuel"),
                                  x.nombreOuNull("capexComplement"), x.nombreOuNull("anneeRemplacementStockage")};
    } catch (const JsonNonConforme&) {
        return std::nullopt;
    }
}

}  // namespace

// The path in racine prefixes the location given in errors. Several struct defaults differ from
// what a missing member means in a document, so those members are set explicitly when absent.
EtudeMinireseau etudeMinireseauDepuisJson(const json& valeur, const std::string& racine) {
    const LecteurJson j(valeur, racine);
    if (!valeur.is_object()) j.refuser("objet attendu");
    EtudeMinireseau e;
    const auto site = j.membre("site");
    e.site = {site.texte("nom"), site.nombreOuNull("latitudeDeg"), site.nombreOuNull("longitudeDeg")};
    const auto r = j.membre("ressource");
    e.ressource.editionId = texteOuNul(r, "editionId");
    e.ressource.serieClimatologie = texteOuNul(r, "serieClimatologie");
    e.ressource.serieSol = texteOuNul(r, "serieSol");
    if (r.present("couverture")) {
        const auto c = r.membre("couverture");
        if (!c.valeur().is_object()) c.refuser("objet ou null attendu");
        // nlohmann::json sorts its keys, so the converted copy lists them alphabetically and not
        // in the order in which the coverage was first built.
        e.ressource.couverture = ojson(c.valeur());
    }
    if (r.present("sousPrefecture")) {
        const auto sp = r.membre("sousPrefecture");
        e.ressource.sousPrefecture = SousPrefectureChoisie{sp.texte("pcode"), sp.booleen("calee")};
    }
    e.horizon.annees = j.membre("horizon").nombre("annees");
    const auto ch = j.membre("champ");
    e.champ.pr = ch.nombre("pr");
    e.champ.conventionPr = ch.parmi("conventionPr", {"tout_compris", "hors_corrections"});
    e.champ.inclinaisonDeg = ch.nombre("inclinaisonDeg");
    e.champ.degradationAnnuelle = ch.nombre("degradationAnnuelle");
    if (j.contient("plan")) {
        const auto p = j.membre("plan");
        e.plan = {p.booleen("actif"), p.nombre("orientationDeg"), p.nombre("fractionDiffuse"), p.nombre("albedo")};
    } else {
        // A document without a plan is read with the tilted plane switched off, whereas the
        // struct's own default is on. Leaving the default in place would change the results of
        // such a study.
        e.plan = {false, 0, 0.35, 0.2};
    }
    const auto charge = j.membre("charge");
    const auto postes = charge.membre("postes");
    for (std::size_t i = 0; i < postes.taille(); ++i) {
        const auto p = postes.element(i);
        e.charge.postes.push_back({p.texte("nom"), p.nombre("energieJourKwh"), nombresDeTaille(p.membre("profil24"), 24)});
    }
    e.charge.facteurParMois = nombresDeTaille(charge.membre("facteurParMois"), 12);
    e.charge.croissance.facteurParAnnee = charge.membre("croissance").nombres("facteurParAnnee");
    const auto s = j.membre("stockage");
    // The initialisation is positional, so this order must follow the member declarations of
    // StockageMinireseau. Braced lists are evaluated left to right, so the first faulty member in
    // this order is the one reported.
    e.stockage = {s.nombre("etaCharge"),
                  s.nombre("etaDecharge"),
                  s.nombre("profondeurDecharge"),
                  s.nombre("vieillissementAnnuel"),
                  nombreFacultatifStrict(s, "puissanceChargeMaxKw"),
                  nombreFacultatifStrict(s, "puissanceDechargeMaxKw")};
    if (j.contient("groupe")) {
        const auto g = j.membre("groupe");
        GroupeMinireseau x;
        x.puissanceKw = g.nombreOuNull("puissanceKw");
        x.chargeMinimale = g.nombre("chargeMinimale");
        x.disponibilite = g.nombre("disponibilite");
        x.consoDemiChargeLh = nombreFacultatifOuNul(g, "consoDemiChargeLh");
        x.consoPleineChargeLh = nombreFacultatifOuNul(g, "consoPleineChargeLh");
        x.prixLitreCarburant = nombreFacultatifOuNul(g, "prixLitreCarburant");
        x.facteurEmissionKgParL = nombreFacultatifOuNul(g, "facteurEmissionKgParL");
        x.facteurEmissionSource = texteFacultatifOuNul(g, "facteurEmissionSource");
        e.groupe = std::move(x);
    }
    const auto grille = j.membre("grille");
    e.grille.champ = lirePlage(grille.membre("champ"));
    e.grille.stockage = lirePlage(grille.membre("stockage"));
    // The struct starts at true, so it is cleared first. Without this, a document lacking the auto
    // member would have its manual ranges replaced by normaliser.
    e.grille.automatique = std::nullopt;
    if (grille.contient("auto")) e.grille.automatique = grille.booleen("auto");
    const auto cible = j.membre("cible");
    e.cible = {cible.nombre("lpsp"), nombreFacultatifStrict(cible, "lpspPuissance")};
    const auto sel = j.membre("selection");
    e.selection = {sel.nombre("coutParKwc"), sel.nombre("coutParKwhUtile"),
                   nombreFacultatifStrict(sel, "margeCransRecommandation")};
    e.economie = lireEconomie(j);
    // A missing currency is read as USD although new studies start in GNF. The cost weights are
    // kept as written, with no conversion.
    e.monnaie = j.contient("monnaie") ? j.parmi("monnaie", {"GNF", "USD", "EUR", "XOF"}) : "USD";
    e.echellesCharge = std::nullopt;
    if (j.contient("echellesCharge")) e.echellesCharge = j.nombres("echellesCharge");
    if (j.contient("partage")) {
        const auto p = j.membre("partage");
        auto uid = p.texte("uid");
        // The refusal is raised on the uid member itself, so that the error path points to it and
        // not to the whole share block.
        if (!estUuid(uid)) p.membre("uid").refuser("UUID attendu");
        e.partage = PartageEtude{std::move(uid), p.booleen("confidentielle")};
    }
    return e;
}

// --- Signature --------------------------------------------------------------

std::string MemoSignatureRapport::forme(const ojson& etatRapport) {
    // The lock covers the comparison, the update and the copy made for the return, so a caller
    // cannot receive a form that belongs to another thread's state.
    std::lock_guard l(verrou_);
    // A deep comparison with the stored copy replaces serialisation when nothing has changed. The
    // price is one full copy of the report state held in memory.
    if (!dernier_ || *dernier_ != etatRapport) {
        dernier_ = etatRapport;
        derniereForme_ = serialiserStable(etatRapport);
    }
    return derniereForme_;
}

// A memory with neither study nor report gives null|null. When saisie is supplied it must describe
// this same surface, because the sub-prefecture choice is still taken from m.surface.
std::string signatureMemoire(const MemoireMinireseau& m, const ojson* saisie, MemoSignatureRapport* memo) {
    std::string rapport = "null";
    if (m.etatRapport) rapport = memo ? memo->forme(*m.etatRapport) : serialiserStable(*m.etatRapport);
    if (!m.surface) return "null|" + rapport;
    // Works on a copy, since members are removed and added below and the caller's JSON must stay
    // intact.
    ojson o = saisie ? *saisie : versJson(*m.surface);
    const auto& choix = m.surface->ressource.sousPrefecture;
    // The whole resource block goes, including the sub-prefecture, which is then put back at the
    // top level because it is the user's choice and not a result of resolution.
    o.erase("ressource");
    o["sousPrefecture"] = choix ? ojson{{"pcode", choix->pcode}, {"calee", choix->calee}} : ojson(nullptr);
    return serialiserStable(o) + "|" + rapport;
}

}  // namespace merivo
