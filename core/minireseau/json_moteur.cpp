/*
 * Reads the engine's input from JSON and writes its results back as JSON. entreesDepuisJson wraps
 * the document in a LecteurJson, lets lireEntrees fill the structure member by member, and turns a
 * shape error into an input error that carries the path. In the other direction, the versJson
 * overloads build ordered objects and call one another for nested parts, so a result contains its
 * record and its optima. Reading checks shape and whole numbers but leaves ranges of values to
 * later validation. No state is kept between calls.
 */
#include "minireseau/json_moteur.h"

#include <cmath>
#include <limits>
#include <map>

#include "commun/erreurs.h"
#include "commun/json_nombres.h"
#include "commun/lecteur_json.h"
#include "texte/nombre_js.h"

namespace merivo {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

// Un nombre nul se lit NaN : le validateur du moteur le refuse ensuite avec
// son propre message, qui nomme le champ à compléter.
double nombreOuNaN(const LecteurJson& v) {
    const auto x = v.nombreOuNull();
    return x ? *x : std::numeric_limits<double>::quiet_NaN();
}

double nombreOuNaN(const LecteurJson& o, std::string_view nom) { return nombreOuNaN(o.membre(nom)); }

// Keeps two cases apart: an absent key gives an empty optional, while a key set to null gives an
// optional holding NaN. The second counts as entered, so it does not pass for a value left out.
std::optional<double> nombreOptionnel(const LecteurJson& o, std::string_view nom) {
    if (!o.contient(nom)) return std::nullopt;
    return nombreOuNaN(o, nom);
}

std::vector<double> nombres(const LecteurJson& v) {
    // Null elements stay in place as NaN, so positions still match those of the source array.
    std::vector<double> r(v.taille());
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = nombreOuNaN(v.element(i));
    return r;
}

Periode periode(const LecteurJson& v) { return {v.texte("debut"), v.texte("fin")}; }

std::vector<std::int32_t> entiers(const LecteurJson& v, const char* libelle) {
    const std::vector<double> d = nombres(v);
    std::vector<std::int32_t> r(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
        // Checked before the cast, because converting NaN or an out-of-range double to an integer
        // is undefined. 3.0 is accepted as 3, while 3.5, null and 1e9 are refused. The position
        // quoted in the message counts from 0.
        if (!(std::isfinite(d[i]) && std::floor(d[i]) == d[i] && std::abs(d[i]) < 1e9))
            throw ErreurMinireseau("SEQUENCE_INCOHERENTE", std::string(libelle) + " invalide au pas " + std::to_string(i) +
                                                               " : " + texteNombreJs(d[i]));
        r[i] = static_cast<std::int32_t>(d[i]);
    }
    return r;
}

EnregistrementHoraire enregistrement(const LecteurJson& v) {
    EnregistrementHoraire e;
    e.periode = periode(v.membre("periode"));
    // The series is filled while still held by this local pointer, then handed over by a move.
    // Copies of the record share the hourly data through the pointer instead of duplicating it.
    auto s = std::make_shared<SerieHoraire>();
    const auto seq = v.membre("sequence");
    s->mois = entiers(seq.membre("mois"), "mois");
    s->heures = entiers(seq.membre("heures"), "heure");
    s->ghi = nombres(seq.membre("ghi"));
    e.sequence = std::move(s);
    return e;
}

RessourceFichier ressource(const LecteurJson& v) {
    RessourceFichier r;
    r.climatologieHep = nombres(v.membre("climatologieHep"));
    r.climatologieSourceHep = nombres(v.membre("climatologieSourceHep"));
    // Three states are kept: without the key neither field is set, a null raises calageNul, and an
    // object fills calage. Merging the first two would lose an explicit null.
    if (v.contient("calage")) {
        const auto calage = v.membre("calage");
        if (calage.estNull()) {
            r.calageNul = true;
        } else {
            CalageSaisonnier cal;
            const auto saisons = calage.membre("saisons");
            for (std::size_t i = 0; i < saisons.taille(); ++i) {
                const auto s = saisons.element(i);
                cal.saisons.push_back({s.texte("nom"), nombres(s.membre("mois")), nombreOuNaN(s, "biais")});
            }
            r.calage = cal;
        }
    }
    r.enregistrementType = enregistrement(v.membre("enregistrementType"));
    r.enregistrementContraignant = enregistrement(v.membre("enregistrementContraignant"));
    // Stored as a JSON value without reading its members, so its content is not checked here.
    if (v.contient("selectionContraignante")) r.selectionContraignante = ojson(v.membre("selectionContraignante").valeur());
    r.hepAnnuelleReconstituee = nombreOuNaN(v, "hepAnnuelleReconstituee");
    if (const auto d = v.facultatif("domaineValidite")) r.domaineValidite = periode(*d);
    return r;
}

std::vector<double> facteurs(const LecteurJson& correction) {
    // A correction without factors gives an empty list, yet the caller still records the
    // correction as present. That differs from a correction missing altogether, which leaves the
    // optional empty.
    const auto f = correction.facultatif("facteurs");
    return f ? nombres(*f) : std::vector<double>{};
}

EntreesMoteur lireEntrees(const LecteurJson& j, const FichierRessource* fichier) {
    EntreesMoteur e;
    e.horizon.annees = nombreOuNaN(j.membre("horizon"), "annees");
    // With a resource given, the members ressource and corrections of the JSON are not even looked
    // at, so they may be absent or malformed. The data is copied, which leaves the caller's object
    // unchanged.
    if (fichier) {
        e.ressource = fichier->ressource;
        e.corrections = fichier->corrections;
    } else {
        e.ressource = ressource(j.membre("ressource"));
        if (const auto c = j.facultatif("corrections")) {
            if (const auto t = c->facultatif("thermique")) e.corrections.thermique = CorrectionMensuelle{facteurs(*t)};
            if (const auto s = c->facultatif("salissure")) e.corrections.salissure = CorrectionMensuelle{facteurs(*s)};
        }
    }
    const auto champ = j.membre("champ");
    e.champ.pr = nombreOuNaN(champ, "pr");
    e.champ.conventionPr = champ.texte("conventionPr");
    // Only an absent inclination defaults to 0; a null one is read as NaN.
    e.champ.inclinaisonDeg = champ.contient("inclinaisonDeg") ? nombreOuNaN(champ, "inclinaisonDeg") : 0;
    e.champ.degradationAnnuelle = nombreOuNaN(champ, "degradationAnnuelle");
    if (const auto p = champ.facultatif("plan"))
        e.champ.plan = PlanPoa{nombreOuNaN(*p, "latitudeDeg"), nombreOuNaN(*p, "orientationDeg"),
                               nombreOuNaN(*p, "fractionDiffuse"), nombreOuNaN(*p, "albedo")};
    const auto charge = j.membre("charge");
    const auto postes = charge.membre("postes");
    for (std::size_t i = 0; i < postes.taille(); ++i) {
        const auto p = postes.element(i);
        // Also positional. Loads are appended in document order, and a null energy or profile
        // value is kept as NaN rather than dropping the load.
        e.charge.postes.push_back({p.texte("nom"), nombreOuNaN(p, "energieJourKwh"), nombres(p.membre("profil24"))});
    }
    e.charge.facteurParMois = nombres(charge.membre("facteurParMois"));
    e.charge.croissance.facteurParAnnee = nombres(charge.membre("croissance").membre("facteurParAnnee"));
    const auto s = j.membre("stockage");
    e.stockage.etaCharge = nombreOuNaN(s, "etaCharge");
    e.stockage.etaDecharge = nombreOuNaN(s, "etaDecharge");
    e.stockage.profondeurDecharge = nombreOuNaN(s, "profondeurDecharge");
    e.stockage.vieillissementAnnuel = nombreOuNaN(s, "vieillissementAnnuel");
    // Without the key, no power cap is recorded. Writing null in its place gives a NaN cap, which
    // is not the same as having none.
    e.stockage.puissanceChargeMaxKw = nombreOptionnel(s, "puissanceChargeMaxKw");
    e.stockage.puissanceDechargeMaxKw = nombreOptionnel(s, "puissanceDechargeMaxKw");
    if (const auto g = j.facultatif("groupe"))
        e.groupe = GroupeEntrees{nombreOuNaN(*g, "puissanceKw"), nombreOuNaN(*g, "chargeMinimale"),
                                 nombreOuNaN(*g, "disponibilite")};
    const auto grille = j.membre("grille");
    e.grille.champsKwc = nombres(grille.membre("champsKwc"));
    e.grille.stockagesKwh = nombres(grille.membre("stockagesKwh"));
    const auto cible = j.membre("cible");
    e.cible.lpsp = nombreOuNaN(cible, "lpsp");
    e.cible.lpspPuissance = nombreOptionnel(cible, "lpspPuissance");
    const auto sel = j.membre("selection");
    e.selection.coutParKwc = nombreOuNaN(sel, "coutParKwc");
    e.selection.coutParKwhUtile = nombreOuNaN(sel, "coutParKwhUtile");
    e.selection.margeCransRecommandation = nombreOptionnel(sel, "margeCransRecommandation");
    // An empty array still sets the optional, so it stays distinct from an absent key.
    if (j.contient("echellesCharge")) e.echellesCharge = nombres(j.membre("echellesCharge"));
    return e;
}

}  // namespace

