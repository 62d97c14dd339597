/*
 * Turns a stored sizing result and the current study into sections of display blocks (definition
 * lists, tables, figure references, notices, buttons), then into ordered JSON. projectionResultats
 * picks the view and builds the context, rubriquesVue dispatches to the builder for that view, and
 * versJson serialises the returned sections. Figures are not drawn on that path: a block carries a
 * figure name and a version string, and figureVue draws on a separate call. The small helpers
 * dereference the retained configuration without a check, so the case of a result without one has
 * to be filtered before the detailed builders run.
 */
#include "resultats/vues.h"

#include <algorithm>
#include <cmath>

#include "figures/axes.h"
#include "figures/graphiques.h"
#include "figures/resultat.h"
#include "texte/format_fr.h"

namespace merivo::resultats {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

const Traducteur& tr() { return figures::textesEtudes(); }
// Adds the "parcours." prefix, so keys are written without it throughout these builders. A key
// that must not get the prefix goes through tr() directly, as the view labels in
// projectionResultats do.
std::string t(std::string_view cle, const json& options = json::object()) {
    return tr()(std::string("parcours.") + std::string(cle), options);
}

std::string n(double x, int d) { return formaterNombre(x, d); }
std::string pc(double x, int d) { return formaterPourcent(x, d); }
std::string u(double x, std::string_view unite, int d) { return formaterAvecUnite(x, unite, d); }
std::string kwhAn(double x) { return u(x, t("resultats_unite_kwh_an"), 0); }
// Une part dont le dénominateur est nul vaut 0, jamais NaN.
double part(double num, double den) { return den != 0 ? num / den : 0; }

// An unknown year stays visible as "?", so a worst-case text reads "(?)" after its value instead
// of losing its parentheses.
std::string annee(const std::optional<int>& a) { return a ? std::to_string(*a) : "?"; }

// The first argument is a catalogue key, but value and note are finished text: passing a key there
// would print the key itself. The last field, the longer help text, starts empty, and
// lignesEnergie fills it afterwards for the production row.
LigneDefinition ligne(std::string_view cle, std::string valeur, std::string note = {}) {
    return {t(cle), std::move(valeur), std::move(note), {}};
}

// Title and detail are both catalogue keys. An empty detail key must be caught here, because t()
// would otherwise look up the bare "parcours." prefix and return whatever the catalogue gives for
// it.
Rubrique rubrique(std::string_view cleTitre, std::vector<Bloc> blocs, std::string_view cleDetail = {}, bool large = false) {
    return {t(cleTitre), cleDetail.empty() ? std::string() : t(cleDetail), large, std::move(blocs)};
}

// A section without title or detail, for a lone message or button.
Rubrique nue(std::vector<Bloc> blocs) { return {{}, {}, false, std::move(blocs)}; }

// "couts" is an action identifier that versJson passes on unchanged in the "action" field, not a
// catalogue key; the label beside it is the translated part.
Bouton boutonCouts() { return {"couts", t("resultats_couts_modifier"), false}; }

// Precondition: the result has a retained configuration. The optional is dereferenced without a
// test, which is undefined behaviour when it is empty, and releve() and avecGroupe() inherit the
// same condition. rubriquesVue and vueSynthese both test it before anything reaches this point.
const ConfigurationRetenue& retenue(const ContexteVue& c) { return *c.range.resultat.retenue; }
const Releve& releve(const ContexteVue& c) { return retenue(c).releve; }
// Presence of a generator is read from the simulated record, not from the study, which may have
// been edited since the calculation. Columns and rows therefore match the energy figures they
// describe.
bool avecGroupe(const ContexteVue& c) { return releve(c).groupe.has_value(); }
// The target kept with the stored result, so comparisons use the same value even if the study's
// own target has changed since.
double cible(const ContexteVue& c) { return c.range.cible.lpsp; }

// Tests for exact zero, before rounding: 0.3 keeps its formatted text and 0 alone gives the "none"
// wording. The caller has already built the text in both cases, so the formatting must be valid
// for a zero value too.
std::string aucuneOu(double valeur, std::string texte) { return valeur == 0 ? t("resultats_aucune") : std::move(texte); }

// Lignes de carburant d'un bilan (synthèse et vue du groupe).
void lignesBilanCarburant(std::vector<LigneDefinition>& l, const BilanCarburant& b, const std::string& monnaie) {
    // Appends to the caller's list, which must not have been moved into a block yet. The litres
    // row is always added and loses just its note when the specific consumption is absent, whereas
    // the cost and CO₂ rows below disappear completely when their value is absent.
    l.push_back(ligne("resultats_groupe_carburant", u(b.litresAn, "L/an", 0),
                      b.litresParKwhProduit
                          ? t("resultats_groupe_carburant_note", {{"specifique", n(*b.litresParKwhProduit, 2)}})
                          : std::string()));
    if (b.coutAn) l.push_back(ligne("resultats_groupe_cout_carburant", u(*b.coutAn, monnaie + "/an", 0)));
    if (b.co2KgAn) l.push_back(ligne("resultats_groupe_co2", u(*b.co2KgAn, "kg CO\u2082/an", 0)));
}

Avis avisRefusCarburant(const std::string& motif) { return {t("resultats_carburant_refus", {{"motif", motif}})}; }

// Shared by the synthesis and the battery view, so both show the same cycle count, derived from
// the retained configuration by indicateursRetenue and not read from the storage record.
LigneDefinition ligneCycles(const ContexteVue& c) {
    return ligne("resultats_stockage_cycles",
                 t("resultats_par_an", {{"valeur", n(indicateursRetenue(retenue(c)).cyclesEquivalentsAn, 0)}}),
                 t("resultats_cycles_note"));
}

// This row and the two after it are shared by the synthesis and the generator view; a change of
// wording or rounding here reaches both.
LigneDefinition ligneHeuresMarche(const StatsGroupe& g) {
    return ligne("resultats_groupe_marche", t("resultats_heures_an", {{"valeur", n(g.heuresAn, 0)}}),
                 t("resultats_groupe_marche_note", {{"demarrages", n(g.demarragesAn, 0)}}));
}
LigneDefinition ligneMinimum(const StatsGroupe& g) {
    return ligne("resultats_groupe_minimum", t("resultats_heures_an", {{"valeur", n(g.heuresMinimumAn, 0)}}),
                 t("resultats_groupe_minimum_note"));
}
LigneDefinition ligneChargeMoyenne(const StatsGroupe& g) {
    return ligne("resultats_groupe_charge", pc(g.chargeMoyenne, 0), t("resultats_groupe_charge_note"));
}

// The step name is left empty: versJson writes "etape" for a cell just when it is filled, and
// vueAvertissements sets it itself for the cells that lead to a step.
Cellule cellule(std::string texte, Ton ton = Ton::normal, bool moyen = false) {
    return {std::move(texte), ton, moyen, {}};
}

// Elements of an initializer_list are const, so the loop copies each string. Extra columns that
// depend on a condition are pushed afterwards by the callers, which is why the order of the
// arguments is the order of the columns.
std::vector<Cellule> cellules(std::initializer_list<std::string> textes) {
    std::vector<Cellule> r;
    for (const auto& x : textes) r.push_back(cellule(x));
    return r;
}

// The returned words are part of the JSON read by the view, so renaming one changes that contract.
// Any tone not listed falls back to "normal".
const char* texteTon(Ton ton) {
    switch (ton) {
    case Ton::erreur: return "erreur";
    case Ton::vigilance: return "vigilance";
    case Ton::attenue: return "attenue";
    default: return "normal";
    }
}

}  // namespace

// ─── Synthèse ───────────────────────────────────────────────────────────────

