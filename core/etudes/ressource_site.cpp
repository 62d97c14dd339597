/*
 * Turns what a study already knows of its solar resource into ordered JSON ready for display:
 * translated titles and texts, formatted numbers, and null where a block has nothing to show.
 * resumeRessource gives the state of the resource card, inspecteurClimatologie reads the summary
 * of a capsule, and couvertureCalage sorts a verdict into one of three outcomes, calling
 * ficheCouverture for the covered one. Input JSON is read member by member, and many missing
 * members cost a row or give a placeholder. Drawings are not made here: the JSON carries a source
 * for them, a type with its data or a handle. No state is kept between calls.
 */
#include "etudes/ressource_site.h"

#include <cmath>
#include <limits>

#include "commun/json_nombres.h"
#include "figures/axes.h"
#include "reference/libelles.h"
#include "texte/format_fr.h"

namespace merivo {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

const Traducteur& t() { return figures::textesEtudes(); }

// Une valeur signée en pour cent : « + » devant zéro et le positif.
std::string pourcentSigne(double fraction, int decimales) {
    // Zero passes the test and takes the plus sign. A negative value gets nothing here: its sign
    // is left to formaterPourcent. NaN fails the comparison too and gets no prefix, but the
    // callers here write "-" for a missing bias before reaching this point.
    return (fraction >= 0 ? "+" : "") + formaterPourcent(fraction, decimales);
}

ojson ligne(std::string libelle, std::string valeur, std::optional<std::string> note = std::nullopt) {
    ojson l{{"libelle", std::move(libelle)}, {"valeur", std::move(valeur)}};
    // Without a note the key is left out, not written as null, so a reader of the row has to test
    // for its presence.
    if (note) l["note"] = std::move(*note);
    return l;
}

// Un drapeau des réponses que l'écran renvoie : vrai seulement quand il vaut
// exactement vrai ; absent ou d'un autre type, il est faux.
bool drapeau(const json& j, const char* cle) {
    if (!j.is_object()) return false;
    const auto it = j.find(cle);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Texte d'une station d'ancrage : libellé et pays, libellé seul, ou le code
// rendu lisible.
std::string texteAncre(const json& couverture) {
    const auto libelle = membreTexte(couverture, "ancreLibelle");
    const auto pays = membreTexte(couverture, "ancrePays");
    if (libelle && pays) return *libelle + ", " + *pays;
    if (libelle) return *libelle;
    // A country without a label is ignored and the code is used instead. With no code either,
    // libelleAncre receives an empty text; ficheCouverture uses the result only after checking
    // that the code exists.
    return libelleAncre(membreTexte(couverture, "ancreCalage").value_or(""));
}

}  // namespace

std::string lettresSaison(const json& mois) {
    std::string r;
    if (!mois.is_array()) return r;
    for (const auto& m : mois) {
        if (!r.empty()) r += ' ';
        // Anything that is not a number is read as 0, which the range test below rejects, so one
        // path handles both wrong types and wrong values.
        const double v = m.is_number() ? m.get<double>() : 0;
        // The value must be whole and between 1 and 12 before it serves as an index. 3.0 is
        // accepted and reads entry 2 of the letters; 2.5, 0 and 13 each give "?". The floor test
        // matters because the cast below would otherwise turn 2.5 into February without a word.
        const bool valide = v >= 1 && v <= 12 && v == std::floor(v);
        r += valide ? figures::lettresMois()[static_cast<std::size_t>(v) - 1] : "?";
    }
    return r;
}

ojson resumeRessource(const EntreeResumeRessource& e) {
    ojson carte{{"titre", t()("parcours.ressource_resume_titre")}, {"avis", nullptr}};
    // Out of domain requires an explicit boolean false: a coverage that is null, or that lacks the
    // member, raises no notice. The tests must stay in this order, since reading a missing key of
    // a const JSON is not allowed.
    const bool horsDomaine = e.couverture.is_object() && e.couverture.contains("couvert") &&
                             e.couverture["couvert"].is_boolean() && !e.couverture["couvert"].get<bool>();
    // One notice at most is shown, and being out of domain wins over the uncertainty of a
    // sub-prefecture. The notice is set before the body is chosen, so it also accompanies the
    // waiting and error bodies, provided a point is placed.
    if (e.pointPose && horsDomaine)
        carte["avis"] = {{"ton", "vigilance"},
                         {"titre", t()("parcours.ressource_hors_domaine_titre")},
                         {"texte", t()("parcours.ressource_hors_domaine_texte")}};
    else if (e.pointPose && e.mode == "cale" && e.sousPrefecture && e.sousPrefecture->confianceGhi == "incertitude_elevee")
        carte["avis"] = {{"ton", "erreur"},
                         {"titre", t()("parcours.ressource_incertain_titre")},
                         {"texte", t()("parcours.ressource_incertain_texte")}};

    if (!e.pointPose) {
        carte["corps"] = {{"etat", "attente"}, {"texte", t()("parcours.ressource_attente_point")}};
        return carte;
    }
    // The failure is tested before the running state: if both are set, the card shows the cause
    // and not the progress text.
    if (e.erreur) {
        carte["corps"] = {{"etat", "erreur"}, {"texte", t()("parcours.ressource_echec", json{{"cause", *e.erreur}})}};
        return carte;
    }
    // Missing values count as being established even when nothing is marked as running, so the
    // code after this point can rely on e.valeurs being set.
    if (e.enCours || !e.valeurs) {
        carte["corps"] = {{"etat", "etablissement"}, {"texte", t()("parcours.ressource_etablissement")}};
        return carte;
    }

    const auto& v = *e.valeurs;
    double annuel = 0;
    std::size_t faible = 0;
    for (std::size_t m = 0; m < v.size(); ++m) {
        // Values are daily means, so each month is weighted by its number of days: 5 kWh/m²/j over
        // a month of 31 days adds 155 to the year. An index beyond the table counts 30 days. The
        // mean below therefore comes from the weighted total over 365 days, not from averaging the
        // monthly values.
        annuel += v[m] * (m < joursParMois.size() ? joursParMois[m] : 30);
        // Le premier des mois les plus faibles : douze valeurs égales donnent janvier.
        if (v[m] < v[faible]) faible = m;
    }
    const double moyenne = annuel / 365;

    ojson corps{{"etat", "figures"}, {"mode", e.mode == "cale" ? "cale" : "brut"}};
    // The origin is decided in order: raw mode, then sub-prefecture, then anchor station, then
    // calibrated without a station. The station is its label or, failing that, its code; the
    // country is added only if it is known.
    if (e.mode != "cale")
        corps["provenance"] = t()("parcours.ressource_brute");
    else if (e.sousPrefecture)
        corps["provenance"] = t()("parcours.ressource_calee_base", json{{"count", e.sousPrefecture->donneursGhi.size()}});
    else if (const auto station = membreTexte(e.couverture, "ancreLibelle").value_or(membreTexte(e.couverture, "ancreCalage").value_or(""));
             !station.empty()) {
        // Une couverture sans station d'ancrage ne doit pas donner « calées
        // sur la station de » suivi de rien : elle se dit comme sans couverture.
        const auto pays = membreTexte(e.couverture, "ancrePays");
        corps["provenance"] = t()("parcours.ressource_calee", json{{"station", pays ? station + ", " + *pays : station}});
    } else
        corps["provenance"] = t()("parcours.ressource_calee_sans_station");

    corps["residu"] = nullptr;
    // Raw mode keeps the null residual. A sub-prefecture gives its P80 alone, while a coverage
    // must supply both the median and the P80: with one of the two missing, nothing is shown
    // rather than half a sentence.
    if (e.mode == "cale") {
        if (e.sousPrefecture)
            corps["residu"] = t()("parcours.ressource_ecart_p80", json{{"p80", formaterUneDecimale(e.sousPrefecture->residuGhiP80Pct)}});
        else if (const auto median = membreNombre(e.couverture, "residuGhiMedianPct"), p80 = membreNombre(e.couverture, "residuGhiP80Pct");
                 median && p80)
            corps["residu"] =
                t()("parcours.ressource_ecart", json{{"median", formaterUneDecimale(*median)}, {"p80", formaterUneDecimale(*p80)}});
    }

    // The index is zero-based and the names cover twelve months. A longer series falls back to the
    // rank, so index 12 reads "13". An empty series leaves the index at 0, and the row below
    // writes "-" without reading any value.
    const std::string nomFaible = faible < 12 ? figures::nomsMoisFigures()[faible] : std::to_string(faible + 1);
    corps["lignes"] = ojson::array({
        ligne(t()("parcours.ressource_moyenne"), formaterAvecUnite(moyenne, "kWh/m²/j", 2)),
        ligne(t()("parcours.ressource_annuel"), formaterAvecUnite(annuel, "kWh/m²/an", 0)),
        ligne(t()("parcours.ressource_mois_faible"),
              v.empty() ? "-" : nomFaible + " (" + formaterNombre(v[faible], 2) + ")"),
    });
    corps["barres"] = e.sourceBarres;
    // A sub-prefecture decides this note whatever the mode, whereas the origin above looks at the
    // mode first. The corrected flag counts only for calibrated values without a sub-prefecture.
    corps["note"] = e.sousPrefecture      ? t()("parcours.ressource_moyennes_base")
                    : e.mode != "cale"    ? t()("parcours.ressource_moyennes_brutes")
                    : e.climatologieCorrigee ? t()("parcours.ressource_apres_correction")
                                             : t()("parcours.ressource_avant_correction");
    corps["detail"] = e.avecDetail ? ojson(t()("parcours.ressource_detail")) : ojson(nullptr);
    carte["corps"] = std::move(corps);
    return carte;
}

ojson inspecteurClimatologie(const json& resume, const json& poignee) {
    ojson r;
    // The conditional yields a temporary, a copy of the member or a null, and the const reference
    // extends its life to the end of the function.
    const json& clim = resume.is_object() && resume.contains("climatologieHep") ? resume["climatologieHep"] : json();
    // The source carries the handle and not the values: the summary serves here only to decide
    // whether there is something to draw. An empty array counts as no climatology.
    r["climatologie"] = clim.is_array() && !clim.empty() ? ojson{{"type", "climatologie"}, {"poignee", poignee}} : ojson(nullptr);
    ojson saisons = ojson::array();
    if (resume.is_object() && resume.contains("saisons") && resume["saisons"].is_array())
        for (const auto& s : resume["saisons"]) {
            const auto biais = membreNombre(s, "biais");
            // A season is kept even when incomplete. A missing month list is passed on as null,
            // for which lettresSaison returns an empty text, and a missing bias becomes "-".
            saisons.push_back({{"libelle", libelleSaison(membreTexte(s, "nom").value_or(""))},
                               {"mois", lettresSaison(s.contains("mois") ? s["mois"] : json())},
                               {"biais", biais ? pourcentSigne(*biais, 1) : std::string("-")}});
        }
    r["saisons"] = std::move(saisons);
    const auto heures = resume.is_object() && resume.contains("heures") ? membreNombre(resume["heures"], "type") : std::nullopt;
    // A sequence of zero hours is treated like a missing one: the facts and the figure are given
    // together or replaced by null.
    if (heures && *heures > 0) {
        const json& periode = resume["periodes"]["type"];
        r["sequence"] = {{"faits", t()("parcours.inspecteur_sequence_faits",
                                       json{{"debut", membreTexte(periode, "debut").value_or("?")},
                                            {"fin", membreTexte(periode, "fin").value_or("?")},
                                            {"heures", formaterNombre(*heures, 0)}})},
                         {"figure", {{"type", "moisHeure"}, {"poignee", poignee}}}};
    } else {
        r["sequence"] = nullptr;
    }
    return r;
}

ojson ficheCouverture(double lat, double lon, const json& c, const json& saisons, const json& reserves) {
    ojson fiche{{"titre", t()("fiche.couverture")}};
    ojson lignes = ojson::array();
    const auto version = membreTexte(c, "versionCalage");
    lignes.push_back(ligne(t()("fiche.point"), formaterNombre(lat, 4) + ", " + formaterNombre(lon, 4), version));
    // The presence of an anchor is judged by its code, not by its label. The same flag governs the
    // anchor row here and the note of the attached series further down, so the two agree.
    const bool ancre = membreTexte(c, "ancreCalage").has_value();
    const std::string ancreTexte = texteAncre(c);
    if (ancre) {
        std::optional<std::string> note;
        if (const auto d = membreNombre(c, "dphiGhi")) note = t()("fiche.ecart_latitude", json{{"valeur", formaterNombre(*d, 3)}});
        lignes.push_back(ligne(t()("fiche.ancre_ghi"), ancreTexte, note));
    }
    // Adds a residual row when both figures exist and otherwise adds nothing. It writes straight
    // into lignes, so the place of each call sets the order of the rows. The GHI call does not
    // depend on an anchor, whereas the DNI one is made inside the test of its anchor.
    auto residus = [&](const char* cleLibelle, const char* median, const char* p80) {
        const auto m = membreNombre(c, median), p = membreNombre(c, p80);
        if (m && p)
            lignes.push_back(ligne(t()(cleLibelle), t()("fiche.residu_valeur", json{{"median", formaterNombre(*m, 2)},
                                                                                   {"p80", formaterNombre(*p, 2)}})));
    };
    residus("fiche.residu_ghi", "residuGhiMedianPct", "residuGhiP80Pct");
    if (const auto dni = membreTexte(c, "ancreDni")) {
        std::optional<std::string> note;
        if (const auto d = membreNombre(c, "dphiDni")) note = t()("fiche.ecart_latitude", json{{"valeur", formaterNombre(*d, 3)}});
        lignes.push_back(ligne(t()("fiche.ancre_dni"), libelleAncre(*dni), note));
        residus("fiche.residu_dni", "residuDniMedianPct", "residuDniP80Pct");
    }
    // Without the corner given by the coverage, the cell is the whole degree below the point.
    // floor is needed for negative longitudes: -13.2 gives -14, while a cast would give -13 and
    // name the neighbouring cell to the east.
    const std::string cellule = libelleCellule(membreNombre(c, "celluleLatMin").value_or(std::floor(lat)),
                                               membreNombre(c, "celluleLonMin").value_or(std::floor(lon)));
    lignes.push_back(ligne(t()("fiche.maille"), cellule, t()("fiche.maille_note")));
    fiche["lignes"] = std::move(lignes);

    fiche["correction"] = nullptr;
    if (saisons.is_array() && !saisons.empty()) {
        ojson rangs = ojson::array();
        for (const auto& s : saisons) {
            // NaN stands for a missing bias, so that the single isfinite test below puts "-" in
            // both the bias and the factor columns. When the bias is known, k is 1 / (1 + b): a
            // bias of 0.05 gives 1 / 1.05, about 0.9524, and a bias of -0.04 gives about 1.0417.
            const double b = membreNombre(s, "biais").value_or(std::numeric_limits<double>::quiet_NaN());
            rangs.push_back({{"libelle", libelleSaison(membreTexte(s, "nom").value_or(""))},
                             {"mois", lettresSaison(s.contains("mois") ? s["mois"] : json())},
                             {"biais", std::isfinite(b) ? pourcentSigne(b, 2) : std::string("-")},
                             {"k", std::isfinite(b) ? formaterNombre(1 / (1 + b), 4) : std::string("-")}});
        }
        fiche["correction"] = {{"titre", t()("fiche.correction")},
                               {"texte", membreTexte(reserves, "correction_ghi").value_or(t()("fiche.correction_defaut"))},
                               {"colonnes", {t()("fiche.saison"), t()("fiche.mois"), t()("fiche.biais"), t()("fiche.k")}},
                               {"saisons", std::move(rangs)}};
    }

    std::optional<std::string> caleeSur;
    if (ancre) caleeSur = t()("fiche.serie_calee_sur", json{{"station", ancreTexte}});
    fiche["serie"] = {{"titre", t()("fiche.serie")},
                      {"lignes", ojson::array({ligne(t()("fiche.serie_maille"), cellule, caleeSur),
                                               ligne(t()("fiche.granularites"), t()("fiche.granularites_valeur"))})}};

    fiche["limites"] = nullptr;
    // The flag holds only for an object, which lets the lines below query reserves directly.
    // Without it the limits stay null, even if a list of reserves is present.
    if (drapeau(reserves, "documentees")) {
        ojson items = ojson::array();
        if (reserves.contains("reserves") && reserves["reserves"].is_array())
            for (const auto& r : reserves["reserves"])
                items.push_back({{"titre", membreTexte(r, "titre").value_or("")}, {"texte", membreTexte(r, "texte").value_or("")}});
        ojson sources(nullptr);
        // The sources line depends on this one member. Its version comes from the coverage first,
        // then from the reserves, and ends as "?", so the sheet cites the calibration of the point
        // itself when it is known.
        if (const auto orlenne = membreTexte(reserves, "orlenne_version"))
            sources = t()("fiche.sources", json{{"orlenne", *orlenne},
                                                {"version", version.value_or(membreTexte(reserves, "version_calage").value_or("?"))},
                                                {"licence", membreTexte(reserves, "licence").value_or("")}});
        fiche["limites"] = {{"titre", t()("fiche.limites")}, {"items", std::move(items)}, {"sources", std::move(sources)}};
    }
    return fiche;
}

ojson couvertureCalage(double lat, double lon, const json& verdict, const json& reserves, const json& domaine) {
    // Resolution and coverage are copied with different defaults. An empty object lets the reads
    // below fall through to their placeholders, whereas a null coverage carries a meaning: it
    // selects the raw outcome.
    const json resolution = verdict.is_object() && verdict.contains("resolution") ? verdict["resolution"] : json::object();
    const json couverture = verdict.is_object() && verdict.contains("couverture") ? verdict["couverture"] : json();
    const std::string localite = membreTexte(resolution, "localiteNom").value_or("?");
    const std::string distance = formaterNombre(membreNombre(resolution, "distanceKm").value_or(NAN), 1);
    ojson schema{{"type", "schemaCouverture"}, {"latitudeDeg", lat}, {"longitudeDeg", lon}};
    // Les mailles du domaine ne se montrent qu'avec une couverture (aucune en brut).
    ojson cellules = ojson::array();
    if (couverture.is_object() && domaine.is_object() && domaine.contains("cellules") && domaine["cellules"].is_array())
        for (const auto& c : domaine["cellules"]) {
            const auto latMin = membreNombre(c, "latMin"), lonMin = membreNombre(c, "lonMin");
            // A cell needs both corners to be placed, so an incomplete one is skipped and the
            // others are still drawn. The anchor, in contrast, is optional and its key is simply
            // left out.
            if (!latMin || !lonMin) continue;
            ojson cellule{{"latMin", *latMin}, {"lonMin", *lonMin}};
            if (const auto ancre = membreTexte(c, "ancre")) cellule["ancre"] = *ancre;
            cellules.push_back(std::move(cellule));
        }
    schema["cellules"] = std::move(cellules);
    if (const auto latMin = membreNombre(resolution, "celluleLatMin"), lonMin = membreNombre(resolution, "celluleLonMin");
        latMin && lonMin)
        schema["celluleSite"] = {{"latMin", *latMin}, {"lonMin", *lonMin}};
    ojson r;
    if (!couverture.is_object()) {
        r = {{"etat", "brut"},
             {"badge", t()("parcours.mode_brut")},
             {"titre", t()("parcours.site_brut_titre")},
             {"lignes", ojson::array({{{"texte", t()("parcours.site_brut_detail", json{{"localite", localite}, {"distance", distance}})},
                                       {"fort", false}},
                                      {{"texte", t()("parcours.site_brut_note")}, {"fort", false}}})},
             {"sources", nullptr},
             {"schema", schema},
             {"legendeSchema", t()("parcours.site_brut_legende")},
             {"fiche", nullptr}};
        return r;
    }
    // Here a missing or non-boolean flag counts as not covered and leads to the refusal texts.
    // This is stricter than resumeRessource, which stays silent unless the flag is explicitly
    // false.
    const bool couvert = drapeau(couverture, "couvert");
    ojson lignes = ojson::array();
    auto ajouter = [&](std::string texte, bool fort = false) { lignes.push_back({{"texte", std::move(texte)}, {"fort", fort}}); };
    if (couvert) {
        ajouter(t()("nouvelle.couvert_detail", json{{"localite", localite}, {"distance", distance}}));
        ajouter(t()("nouvelle.statut_transporte"));
    } else {
        // Two reasons for refusal are told apart: with memeCellule true the text names the
        // locality alone, otherwise it speaks of an unsampled cell and adds the distance. Both are
        // followed by the same two lines, the first of which is the one marked as strong.
        if (drapeau(couverture, "memeCellule"))
            ajouter(t()("nouvelle.refus_hors_domaine", json{{"localite", localite}}));
        else
            ajouter(t()("nouvelle.refus_cellule_non_echantillonnee", json{{"localite", localite}, {"distance", distance}}));
        ajouter(t()("nouvelle.refus_etude_brute"), true);
        ajouter(t()("nouvelle.refus_renvoi"));
    }
    // Reaching this point means that coverage is an object, hence that the verdict is one too,
    // which verdict.value requires. The detailed sheet is built for a covered point alone; out of
    // domain it is null.
    r = {{"etat", couvert ? "couvert" : "hors_domaine"},
         {"badge", t()(couvert ? "parcours.site_couvert_badge" : "parcours.site_hors_domaine_badge")},
         {"titre", t()(couvert ? "nouvelle.couvert_titre" : "nouvelle.refus_titre")},
         {"lignes", std::move(lignes)},
         {"sources", t()("nouvelle.sources_couverture", json{{"version", membreTexte(couverture, "versionCalage").value_or("?")}})},
         {"schema", schema},
         {"legendeSchema", t()("nouvelle.schema_legende")},
         {"fiche", couvert ? ficheCouverture(lat, lon, couverture, verdict.value("saisonsCalage", json::array()), reserves)
                           : ojson(nullptr)}};
    return r;
}

}  // namespace merivo
