/*
 * Turns the evaluations and simulation of two PV studies, a stand-alone installation and a PV
 * field, into display rows whose numbers and labels are already formatted. The small helpers in
 * the anonymous namespace build cells, rows and sections from catalogue keys, and the view
 * functions assemble them into lists of sections. The two projection functions at the end evaluate
 * the input document, pick the sections for the requested view name and serialise them to JSON
 * along with a version string where figures may appear. The shared state consists of constants:
 * the translator, the month names and the lookup tables. Views therefore have no required call
 * order between them, but several hold pointers into the evaluation they receive, which must
 * outlive the call.
 */
#include "resultats/vues_pv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "minireseau/lecture_releve.h"
#include "pv/lecture_simulation.h"
#include "resultats/lectures.h"
#include "texte/format_fr.h"
#include "texte/traduction.h"

namespace merivo::resultats {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// The translator is a function-local static, so the catalogue is loaded on the first call and
// reused afterwards. Building it on demand also avoids depending on the initialisation order of
// globals in other translation units.
const Traducteur& tr() {
    static const Traducteur t(catalogueFr(), "pv");
    return t;
}
std::string t(std::string_view cle, const json& options = json::object()) { return tr()(cle, options); }

std::string n(double x, int d) { return formaterNombre(x, d); }
std::string pc(double x, int d) { return formaterPourcent(x, d); }
std::string u(double x, std::string_view unite, int d) { return formaterAvecUnite(x, unite, d); }
// Un compte entier écrit tel quel (« 21 modules »).
std::string entier(std::int64_t x) { return std::to_string(x); }
// Une puissance en kW : sans décimale quand elle est entière, une sinon.
std::string kw(double x) { return n(x, std::isfinite(x) && x == std::floor(x) ? 0 : 1); }
// Un compte de la simulation : sans décimale à partir de 10, sinon avec les
// décimales qui le gardent lisible (0,3 coupure par an).
std::string compte(double x) { return n(x, x >= 10 ? 0 : decimalesAdaptees(x)); }

// Splits one catalogue text on '|' into twelve names, once for the whole run. With "a|b", the
// first pass stores "a" and moves to position 2, the second finds no separator, stores "b" and
// stops, leaving the ten other names empty. Text after a twelfth separator is ignored.
const std::array<std::string, 12>& nomsMois() {
    static const auto noms = [] {
        std::array<std::string, 12> r;
        const std::string texte = t("mois_noms");
        std::size_t debut = 0;
        for (std::size_t i = 0; i < 12; ++i) {
            const auto fin = texte.find('|', debut);
            r[i] = texte.substr(debut, fin == std::string::npos ? std::string::npos : fin - debut);
            if (fin == std::string::npos) break;
            debut = fin + 1;
        }
        return r;
    }();
    return noms;
}
// Months are counted from 0 here, so 0 is the first name in the catalogue. An index outside 0 to
// 11 does not read the array: it is written as its one-based number, so 12 gives "13".
std::string nomMois(int m) { return m >= 0 && m < 12 ? nomsMois()[static_cast<std::size_t>(m)] : std::to_string(m + 1); }

// The value must already be formatted, since only the label goes through the catalogue. The note
// is optional and stays an empty string when there is nothing to add.
LigneDefinition ligne(std::string_view cle, std::string valeur, std::string note = {}) {
    return {t(cle), std::move(valeur), std::move(note), {}};
}
// The detail text comes last here so that callers can omit it, whereas the aggregate expects it
// right after the title. Keep that swap in mind when changing either order.
Rubrique rubrique(std::string_view cleTitre, std::vector<Bloc> blocs, std::string detail = {}) {
    return {t(cleTitre), std::move(detail), false, std::move(blocs)};
}
Colonne colonne(std::string_view cle, bool nombre = false) { return {t(cle), nombre, 0}; }
Cellule cellule(std::string texte, Ton ton = Ton::normal, bool moyen = false) {
    return {std::move(texte), ton, moyen, {}};
}
LigneTableau ligneTableau(std::vector<Cellule> cellules) { return {std::move(cellules), false}; }
// A figure is placed by name, with no drawing data. Its version is not stored here either: the
// projections pass it to versJson when the sections are serialised.
FigureVue figurePv(std::string nom) { return {std::move(nom), true, "pv"}; }

// Les clés des libellés des vérifications, des postes de pertes et des
// protections : un préfixe suivi de la clé que le calcul leur donne.
std::string clesVerifications(std::string_view cle) { return "be_verif_" + std::string(cle); }
std::string clesPertes(std::string_view cle) { return "be_perte_" + std::string(cle); }
std::string clesProtections(std::string_view cle) { return "be_nomen_" + std::string(cle); }

// Unité et décimales de chaque vérification ; une vérification hors table
// s'écrit avec une décimale et sans unité. Les tensions se lisent au volt
// près : une décimale y ferait croire à une précision que les fiches n'ont pas.
struct FormatVerification {
    std::string_view unite;
    int decimales;
};
// The keys are views on string literals, which live as long as the program, so the map owns no
// text. A key added here must also refer to storage that lasts that long.
const std::map<std::string_view, FormatVerification, std::less<>> formatsVerifications{
    {"tension_froid", {"V", 0}},   {"mppt_bas_chaud", {"V", 0}}, {"mppt_haut_froid", {"V", 0}},
    {"courant_mppt", {"A", 1}},    {"ratio_dc_ac", {"", 2}},     {"cible_atteinte", {"kWc", 1}},
};
FormatVerification formatVerification(std::string_view cle) {
    const auto i = formatsVerifications.find(cle);
    return i == formatsVerifications.end() ? FormatVerification{"", 1} : i->second;
}
// The value and the limit of a check both pass through here with the same key, so they are rounded
// alike and can be compared by eye. A ratio such as "ratio_dc_ac" has an empty unit and goes out
// as a bare number with two decimals.
std::string texteVerifie(double x, std::string_view cle) {
    const auto f = formatVerification(cle);
    return f.unite.empty() ? n(x, f.decimales) : u(x, f.unite, f.decimales);
}

// Returns null when the design holds something other than a configuration. Otherwise the pointer
// aims inside the evaluation and stays valid only while that object lives unchanged. A non-null
// result does not mean that the string window is valid: that is a separate flag, fenetreValide.
const pv::ConfigurationStrings* conception(const pv::EvaluationPvChamp& e) {
    return std::get_if<pv::ConfigurationStrings>(&e.conception);
}

// Le motif d'une configuration impossible : la fenêtre vide, ou la raison
// pour laquelle le cœur n'a pas pu concevoir (module de puissance nulle…).
Ligne ligneIndisponible(const pv::EvaluationPvChamp& e) {
    // A refused design carries its own reason, which is inserted into the message. When a
    // configuration does exist, the caller is here for another cause, such as an invalid window,
    // and gets the generic incompatibility text below.
    if (const auto* i = std::get_if<pv::Indisponible>(&e.conception))
        return {t("be_res_indisponible", {{"motif", i->motif}}), Ton::erreur};
    return {t("be_res_incompatible"), Ton::erreur};
}

// Production mensuelle au plan : présente seulement avec les douze mois servis.
std::optional<std::vector<double>> productionMensuelle(const pv::EvaluationPvChamp& e) {
    const auto* c = conception(e);
    // The check on twelve values is what lets the monthly table index the in-plane values from 0
    // to 11 once this function has returned a result. Any other count is treated like missing
    // data.
    if (!c || !e.hseParMoisPlan || e.hseParMoisPlan->size() != 12) return std::nullopt;
    return pv::calculerProductionMensuelle(c->puissanceDcKwc, *e.hseParMoisPlan, e.pertes.prReel);
}

// La ligne sous le point posé : moyenne simple et mois le plus faible au plan
// des panneaux ; rien sans valeurs au plan.
ojson resumeSite(const std::optional<std::vector<double>>& plan) {
    // An empty list is turned away before the division by its size and before min_element is
    // dereferenced. The caller then receives a JSON null rather than a text. With values 4, 5 and
    // 6, the text shows a mean of 5 and a minimum of 4; months are not weighted by their number of
    // days.
    if (!plan || plan->empty()) return nullptr;
    double somme = 0;
    for (double x : *plan) somme += x;
    return t("hse_resume", {{"moyenne", n(somme / static_cast<double>(plan->size()), 2)},
                            {"min", n(*std::min_element(plan->begin(), plan->end()), 2)}});
}

}  // namespace