std::vector<LigneDefinition> lignesConfiguration(const ContexteVue& c) {
    const auto& r = c.range.resultat;
    const auto& ret = retenue(c);
    std::vector<LigneDefinition> l;
    l.push_back(ligne("resultats_dimensionnement_champ", u(ret.champKwc, "kWc", 0)));
    l.push_back(ligne("resultats_config_stockage", u(ret.stockageKwh, "kWh", 0)));
    // Three conditions must hold: the record contains a generator, the study still has one, and
    // its power has been entered. The power comes from the study, so a generator removed after the
    // calculation drops the row instead of dereferencing an empty optional.
    if (avecGroupe(c) && c.etude.groupe && c.etude.groupe->puissanceKw)
        l.push_back(ligne("resultats_config_groupe", u(*c.etude.groupe->puissanceKw, "kW", 0)));
    const auto carte = carteAdmissible(r.grilleLpsp, cible(c));
    l.push_back(ligne("resultats_config_admissibles",
                      t("resultats_config_admissibles_valeur", {{"nombre", carte.nombre}, {"total", carte.total}}),
                      t("resultats_config_admissibles_note")));
    // The margin counts steps along the axes of the stored grid: a retained field in position 6
    // against a strict optimum in position 4 gives 2. nulle() is false for a size off the grid,
    // although its steps are also 0, so that case goes on to its own wording below instead of
    // reading as no margin.
    const auto marge = margeEnCrans(taillesRetenue(r), r.optimumStrict, c.range.grille);
    std::string valeur;
    if (!marge || marge->nulle()) valeur = t("resultats_aucune");
    else if (marge->horsGrille) valeur = t("resultats_marge_hors_grille");
    else valeur = t("resultats_config_marge_valeur", {{"champ", marge->champCrans}, {"stockage", marge->stockageCrans}});
    l.push_back(ligne("resultats_config_marge", valeur, t("resultats_config_marge_note")));
    return l;
}

std::vector<LigneDefinition> lignesFiabilite(const ContexteVue& c) {
    const auto& ret = retenue(c);
    const auto& rel = releve(c);
    const auto& cp = rel.coupures;
    std::vector<LigneDefinition> l;
    // With a generator, two failure rates are listed: first the one without its help, then the one
    // actually experienced with it. Without a generator the second row stands alone under a
    // different label, still fed by lpspVecu.
    if (avecGroupe(c))
        l.push_back(ligne("resultats_fiab_sans_groupe", formaterLpsp(ret.lpspHorsGroupe), t("resultats_fiab_sans_groupe_note")));
    l.push_back(ligne(avecGroupe(c) ? "resultats_fiab_defaillance_groupe" : "resultats_fiab_defaillance",
                      formaterLpsp(ret.lpspVecu), t("resultats_fiab_defaillance_note", {{"cible", formaterLpsp(cible(c))}})));
    l.push_back(ligne("resultats_fiab_heures", aucuneOu(cp.heuresAn, t("resultats_heures_an", {{"valeur", n(cp.heuresAn, 0)}}))));
    // The number of outages, the longest outage and the worst month each have their own condition,
    // so a record without outages ends up with a shorter list and not with rows of zeros.
    if (cp.nombreAn > 0)
        l.push_back(ligne("resultats_fiab_coupures", t("resultats_par_an", {{"valeur", n(cp.nombreAn, 0)}}),
                          t("resultats_fiab_coupures_note")));
    if (cp.plusLongue)
        l.push_back(ligne("resultats_fiab_plus_longue", u(cp.plusLongue->heures, "h", 0),
                          t("resultats_fiab_plus_longue_note",
                            {{"date", texteDateReleve(cp.plusLongue->debut)}, {"heure", cp.plusLongue->debut.heure}})));
    if (rel.pireMois) {
        // The year is optional: month 3 with year 2001 gives "mars 2001", and without a year the
        // month name stands alone. A month outside 1 to 12 becomes "?".
        std::string valeur = nomMoisOuInconnu(rel.pireMois->mois);
        if (rel.pireMois->annee) valeur += " " + std::to_string(*rel.pireMois->annee);
        l.push_back(ligne("resultats_fiab_pire_mois", valeur,
                          t("resultats_fiab_pire_mois_note", {{"lpsp", formaterLpsp(rel.pireMois->lpsp)}})));
    }
    // pireAnnee returns a pointer, and a null one simply drops the row.
    if (const auto* pire = pireAnnee(rel))
        l.push_back(ligne("resultats_fiab_pire_annee", annee(pire->annee),
                          t("resultats_fiab_pire_annee_note", {{"lpsp", formaterLpsp(pire->lpsp)}})));
    if (ret.nonServiePuissanceKwhAn > 0)
        l.push_back(ligne("resultats_fiab_puissance", kwhAn(ret.nonServiePuissanceKwhAn), t("resultats_fiab_puissance_note")));
    return l;
}

std::vector<LigneDefinition> lignesEnergie(const ContexteVue& c) {
    const auto& ret = retenue(c);
    const auto tot = totauxReleve(releve(c));
    std::vector<LigneDefinition> l;
    l.push_back(ligne("resultats_energie_demande", kwhAn(tot.demandeKwh)));
    // Kept in a variable instead of being pushed at once, because the note and help text are added
    // below when a range can be computed. The row must be complete before it is moved into the
    // list.
    auto production = ligne("resultats_energie_production", kwhAn(tot.productionKwh));
    // The range depends on the residual coverage of the current study; without it the production
    // row keeps an empty note. This row is the one place where the help text is filled.
    if (const auto f = fourchetteProduction(couvertureResidus(c.etude), tot.productionKwh)) {
        production.note = t("resultats_energie_fourchette",
                            {{"basse", n(f->basseKwhAn, 0)}, {"haute", n(f->hauteKwhAn, 0)}, {"p80", n(f->p80Pct, 1)}});
        production.aide = t("resultats_fourchette_note") + " " + t("resultats_fourchette_note_detail");
    }
    l.push_back(std::move(production));
    // Yield per installed kWc: 150 000 kWh from 100 kWc gives 1 500. A field of size 0 gives 0
    // through part().
    l.push_back(ligne("resultats_energie_yf", u(part(tot.productionKwh, ret.champKwc), t("resultats_unite_yf"), 0)));
    // Shares are passed to pc() as ratios, not as percentages. This one is relative to demand,
    // while the curtailment share further down is relative to production: 30 000 kWh curtailed out
    // of 150 000 produced is 0.2, shown as 20 %.
    l.push_back(ligne("resultats_energie_stockage", pc(part(tot.stockageKwh, tot.demandeKwh), 1),
                      t("resultats_energie_stockage_note")));
    // Complement of the generator's share: a partGroupe of 0.12 is shown as 88 %.
    if (avecGroupe(c))
        l.push_back(ligne("resultats_energie_fraction", pc(1 - ret.partGroupe, 1), t("resultats_energie_fraction_note")));
    l.push_back(ligne("resultats_energie_ecretage", pc(part(tot.ecretageKwh, tot.productionKwh), 1),
                      t("resultats_energie_ecretage_note", {{"kwh", n(tot.ecretageKwh, 0)}})));
    if (ret.ecretePuissanceKwhAn > 0) l.push_back(ligne("resultats_energie_ecretage_puissance", kwhAn(ret.ecretePuissanceKwhAn)));
    return l;
}

std::vector<LigneDefinition> lignesStockage(const ContexteVue& c) {
    const auto& s = releve(c).stockage;
    // Without storage the list is empty; vueSynthese makes the same test and omits the section, so
    // no empty title appears.
    if (!s) return {};
    std::vector<LigneDefinition> l;
    l.push_back(ligneCycles(c));
    l.push_back(ligne("resultats_stockage_moyen", pc(s->etatChargeMoyen, 0)));
    l.push_back(ligne("resultats_stockage_vide",
                      aucuneOu(s->joursVideAn, t("resultats_stockage_vide_valeur", {{"valeur", n(s->joursVideAn, 0)}})),
                      t("resultats_stockage_vide_note")));
    l.push_back(ligne("resultats_stockage_plein", pc(s->partPleine, 0), t("resultats_stockage_plein_note")));
    return l;
}