EntreesMoteur entreesDepuisJson(const json& j, const FichierRessource* fichier) {
    try {
        // The name given here is the root handed to the reader, from which its error paths start.
        return lireEntrees(LecteurJson(j, "entrees"), fichier);
    } catch (const JsonNonConforme& e) {
        // Only shape errors are translated. The path appears both in the sentence and as separate
        // data, so a caller can find the member without parsing the text. An ErreurMinireseau
        // raised by entiers is not built here and keeps its own code.
        throw ErreurEntree("ARGUMENTS_INVALIDES",
                           "Entrée du moteur illisible : " + e.chemin() + ", " + e.attendu() + ".",
                           json{{"chemin", e.chemin()}});
    }
}

namespace {

// Single passage for the figures written below: a change to how numbers are converted is made in
// nombreJson, not at each member.
ojson n(double x) { return nombreJson(x); }

template <class C>
ojson liste(const C& valeurs) {
    return listeNombresJson(valeurs);
}

ojson carte(const Carte& c) {
    // Starting from an explicit array makes an empty map come out as [] and not null. Each row
    // becomes one inner array, in the same order.
    ojson a = ojson::array();
    for (const auto& ligne : c) a.push_back(liste(ligne));
    return a;
}

// An unknown year is written as null and the key stays, so objects holding a year keep the same
// shape.
ojson anneeOuNul(const std::optional<int>& a) { return a ? ojson(*a) : ojson(nullptr); }

ojson date(const DateReleve& d) {
    return ojson{{"annee", anneeOuNul(d.annee)}, {"mois", d.mois}, {"jour", d.jour}, {"heure", d.heure}};
}

}  // namespace