// ─── Installation autonome ──────────────────────────────────────────────────

std::vector<Rubrique> vueBilanConsommation(const pv::EvaluationPvAutonome& e) {
    const auto& b = e.bilan;
    return {rubrique("conso_bilan_titre", {Definitions{{
                                              ligne("conso_ej", u(b.energieJourKwh, "kWh/j", 2)),
                                              ligne("conso_nuit", u(b.energieNuitKwh, "kWh/j", 2)),
                                              ligne("conso_pointe", u(b.pointeKw, "kW", 2)),
                                          }}})};
}

// Results follow the order of the appliances, one text for each, so the caller can match them to
// table rows by position. Watts times hours times quantity gives Wh per day, and dividing by 1000
// gives kWh: 100 W for 5 h with 4 units is 2000 Wh, hence 2 kWh per day.
std::vector<std::string> energiesAppareils(const pv::SaisiePvAutonome& s) {
    std::vector<std::string> r;
    for (const auto& a : s.appareils) r.push_back(u(a.puissanceW * a.heuresParJour * a.quantite / 1000, "kWh/j", 2));
    return r;
}

std::vector<Rubrique> vueResultatPvAutonome(const pv::SaisiePvAutonome& s, const pv::EvaluationPvAutonome& e,
                                            const std::string& versionFigures) {
    // Three situations give an empty list: no sizing at all, a sizing that ended in another
    // alternative than a result, and a result without months. Everything after these tests can
    // dereference R freely.
    if (!e.dimensionnement) return {};
    const auto* R = std::get_if<pv::ResultatDimensionnementPvAutonome>(&*e.dimensionnement);
    if (!R || R->parMois.empty()) return {};
    // The yearly totals, the deficit months and the tightest month all come from this one balance,
    // so the rows below describe the same computation. Month indexes in it start at 0, as nomMois
    // expects.
    const auto bilan = pv::bilanMensuel(*R);
    const double conso = bilan.consommationAnnuelleKwh, surplus = bilan.surplusKwh;
    const auto& deficit = bilan.moisDeficit;
    const int moisSerre = bilan.moisSerre;
    const double marge = bilan.margeMoisSerre;

    std::vector<Rubrique> r;
    r.push_back(rubrique(
        "res_installation_titre",
        {Definitions{{
            ligne("resultat_champ", u(R->puissanceChampKwc, "kWc", 2),
                  t("res_panneaux_note", {{"n", R->nombreModules}, {"wc", n(s.moduleWc, 0)}})),
            ligne("resultat_batterie", u(R->capaciteBatterieKwh, "kWh", 1),
                  t("res_batterie_note", {{"count", s.joursAutonomie}, {"jours", n(s.joursAutonomie, 1)}})),
            ligne("resultat_onduleur", u(R->puissanceOnduleurKw, "kW", 2), t("res_onduleur_note")),
        }}}));

    std::string moisDeficit;
    // The separator is added only once the text is no longer empty, so the list neither starts nor
    // ends with a comma. Without deficit months the text stays empty and the autonomy row uses its
    // other note.
    for (int m : deficit) moisDeficit += (moisDeficit.empty() ? "" : ", ") + nomMois(m);
    const std::string noteDimensionnant = t("res_mois_dimensionnant_note", {{"hse", n(R->hseDimensionnementKwhM2J, 2)}});
    // The sign of the margin picks the sentence, and the amount is then shown as positive: a
    // margin of -0.12 is reported as a shortfall of 0.12 in percent form. A margin of exactly zero
    // counts as a margin, not a shortfall.
    std::string noteSerre = marge >= 0 ? t("res_mois_juste_marge", {{"marge", pc(marge, 0)}})
                                       : t("res_mois_juste_manque", {{"manque", pc(-marge, 0)}});
    // When the sizing month is also the tightest month, its note joins that row. The test further
    // down does the opposite and adds a separate row when the two differ, so the note appears at
    // most once. The two conditions must stay complementary.
    if (R->moisDefavorable && *R->moisDefavorable == moisSerre) noteSerre += " " + noteDimensionnant;
    std::vector<LigneDefinition> couverture{
        ligne("res_consommation", u(conso, "kWh/an", 0)),
        ligne("resultat_production", u(R->productibleAnnuelKwh, "kWh/an", 0)),
        ligne("resultat_autonomie", pc(R->tauxAutonomie, 0),
              deficit.empty() ? t("res_autonomie_pleine")
                              : t("res_autonomie_deficit", {{"count", deficit.size()}, {"mois", moisDeficit}})),
        ligne("res_mois_juste", nomMois(moisSerre), noteSerre),
    };
    if (R->moisDefavorable && *R->moisDefavorable != moisSerre)
        couverture.push_back(ligne("resultat_mois_defavorable", nomMois(*R->moisDefavorable), noteDimensionnant));
    couverture.push_back(ligne("res_surplus", u(surplus, "kWh/an", 0), t("res_surplus_note")));
    r.push_back(rubrique("res_couverture_titre", {Definitions{std::move(couverture)}}));

    // The costs section exists only if an economic result was computed. A payback time that is not
    // finite, meaning the outlay has no usable payback figure, is written as a dash instead of a
    // number of years.
    if (R->economie) {
        const auto& eco = *R->economie;
        r.push_back(rubrique(
            "resultat_economie",
            {Definitions{{
                ligne("resultat_cout", u(eco.coutInstallationUsd, s.monnaie, 0)),
                ligne("resultat_economies", u(eco.economiesAnnuellesUsd, s.monnaie + "/an", 0), t("res_economies_note")),
                ligne("resultat_retour",
                      std::isfinite(eco.tempsRetourAns) ? t("ans", {{"n", n(eco.tempsRetourAns, 1)}}) : "-"),
            }}}));
    }

    Tableau tab{{colonne("res_col_mois"), colonne("res_col_production", true), colonne("res_col_besoin", true),
                 colonne("res_col_ecart", true), colonne("res_col_couverture", true)},
                {}};
    for (const auto& m : R->parMois) {
        // The sign is written by hand, so the number itself is formatted from the absolute value.
        // With 90 kWh produced for 100 needed, the gap is -10 and shows as a minus sign followed
        // by 10, in the error tone. A zero gap gets a plus sign. The tone follows the raw gap, so
        // a small deficit stays marked even if it rounds to 0.
        const double ecart = m.productionKwh - m.besoinPvKwh;
        // Le signe moins typographique (U+2212), pas le trait d'union.
        const std::string signe = ecart < 0 ? "\u2212" : "+";
        tab.lignes.push_back(ligneTableau({
            cellule(nomMois(m.mois)),
            cellule(n(m.productionKwh, 0)),
            cellule(n(m.besoinPvKwh, 0)),
            cellule(signe + n(std::fabs(ecart), 0), ecart < 0 ? Ton::erreur : Ton::normal),
            cellule(pc(m.couverture, 0), m.couverture < 1 ? Ton::erreur : Ton::normal),
        }));
    }
    (void)versionFigures;
    r.push_back(rubrique("res_mois_titre", {figurePv("mois"), std::move(tab), Ligne{t("res_mois_note"), Ton::attenue}},
                         t("res_mois_aide")));
    return r;
}