Rubrique blocQualification(const ResultatDimensionnement& r) {
    Qualification q;
    std::vector<std::string> limitants;
    // Reads nothing but the qualification, which is why vueSynthese can still show this section
    // when no configuration was retained.
    for (const auto& m : maillonsLimitants(r.qualification)) limitants.push_back(libelleMaillon(m));
    std::string maillons;
    // The separator is added just when something already precedes it: two links give "A, B", one
    // gives "A", none leaves the text empty.
    for (const auto& m : limitants) maillons += (maillons.empty() ? "" : ", ") + m;
    q.phrase = t("resultats_qualif_lien",
                 {{"niveau", texteNiveauConfiance(r.qualification.globale)}, {"maillons", maillons}});
    for (const auto& m : maillonsParNiveau(r.qualification)) {
        // Both the raw keys and their translated texts are kept, since versJson sends both: the
        // key identifies the link or level, the text is what gets displayed.
        MaillonMontre montre{m.maillon, libelleMaillon(m.maillon), m.niveau, texteNiveauConfiance(m.niveau), {}};
        if (m.substitution)
            montre.substitution = t("resultats_substitution",
                                    {{"manquant", m.substitution->manquant}, {"remplace", m.substitution->remplace}});
        q.maillons.push_back(std::move(montre));
    }
    return rubrique("resultats_qualif_titre", {std::move(q)});
}

std::vector<Rubrique> vueSynthese(const ContexteVue& c) {
    const auto& r = c.range.resultat;
    // Has to come first, because everything below goes through the unchecked retenue(). The
    // qualification is then the whole content of the view.
    if (!r.retenue) return {blocQualification(r)};
    std::vector<Rubrique> v;
    v.push_back(rubrique("resultats_config_titre", {Definitions{lignesConfiguration(c)}}));
    v.push_back(rubrique("resultats_fiabilite_titre", {Definitions{lignesFiabilite(c)}}));
    v.push_back(rubrique("resultats_energie_titre", {Definitions{lignesEnergie(c)}}));
    if (releve(c).stockage) v.push_back(rubrique("resultats_stockage_titre", {Definitions{lignesStockage(c)}}));

    if (avecGroupe(c)) {
        const auto& g = *releve(c).groupe;
        const auto tot = totauxReleve(releve(c));
        std::vector<LigneDefinition> l;
        l.push_back(ligne("resultats_groupe_servie", kwhAn(retenue(c).serviGroupeKwhAn),
                          t("resultats_groupe_servie_note", {{"part", pc(part(tot.groupeKwh, tot.demandeKwh), 1)}})));
        l.push_back(ligneHeuresMarche(g));
        l.push_back(ligneMinimum(g));
        l.push_back(ligneChargeMoyenne(g));
        std::vector<Bloc> blocs;
        // The fuel balance has three outcomes: absent, refused with a reason, or successful. Here
        // an absent balance adds nothing, whereas vueGroupe shows a dash with an explanation. The
        // fuel rows must be added before the list is moved into its block on the next line; the
        // refusal becomes a notice placed after the list.
        const auto f = bilanCarburantRetenue(groupeEtude(c.etude), retenue(c));
        if (f && f->reussi()) lignesBilanCarburant(l, f->valeur(), c.etude.monnaie);
        blocs.push_back(Definitions{std::move(l)});
        if (f && f->echoue()) blocs.push_back(avisRefusCarburant(f->message()));
        v.push_back(rubrique("resultats_groupe_titre", std::move(blocs)));
    }

    std::vector<LigneDefinition> couts;
    couts.push_back(ligne("resultats_couts_investissement", u(investissementRetenue(retenue(c), c.etude), c.etude.monnaie, 0),
                          t("resultats_couts_investissement_note")));
    // Same three outcomes as the fuel balance. The row starts with "-" and then receives either a
    // note (no derivation, or the reason for the refusal) or the real cost, so it is present
    // whatever happens.
    const auto e = deriverEconomie(donneesEconomie(c.etude), retenue(c));
    auto lcoe = ligne("resultats_couts_lcoe", "-");
    if (!e) lcoe.note = t("resultats_couts_lcoe_absent");
    else if (e->echoue()) lcoe.note = t("resultats_lcoe_refus", {{"motif", e->message()}});
    else lcoe.valeur = formaterCoutKwh(e->valeur().resultat.lcoeParKwh, c.etude.monnaie);
    couts.push_back(std::move(lcoe));
    std::vector<Bloc> blocs{Definitions{std::move(couts)}};
    // The order of the tests matters: valeur() is read after the result is known to exist and to
    // have succeeded. The notice tells the reader that a generator is present but its fuel is not
    // part of the cost shown above.
    if (e && e->reussi() && e->valeur().groupePresent && !e->valeur().carburantCompte)
        blocs.push_back(Avis{t("resultats_lcoe_sans_carburant")});
    blocs.push_back(boutonCouts());
    v.push_back(rubrique("resultats_couts_titre", std::move(blocs)));
    v.push_back(blocQualification(r));
    return v;
}

// ─── Mois par mois ──────────────────────────────────────────────────────────