ojson versJson(const OptimumGrille& o) {
    return ojson{{"champKwc", n(o.champKwc)}, {"stockageKwh", n(o.stockageKwh)}, {"lpsp", n(o.lpsp)}, {"coutProxy", n(o.coutProxy)}};
}

ojson versJson(const Releve& r) {
    // The ordered type keeps insertion order, so the order of these assignments is the order of
    // keys in the output. Moving one changes the text produced, though not its meaning.
    ojson j;
    j["anneeHorizon"] = r.anneeHorizon;
    j["periode"] = {{"debut", r.periode.debut}, {"fin", r.periode.fin}};
    j["annees"] = n(r.annees);
    ojson mois = ojson::array();
    for (const BilanMoisReleve& m : r.parMois)
        mois.push_back({{"mois", m.mois}, {"demandeKwh", n(m.demandeKwh)}, {"pvDirectKwh", n(m.pvDirectKwh)},
                        {"stockageKwh", n(m.stockageKwh)}, {"groupeKwh", n(m.groupeKwh)}, {"nonServieKwh", n(m.nonServieKwh)},
                        {"productionKwh", n(m.productionKwh)}, {"versStockageKwh", n(m.versStockageKwh)},
                        {"ecretageKwh", n(m.ecretageKwh)}, {"groupeProduitKwh", n(m.groupeProduitKwh)},
                        {"heuresGroupe", n(m.heuresGroupe)}, {"heuresCoupure", n(m.heuresCoupure)}, {"lpsp", n(m.lpsp)},
                        {"pire", m.pire ? ojson{{"annee", anneeOuNul(m.pire->annee)}, {"lpsp", n(m.pire->lpsp)}} : ojson(nullptr)}});
    j["parMois"] = mois;
    ojson annees = ojson::array();
    for (const BilanAnneeReleve& a : r.parAnnee)
        annees.push_back({{"annee", anneeOuNul(a.annee)}, {"heures", a.heures}, {"demandeKwh", n(a.demandeKwh)},
                          {"nonServieKwh", n(a.nonServieKwh)}, {"lpsp", n(a.lpsp)}, {"groupeKwh", n(a.groupeKwh)},
                          {"productionKwh", n(a.productionKwh)}, {"ecretageKwh", n(a.ecretageKwh)},
                          {"heuresCoupure", a.heuresCoupure}});
    j["parAnnee"] = annees;
    // The key is written even without a worst month, with null as its value.
    j["pireMois"] = r.pireMois ? ojson{{"annee", anneeOuNul(r.pireMois->annee)}, {"mois", r.pireMois->mois},
                                       {"lpsp", n(r.pireMois->lpsp)}, {"nonServieKwh", n(r.pireMois->nonServieKwh)}}
                               : ojson(nullptr);
    ojson classes = ojson::array();
    for (const ClasseCoupure& c : r.coupures.classes)
        classes.push_back({{"jusquaH", c.jusquaH ? ojson(*c.jusquaH) : ojson(nullptr)}, {"nombreAn", n(c.nombreAn)}});
    const auto& pl = r.coupures.plusLongue;
    j["coupures"] = {{"heuresAn", n(r.coupures.heuresAn)},
                     {"nombreAn", n(r.coupures.nombreAn)},
                     {"plusLongue", pl ? ojson{{"heures", pl->heures}, {"energieKwh", n(pl->energieKwh)}, {"debut", date(pl->debut)}}
                                       : ojson(nullptr)},
                     {"classes", classes}};
    // Without storage the member is still written, as null. A reader can test its value without
    // first testing that the key exists; the generator block below follows the same rule.
    if (r.stockage)
        j["stockage"] = {{"capaciteKwh", n(r.stockage->capaciteKwh)}, {"etatChargeMoyen", n(r.stockage->etatChargeMoyen)},
                         {"partVide", n(r.stockage->partVide)}, {"partPleine", n(r.stockage->partPleine)},
                         {"joursVideAn", n(r.stockage->joursVideAn)}, {"histogramme", liste(r.stockage->histogramme)}};
    else
        j["stockage"] = nullptr;
    if (r.groupe)
        j["groupe"] = {{"heuresAn", n(r.groupe->heuresAn)}, {"demarragesAn", n(r.groupe->demarragesAn)},
                       {"heuresMinimumAn", n(r.groupe->heuresMinimumAn)}, {"chargeMoyenne", n(r.groupe->chargeMoyenne)},
                       {"histogrammeCharge", liste(r.groupe->histogrammeCharge)}};
    else
        j["groupe"] = nullptr;
    j["carteNonServieKwh"] = carte(r.carteNonServieKwh);
    // A missing state-of-charge map gives null, whereas a present but empty one gives [].
    j["carteEtatCharge"] = r.carteEtatCharge ? carte(*r.carteEtatCharge) : ojson(nullptr);
    // The five hourly series are written as parallel arrays, matched by position and dated from
    // the single start date.
    if (r.semaineCritique) {
        const SemaineCritique& s = *r.semaineCritique;
        j["semaineCritique"] = {{"critere", s.critere}, {"debut", date(s.debut)}, {"pvKw", liste(s.pvKw)},
                                {"chargeKw", liste(s.chargeKw)}, {"etatChargeKwh", liste(s.etatChargeKwh)},
                                {"groupeKw", liste(s.groupeKw)}, {"nonServieKw", liste(s.nonServieKw)}};
    } else {
        j["semaineCritique"] = nullptr;
    }
    return j;
}