// The argument holds its simulation result by reference, not by value, so the result must stay
// alive until the sections are built. The sections returned contain formatted text and keep no
// link to it.
std::vector<Rubrique> vueSimulationPvAutonome(const SimulationMontree& sm) {
    const auto& r = sm.resultat;
    const auto& rel = r.releve;
    // This is a fraction, not a percentage: 0.02 gives a served share of 1 - 0.02, shown as 98 %.
    // It also decides below whether outage hours are detailed and whether the outage map appears.
    const double lpsp = r.totaux.lpsp;
    const auto pertes = pv::pertesAnnuelles(r);
    const double nonServie = pertes.nonServieKwhAn, ecretage = pertes.ecretageKwhAn;

    // The period shows just the years, taken from the first four characters of each date, so those
    // texts must begin with the year. Unserved energy drops its decimals from 10 upwards and keeps
    // adapted decimals below, so that a small amount does not read as zero.
    std::vector<LigneDefinition> bilan{
        ligne("sim_periode",
              t("sim_periode_val", {{"debut", rel.periode.debut.substr(0, 4)}, {"fin", rel.periode.fin.substr(0, 4)}}),
              t(sm.heuresDeLaBase ? "sim_periode_note_base" : "sim_periode_note", {{"n", n(std::round(rel.annees), 0)}})),
        ligne("sim_servie", pc(1 - lpsp, 1), t("sim_servie_note", {{"taux", pc(sm.tauxMensuel, 0)}})),
        ligne("sim_non_servie", u(nonServie, "kWh/an", nonServie >= 10 ? 0 : decimalesAdaptees(nonServie)),
              t("sim_non_servie_note", {{"part", formaterLpsp(lpsp)}})),
    };
    // The comparison with zero is exact: the sentence about having no outage is reserved for a
    // simulation with no unserved energy at all. Any positive value, however small, takes the
    // other branch. There the note on the number of outages appears from one a year upwards; at
    // 0.3 a year it is left empty.
    if (lpsp == 0)
        bilan.push_back(ligne("sim_heures", u(0, "h", 0), t("sim_aucune_coupure")));
    else
        bilan.push_back(ligne("sim_heures", t("sim_heures_val", {{"h", compte(rel.coupures.heuresAn)}}),
                              rel.coupures.nombreAn >= 1
                                  ? t("sim_heures_note", {{"count", rel.coupures.nombreAn}, {"n", compte(rel.coupures.nombreAn)}})
                                  : std::string()));
    if (const auto& l = rel.coupures.plusLongue)
        bilan.push_back(ligne("sim_plus_longue", n(l->heures, 0) + " h",
                              t("sim_plus_longue_note", {{"date", texteDateReleve(l->debut, nomsMois())},
                                                         {"heure", l->debut.heure}})));
    // The pointer is null when there is no worst year to report, and the row is then omitted. The
    // year number is itself optional, so the row can appear with an empty value while its note
    // still gives the hours and share.
    const auto* pire = pireAnnee(rel);
    if (pire)
        bilan.push_back(ligne("sim_pire", pire->annee ? std::to_string(*pire->annee) : std::string(),
                              t("sim_pire_note", {{"h", n(pire->heuresCoupure, 0)}, {"part", formaterLpsp(pire->lpsp)}})));

    std::vector<Rubrique> v;
    v.push_back(rubrique("sim_bilan_titre", {Definitions{std::move(bilan)}},
                         t(sm.heuresDeLaBase ? "sim_aide_base" : "sim_aide") + " " + t("sim_bilan_aide")));
    // Battery rows depend on storage statistics, which are optional. The nominal capacity and
    // depth of discharge in the note come from the caller's sizing values rather than from the
    // simulation result, so the two must describe the same installation.
    if (rel.stockage)
        v.push_back(rubrique(
            "sim_batterie_titre",
            {Definitions{{
                ligne("sim_capacite_utile", u(r.capaciteUtileKwh, "kWh", 1),
                      t("sim_capacite_utile_note",
                        {{"nominale", n(sm.capaciteNominaleKwh, 1)}, {"dod", pc(sm.profondeurDecharge, 0)}})),
                ligne("sim_jours_vide", t("sim_jours_vide_val", {{"n", compte(rel.stockage->joursVideAn)}}),
                      t("sim_jours_vide_note")),
                ligne("sim_etat_moyen", pc(rel.stockage->etatChargeMoyen, 0)),
                ligne("sim_perdue", u(ecretage, "kWh/an", 0), t("sim_perdue_note")),
            }}}));
    // A comparison between years needs at least two of them. The map and the critical week have
    // their own conditions, so the number of sections varies and a caller should not rely on a
    // section's position.
    if (rel.parAnnee.size() > 1) v.push_back(rubrique("sim_annees_titre", {figurePv("annees")}));
    if (lpsp > 0) v.push_back(rubrique("sim_carte_titre", {figurePv("carte")}, t("sim_carte_aide")));
    if (rel.semaineCritique) v.push_back(rubrique("sim_semaine_titre", {figurePv("semaine")}, t("sim_semaine_aide")));
    return v;
}