std::vector<Rubrique> vueMois(const ContexteVue& c) {
    const auto& r = c.range.resultat;
    const auto& rel = releve(c);
    const bool groupe = avecGroupe(c);
    // The worst-year column needs at least two complete years; with a single one it would just
    // repeat the monthly figure. The same flag controls the heading, the monthly cells and the
    // total cell, which must stay in step.
    const bool plusieurs = anneesCompletes(rel).size() >= 2;
    const auto tot = totauxReleve(rel);
    const auto textePire = [](double lpsp, const std::optional<int>& a) { return formaterLpsp(lpsp) + " (" + annee(a) + ")"; };

    Tableau tab;
    tab.colonnes.push_back({t("detail_col_mois"), false, 0});
    // The order of these keys is the order in which the cells are pushed below: irradiation, the
    // seven energies, failure rate, worst year. Moving a key here without moving its cell would
    // put values under the wrong heading.
    for (const char* cle : {"mois_col_irradiation", "mois_col_production", "mois_col_demande", "mois_dest_pv_direct",
                            "mois_dest_stockage", "mois_dest_groupe", "mois_dest_non_servie", "mois_col_ecretage",
                            "mois_col_defaillance", "mois_col_pire"}) {
        // The conversion to string_view makes this a comparison of text; comparing the two char
        // pointers directly would compare addresses.
        if (!groupe && std::string_view(cle) == "mois_dest_groupe") continue;
        if (!plusieurs && std::string_view(cle) == "mois_col_pire") continue;
        tab.colonnes.push_back({t(cle), true, 0});
    }
    // Used by the monthly rows and by the total row, so the generator cell is skipped in both
    // under the same condition as its heading.
    const auto energies = [&](double prod, double dem, double pv, double sto, double grp, double ns, double ecr) {
        std::vector<Cellule> e = cellules({n(prod, 0), n(dem, 0), n(pv, 0), n(sto, 0)});
        if (groupe) e.push_back(cellule(n(grp, 0)));
        e.push_back(cellule(n(ns, 0)));
        e.push_back(cellule(n(ecr, 0)));
        return e;
    };
    for (const auto& m : rel.parMois) {
        LigneTableau lt;
        lt.cellules.push_back(cellule(nomMoisOuInconnu(m.mois)));
        // March, month 3, reads index 2. A month of 0 would wrap to a huge unsigned index, so the
        // month and the size are both tested before the access, and a value out of range shows
        // "-".
        const auto i = static_cast<std::size_t>(m.mois - 1);
        lt.cellules.push_back(cellule(m.mois >= 1 && i < r.hepCaleeParMois.size() ? n(r.hepCaleeParMois[i], 2) : "-"));
        for (auto& x : energies(m.productionKwh, m.demandeKwh, m.pvDirectKwh, m.stockageKwh, m.groupeKwh, m.nonServieKwh,
                                m.ecretageKwh))
            lt.cellules.push_back(std::move(x));
        lt.cellules.push_back(cellule(formaterLpsp(m.lpsp)));
        // A month that never failed has a worst rate of 0, and naming a year for it would be
        // meaningless, so it shows "-" just like a missing value.
        if (plusieurs) lt.cellules.push_back(cellule(!m.pire || m.pire->lpsp == 0 ? "-" : textePire(m.pire->lpsp, m.pire->annee)));
        tab.lignes.push_back(std::move(lt));
    }
    LigneTableau total;
    total.moyen = true;
    total.cellules.push_back(cellule(t("mois_ligne_annee")));
    // No annual irradiation is computed here; the dash keeps the following cells under their own
    // headings.
    total.cellules.push_back(cellule("-"));
    for (auto& x : energies(tot.productionKwh, tot.demandeKwh, tot.pvDirectKwh, tot.stockageKwh, tot.groupeKwh,
                            tot.nonServieKwh, tot.ecretageKwh))
        total.cellules.push_back(std::move(x));
    // The annual rate is the ratio of the sums, not the average of the monthly rates. With 10 kWh
    // unserved out of 100 in one month and 0 out of 300 in another, it is 10 / 400 = 2.5 %, where
    // an average would give 5 %.
    total.cellules.push_back(cellule(formaterLpsp(part(tot.nonServieKwh, tot.demandeKwh))));
    if (plusieurs) {
        const auto* pire = pireAnnee(rel);
        total.cellules.push_back(cellule(pire ? textePire(pire->lpsp, pire->annee) : "-"));
    }
    tab.lignes.push_back(std::move(total));

    std::vector<Rubrique> v;
    v.push_back(rubrique("mois_bilan_titre",
                         {std::move(tab), Ligne{t("mois_unites", {{"count", rel.parAnnee.size()}}), Ton::attenue}},
                         "mois_bilan_detail", true));
    v.push_back(rubrique("mois_figure_titre", {FigureVue{"defaillance-mois"}}, "mois_figure_detail"));
    return v;
}

// ─── Défaillances ───────────────────────────────────────────────────────────

std::vector<Rubrique> vueDefaillances(const ContexteVue& c) {
    const auto& rel = releve(c);
    const auto& cp = rel.coupures;
    // Protects the two divisions by the number of outages below, the mean duration and the share
    // of each duration class.
    const bool o = cp.nombreAn > 0;
    std::vector<LigneDefinition> l;
    l.push_back(ligne("resultats_fiab_heures", o ? t("resultats_heures_an", {{"valeur", n(cp.heuresAn, 0)}}) : t("resultats_aucune")));
    if (o) {
        l.push_back(ligne("resultats_fiab_coupures", t("resultats_par_an", {{"valeur", n(cp.nombreAn, 0)}}),
                          t("resultats_fiab_coupures_note")));
        // 60 hours a year spread over 12 outages gives a mean of 5.0 h.
        l.push_back(ligne("def_duree_moyenne", u(cp.heuresAn / cp.nombreAn, "h", 1)));
    }
    if (cp.plusLongue)
        l.push_back(ligne("resultats_fiab_plus_longue", u(cp.plusLongue->heures, "h", 0),
                          t("def_plus_longue_note", {{"date", texteDateReleve(cp.plusLongue->debut)},
                                                     {"heure", cp.plusLongue->debut.heure},
                                                     {"kwh", n(cp.plusLongue->energieKwh, 0)}})));
    // The part of the unserved energy due to the power limit, quoted in the note of the row that
    // gives the total and not as a separate amount to add to it.
    const double puissance = retenue(c).nonServiePuissanceKwhAn;
    l.push_back(ligne("def_energie_non_servie", kwhAn(totauxReleve(rel).nonServieKwh),
                      puissance > 0 ? t("def_dont_puissance", {{"kwh", n(puissance, 0)}}) : std::string()));

    std::vector<Rubrique> v;
    v.push_back(rubrique("def_coupures_titre", {Definitions{std::move(l)}}, "def_coupures_detail"));
    if (o) {
        const auto libelles = libellesClassesCoupure();
        std::vector<LigneDefinition> d;
        // Labels and classes are matched by position, so both must keep the same order, from
        // shortest to longest. Shares are relative to the number of outages, not to hours: 3
        // outages a year out of 12 is 25 %.
        for (std::size_t i = 0; i < cp.classes.size(); ++i)
            d.push_back({libelles[i], t("resultats_par_an", {{"valeur", n(cp.classes[i].nombreAn, 1)}}),
                         pc(cp.classes[i].nombreAn / cp.nombreAn, 0), {}});
        v.push_back(rubrique("def_durees_titre", {Definitions{std::move(d)}}));
    }
    if (rel.parAnnee.size() > 1) v.push_back(rubrique("def_annees_titre", {FigureVue{"defaillance-annees"}}, "def_annees_detail"));
    // Starting from 0 means an empty map, or one holding nothing but zeros, leaves the maximum at
    // 0 and the figure is not offered. A NaN cell is ignored too, since std::max keeps its first
    // argument when the comparison is false.
    double maximum = 0;
    for (const auto& ligneCarte : rel.carteNonServieKwh)
        for (double x : ligneCarte) maximum = std::max(maximum, x);
    if (maximum > 0) v.push_back(rubrique("def_carte_titre", {FigureVue{"carte-non-servie"}}, "def_carte_detail"));
    if (const auto& s = rel.semaineCritique) {
        // The key is completed with the criterion that selected the week, so each value that
        // critere can take needs its own "def_semaine_titre_" entry in the catalogue.
        const std::string cleTitre = "def_semaine_titre_" + s->critere;
        v.push_back(rubrique(cleTitre,
                             {Ligne{t("def_semaine_debut", {{"date", texteDateReleve(s->debut)}})}, FigureVue{"semaine"}},
                             "def_semaine_detail", true));
    }
    return v;
}

// ─── Batterie ───────────────────────────────────────────────────────────────

std::vector<Rubrique> vueBatterie(const ContexteVue& c) {
    const auto& rel = releve(c);
    if (!rel.stockage) return {nue({Ligne{t("bat_sans_stockage")}})};
    const auto& s = *rel.stockage;
    std::vector<LigneDefinition> l;
    // The capacity comes from the simulated record, while the note gives the size of the retained
    // configuration, so the reader can compare the two.
    l.push_back(ligne("bat_capacite", u(s.capaciteKwh, "kWh", 0),
                      t("bat_capacite_note", {{"commandee", n(retenue(c).stockageKwh, 0)}})));
    l.push_back(ligneCycles(c));
    l.push_back(ligne("resultats_stockage_moyen", pc(s.etatChargeMoyen, 0)));
    l.push_back(ligne("resultats_stockage_vide",
                      aucuneOu(s.joursVideAn, t("resultats_stockage_vide_valeur", {{"valeur", n(s.joursVideAn, 0)}})),
                      t("bat_vide_note", {{"part", pc(s.partVide, 1)}})));
    l.push_back(ligne("resultats_stockage_plein", pc(s.partPleine, 0), t("resultats_stockage_plein_note")));
    std::vector<Rubrique> v;
    v.push_back(rubrique("bat_usage_titre", {Definitions{std::move(l)}}));
    v.push_back(rubrique("bat_niveaux_titre", {FigureVue{"batterie-niveaux"}, Ligne{t("bat_niveaux_axe"), Ton::attenue}},
                         "bat_niveaux_detail"));
    // The charge map is optional in the record even when storage exists, hence a separate test
    // from the one at the top of the view.
    if (rel.carteEtatCharge) v.push_back(rubrique("bat_carte_titre", {FigureVue{"batterie-carte"}}, "bat_carte_detail"));
    return v;
}

