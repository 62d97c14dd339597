/*
 * Turns a shared study record, held as ordered JSON, into the titled sections of a preview, with
 * every wording drawn from the French catalogue. The entry point at the end picks one of three
 * builders from the module name; each builder reads the record through small tolerant readers,
 * formats values into label, value and note rows, and groups the rows into sections in display
 * order. A missing member travels through the readers as null, then as NaN, and normally ends as a
 * dash, so an incomplete record still gives a preview. The sections for place, resource and
 * software are shared by the three builders.
 */
#include "partage/apercus.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "reference/base.h"
#include "reference/libelles.h"
#include "texte/format_fr.h"
#include "texte/traduction.h"

namespace merivo {

namespace {

using ojson = nlohmann::ordered_json;
using json = nlohmann::json;
using resultats::Definitions;
using resultats::LigneDefinition;
using resultats::Rubrique;
using Lignes = std::vector<LigneDefinition>;

// The translator is a function-local static, built on the first call and reused afterwards, so the
// many lookups of one preview don't rebuild it. The options carry interpolation values such as
// count, or a defaultValue for keys the catalogue may lack.
std::string tc(std::string_view cle, const json& options = json::object()) {
    static const Traducteur t(catalogueFr(), "common");
    return t(cle, options);
}
// Same mechanism as tc, but bound to the "pv" namespace; a key passed to the wrong one of the two
// is looked up in the wrong set of labels.
std::string tp(std::string_view cle, const json& options = json::object()) {
    static const Traducteur t(catalogueFr(), "pv");
    return t(cle, options);
}

// Lecture prudente de la fiche : un membre absent se lit comme null, et un
// null n'est jamais 0 (formaterNombre écrit « - » pour ce qui n'est pas fini).
const ojson& m(const ojson& o, std::string_view cle) {
    // One shared null stands in for whatever is missing, so the function can return a reference in
    // every case. Because a non-object also yields this null, calls can be nested: m(m(f, "lieu"),
    // "point") needs no check on the outer member. Otherwise the reference points into the object
    // passed in, which must outlive it.
    static const ojson nul;
    if (!o.is_object()) return nul;
    const auto it = o.find(cle);
    return it == o.end() ? nul : *it;
}
// NaN is the marker for "no number" throughout the file. Strings and booleans get it too: "12" in
// quotes is not converted. NaN also fails every range comparison, which the month check further
// down relies on.
double num(const ojson& v) { return v.is_number() ? v.get<double>() : std::numeric_limits<double>::quiet_NaN(); }
// Only null counts as absent. A member of the wrong type is present, so its optional row is still
// shown, with a dash as its value, instead of silently disappearing.
bool present(const ojson& v) { return !v.is_null(); }
std::string texte(const ojson& v) {
    // A string comes back without quotes, while a number or boolean comes back as its JSON text.
    // Null becomes the word null, so a translation key built from this result is never left with
    // an empty ending.
    if (v.is_string()) return v.get<std::string>();
    return v.is_null() ? std::string("null") : v.dump();
}

// Une valeur illisible s'écrit « - », seule : ni unité ni monnaie derrière.
std::string chaine(const ojson& v) { return v.is_string() ? v.get<std::string>() : std::string(); }
// Un nom libre laissé vide s'écrit « - ».
std::string nomOuTiret(const ojson& v) {
    // Covers both an empty string and a member that is missing or not a string, since chaine
    // reduces those to the empty string.
    auto nom = chaine(v);
    return nom.empty() ? "-" : nom;
}

// No finiteness test is needed here because nothing is appended: the dash written by
// formaterNombre is already the whole cell.
std::string nb(const ojson& v, int d) { return formaterNombre(num(v), d); }
std::string pc(const ojson& v, int d) { return std::isfinite(num(v)) ? formaterPourcent(num(v), d) : "-"; }
// The test comes before the unit is joined on, so a null capacity gives "-" and not "- kWh". The
// money lambdas of the builders go through here too and get the same treatment for the currency.
std::string avec(const ojson& v, int d, std::string_view unite) {
    return std::isfinite(num(v)) ? nb(v, d) + " " + std::string(unite) : "-";
}

// Une ligne de table d'aperçu : intitulé, valeur, note.
LigneDefinition ligneApercu(std::string libelle, std::string valeur, std::string note = {}) {
    // The last member of the row is deliberately left empty; preview rows use only label, value
    // and note.
    return {std::move(libelle), std::move(valeur), std::move(note), {}};
}
// Wraps the rows as a single definitions block, the only content of the section. The rows are
// taken by value and moved, so callers pass a finished list with std::move and must not reuse it.
Rubrique rubrique(std::string titre, Lignes lignes) {
    return {std::move(titre), {}, false, {Definitions{std::move(lignes)}}};
}
// Used in place of a table when a record has no results: one sentence in the attenuated tone under
// the same title the table would have had.
Rubrique paragraphe(std::string titre, std::string phrase) {
    return {std::move(titre), {}, false, {resultats::Ligne{std::move(phrase), resultats::Ton::attenue}}};
}
// Les lignes facultatives : ajoutées seulement quand la fiche porte la valeur.
void siPresent(Lignes& l, const ojson& v, auto&& faire) {
    // The row is produced by a callable and not passed ready-made, so its formatting and
    // translation run only when the value exists. Rows are appended, so the order of the calls is
    // the order on screen.
    if (present(v)) l.push_back(faire());
}

// ─── Rubriques communes ─────────────────────────────────────────────────────

std::string texteCoordonnee(double v, std::string_view positive, std::string_view negative) {
    // The sign is carried by the letter and dropped from the number: -9.5 with "N" and "S" gives
    // 9.5 followed by S. Zero takes the positive letter.
    return formaterNombre(std::abs(v), 1) + "° " + std::string(v < 0 ? negative : positive);
}

// The place is tried from the most specific form to none: a sub-prefecture code first, then a
// point, then a row saying there is no place. A record holding both a code and a point therefore
// shows only the code.
Rubrique rubriqueLieu(const ojson& f) {
    const auto titre = tc("partage.partie_lieu");
    const auto& lieu = m(f, "lieu");
    if (const auto& code = m(lieu, "sous_prefecture"); code.is_string()) {
        const auto pcode = code.get<std::string>();
        // The lookup may return a null pointer for a code the reference base doesn't know; the raw
        // code then serves as the label. The code is also given as the note, so the reader can
        // identify the entry in either case.
        const auto* sp = trouverSousPrefecture(pcode);
        return rubrique(titre, {ligneApercu(tc("partage.lieu_sous_prefecture"), sp ? libelleSousPrefecture(*sp) : pcode, pcode)});
    }
    if (const auto& point = m(lieu, "point"); point.is_object())
        return rubrique(titre, {ligneApercu(tc("partage.lieu_point"),
                                      texteCoordonnee(num(m(point, "latitude_deg")), "N", "S") + ", " +
                                          texteCoordonnee(num(m(point, "longitude_deg")), "E", "O"),
                                      tc("partage.lieu_point_note"))});
    return rubrique(titre, {ligneApercu(tc("partage.lieu_aucun"), "")});
}

Rubrique rubriqueRessource(const ojson& f) {
    const auto titre = tc("partage.partie_ressource");
    const auto& r = m(f, "ressource");
    // Without a resource object there is neither a mode nor a base version to show, so the section
    // is reduced to a single row.
    if (!r.is_object()) return rubrique(titre, {ligneApercu(tc("partage.donnees"), tc("partage.ressource_aucune"))});
    // Only the exact mode "cale" selects the calibrated wording; any other value, including a
    // missing one, is described as raw data.
    Lignes l{ligneApercu(tc("partage.donnees"),
                   tc(m(r, "mode") == "cale" ? "partage.donnees_calees" : "partage.donnees_brutes"))};
    // The base version is tested for being a string and not just for presence, so a value of
    // another type leaves the row out.
    if (const auto& base = m(r, "version_base"); base.is_string()) l.push_back(ligneApercu(tc("partage.base"), base.get<std::string>()));
    return rubrique(titre, std::move(l));
}

// « AAAA-MM-JJ » en date courte française ; « - » pour une date illisible.
std::string dateCourte(const ojson& v) {
    if (!v.is_string()) return "-";
    const auto s = v.get<std::string>();
    const auto chiffres = [&](std::size_t debut, std::size_t n) {
        // Tests the n characters starting at debut, and does not check the bounds itself: the
        // length test must come first. Comparing with '0' and '9' keeps the test independent of
        // the locale.
        return std::all_of(s.begin() + static_cast<long>(debut), s.begin() + static_cast<long>(debut + n),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    // The length test stands first because the short-circuit protects the indexing and the digit
    // ranges after it. A longer timestamp is refused as well: only the ten-character form is
    // accepted.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !chiffres(0, 4) || !chiffres(5, 2) || !chiffres(8, 2)) return "-";
    // The pieces are known to be two or four digits, so atoi cannot overflow or meet a sign here.
    const std::chrono::year_month_day jour{std::chrono::year{std::atoi(s.substr(0, 4).c_str())},
                                           std::chrono::month{static_cast<unsigned>(std::atoi(s.substr(5, 2).c_str()))},
                                           std::chrono::day{static_cast<unsigned>(std::atoi(s.substr(8, 2).c_str()))}};
    // Catches dates that have the right shape but don't exist: 2023-02-29 passes the digit test
    // and is refused here, as is month 13 or day 00.
    if (!jour.ok()) return "-";
    // Rearranges the original characters instead of printing the parsed numbers, which keeps the
    // leading zeros: 2024-03-05 becomes 05/03/2024.
    return s.substr(8, 2) + "/" + s.substr(5, 2) + "/" + s.substr(0, 4);
}

// The version is read with texte, so one stored as a number is shown too, whereas the date must be
// a string of the exact form dateCourte accepts.
Rubrique rubriqueLogiciel(const ojson& f) {
    const auto& l = m(f, "logiciel");
    const auto& version = m(l, "version");
    return rubrique(tc("partage.partie_logiciel"),
                    {ligneApercu(tc("partage.version"), present(version) ? texte(version) : "-"),
                     ligneApercu(tc("partage.enregistre_le"), dateCourte(m(l, "enregistre_le")))});
}

// ─── Installation autonome ──────────────────────────────────────────────────

std::vector<std::string> decouper(const std::string& texte, char separateur) {
    // Empty pieces are kept, so positions in the result match positions in the source: "a||c"
    // gives three entries, the second empty. An empty text gives one empty entry, never an empty
    // vector.
    std::vector<std::string> r;
    std::size_t debut = 0;
    for (auto fin = texte.find(separateur); fin != std::string::npos; fin = texte.find(separateur, debut)) {
        r.push_back(texte.substr(debut, fin - debut));
        // Resuming just after the separator is what makes the loop advance; the next search and
        // the next piece both start here.
        debut = fin + 1;
    }
    // The text after the last separator has no separator to end it, so the loop never adds it.
    r.push_back(texte.substr(debut));
    return r;
}

std::vector<Rubrique> apercuPvAutonome(const ojson& f) {
    const auto& prix = m(f, "prix");
    // The currency is copied into the lambda once, so each price or cost is formatted with the
    // same one and without decimals. It comes from the prices block and also serves the costs in
    // the results.
    const auto argent = [monnaie = chaine(m(prix, "monnaie"))](const ojson& x) { return avec(x, 0, monnaie); };
    const auto& pan = m(f, "panneaux");
    const auto& sys = m(f, "systeme");

    Lignes appareils;
    if (const auto& liste = m(f, "appareils"); liste.is_array())
        for (const auto& a : liste) {
            // The value spells out the product behind the daily use, for instance 60 W × 5 h × 4,
            // without computing it. The time of day is a code in the record, turned into a label
            // by appending it to a key prefix.
            appareils.push_back(ligneApercu(nomOuTiret(m(a, "nom")),
                                      nb(m(a, "puissance_w"), 0) + " W × " + nb(m(a, "heures_par_jour"), 1) + " h × " +
                                          nb(m(a, "quantite"), 0),
                                      tp("conso_moment_" + texte(m(a, "moment")))));
        }
    // Covers a missing list and an empty one alike, so the section always has at least one row.
    if (appareils.empty()) appareils.push_back(ligneApercu(tc("partage.appareils_aucun"), ""));

    const auto titreResultats = tc("partage.partie_resultats");
    Rubrique resultats;
    // An object is required, not just a present member: a study saved before any calculation shows
    // a sentence in place of a table of dashes.
    if (const auto& r = m(f, "resultats"); r.is_object()) {
        Lignes l{
            ligneApercu(tc("partage.champ"), avec(m(r, "puissance_champ_kwc"), 2, "kWc")),
            ligneApercu(tc("partage.nombre_modules"), nb(m(r, "nombre_modules"), 0)),
            ligneApercu(tc("partage.capacite_batterie"), avec(m(r, "capacite_batterie_kwh"), 1, "kWh")),
            ligneApercu(tc("partage.onduleur"), avec(m(r, "puissance_onduleur_kw"), 2, "kW")),
            ligneApercu(tc("partage.productible"), avec(m(r, "productible_annuel_kwh"), 0, "kWh/an")),
            ligneApercu(tc("partage.taux_autonomie"), pc(m(r, "taux_autonomie"), 0)),
        };
        // This row and the ones after it are optional: if the record doesn't carry the value, the
        // row is left out. The fixed rows above show a dash instead.
        siPresent(l, m(r, "mois_defavorable"), [&] {
            // Le mois de la fiche compte à partir de 1.
            const double mois = num(m(r, "mois_defavorable"));
            std::string nom = "-";
            // NaN fails the first comparison, and the floor test refuses a fraction such as 8.5,
            // so the conversion to an index below is exact and in range.
            if (mois >= 1 && mois <= 12 && mois == std::floor(mois)) {
                const auto noms = decouper(tp("mois_noms"), '|');
                // The names come from one translated string split on the bar, so its length is
                // checked before indexing. Month 8 reads entry 7; if the string held fewer names,
                // the dash would stay.
                if (static_cast<std::size_t>(mois) <= noms.size()) nom = noms[static_cast<std::size_t>(mois) - 1];
            }
            return ligneApercu(tc("partage.mois_defavorable"), nom);
        });
        siPresent(l, m(r, "cout_installation"), [&] { return ligneApercu(tc("partage.cout_installation"), argent(m(r, "cout_installation"))); });
        siPresent(l, m(r, "economies_annuelles"), [&] { return ligneApercu(tc("partage.economies"), argent(m(r, "economies_annuelles"))); });
        siPresent(l, m(r, "temps_retour_ans"), [&] { return ligneApercu(tc("partage.temps_retour"), avec(m(r, "temps_retour_ans"), 1, "ans")); });
        siPresent(l, m(r, "energie_non_servie"), [&] {
            return ligneApercu(tc("partage.energie_non_servie"), pc(m(r, "energie_non_servie"), 1), tc("partage.energie_non_servie_note"));
        });
        resultats = rubrique(titreResultats, std::move(l));
    } else {
        resultats = paragraphe(titreResultats, tc("partage.resultats_aucun"));
    }

    // The order of this list is the order of the sections in the preview. The result section was
    // built beforehand because its content depends on the record, and it is moved in here, so it
    // must not be read afterwards.
    return {
        rubriqueLieu(f),
        rubrique(tc("partage.partie_panneaux"),
                 {ligneApercu(tc("partage.inclinaison"), nb(m(pan, "inclinaison_deg"), 0) + "°"),
                  ligneApercu(tc("partage.orientation"), nb(m(pan, "orientation_deg"), 0) + "°"),
                  ligneApercu(tc("partage.module"), avec(m(pan, "module_wc"), 0, "Wc"))}),
        rubriqueRessource(f),
        rubrique(tc("partage.partie_appareils"), std::move(appareils)),
        rubrique(tc("partage.partie_systeme"),
                 {ligneApercu(tc("partage.jours_autonomie"), nb(m(sys, "jours_autonomie"), 0)),
                  ligneApercu(tc("partage.batterie"), m(sys, "batterie") == "plomb" ? "Plomb" : "Lithium")}),
        rubrique(tc("partage.partie_prix"),
                 {ligneApercu(tc("partage.kwc_installe"), argent(m(prix, "kwc_installe"))),
                  ligneApercu(tc("partage.kwh_batterie"), argent(m(prix, "kwh_batterie"))),
                  ligneApercu(tc("partage.onduleur_par_kw"), argent(m(prix, "onduleur_par_kw"))),
                  ligneApercu(tc("partage.kwh_evite"), argent(m(prix, "kwh_evite")))}),
        std::move(resultats),
        rubriqueLogiciel(f),
    };
}

// ─── Champ PV ───────────────────────────────────────────────────────────────

// Décimales d'une valeur de contrôle : aucune au-delà de 100 (une tension au
// volt près), sinon celles qui la gardent lisible (un ratio de 0,58).
int decimalesApercu(double x) { return std::abs(x) >= 100 ? 0 : decimalesAdaptees(x); }

// Le libellé d'une clé de la fiche ; une clé que la table ignore se montre telle quelle.
std::string libelleCle(std::string_view prefixe, const ojson& cle) {
    // The key serves twice, as the end of the translation key and as the default text. A key "xyz"
    // under "be_perte_" looks up "be_perte_xyz" and shows "xyz" if the catalogue has no such
    // entry.
    const auto c = texte(cle);
    return tp(std::string(prefixe) + c, {{"defaultValue", c}});
}

Rubrique resultatsPvChamp(const ojson& r) {
    const auto titre = tc("partage.partie_resultats");
    // The caller passes whatever the "resultats" member holds; when it is missing, this is the
    // shared null and the section becomes a sentence.
    if (!r.is_object()) return paragraphe(titre, tc("partage.resultats_aucun"));
    // The number of modules per string carries its admissible window as a note, so the chosen
    // value can be judged against its minimum and maximum on the same row.
    Lignes l{
        ligneApercu(tp("be_res_mps"), nb(m(r, "modules_par_string"), 0),
              tp("be_res_fenetre_val",
                 {{"min", nb(m(r, "modules_par_string_min"), 0)}, {"max", nb(m(r, "modules_par_string_max"), 0)}})),
        ligneApercu(tp("be_res_strings"), nb(m(r, "nombre_strings"), 0)),
        ligneApercu(tp("be_res_spm"), nb(m(r, "strings_par_mppt"), 0)),
        ligneApercu(tp("be_res_onduleurs"), nb(m(r, "nombre_onduleurs"), 0)),
        ligneApercu(tp("be_res_modules"), nb(m(r, "nombre_modules"), 0)),
        ligneApercu(tp("be_res_pdc"), avec(m(r, "puissance_dc_kwc"), 2, "kWc")),
        ligneApercu(tp("be_res_ratio"), nb(m(r, "ratio_dc_ac"), 2)),
        ligneApercu(tp("be_tcell"), avec(m(r, "t_cellule_max_c"), 1, "°C")),
    };
    if (const auto& v = m(r, "verifications"); v.is_array())
        for (const auto& x : v) {
            // The decimals are chosen separately for the value and for its limit: 850.4 against
            // 1000 shows both without decimals, while a ratio of 0.58 keeps the decimals it needs.
            const double val = num(m(x, "valeur")), lim = num(m(x, "limite"));
            // Comparing with true makes anything else, including a missing member, read as
            // non-compliant. The protections below treat a missing verdict differently.
            l.push_back(ligneApercu(libelleCle("be_verif_", m(x, "cle")),
                              formaterNombre(val, decimalesApercu(val)) + " / " + formaterNombre(lim, decimalesApercu(lim)),
                              tp(m(x, "respecte") == true ? "be_verif_conforme" : "be_verif_non_conforme")));
        }
    siPresent(l, m(r, "pr_reel"), [&] { return ligneApercu(tc("partage.pr"), pc(m(r, "pr_reel"), 1)); });
    siPresent(l, m(r, "productible_annuel_kwh"),
              [&] { return ligneApercu(tp("be_production"), avec(m(r, "productible_annuel_kwh"), 0, "kWh/an")); });
    siPresent(l, m(r, "productible_specifique_kwh_kwc"),
              [&] { return ligneApercu(tp("be_res_specifique"), avec(m(r, "productible_specifique_kwh_kwc"), 0, "kWh/kWc")); });
    // The record and the catalogue name the cables differently, and this table bridges them:
    // "string_dc" looks up "be_nomen_cable_string". A new cable kind with a differing name needs
    // an entry here.
    static const std::map<std::string, std::string, std::less<>> cables{
        {"string_dc", "string"}, {"principal_dc", "principal"}, {"ac", "ac"}};
    if (const auto& v = m(r, "cables"); v.is_array())
        for (const auto& x : v) {
            const auto cle = texte(m(x, "cle"));
            const auto i = cables.find(cle);
            // A cable the table doesn't know keeps its own key both in the lookup and as the
            // default text, so it still gets a row. Any constraint other than "chute" is reported
            // as set by ampacity.
            l.push_back(ligneApercu(tp("be_nomen_cable_" + (i == cables.end() ? cle : i->second), {{"defaultValue", cle}}),
                              avec(m(x, "section_mm2"), 1, "mm²"),
                              tp(m(x, "contrainte") == "chute" ? "be_nomen_par_chute" : "be_nomen_par_ampacite")));
        }
    if (const auto& v = m(r, "protections"); v.is_array())
        for (const auto& x : v) {
            // Three outcomes are possible: true and false give a verdict, while a member that is
            // not a boolean leaves the note empty, so a protection that was not judged isn't shown
            // as failing.
            const auto& conforme = m(x, "conforme");
            l.push_back(ligneApercu(libelleCle("be_nomen_", m(x, "cle")),
                              nb(m(x, "quantite"), 0) + " × " + chaine(m(x, "calibre")),
                              conforme.is_boolean() ? tp(conforme.get<bool>() ? "be_verif_conforme" : "be_verif_non_conforme")
                                                    : std::string()));
        }
    return rubrique(titre, std::move(l));
}

// These references point into the record, or to the shared null when a block is missing, so the
// rows below can be written without testing the blocks one by one.
std::vector<Rubrique> apercuPvChamp(const ojson& f) {
    const auto& plan = m(f, "plan");
    const auto& c = m(f, "conditions");
    const auto& mo = m(f, "module");
    const auto& o = m(f, "onduleur");
    const auto& k = m(f, "cablage");
    // Les fiches d'onduleur donnent des watts ; l'aperçu parle en kilowatts.
    const auto kw = [](const ojson& w) { return formaterNombre(num(w) / 1000, 1) + " kW"; };

    Lignes cible{ligneApercu(tp("be_cible_kwc"), avec(m(c, "kwc_cible"), 1, "kWc")),
                 ligneApercu(tp("be_tmin"), avec(m(c, "t_min_c"), 0, "°C")),
                 ligneApercu(tp("be_tmax"), avec(m(c, "t_max_c"), 0, "°C"))};
    // The irradiation row appears only when the record carries a value, and its note marks that
    // value as entered.
    siPresent(cible, m(c, "hse_moyenne"),
              [&] { return ligneApercu(tp("be_res_hse"), avec(m(c, "hse_moyenne"), 2, "kWh/m²/j"), tp("be_res_hse_saisie")); });

    Lignes module{ligneApercu(tp("be_module_wc"), avec(m(mo, "puissance_crete_w"), 0, "Wc")),
                  ligneApercu(tp("be_module_voc"), avec(m(mo, "voc_v"), 2, "V")),
                  ligneApercu(tp("be_module_isc"), avec(m(mo, "isc_a"), 2, "A")),
                  ligneApercu(tp("be_module_vmp"), avec(m(mo, "vmp_v"), 2, "V")),
                  ligneApercu(tp("be_module_imp"), avec(m(mo, "imp_a"), 2, "A")),
                  ligneApercu(tp("be_module_betavoc"), avec(m(mo, "beta_voc_pct_par_c"), 2, "%/°C")),
                  ligneApercu(tp("be_module_betavmp"), avec(m(mo, "beta_vmp_pct_par_c"), 2, "%/°C"))};
    // The three characteristics from here on are optional and follow the required ones, so a
    // module sheet without them ends at the temperature coefficients.
    siPresent(module, m(mo, "gamma_pmax_pct_par_c"),
              [&] { return ligneApercu(tp("be_module_gammap"), avec(m(mo, "gamma_pmax_pct_par_c"), 2, "%/°C")); });
    siPresent(module, m(mo, "noct_c"), [&] { return ligneApercu(tp("be_module_noct"), avec(m(mo, "noct_c"), 0, "°C")); });
    siPresent(module, m(mo, "fusible_max_a"), [&] { return ligneApercu(tp("be_module_fusible_max"), avec(m(mo, "fusible_max_a"), 0, "A")); });

    // The losses keep the order of the record's array, and a loss with an unknown key is listed
    // under that key. Without an array the table has no rows.
    Lignes pertes;
    if (const auto& v = m(f, "pertes"); v.is_array())
        for (const auto& x : v) pertes.push_back(ligneApercu(libelleCle("be_perte_", m(x, "cle")), pc(m(x, "fraction"), 1)));

    // Display order again: site data first, then the target, the equipment, the losses and the
    // cabling, and last the results and the software. Lists that needed conditions were filled
    // above; the fixed ones are written in place.
    return {
        rubriqueLieu(f),
        rubriqueRessource(f),
        rubrique(tp("be_plan_titre"), {ligneApercu(tc("partage.inclinaison"), nb(m(plan, "inclinaison_deg"), 0) + "°"),
                                       ligneApercu(tc("partage.orientation"), nb(m(plan, "orientation_deg"), 0) + "°")}),
        rubrique(tp("etape_cible"), std::move(cible)),
        rubrique(tp("be_module_fiche_titre"), std::move(module)),
        rubrique(tp("be_ond_fiche_titre"),
                 {ligneApercu(tp("be_ond_pac"), kw(m(o, "puissance_ac_nom_w"))),
                  ligneApercu(tp("be_ond_vdcmax"), avec(m(o, "tension_dc_max_v"), 0, "V")),
                  ligneApercu(tp("be_ond_mpptmin") + " – " + tp("be_ond_mpptmax"),
                        nb(m(o, "mppt_min_v"), 0) + " à " + avec(m(o, "mppt_max_v"), 0, "V")),
                  ligneApercu(tp("be_ond_impptmax"), avec(m(o, "courant_mppt_max_a"), 1, "A")),
                  ligneApercu(tp("be_ond_nmppt"), nb(m(o, "nombre_mppt"), 0)),
                  ligneApercu(tp("be_ond_pdcmax"), kw(m(o, "puissance_dc_max_w")))}),
        rubrique(tp("etape_pertes"), std::move(pertes)),
        rubrique(tp("be_nomen_titre"), {ligneApercu(tp("be_nomen_lg_string"), avec(m(k, "longueur_string_m"), 0, "m")),
                                        ligneApercu(tp("be_nomen_lg_principal"), avec(m(k, "longueur_principal_dc_m"), 0, "m")),
                                        ligneApercu(tp("be_nomen_lg_ac"), avec(m(k, "longueur_ac_m"), 0, "m")),
                                        ligneApercu(tp("be_nomen_chute_dc"), avec(m(k, "chute_max_dc_pct"), 1, "%")),
                                        ligneApercu(tp("be_nomen_chute_ac"), avec(m(k, "chute_max_ac_pct"), 1, "%"))}),
        rubrique(tp("be_nomen_reseau"),
                 {ligneApercu(tp("be_nomen_materiau"), tp(m(k, "materiau") == "aluminium" ? "be_nomen_aluminium" : "be_nomen_cuivre")),
                  ligneApercu(tp("be_nomen_tension_ac"), avec(m(k, "tension_ac_v"), 0, "V")),
                  ligneApercu(tp("be_nomen_phase"), tp(m(k, "triphase") == true ? "be_nomen_triphase" : "be_nomen_monophase")),
                  ligneApercu(tp("be_nomen_deratage"), nb(m(k, "facteur_deratage"), 2)),
                  ligneApercu(tp("be_nomen_module_dims"),
                        nb(m(k, "longueur_module_m"), 2) + " × " + avec(m(k, "largeur_module_m"), 2, "m"))}),
        resultatsPvChamp(m(f, "resultats")),
        rubriqueLogiciel(f),
    };
}

// ─── Mini-réseau ────────────────────────────────────────────────────────────

// Un nombre de la fiche passé en {{count}} : entier quand il l'est, pour que
// « 3 ans » ne s'écrive pas « 3.0 ans ».
json compte(double x) {
    // The bound keeps the conversion defined and exact: below 1e15 a double holds whole numbers
    // exactly and long long has ample room. So 3.0 becomes the integer 3, while 2.5 and NaN stay
    // doubles.
    if (std::isfinite(x) && x == std::floor(x) && std::abs(x) < 1e15) return static_cast<long long>(x);
    return x;
}

// An entry that is not a number becomes NaN instead of being skipped, so the length and the
// positions are kept. The load profile depends on this, since there the position is the hour.
std::vector<double> nombres(const ojson& v) {
    std::vector<double> r;
    if (v.is_array())
        for (const auto& x : v) r.push_back(num(x));
    return r;
}

std::vector<Rubrique> apercuMinireseau(const ojson& f) {
    const auto& prix = m(f, "prix");
    const auto argent = [monnaie = chaine(m(prix, "monnaie"))](const ojson& x) { return avec(x, 0, monnaie); };
    const auto& ch = m(f, "champ");
    const auto& charge = m(f, "charge");
    const auto& st = m(f, "stockage");
    const auto& g = m(f, "groupe");
    const auto& dim = m(f, "dimensionnement");

    const auto plage = [](const ojson& axe, std::string_view unite) -> std::string {
        // Both ends are needed for a range, while the step is optional: 10, 100 and 5 with "kWc"
        // give "10 à 100 kWc, pas 5", and without a step the text stops at the unit.
        if (!present(m(axe, "min")) || !present(m(axe, "max"))) return "-";
        auto r = nb(m(axe, "min"), 0) + " à " + nb(m(axe, "max"), 0) + " " + std::string(unite);
        if (present(m(axe, "pas"))) r += ", pas " + nb(m(axe, "pas"), 0);
        return r;
    };
    // L'étendue d'une liste ; une valeur illisible rend l'étendue illisible.
    const auto etendue = [](const ojson& valeurs, std::string_view prefixe) -> std::string {
        const auto v = nombres(valeurs);
        if (v.empty()) return "-";
        // NaN is looked for before taking the extremes because every comparison with it is false:
        // min_element and max_element would give a result depending on where it sits in the list.
        // One unreadable value is thus enough to give up both ends.
        const bool lisible = std::none_of(v.begin(), v.end(), [](double x) { return std::isnan(x); });
        const double bas = lisible ? *std::min_element(v.begin(), v.end()) : std::nan("");
        const double haut = lisible ? *std::max_element(v.begin(), v.end()) : std::nan("");
        const std::string p(prefixe);
        return p + formaterNombre(bas, 2) + " à " + p + formaterNombre(haut, 2);
    };

    Lignes lignesCharge;
    if (const auto& postes = m(charge, "postes"); postes.is_array())
        for (const auto& x : postes) {
            // La première heure du poids le plus fort : deux heures égales donnent la plus tôt.
            const auto profil = nombres(m(x, "profil_24"));
            // max_element returns the first of equal maxima, so weights 1, 3, 3, 2 give hour 1.
            // The distance from the start of the list is the hour itself.
            const auto plusFort = std::max_element(profil.begin(), profil.end());
            // For an empty profile max_element returns the end, and the peak is then given as hour
            // 0.
            const long heure = plusFort == profil.end() ? 0 : plusFort - profil.begin();
            lignesCharge.push_back(ligneApercu(nomOuTiret(m(x, "nom")),
                                         avec(m(x, "energie_jour_kwh"), 1, "kWh/j"),
                                         tc("partage.profil_pointe", {{"heure", heure}})));
        }
    // This test must stay before the two rows appended below, which are unconditional: placed
    // after them, the list would never be empty.
    if (lignesCharge.empty()) lignesCharge.push_back(ligneApercu(tc("partage.postes_aucun"), ""));
    lignesCharge.push_back(ligneApercu(tc("partage.facteurs_mensuels"), etendue(m(charge, "facteurs_mensuels"), "")));
    // The growth list is used twice: its range as the value, and its number of entries as the
    // count of years in the note. When it isn't an array, the count is 0 and the range a dash.
    const auto& croissance = m(charge, "croissance_annuelle");
    lignesCharge.push_back(ligneApercu(tc("partage.croissance"), etendue(croissance, "×"),
                                 tc("partage.croissance_annees", {{"count", croissance.is_array() ? croissance.size() : 0}})));

    Lignes stockage{ligneApercu(tc("partage.eta_charge"), pc(m(st, "eta_charge"), 0)),
                    ligneApercu(tc("partage.eta_decharge"), pc(m(st, "eta_decharge"), 0)),
                    ligneApercu(tc("partage.profondeur"), pc(m(st, "profondeur_decharge"), 0)),
                    ligneApercu(tc("partage.vieillissement"), pc(m(st, "vieillissement_annuel"), 1))};
    siPresent(stockage, m(st, "puissance_charge_max_kw"),
              [&] { return ligneApercu(tc("partage.puissance_charge"), avec(m(st, "puissance_charge_max_kw"), 1, "kW")); });
    siPresent(stockage, m(st, "puissance_decharge_max_kw"),
              [&] { return ligneApercu(tc("partage.puissance_decharge"), avec(m(st, "puissance_decharge_max_kw"), 1, "kW")); });

    Lignes groupe;
    // Having no generator is an ordinary configuration and gets its own row. With one, the three
    // main characteristics are shown even when unreadable, while consumption, fuel price and
    // emissions appear only if present.
    if (g.is_object()) {
        groupe = {ligneApercu(tc("partage.puissance"), present(m(g, "puissance_kw")) ? avec(m(g, "puissance_kw"), 1, "kW") : "-"),
                  ligneApercu(tc("partage.charge_minimale"), pc(m(g, "charge_minimale"), 0)),
                  ligneApercu(tc("partage.disponibilite"), pc(m(g, "disponibilite"), 0))};
        siPresent(groupe, m(g, "conso_demi_charge_lh"),
                  [&] { return ligneApercu(tc("partage.conso_demi"), avec(m(g, "conso_demi_charge_lh"), 1, "L/h")); });
        siPresent(groupe, m(g, "conso_pleine_charge_lh"),
                  [&] { return ligneApercu(tc("partage.conso_pleine"), avec(m(g, "conso_pleine_charge_lh"), 1, "L/h")); });
        siPresent(groupe, m(g, "prix_litre_carburant"),
                  [&] { return ligneApercu(tc("partage.prix_litre"), argent(m(g, "prix_litre_carburant"))); });
        siPresent(groupe, m(g, "facteur_emission_kg_par_l"),
                  [&] { return ligneApercu(tc("partage.facteur_emission"), avec(m(g, "facteur_emission_kg_par_l"), 2, "kg/L")); });
    } else {
        groupe = {ligneApercu(tc("partage.groupe_aucun"), "")};
    }

    // The horizon goes through compte because the number is inserted in a sentence: a whole number
    // stored as 20.0 must read as 20.
    Lignes dimensionnement{ligneApercu(tc("partage.horizon"), tc("partage.horizon_annees", {{"count", compte(num(m(dim, "horizon_annees")))}})),
                           ligneApercu(tc("partage.cible_lpsp"), pc(m(dim, "cible_lpsp"), 1))};
    siPresent(dimensionnement, m(dim, "cible_lpsp_puissance"),
              [&] { return ligneApercu(tc("partage.cible_lpsp_puissance"), pc(m(dim, "cible_lpsp_puissance"), 1)); });
    // Appended after the optional power target, not listed in the initial braces, so the two grids
    // stay at the end of the table whether that target exists or not.
    dimensionnement.push_back(ligneApercu(tc("partage.grille_champ"), plage(m(dim, "grille_champ"), "kWc")));
    dimensionnement.push_back(ligneApercu(tc("partage.grille_stockage"), plage(m(dim, "grille_stockage"), "kWh")));

    Lignes economie{ligneApercu(tc("partage.cout_par_kwc"), argent(m(prix, "cout_par_kwc"))),
                    ligneApercu(tc("partage.cout_par_kwh_utile"), argent(m(prix, "cout_par_kwh_utile")))};
    siPresent(economie, m(prix, "taux_actualisation"),
              [&] { return ligneApercu(tc("partage.taux_actualisation"), pc(m(prix, "taux_actualisation"), 1)); });
    // The yearly period is added after the currency, because argent formats only the amount and
    // the currency.
    siPresent(economie, m(prix, "opex_annuel"), [&] { return ligneApercu(tc("partage.opex"), argent(m(prix, "opex_annuel")) + "/an"); });
    siPresent(economie, m(prix, "capex_complement"),
              [&] { return ligneApercu(tc("partage.capex_complement"), argent(m(prix, "capex_complement"))); });
    siPresent(economie, m(prix, "annee_remplacement_stockage"), [&] {
        return ligneApercu(tc("partage.remplacement"),
                     tc("partage.remplacement_annee", {{"annee", nb(m(prix, "annee_remplacement_stockage"), 0)}}));
    });

    const auto titreResultats = tc("partage.partie_resultats");
    Rubrique resultats;
    if (const auto& r = m(f, "resultats"); r.is_object()) {
        // Read ahead of the list because the value is both tested and rounded inside the note of
        // the generator hours. A mean per year may be fractional: 12.5 starts become 13 and 12.4
        // become 12, and an unreadable value counts as 0.
        const double demarrages = num(m(r, "demarrages_groupe_an"));
        Lignes l{
            ligneApercu(tc("partage.champ"), avec(m(r, "champ_kwc"), 1, "kWc")),
            ligneApercu(tc("partage.stockage"), avec(m(r, "stockage_kwh"), 0, "kWh")),
            ligneApercu(tc("partage.demande"), avec(m(r, "demande_kwh_an"), 0, "kWh/an")),
            ligneApercu(tc("partage.lpsp_vecu"), pc(m(r, "lpsp_vecu"), 1)),
            ligneApercu(tc("partage.lpsp_hors_groupe"), pc(m(r, "lpsp_hors_groupe"), 1)),
            ligneApercu(tc("partage.part_groupe"), pc(m(r, "part_groupe"), 1)),
            // L'énergie non servie réunit ce qui manque en énergie et en puissance.
            ligneApercu(tc("partage.non_servie"),
                  formaterNombre(num(m(r, "non_servie_energie_kwh_an")) + num(m(r, "non_servie_puissance_kwh_an")), 0) + " kWh/an"),
            ligneApercu(tc("partage.heures_groupe"), avec(m(r, "heures_groupe_an"), 0, "h/an"),
                  tc("partage.demarrages", {{"count", compte(std::isfinite(demarrages) ? std::floor(demarrages + 0.5) : 0)}})),
        };
        // The fuel cost has no row of its own: it is the note of the fuel volume, and is therefore
        // shown only if the volume is present too.
        siPresent(l, m(r, "carburant_litres_an"), [&] {
            return ligneApercu(tc("partage.carburant"), avec(m(r, "carburant_litres_an"), 0, "L/an"),
                         present(m(r, "cout_carburant_an")) ? argent(m(r, "cout_carburant_an")) + "/an" : std::string());
        });
        siPresent(l, m(r, "co2_kg_an"), [&] { return ligneApercu(tc("partage.co2"), avec(m(r, "co2_kg_an"), 0, "kg CO₂/an")); });
        siPresent(l, m(r, "lcoe_par_kwh"), [&] {
            // The breakdown is shown only when the four shares are all there, since its sentence
            // names them together; with one missing, the cost per kWh stands without a note.
            const bool parts = present(m(r, "part_capex")) && present(m(r, "part_opex")) && present(m(r, "part_carburant")) &&
                               present(m(r, "part_remplacement"));
            return ligneApercu(tc("partage.lcoe"), argent(m(r, "lcoe_par_kwh")) + "/kWh",
                         parts ? tc("partage.lcoe_parts", {{"capex", pc(m(r, "part_capex"), 0)},
                                                           {"opex", pc(m(r, "part_opex"), 0)},
                                                           {"carburant", pc(m(r, "part_carburant"), 0)},
                                                           {"remplacement", pc(m(r, "part_remplacement"), 0)}})
                               : std::string());
        });
        resultats = rubrique(titreResultats, std::move(l));
    } else {
        // The sentence differs from the one the two PV modules use, hence its own key.
        resultats = paragraphe(titreResultats, tc("partage.resultats_aucun_minireseau"));
    }

    // The sections follow the path of the study: site, production, load, storage, generator,
    // sizing, costs, then results. The lists are moved from, so nothing may read them after this
    // point.
    return {
        rubriqueLieu(f),
        rubriqueRessource(f),
        rubrique(tc("partage.partie_champ"),
                 {ligneApercu(tc("partage.pr"), pc(m(ch, "pr"), 0),
                        tc(m(ch, "convention_pr") == "tout_compris" ? "partage.pr_tout_compris" : "partage.pr_hors_corrections")),
                  ligneApercu(tc("partage.inclinaison"), nb(m(ch, "inclinaison_deg"), 0) + "°"),
                  ligneApercu(tc("partage.plan"), m(ch, "plan_actif") == true
                                                ? tc("partage.plan_oui", {{"orientation", nb(m(ch, "orientation_deg"), 0)}})
                                                : tc("partage.plan_non")),
                  ligneApercu(tc("partage.albedo"), nb(m(ch, "albedo"), 2)),
                  ligneApercu(tc("partage.degradation"), pc(m(ch, "degradation_annuelle"), 1))}),
        rubrique(tc("partage.partie_charge"), std::move(lignesCharge)),
        rubrique(tc("partage.partie_stockage"), std::move(stockage)),
        rubrique(tc("partage.partie_groupe"), std::move(groupe)),
        rubrique(tc("partage.partie_dimensionnement"), std::move(dimensionnement)),
        rubrique(tc("partage.partie_economie"), std::move(economie)),
        std::move(resultats),
        rubriqueLogiciel(f),
    };
}

}  // namespace

std::vector<resultats::Rubrique> apercuPartage(const DemandePartage& demande) {
    // The module name decides how the record is read; its content isn't checked against it. A
    // record of another kind would give mostly dashes and placeholder rows, not an error.
    if (demande.module == "pv-autonome") return apercuPvAutonome(demande.fiche);
    if (demande.module == "pv-champ") return apercuPvChamp(demande.fiche);
    if (demande.module == "minireseau") return apercuMinireseau(demande.fiche);
    // An unknown module gives an empty list, which the caller can tell from a real preview, since
    // each builder returns several sections even for an empty record.
    return {};
}

}  // namespace merivo