// ─── Champ PV ───────────────────────────────────────────────────────────────

std::vector<Bloc> blocsConfiguration(const pv::SaisiePvChamp& s, const pv::EvaluationPvChamp& e, bool complete) {
    const auto* c = conception(e);
    // A configuration whose window is invalid is rejected here just like a refused design, because
    // its string counts would mean nothing to the reader. The result is then a single error line
    // in place of the definitions.
    if (!c || !c->fenetreValide) return {ligneIndisponible(e)};
    std::vector<LigneDefinition> l{
        ligne("be_res_fenetre",
              t("be_res_fenetre_val", {{"min", c->modulesParStringMin}, {"max", c->modulesParStringMax}}),
              t("be_res_fenetre_note", {{"froid", n(e.tMinC, 0)}, {"chaud", n(c->tCellMaxC, 0)}})),
        ligne("be_res_mps", entier(c->modulesParString)),
        ligne("be_res_strings", entier(c->nombreStrings)),
        ligne("be_res_spm", entier(c->stringsParMppt), t("be_res_spm_note", {{"count", s.onduleur.nombreMppt}})),
        ligne("be_res_onduleurs", entier(c->nombreOnduleurs),
              t("be_res_onduleurs_note", {{"kw", kw(s.onduleur.puissanceAcNomW / 1000)}})),
    };
    // The full form appends module count, DC power and ratio to the common rows, so the short form
    // is always a prefix of the full one. Powers stored in watts are divided by 1000 for display:
    // 12500 W gives 12.5, while 50000 W gives 50 without decimals.
    if (complete) {
        l.push_back(ligne("be_res_modules", entier(c->nombreModules),
                          t("be_res_modules_note", {{"wc", n(s.module.puissanceCreteW, 0)}})));
        l.push_back(ligne("be_res_pdc", u(c->puissanceDcKwc, "kWc", 1), t("be_res_pdc_note", {{"cible", kw(s.kWcCible)}})));
        l.push_back(ligne("be_res_ratio", n(c->ratioDcAc, 2), t("be_res_ratio_note")));
    }
    return {Definitions{std::move(l)}};
}