// ─── Groupe électrogène ─────────────────────────────────────────────────────

std::vector<Rubrique> vueGroupe(const ContexteVue& c) {
    const auto& rel = releve(c);
    if (!rel.groupe) return {nue({Ligne{t("grp_sans_groupe")}})};
    const auto& g = *rel.groupe;
    const auto& ret = retenue(c);
    const auto groupe = groupeEtude(c.etude);
    const auto f = bilanCarburantRetenue(groupe, ret);
    // Stays empty unless the balance succeeded and the power and both consumption figures have
    // been entered. Its presence decides both the litres heading and the litres cell in the
    // monthly table, and it guards the dereference of the power there.
    std::optional<CourbeCarburant> courbe;
    if (f && f->reussi() && groupe && groupe->puissanceKw && groupe->consoDemiChargeLh && groupe->consoPleineChargeLh)
        courbe = courbeCarburant(*groupe->puissanceKw, {*groupe->consoDemiChargeLh, *groupe->consoPleineChargeLh});
    // Production counts everything the generator delivered, wherever it went: 8 000 kWh served, 1
    // 500 sent to the battery and 500 dissipated make 10 000.
    const double produite = ret.serviGroupeKwhAn + ret.chargeGroupeKwhAn + ret.dissipeGroupeKwhAn;
    const auto tot = totauxReleve(rel);

    std::vector<LigneDefinition> l;
    l.push_back(ligne("resultats_groupe_servie", kwhAn(ret.serviGroupeKwhAn),
                      t("resultats_groupe_servie_note", {{"part", pc(part(ret.serviGroupeKwhAn, tot.demandeKwh), 1)}})));
    l.push_back(ligne("grp_produite", kwhAn(produite),
                      t("grp_produite_note", {{"cascade", n(ret.chargeGroupeKwhAn, 0)}, {"dissipe", n(ret.dissipeGroupeKwhAn, 0)}})));
    l.push_back(ligneHeuresMarche(g));
    // 1 200 hours over 300 starts is 4.0 h per run. Without any start the division is avoided and
    // a dash is shown.
    l.push_back(ligne("grp_duree_marche", g.demarragesAn > 0 ? u(g.heuresAn / g.demarragesAn, "h", 1) : "-"));
    l.push_back(ligneMinimum(g));
    l.push_back(ligneChargeMoyenne(g));
    std::vector<Bloc> marche;
    // Here the fuel row is always present: a dash with an explanation when there is no balance, a
    // bare dash when it is refused, since the reason then follows in a notice under the list.
    if (!f) l.push_back(ligne("resultats_groupe_carburant", "-", t("grp_sans_fiche")));
    else if (f->echoue()) l.push_back(ligne("resultats_groupe_carburant", "-"));
    else lignesBilanCarburant(l, f->valeur(), c.etude.monnaie);
    marche.push_back(Definitions{std::move(l)});
    if (f && f->echoue()) marche.push_back(avisRefusCarburant(f->message()));

    Tableau tab;
    tab.colonnes = {{t("detail_col_mois"), false, 0}, {t("grp_col_heures"), true, 0}, {t("grp_col_servie"), true, 0},
                    {t("grp_col_produite"), true, 0}};
    if (courbe) tab.colonnes.push_back({t("grp_col_litres"), true, 0});
    for (const auto& m : rel.parMois) {
        LigneTableau lt{cellules({nomMoisOuInconnu(m.mois), n(m.heuresGroupe, 0), n(m.groupeKwh, 0), n(m.groupeProduitKwh, 0)})};
        // A linear fuel curve has a part proportional to rated power and running time, and a part
        // proportional to energy. With an intercept of 0.08, 50 kW, 100 h, a slope of 0.25 and 3
        // 000 kWh, the month uses 0.08 × 50 × 100 + 0.25 × 3 000 = 1 150 L. The energy must be
        // what was produced, not just what was served.
        if (courbe)
            lt.cellules.push_back(cellule(n(courbe->ordonneeLParHParKw * *groupe->puissanceKw * m.heuresGroupe +
                                                courbe->penteLParKwh * m.groupeProduitKwh,
                                            0)));
        tab.lignes.push_back(std::move(lt));
    }

    std::vector<Rubrique> v;
    v.push_back(rubrique("grp_marche_titre", std::move(marche)));
    v.push_back(rubrique("grp_mois_titre", {std::move(tab)}, "grp_mois_detail"));
    v.push_back(rubrique("grp_charge_titre", {FigureVue{"groupe-charge"}, Ligne{t("grp_charge_axe"), Ton::attenue}},
                         "grp_charge_detail"));
    return v;
}

// ─── Coût et fiabilité ──────────────────────────────────────────────────────

std::vector<LigneEchelleCibles> echelleCoutFiabilite(const std::vector<PointGrille>& points, double cibleEtude) {
    // The cheapest configuration that meets the study's target is the zero point for the cost gaps
    // of the whole ladder.
    const auto reference = moinsCherSousCible(points, cibleEtude);
    std::vector<LigneEchelleCibles> r;
    for (double l : echelleCibles(cibleEtude)) {
        // The study's row is recognised by exact equality, which works for a step carrying the
        // very same double as the target, not for one recomputed to a nearby value.
        LigneEchelleCibles x{l, l == cibleEtude, moinsCherSousCible(points, l), std::nullopt};
        // A step costing 120 000 against a reference of 100 000 gives +20 000, and a looser target
        // can give a negative gap. The study's own row has no gap, nor has a step when either
        // configuration is missing.
        if (!x.cibleEtude && x.configuration && reference) x.ecart = x.configuration->cout - reference->cout;
        r.push_back(x);
    }
    return r;
}

std::vector<LigneEcartCharge> lignesEcartCharge(const ResultatDimensionnement& r, double cibleLpsp) {
    std::vector<LigneEcartCharge> lignes;
    for (const auto& s : trierParEchelle(r.sensibiliteCharge)) {
        LigneEcartCharge x{s.echelle, std::nullopt, s.optimum, false};
        if (r.retenue) {
            // Pairs each load scale with the test of the retained configuration at that same
            // scale, by exact comparison of doubles. When nothing matches, the row stays, with an
            // empty test and just the optimum needed at that load.
            const auto it = std::find_if(r.retenue->epreuveCharge.begin(), r.retenue->epreuveCharge.end(),
                                         [&](const EpreuveCharge& e) { return e.echelle == s.echelle; });
            if (it != r.retenue->epreuveCharge.end()) x.epreuve = *it;
        }
        // The comparison is strict: a rate equal to the target still meets it. A missing test does
        // not count as exceeding. The rate compared is the one with the generator's help, which
        // matters for the choice of the coloured column in vueArbitrage.
        x.depasse = x.epreuve && x.epreuve->lpspVecu > cibleLpsp;
        lignes.push_back(x);
    }
    return lignes;
}

std::string texteConfiguration(const std::optional<TaillesConfiguration>& tailles) {
    if (!tailles) return t("arb_aucune");
    return n(tailles->champKwc, 0) + " kWc, " + n(tailles->stockageKwh, 0) + " kWh";
}