ojson versJson(const CibleMinireseau& c) {
    ojson j{{"lpsp", n(c.lpsp)}};
    // Left out when unset, unlike the null members elsewhere, so that a target can be read back.
    // nombreOptionnel turns an absent key into no value but a null into NaN: {"lpsp": 0.02}
    // returns without a power target, as it started.
    if (c.lpspPuissance) j["lpspPuissance"] = n(*c.lpspPuissance);
    return j;
}

// Uses the same two keys that lireEntrees expects under grille, so both sides must be renamed
// together.
ojson versJson(const GrilleMoteur& g) { return ojson{{"champsKwc", liste(g.champsKwc)}, {"stockagesKwh", liste(g.stockagesKwh)}}; }

ojson versJson(const ResultatDimensionnement& r) {
    ojson j;
    j["engineVersion"] = r.engineVersion;
    j["versionMethode"] = r.versionMethode;
    j["horizonAnnees"] = r.horizonAnnees;
    // An explicit object makes an empty set of seasons come out as {}; a default value would be
    // written as null.
    ojson k = ojson::object();
    for (const auto& [nom, f] : r.kParSaison) k[nom] = n(f);
    j["kParSaison"] = k;
    j["hepCaleeParMois"] = liste(r.hepCaleeParMois);
    j["hepAnnuelleReconstituee"] = n(r.hepAnnuelleReconstituee);
    j["charge"] = {{"profilJourneeKw", liste(r.charge.profilJourneeKw)},
                   {"energieJourSimuleeKwh", n(r.charge.energieJourSimuleeKwh)},
                   {"pointeKw", n(r.charge.pointeKw)}};
    j["productionJourneeKwParKwc"] = liste(r.productionJourneeKwParKwc);
    j["facteursPoaParMois"] = r.facteursPoaParMois ? liste(*r.facteursPoaParMois) : ojson(nullptr);
    ojson g = ojson::array();
    // One inner array per row of the grid, with row and column order unchanged. The axes are not
    // repeated here, so a reader needs the grid itself to place a cell.
    for (const auto& ligne : r.grilleLpsp) g.push_back(liste(ligne));
    j["grilleLpsp"] = g;
    j["optimumStrict"] = r.optimumStrict ? versJson(*r.optimumStrict) : ojson(nullptr);
    j["axesEnButee"] = r.axesEnButee;
    if (r.retenue) {
        const ConfigurationRetenue& c = *r.retenue;
        // Shared by the first-year and last-year balances below, so that both have identical keys.
        auto bilan = [](const BilanAnnuelRetenue& b) {
            return ojson{{"annee", b.annee}, {"productionKwhAn", n(b.productionKwhAn)}, {"ecretageKwhAn", n(b.ecretageKwhAn)},
                         {"ecretagePctProduction", n(b.ecretagePctProduction)},
                         {"energieDechargeeKwhAn", n(b.energieDechargeeKwhAn)}};
        };
        ojson epreuves = ojson::array();
        for (const EpreuveCharge& e : c.epreuveCharge)
            epreuves.push_back({{"echelle", n(e.echelle)}, {"lpspHorsGroupe", n(e.lpspHorsGroupe)}, {"lpspVecu", n(e.lpspVecu)}});
        j["retenue"] = {{"champKwc", n(c.champKwc)},
                        {"stockageKwh", n(c.stockageKwh)},
                        {"lpspHorsGroupe", n(c.lpspHorsGroupe)},
                        {"lpspVecu", n(c.lpspVecu)},
                        {"partGroupe", n(c.partGroupe)},
                        {"nonServieEnergieKwhAn", n(c.nonServieEnergieKwhAn)},
                        {"nonServiePuissanceKwhAn", n(c.nonServiePuissanceKwhAn)},
                        {"ecreteSaturationKwhAn", n(c.ecreteSaturationKwhAn)},
                        {"ecretePuissanceKwhAn", n(c.ecretePuissanceKwhAn)},
                        {"serviGroupeKwhAn", n(c.serviGroupeKwhAn)},
                        {"dissipeGroupeKwhAn", n(c.dissipeGroupeKwhAn)},
                        {"chargeGroupeKwhAn", n(c.chargeGroupeKwhAn)},
                        {"heuresGroupeAn", n(c.heuresGroupeAn)},
                        {"demarragesGroupeAn", n(c.demarragesGroupeAn)},
                        {"demandeKwhAn", n(c.demandeKwhAn)},
                        {"energieChargeeKwhAn", n(c.energieChargeeKwhAn)},
                        {"energieDechargeeKwhAn", n(c.energieDechargeeKwhAn)},
                        {"bilanAnnee1", bilan(c.bilanAnnee1)},
                        {"bilanAnneeDerniere", bilan(c.bilanAnneeDerniere)},
                        {"releve", versJson(c.releve)},
                        {"epreuveCharge", epreuves}};
    } else {
        j["retenue"] = nullptr;
    }
    ojson sens = ojson::array();
    for (const SensibiliteCharge& s : r.sensibiliteCharge)
        sens.push_back({{"echelle", n(s.echelle)}, {"optimum", s.optimum ? versJson(*s.optimum) : ojson(nullptr)}});
    j["sensibiliteCharge"] = sens;
    // Levels are keyed by link, so this must be an object even when empty, while substitutions
    // stay an array because one link may appear several times.
    ojson niveaux = ojson::object();
    for (const auto& [maillon, niveau] : r.qualification.parMaillon) niveaux[maillon] = niveau;
    ojson subs = ojson::array();
    for (const SubstitutionDonnee& s : r.qualification.substitutions)
        subs.push_back({{"maillon", s.maillon}, {"manquant", s.manquant}, {"remplace", s.remplace}});
    j["qualification"] = {{"parMaillon", niveaux}, {"globale", r.qualification.globale}, {"substitutions", subs}};
    return j;
}

}  // namespace merivo