std::vector<Rubrique> vueCiblePvChamp(const pv::SaisiePvChamp&, const pv::EvaluationPvChamp& e) {
    const auto* c = conception(e);
    // The module count for the target is independent of the design, so one may be available
    // without the other. Each missing value becomes a dash and the four rows stay in place. The
    // window flag is not tested here, unlike in blocsConfiguration.
    const auto* m = std::get_if<std::int64_t>(&e.modulesPourCible);
    return {rubrique("be_cible_apercu",
                     {Definitions{{
                         ligne("be_cible_modules_cible", m ? entier(*m) : "-"),
                         ligne("be_res_modules", c ? entier(c->nombreModules) : "-"),
                         ligne("be_res_pdc", c ? u(c->puissanceDcKwc, "kWc", 1) : "-"),
                         ligne("be_res_ratio", c ? n(c->ratioDcAc, 2) : "-"),
                     }}})};
}

std::vector<Rubrique> vueComportementPvChamp(const pv::SaisiePvChamp& s, const pv::EvaluationPvChamp& e) {
    // Tensions et température de cellule ne dépendent d'aucun compte : elles
    // restent lisibles quand la conception est refusée.
    pv::EntreeConceptionStrings ec;
    // Just the module and the two temperatures are filled in; the other fields keep their
    // defaults. If the cell temperature calculation came to need another field, it would have to
    // be set here and in the "pertes" branch of projectionVuePvChamp, which prepares the same
    // input.
    ec.module = s.module;
    ec.tMinC = e.tMinC;
    ec.tMaxAmbiantC = e.tMaxC;
    const double tCell = pv::calculerTemperatureCelluleMax(ec);
    const auto degres = [](double x) { return u(x, "°C", 0); };
    // Cold voltages are corrected to the minimum temperature, hot ones to the cell temperature
    // rather than the ambient one, since a cell in the sun runs hotter than the air. Module
    // voltage rises as temperature falls, which is why the open-circuit voltage is given on the
    // cold side. Each note repeats the temperature used for its row.
    return {rubrique(
        "be_module_comportement",
        {Definitions{{
            ligne("be_tcell", u(tCell, "°C", 1)),
            ligne("be_voc_froid", u(pv::corrigerTension(s.module.vocV, s.module.betaVocPctParC, e.tMinC), "V", 1),
                  degres(e.tMinC)),
            ligne("be_vmp_chaud", u(pv::corrigerTension(s.module.vmpV, s.module.betaVmpPctParC, tCell), "V", 1),
                  degres(tCell)),
            ligne("be_vmp_froid", u(pv::corrigerTension(s.module.vmpV, s.module.betaVmpPctParC, e.tMinC), "V", 1),
                  degres(e.tMinC)),
        }}},
        t("be_module_comportement_aide"))};
}