std::vector<Rubrique> vueArbitrage(const ContexteVue& c) {
    const auto& r = c.range.resultat;
    const double cibleCalcul = cible(c);
    // Unit costs come from the current study, while the failure rates come from the stored grid.
    // Editing a price therefore moves the cost ladder without a new calculation, which is also why
    // versionFigures includes these prices.
    const auto points = pointsGrille(r.grilleLpsp, c.range.grille, c.etude.selection.coutParKwc,
                                     c.etude.selection.coutParKwhUtile);
    std::vector<Rubrique> v;

    std::vector<Bloc> paysage;
    const auto carte = carteAdmissible(r.grilleLpsp, cibleCalcul);
    paysage.push_back(Ligne{t("resultats_paysage_region", {{"total", carte.total}, {"nombre", carte.nombre}})});
    const auto marge = margeEnCrans(taillesRetenue(r), r.optimumStrict, c.range.grille);
    // A missing margin, or a size off the grid, adds no sentence here; the configuration rows of
    // the synthesis are where a size off the grid is spelled out.
    if (marge && !marge->horsGrille) {
        if (marge->nulle()) paysage.push_back(Ligne{t("resultats_paysage_sans_marge")});
        else
            paysage.push_back(Ligne{t("resultats_paysage_marge", {{"champ", t("resultats_crans", {{"count", marge->champCrans}})},
                                                                  {"stockage", t("resultats_crans", {{"count", marge->stockageCrans}})}})});
    }
    paysage.push_back(FigureVue{"nappe"});
    v.push_back(rubrique("resultats_paysage_titre", std::move(paysage)));

    Tableau echelle;
    echelle.colonnes = {{t("arb_col_cible"), false, 0}, {t("arb_col_configuration"), false, 0},
                        {t("arb_col_cout", {{"monnaie", c.etude.monnaie}}), true, 0},
                        {t("arb_col_ecart", {{"monnaie", c.etude.monnaie}}), true, 0}};
    for (const auto& x : echelleCoutFiabilite(points, cibleCalcul)) {
        std::optional<TaillesConfiguration> tailles;
        // A grid point also carries its cost; just its two sizes are copied, so that
        // texteConfiguration can serve both this table and the load table below.
        if (x.configuration) tailles = TaillesConfiguration{x.configuration->champKwc, x.configuration->stockageKwh};
        std::string ecart = "-";
        // The sign is written by hand and the number formatted from its absolute value, to get the
        // typographic minus U+2212: −1500 becomes that sign followed by the formatted 1500. A gap
        // of 0 reads "+0".
        if (x.ecart) ecart = (*x.ecart >= 0 ? std::string("+") : std::string("\u2212")) + n(std::abs(*x.ecart), 0);
        LigneTableau lt{cellules({x.cibleEtude ? t("arb_cible_etude", {{"cible", formaterLpsp(x.cible)}}) : formaterLpsp(x.cible),
                                  texteConfiguration(tailles), x.configuration ? n(x.configuration->cout, 0) : "-", ecart}),
                        x.cibleEtude};
        echelle.lignes.push_back(std::move(lt));
    }
    v.push_back(rubrique("arb_cout_titre", {std::move(echelle), FigureVue{"frontiere"}}, "arb_cout_detail"));

    // Tests the optional directly instead of calling retenue(), so that the landscape and the cost
    // ladder above do not depend on a retained configuration.
    if (r.retenue) {
        const bool groupe = r.retenue->releve.groupe.has_value();
        Tableau charge;
        charge.colonnes.push_back({t("arb_col_charge"), false, 0});
        charge.colonnes.push_back({t("arb_col_retenue"), true, 0});
        if (groupe) charge.colonnes.push_back({t("arb_col_retenue_groupe"), true, 0});
        charge.colonnes.push_back({t("arb_col_optimum"), false, 0});
        for (const auto& x : lignesEcartCharge(r, cibleCalcul)) {
            LigneTableau lt;
            lt.cellules.push_back(cellule(texteEchelleCharge(x.echelle)));
            // The excess is judged on the rate with the generator. Without a generator this is the
            // single rate column, so it takes the error colour; with one, the colour goes to the
            // next column and this cell stays neutral even when its own rate is above the target.
            lt.cellules.push_back(cellule(x.epreuve ? formaterLpsp(x.epreuve->lpspHorsGroupe) : "-",
                                          !groupe && x.depasse ? Ton::erreur : Ton::normal));
            if (groupe)
                lt.cellules.push_back(
                    cellule(x.epreuve ? formaterLpsp(x.epreuve->lpspVecu) : "-", x.depasse ? Ton::erreur : Ton::normal));
            std::optional<TaillesConfiguration> tailles;
            if (x.necessaire) tailles = TaillesConfiguration{x.necessaire->champKwc, x.necessaire->stockageKwh};
            lt.cellules.push_back(cellule(texteConfiguration(tailles)));
            charge.lignes.push_back(std::move(lt));
        }
        v.push_back(rubrique("arb_charge_titre",
                             {std::move(charge), Ligne{t("arb_charge_note", {{"cible", formaterLpsp(cibleCalcul)}}), Ton::attenue}},
                             "arb_charge_detail"));
    }
    return v;
}

// ─── Économie ───────────────────────────────────────────────────────────────

std::vector<Rubrique> vueEconomie(const ContexteVue& c) {
    const auto e = deriverEconomie(donneesEconomie(c.etude), retenue(c));
    // Without a discount rate or with a refused calculation there is nothing to tabulate, so the
    // view reduces to a message and the button that leads to the costs.
    if (!e) return {nue({Ligne{t("eco_sans_taux")}, boutonCouts()})};
    if (e->echoue()) return {nue({Avis{t("resultats_lcoe_refus", {{"motif", e->message()}})}, boutonCouts()})};
    const auto& d = e->valeur();
    const auto& res = d.resultat;
    const std::string& monnaie = c.etude.monnaie;
    const double capex = investissementRetenue(retenue(c), c.etude);
    const double taux = c.etude.economie && c.etude.economie->tauxActualisation ? *c.etude.economie->tauxActualisation : 0;
    const bool colonneCarburant = d.groupePresent;

    std::vector<Rubrique> v;
    std::vector<LigneDefinition> l;
    l.push_back(ligne("resultats_couts_lcoe", formaterCoutKwh(res.lcoeParKwh, monnaie)));
    l.push_back(ligne("eco_cout_actualise", u(res.coutActualise, monnaie, 0)));
    l.push_back(ligne("eco_energie_actualisee", u(res.energieActualiseeKwh, "kWh", 0), t("eco_energie_note")));
    l.push_back(ligne("simulation_taux_actualisation", pc(taux, 1), t("eco_duree", {{"count", res.parAnnee.size()}})));
    std::vector<Bloc> lcoe{Definitions{std::move(l)}};
    if (d.groupePresent && !d.carburantCompte) lcoe.push_back(Avis{t("resultats_lcoe_sans_carburant")});
    v.push_back(rubrique("eco_lcoe_titre", std::move(lcoe), "eco_lcoe_detail"));

    std::vector<LigneDefinition> postes;
    // Each item is rebuilt from its share of the discounted cost: 0.7 of 200 000 is 140 000. An
    // item left out of the calculation says so in its note, which separates it from one that was
    // counted and came to nothing.
    const auto poste = [&](std::string_view cle, double partPoste, bool compte) {
        postes.push_back(ligne(cle, u(partPoste * res.coutActualise, monnaie, 0),
                               compte ? t("eco_part", {{"part", pc(partPoste, 0)}}) : t("eco_non_compte")));
    };
    poste("eco_poste_capex", res.partCapex, true);
    poste("eco_poste_opex", res.partOpex, d.opexCompte);
    if (d.groupePresent) poste("eco_poste_carburant", res.partCarburant, d.carburantCompte);
    poste("eco_poste_remplacement", res.partRemplacement, d.remplacementCompte);
    v.push_back(rubrique("eco_postes_titre", {Definitions{std::move(postes)}}));

    Tableau tab;
    tab.colonnes.push_back({t("eco_col_annee"), true, 0});
    // The headings follow the order in which rangee() pushes its cells, after the year and before
    // the discounted amount. The fuel column is skipped on the same flag in both places.
    for (const char* cle : {"eco_col_energie", "eco_col_investissement", "eco_col_opex", "eco_col_carburant",
                            "eco_col_remplacement", "eco_col_coefficient"}) {
        if (!colonneCarburant && std::string_view(cle) == "eco_col_carburant") continue;
        tab.colonnes.push_back({t(cle), true, 0});
    }
    tab.colonnes.push_back({t("eco_col_actualise", {{"monnaie", monnaie}}), true, 0});
    // Callers always pass the fuel text, and the row drops it when there is no fuel column, so the
    // condition is not repeated at each call.
    const auto rangee = [&](std::string annee, std::string energie, std::string invest, std::string opex,
                            std::string carburant, std::string rempl, std::string coef, std::string actualise) {
        LigneTableau lt{cellules({std::move(annee), std::move(energie), std::move(invest), std::move(opex)})};
        if (colonneCarburant) lt.cellules.push_back(cellule(std::move(carburant)));
        // Goes through pointers because the elements of an initializer list are const: the strings
        // can then be moved out instead of copied.
        for (auto* x : {&rempl, &coef, &actualise}) lt.cellules.push_back(cellule(std::move(*x)));
        return lt;
    };
    // Year 0 carries the investment alone. It is spent at the start, so its coefficient is 1 and
    // its discounted amount equals the amount paid.
    tab.lignes.push_back(rangee("0", "-", n(capex, 0), "-", "-", "-", n(1, 3), n(capex, 0)));
    // These sums are not discounted; they feed the total row, where just the last cell is a
    // discounted amount.
    double sEnergie = 0, sOpex = 0, sCarburant = 0, sRemplacement = 0;
    for (const auto& a : res.parAnnee) {
        sEnergie += a.energieKwh;
        sOpex += a.opex;
        sCarburant += a.carburant;
        sRemplacement += a.remplacement;
        // facteurActualisation is a divisor, and the table shows its inverse as the coefficient.
        // With a factor of 1.1 the coefficient is 0.909, and 11 000 of operation, fuel and
        // replacement counts for 10 000. The investment is left out, since it is already in the
        // row for year 0.
        tab.lignes.push_back(rangee(std::to_string(a.annee), n(a.energieKwh, 0), "-", n(a.opex, 0), n(a.carburant, 0),
                                    a.remplacement == 0 ? "-" : n(a.remplacement, 0), n(1 / a.facteurActualisation, 3),
                                    n((a.opex + a.carburant + a.remplacement) / a.facteurActualisation, 0)));
    }
    // The middle cells are plain sums over the years, while the last one is the discounted cost
    // taken from the result, so it cannot be recovered by adding up the cells of this row.
    auto total = rangee(t("eco_ligne_total"), n(sEnergie, 0), n(capex, 0), n(sOpex, 0), n(sCarburant, 0),
                        n(sRemplacement, 0), "-", n(res.coutActualise, 0));
    total.moyen = true;
    tab.lignes.push_back(std::move(total));
    v.push_back(rubrique("eco_annees_titre", {std::move(tab)}, "eco_annees_detail", true));
    v.push_back(nue({boutonCouts()}));
    return v;
}

// ─── Avertissements ─────────────────────────────────────────────────────────

namespace {

// Le ton du niveau d'un avertissement : l'erreur dans sa couleur, l'attention
// dans celle de la vigilance, l'information atténuée.
Ton classesNiveau(const std::string& niveau) {
    // An unknown level is shown attenuated, like plain information.
    return niveau == "erreur" ? Ton::erreur : niveau == "attention" ? Ton::vigilance : Ton::attenue;
}

}  // namespace

std::vector<Rubrique> vueAvertissements(const std::vector<Avertissement>& liste) {
    if (liste.empty()) return {rubrique("avt_titre", {Ligne{t("avt_aucun")}}, {}, true)};
    Tableau tab;
    // The number is a maximum width, given here to the text column alone; 0 means no limit and
    // versJson then omits the field.
    tab.colonnes = {{t("avt_col_niveau"), false, 0}, {t("avt_col_texte"), false, 640}, {t("avt_col_etape"), false, 0}};
    for (const auto& a : liste) {
        LigneTableau lt;
        lt.cellules.push_back(cellule(texteNiveauAvertissement(a.niveau), classesNiveau(a.niveau), true));
        lt.cellules.push_back(cellule(texteAvertissement(a)));
        // The remedy falls into three cases: a step to go to, the advice to run the calculation
        // again when the code starts with "fraicheur", or a dash. Finding the prefix at position 0
        // with rfind is a "starts with" test that does not search the rest of the code.
        Cellule remede = cellule("-");
        if (a.etape) {
            // Both fields are needed: the title is what is displayed, and the step key is what
            // makes versJson write "etape" for the cell.
            remede.texte = titreEtape(*a.etape);
            remede.etape = *a.etape;
        } else if (a.code.rfind("fraicheur", 0) == 0) {
            // Un conseil, pas un lien : F9 relance le calcul d'où qu'on soit.
            remede.texte = t("avt_relancer");
        }
        lt.cellules.push_back(std::move(remede));
        tab.lignes.push_back(std::move(lt));
    }
    return {rubrique("avt_titre", {std::move(tab)}, {}, true)};
}

// ─── Routeur ────────────────────────────────────────────────────────────────

EnteteResultats enteteResultats(const ContexteVue& c) {
    const auto& r = c.range.resultat;
    EnteteResultats e;
    // Horizon and period are stored in the record of the retained configuration, so without one
    // the base line and its help stay empty.
    if (r.retenue) {
        const auto& rel = r.retenue->releve;
        e.base = t("resultats_base", {{"annee", rel.anneeHorizon},
                                      {"debut", texteMoisAnnee(rel.periode.debut)},
                                      {"fin", texteMoisAnnee(rel.periode.fin)}});
        e.baseAide = t("resultats_base_detail");
    }
    // The two notices exclude each other: axes at their limit are mentioned just when a
    // configuration was retained. The freshness notices below are independent and can be added to
    // either.
    if (!r.retenue) e.avis.push_back(t("resultats_aucune_config"));
    else if (!r.axesEnButee.empty()) e.avis.push_back(t("resultats_butee", {{"axes", texteAxesButee(r.axesEnButee)}}));
    if (c.fraicheur == FraicheurResultat::perime) e.avis.push_back(t("calcul_fraicheur_perime"));
    if (c.fraicheur == FraicheurResultat::nonCertifie) e.avis.push_back(t("calcul_fraicheur_non_certifie"));
    // With nothing retained the landscape is still requested, without markers, so the header can
    // show the grid even though the detailed views are empty.
    e.nappeSansMarque = !r.retenue;
    return e;
}

std::vector<Rubrique> rubriquesVue(const ContexteVue& c, std::string_view vue) {
    // Handled before the test on the retained configuration, because warnings must remain
    // available when the calculation retained nothing.
    if (vue == "avertissements")
        return vueAvertissements(listerAvertissements(c.range.resultat, contexteAvertissements(c.etude),
                                                      std::string(texteFraicheur(c.fraicheur)), cible(c)));
    // The guard that the unchecked retenue() relies on. Without a configuration the synthesis
    // still returns the qualification, and any other view returns an empty list.
    if (!c.range.resultat.retenue) return vue == "synthese" ? vueSynthese(c) : std::vector<Rubrique>{};
    if (vue == "mois") return vueMois(c);
    if (vue == "defaillances") return vueDefaillances(c);
    if (vue == "batterie") return vueBatterie(c);
    if (vue == "groupe") return vueGroupe(c);
    if (vue == "arbitrage") return vueArbitrage(c);
    if (vue == "economie") return vueEconomie(c);
    // An unknown view name ends here and shows the synthesis, as does "synthese" itself.
    return vueSynthese(c);
}