// The section has no title and is produced only for temperatures supplied by the service. When
// they were typed in, the list is empty, because the entry fields already show them.
std::vector<Rubrique> vueTemperaturesPvChamp(const pv::EvaluationPvChamp& e) {
    if (!e.temperaturesServies) return {};
    return {Rubrique{{}, {}, false,
                     {Definitions{{ligne("be_tmin", u(e.tMinC, "°C", 1)), ligne("be_tmax", u(e.tMaxC, "°C", 1))}}}}};
}

std::vector<Rubrique> vueConfigurationPvChamp(const pv::SaisiePvChamp& s, const pv::EvaluationPvChamp& e,
                                              const std::string&) {
    std::vector<Rubrique> r;
    r.push_back(rubrique("be_res_config", blocsConfiguration(s, e, true)));
    // The configuration section, or its error line, has already been added, so a refused design
    // still returns one section. Only the absence of a configuration stops here: with an invalid
    // window the checks and yield tables still follow, which lets the reader see which check
    // fails.
    const auto* c = conception(e);
    if (!c) return r;

    Tableau verif{{colonne("be_col_verif"), colonne("be_col_valeur", true), colonne("be_col_limite", true),
                   colonne("be_col_marge", true), colonne("be_col_conclusion")},
                  {}};
    // Failure is marked twice, in the error tone on the margin and on the conclusion, the latter
    // also in medium weight. The label key is the check's own key with a prefix, so a new check
    // needs a matching catalogue entry.
    for (const auto& x : c->verifications)
        verif.lignes.push_back(ligneTableau({
            cellule(t(clesVerifications(x.cle))),
            cellule(texteVerifie(x.valeur, x.cle)),
            cellule(texteVerifie(x.limite, x.cle)),
            cellule(pc(x.marge, 0), x.respecte ? Ton::normal : Ton::erreur),
            x.respecte ? cellule(t("be_verif_conforme")) : cellule(t("be_verif_non_conforme"), Ton::erreur, true),
        }));
    r.push_back(rubrique("be_res_verif", {std::move(verif)}, t("be_res_verif_aide")));

    // Production sans pertes, puis l'énergie après chaque poste ; la
    // production annuelle est la dernière marche de cette cascade. Les douze
    // mois comptent leurs jours, l'ensoleillement annuel non : leur somme
    // s'écarte un peu de l'année.
    const double P = c->puissanceDcKwc;
    // Whether this holds a value decides two things below: which note accompanies the mean
    // sunshine, and whether the monthly section shows a table or a line saying it is absent. The
    // specific yield next to it is annual energy over DC power, for example 75000 kWh over 50 kWc
    // giving 1500, and falls back to 0 when the power is not positive.
    const auto mensuelle = productionMensuelle(e);
    r.push_back(rubrique(
        "be_res_rendement",
        {Definitions{{
            ligne("be_res_hse", u(e.hseMoyenne, "kWh/m²/j", 2), t(mensuelle ? "be_res_hse_point" : "be_res_hse_saisie")),
            ligne("be_pr_reel", n(e.pertes.prReel, 3), t("be_res_pr_note")),
            ligne("be_production", u(e.pertes.productibleAnnuelKwh, "kWh/an", 0)),
            ligne("be_res_specifique", u(P > 0 ? e.pertes.productibleAnnuelKwh / P : 0, "kWh/kWc/an", 0),
                  t("be_res_specifique_note")),
        }}}));

    // The first row is the starting point of the cascade, so its loss and factor cells are blank.
    // The loss items must keep their order below it, since the last column is a running remainder.
    Tableau pertes{{colonne("be_col_poste"), colonne("be_col_perte", true), colonne("be_col_facteur", true),
                    colonne("be_col_apres", true)},
                   {ligneTableau({cellule(t("be_res_sans_pertes")), cellule(""), cellule(""), cellule(n(e.pertes.productionSansPertesKwh, 0))})}};
    for (const auto& d : e.pertes.detail)
        pertes.lignes.push_back(ligneTableau({cellule(t(clesPertes(d.cle))), cellule(pc(d.fraction, 1)),
                                              cellule(n(d.facteur, 3)), cellule(n(d.apresKwh, 0))}));
    r.push_back(rubrique("be_res_pertes_titre", {std::move(pertes)}, t("be_res_pertes_aide")));

    if (!mensuelle) {
        r.push_back(rubrique("be_res_mois_titre", {Ligne{t("be_res_mois_absent"), Ton::attenue}}));
    } else {
        Tableau mois{{colonne("res_col_mois"), colonne("be_col_hse_plan", true), colonne("res_col_production", true)}, {}};
        for (std::size_t m = 0; m < 12; ++m)
            mois.lignes.push_back(ligneTableau({cellule(nomMois(static_cast<int>(m))),
                                                cellule(n((*e.hseParMoisPlan)[m], 2)), cellule(n((*mensuelle)[m], 0))}));
        r.push_back(rubrique("be_res_mois_titre",
                             {figurePv("champMois"), std::move(mois), Ligne{t("be_res_mois_note"), Ton::attenue}}));
    }
    return r;
}