// ─── JSON pour la vue ───────────────────────────────────────────────────────

namespace {

// La source d'une figure porte la version de ses données (versionFigures).
ojson versJson(const Bloc& bloc, const std::string& version) {
    // One branch per block type, chosen at compile time. The final else handles the qualification,
    // so a new block type needs its own branch before it; otherwise it would be read as a
    // qualification and fail to compile if it lacks those members.
    return std::visit(
        [&](const auto& b) -> ojson {
            using B = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<B, Definitions>) {
                ojson lignes = ojson::array();
                for (const auto& l : b.lignes) {
                    ojson x = {{"libelle", l.libelle}, {"valeur", l.valeur}, {"note", l.note}};
                    // Fields at their default value are left out here and in the cells below
                    // (normal tone, no emphasis, no step), so the reader of the JSON must treat a
                    // missing field as the default.
                    if (!l.aide.empty()) x["aide"] = l.aide;
                    lignes.push_back(std::move(x));
                }
                return {{"type", "definitions"}, {"lignes", std::move(lignes)}};
            } else if constexpr (std::is_same_v<B, Tableau>) {
                ojson colonnes = ojson::array(), lignes = ojson::array();
                for (const auto& col : b.colonnes) {
                    ojson x = {{"titre", col.titre}, {"nombre", col.nombre}};
                    if (col.largeurMax > 0) x["largeurMax"] = col.largeurMax;
                    colonnes.push_back(std::move(x));
                }
                for (const auto& l : b.lignes) {
                    ojson cells = ojson::array();
                    for (const auto& cel : l.cellules) {
                        ojson x = {{"texte", cel.texte}};
                        if (cel.ton != Ton::normal) x["ton"] = texteTon(cel.ton);
                        if (cel.moyen) x["moyen"] = true;
                        if (!cel.etape.empty()) x["etape"] = cel.etape;
                        cells.push_back(std::move(x));
                    }
                    lignes.push_back({{"cellules", std::move(cells)}, {"moyen", l.moyen}});
                }
                return {{"type", "tableau"}, {"colonnes", std::move(colonnes)}, {"lignes", std::move(lignes)}};
            } else if constexpr (std::is_same_v<B, FigureVue>) {
                // La source que `figures.dessiner` comprend.
                ojson source = {{"type", b.famille}, {"nom", b.nom}};
                // Markers are the default, and the field is written just to turn them off.
                if (!b.marques) source["marques"] = false;
                source["version"] = version;
                return {{"type", "figure"}, {"source", std::move(source)}};
            } else if constexpr (std::is_same_v<B, Avis>) {
                return {{"type", "avis"}, {"texte", b.texte}};
            } else if constexpr (std::is_same_v<B, Ligne>) {
                return {{"type", "ligne"}, {"texte", b.texte}, {"ton", texteTon(b.ton)}};
            } else if constexpr (std::is_same_v<B, Bouton>) {
                return {{"type", "bouton"}, {"action", b.action}, {"libelle", b.libelle}, {"primaire", b.primaire}};
            } else {
                ojson maillons = ojson::array();
                for (const auto& m : b.maillons)
                    maillons.push_back({{"maillon", m.maillon},
                                        {"libelle", m.libelle},
                                        {"niveau", m.niveau},
                                        {"texteNiveau", m.texteNiveau},
                                        {"substitution", m.substitution}});
                return {{"type", "qualification"}, {"phrase", b.phrase}, {"maillons", std::move(maillons)}};
            }
        },
        bloc);
}

}  // namespace

// Unlike the optional cell fields, the four fields of a section are always written, even when
// empty. The version is passed down unchanged, so all the figures in one projection carry the same
// one.
ojson versJson(const std::vector<Rubrique>& rubriques, const std::string& version) {
    ojson r = ojson::array();
    for (const auto& ru : rubriques) {
        ojson blocs = ojson::array();
        for (const auto& b : ru.blocs) blocs.push_back(versJson(b, version));
        r.push_back({{"titre", ru.titre}, {"detail", ru.detail}, {"large", ru.large}, {"blocs", std::move(blocs)}});
    }
    return r;
}

ojson projectionResultats(const ResultatRange* range, const EtudeMinireseau& etude, FraicheurResultat fraicheur,
                          std::string_view vue) {
    ojson vues = ojson::array();
    const auto offertes = vuesOffertes(range, etude);
    // Walks the full list of views and not the offered ones, so the order of the rail is fixed and
    // does not depend on how vuesOffertes builds its answer.
    for (const auto& v : vuesResultats())
        if (std::find(offertes.begin(), offertes.end(), v.vue) != offertes.end())
            vues.push_back({{"vue", v.vue}, {"libelle", tr()(v.cle)}});
    // Without a stored result the object has a different shape: it has no "vue" or "rubriques", so
    // "vide" must be read first. This return also protects the dereferences of range that follow.
    if (!range)
        return {{"vide", true},
                {"vues", std::move(vues)},
                {"titre", t("resultats_aucun_titre")},
                {"detail", t("resultats_aucun_calcul")},
                {"action", t("resultats_aller_simulation")}};
    // Une vue que le rail n'offre plus (le groupe retiré) retombe sur la synthèse.
    std::string montree(vue);
    if (std::find(offertes.begin(), offertes.end(), montree) == offertes.end()) montree = "synthese";
    const ContexteVue c{*range, etude, fraicheur};
    const auto entete = enteteResultats(c);
    const auto version = versionFigures(*range, etude);
    ojson avis = ojson::array();
    for (const auto& a : entete.avis) avis.push_back(a);
    // Stays JSON null unless the header asks for the landscape without markers. The "marques"
    // field set to false corresponds to the case that figureVue treats separately.
    ojson nappe = nullptr;
    if (entete.nappeSansMarque)
        nappe = {{"type", "resultat"}, {"nom", "nappe"}, {"marques", false}, {"version", version}};
    return {{"vide", false},
            {"vues", std::move(vues)},
            {"vue", montree},
            {"fraicheur", texteFraicheur(fraicheur)},
            {"base", entete.base},
            {"baseAide", entete.baseAide},
            {"avis", std::move(avis)},
            {"nappe", std::move(nappe)},
            {"rubriques", versJson(rubriquesVue(c, montree), version)}};
}

std::optional<figures::Figure> figureVue(std::string_view nom, bool marques, const ResultatRange& range,
                                         const EtudeMinireseau& etude, double largeur) {
    // Without markers the landscape is drawn straight from the grid, its axes and the target, with
    // the two optional markers left empty. Any other request, including the landscape with
    // markers, goes to figureResultat with the study's current prices and currency.
    if (nom == "nappe" && !marques)
        return figures::nappeLpsp({&range.resultat.grilleLpsp, &range.grille, range.cible.lpsp, std::nullopt, std::nullopt},
                                  largeur);
    return figures::figureResultat(
        nom, range, {etude.selection.coutParKwc, etude.selection.coutParKwhUtile, etude.monnaie}, largeur);
}

std::string versionFigures(const ResultatRange& range, const EtudeMinireseau& etude) {
    // The string changes with the fingerprint of the result, the duration of its calculation, the
    // two unit prices or the currency. The prices are included because some figures depend on them
    // although the stored result does not change. substr accepts a fingerprint shorter than 16
    // characters and then takes all of it.
    return range.empreinte.substr(0, 16) + "|" + formaterNombre(range.dureeMs, 3) + "|" +
           formaterNombre(etude.selection.coutParKwc, 6) + "|" + formaterNombre(etude.selection.coutParKwhUtile, 6) +
           "|" + etude.monnaie;
}

}  // namespace merivo::resultats