std::vector<Rubrique> vueNomenclaturePvChamp(const pv::SaisiePvChamp& s, const pv::EvaluationPvChamp& e) {
    const auto* c = conception(e);
    // Both the configuration and the bill of materials are required. If the configuration exists
    // but the bill of materials does not, the message is the generic incompatibility text, as
    // there is no specific reason to quote.
    if (!c || !e.nomenclature) return {Rubrique{{}, {}, false, {ligneIndisponible(e)}}};
    const auto& nomen = *e.nomenclature;
    std::vector<Rubrique> r;
    r.push_back(rubrique(
        "be_nomen_materiel",
        {Definitions{{
            ligne("be_nomen_modules", entier(c->nombreModules),
                  t("be_nomen_modules_note", {{"wc", n(s.module.puissanceCreteW, 0)},
                                              {"strings", c->nombreStrings},
                                              {"mps", c->modulesParString}})),
            ligne("be_res_onduleurs", entier(c->nombreOnduleurs),
                  t("be_res_onduleurs_note", {{"kw", kw(s.onduleur.puissanceAcNomW / 1000)}})),
        }}}));

    static const std::map<std::string, std::string, std::less<>> clesCables{
        {"string_dc", "be_nomen_cable_string"}, {"principal_dc", "be_nomen_cable_principal"}, {"ac", "be_nomen_cable_ac"}};
    static const std::map<std::string, std::string, std::less<>> clesStructure{
        {"rail", "be_nomen_rail"}, {"pince_milieu", "be_nomen_pince_milieu"}, {"pince_extremite", "be_nomen_pince_extremite"}};
    // Shared by the cable and structure tables. A key that is absent from the table is displayed
    // as it stands, so a new item remains visible even before it has a label.
    const auto libelle = [](const auto& cles, const std::string& cle) {
        const auto i = cles.find(cle);
        return i == cles.end() ? cle : t(i->second);
    };

    Tableau cables{{colonne("be_col_liaison"), colonne("be_col_section", true), colonne("be_col_courant", true),
                    colonne("be_col_longueur", true), colonne("be_col_chute", true), colonne("be_col_contrainte")},
                   {}};
    // A section of 2.5 mm² keeps its decimal while 4 mm² is written without one. In the last
    // column, any constraint other than "chute" is reported as ampacity, so a third kind would
    // need its own case.
    for (const auto& x : nomen.cables)
        cables.lignes.push_back(ligneTableau({
            cellule(libelle(clesCables, x.cle)),
            cellule(n(x.sectionMm2, x.sectionMm2 == std::floor(x.sectionMm2) ? 0 : 1)),
            cellule(n(x.courantConceptionA, 1)),
            cellule(n(x.longueurM, 0)),
            cellule(n(x.chuteReellePct, 2)),
            cellule(t(x.contrainte == "chute" ? "be_nomen_par_chute" : "be_nomen_par_ampacite")),
        }));
    r.push_back(rubrique("be_nomen_cables", {std::move(cables)}, t("be_nomen_cables_aide")));

    // The verdict column exists only if at least one protection has been judged. The same flag
    // governs the header and the cells, which keeps rows and columns equal in number. In a table
    // with verdicts, a protection without one gets an empty cell.
    const bool avecVerdict =
        std::any_of(nomen.protections.begin(), nomen.protections.end(), [](const auto& p) { return p.conforme.has_value(); });
    Tableau protections{{colonne("be_col_protection"), colonne("be_col_quantite", true), colonne("be_col_calibre")}, {}};
    if (avecVerdict) protections.colonnes.push_back(colonne("be_col_verdict"));
    std::vector<Bloc> blocsProtections;
    std::vector<Ligne> motifs;
    for (const auto& p : nomen.protections) {
        std::vector<Cellule> l{cellule(t(clesProtections(p.cle))), cellule(entier(p.quantite)), cellule(virguleDecimale(p.calibre))};
        if (avecVerdict)
            l.push_back(!p.conforme   ? cellule("")
                        : *p.conforme ? cellule(t("be_verif_conforme"))
                                      : cellule(t("be_verif_non_conforme"), Ton::erreur));
        protections.lignes.push_back(ligneTableau(std::move(l)));
        // Reasons are set aside during the loop because they are displayed below the table, which
        // is not finished yet. The field is optional: comparing it with false is true only for an
        // explicit failure, so a protection without a verdict has its reason in the muted tone.
        if (p.motif)
            motifs.push_back({t("be_nomen_motif", {{"protection", t(clesProtections(p.cle))}, {"motif", virguleDecimale(*p.motif)}}),
                              p.conforme == false ? Ton::erreur : Ton::attenue});
    }
    blocsProtections.push_back(std::move(protections));
    for (auto& m : motifs) blocsProtections.push_back(std::move(m));
    r.push_back(rubrique("be_nomen_protections", std::move(blocsProtections), t("be_nomen_protections_aide")));

    std::vector<LigneDefinition> structure;
    // The unit "u" denotes a plain count, shown without decimals or unit. Other quantities keep
    // one decimal and their unit.
    for (const auto& x : nomen.structure)
        structure.push_back({libelle(clesStructure, x.cle), x.unite == "u" ? n(x.quantite, 0) : u(x.quantite, x.unite, 1), {}, {}});
    r.push_back(rubrique("be_nomen_structure", {Definitions{std::move(structure)}}, t("be_nomen_structure_aide")));
    return r;
}

// ─── Projections ────────────────────────────────────────────────────────────

ojson projectionVuePvAutonome(const pv::SaisiePvAutonome& s, std::string_view vue,
                              const std::optional<SimulationMontree>& simulation, std::uint64_t revision,
                              std::uint64_t numeroSimulation) {
    // The document is evaluated again on each call, whatever the view, so the rows match the input
    // given. The JSON object keeps insertion order, which makes "vue" its first key.
    const auto e = pv::evaluerPvAutonome(s);
    ojson p;
    p["vue"] = vue;
    if (vue == "site") {
        p["rubriques"] = ojson::array();
        p["resume"] = resumeSite(e.hseParMoisPlan);
    } else if (vue == "consommation") {
        p["rubriques"] = versJson(vueBilanConsommation(e));
        auto energies = ojson::array();
        for (auto& x : energiesAppareils(s)) energies.push_back(std::move(x));
        p["energies"] = std::move(energies);
    } else if (vue == "resultat") {
        p["rubriques"] = versJson(vueResultatPvAutonome(s, e), std::to_string(revision));
    } else if (vue == "simulation") {
        // Simulation figures are versioned by the simulation number, not the document revision
        // used for the result view, since they change with a new run rather than with an edit.
        // Without a held simulation the list is empty but still present.
        p["rubriques"] = simulation ? versJson(vueSimulationPvAutonome(*simulation), std::to_string(numeroSimulation))
                                    : ojson::array();
    } else {
        p["rubriques"] = ojson::array();
    }
    return p;
}

ojson projectionVuePvChamp(const pv::SaisiePvChamp& s, std::string_view vue, std::uint64_t revision) {
    const auto e = pv::evaluerPvChamp(s);
    const auto version = std::to_string(revision);
    ojson p;
    p["vue"] = vue;
    // Stays empty for an unknown view and for "pertes", which writes its own fields instead. The
    // final step serialises it in all cases, so "rubriques" is always present in the answer.
    std::vector<Rubrique> r;
    if (vue == "site") {
        r = vueTemperaturesPvChamp(e);
        p["resume"] = resumeSite(e.hseParMoisPlan);
    }
    else if (vue == "cible") r = vueCiblePvChamp(s, e);
    else if (vue == "module") r = vueComportementPvChamp(s, e);
    else if (vue == "onduleur") r = {Rubrique{{}, {}, false, blocsConfiguration(s, e, false)}};
    else if (vue == "resultat") r = vueConfigurationPvChamp(s, e, version);
    else if (vue == "nomenclature") r = vueNomenclaturePvChamp(s, e);
    else if (vue == "pertes") {
        // L'étape des pertes garde ses champs : le cœur n'écrit que ses sorties.
        const auto* c = conception(e);
        p["hse"] = n(e.hseMoyenne, 2);
        p["prReel"] = n(e.pertes.prReel, 3);
        // The cell temperature comes from the configuration when there is one and is otherwise
        // recalculated, so the text stays available for a refused design. The bound is a fraction:
        // 0.085 is written as 8.5. Without a bound, the key is still written, with a null value.
        if (e.borneTemperature) {
            pv::EntreeConceptionStrings ec;
            ec.module = s.module;
            ec.tMinC = e.tMinC;
            ec.tMaxAmbiantC = e.tMaxC;
            const double tCell = c ? c->tCellMaxC : pv::calculerTemperatureCelluleMax(ec);
            p["borne"] = t("be_perte_temperature_borne", {{"borne", n(*e.borneTemperature * 100, 1)}, {"tcell", n(tCell, 0)}});
        } else {
            p["borne"] = nullptr;
        }
    }
    p["rubriques"] = versJson(r, version);
    return p;
}

}  // namespace merivo::resultats
