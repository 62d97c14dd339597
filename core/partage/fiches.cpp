/*
 * Builds the JSON fiche of a study for three modules and writes JSON values out as text. Each
 * construireFiche function copies the inputs into a fixed set of keys and calls its resultatsFiche
 * function for the results block, which is null as a whole when there is no result or when one of
 * its core figures is not finite. Small helpers carry the shared rules: a missing or non-finite
 * number becomes null, shares are held between 0 and 1, names are shortened and coordinates are
 * rounded. The JSON type keeps insertion order, so the order in which keys are written here is the
 * order in which they are read and sent. No state is kept between calls.
 */
#include "partage/fiches.h"

#include <algorithm>
#include <cmath>

#include "commun/utf8.h"
#include "resultats/lectures.h"
#include "texte/nombre_js.h"

namespace merivo {

using ojson = nlohmann::ordered_json;

namespace {

// JSON has no NaN or infinity, so both are turned into null as the value enters the tree.
ojson nombre(double x) { return std::isfinite(x) ? ojson(x) : ojson(nullptr); }

ojson nombreOuNul(const std::optional<double>& x) { return x ? nombre(*x) : ojson(nullptr); }

// The outer level says whether the field exists and the inner one whether it holds a number; both
// ways of being empty give the same null. The test on x must come before *x is read.
ojson nombreOuNul(const std::optional<std::optional<double>>& x) {
    return x && *x ? nombre(**x) : ojson(nullptr);
}

// The NaN test is needed because std::max(0.0, NaN) returns 0.0, which would turn an unknown into
// a believable zero. With it, -3 gives 0, 4.2 stays 4.2 and NaN stays NaN.
double auMoinsZero(double x) { return std::isnan(x) ? x : std::max(0.0, x); }

ojson logicielFiche(const std::string& version, std::chrono::system_clock::time_point instant) {
    // Flooring to days on the system clock gives the UTC date, not the local one, so a save close
    // to midnight may carry the neighbouring day.
    const std::chrono::year_month_day jour{std::chrono::floor<std::chrono::days>(instant)};
    char texte[16];
    std::snprintf(texte, sizeof texte, "%04d-%02u-%02u", static_cast<int>(jour.year()),
                  static_cast<unsigned>(jour.month()), static_cast<unsigned>(jour.day()));
    return ojson{{"version", version}, {"enregistre_le", texte}};
}

// An absent resource gives null for the whole object, while a resource without a base keeps its
// mode and gets a null version_base. coupe is a length in UTF-16 units; when empty, the base is
// written in full.
ojson ressourcePv(const std::optional<pv::RessourcePv>& r, std::optional<std::size_t> coupe) {
    if (!r) return nullptr;
    ojson base = nullptr;
    if (r->base) base = coupe ? couperUtf16(*r->base, *coupe) : *r->base;
    return ojson{{"mode", r->mode}, {"version_base", base}};
}

ojson plage(const PlageGrille& p) {
    return ojson{{"min", nombreOuNul(p.min)}, {"max", nombreOuNul(p.max)}, {"pas", nombreOuNul(p.pas)}};
}

// A non-finite element becomes null in its place instead of being dropped, so positions and length
// still match the source list.
ojson liste(const std::vector<double>& v) {
    ojson a = ojson::array();
    for (double x : v) a.push_back(nombre(x));
    return a;
}

// Walks the tree itself because nlohmann's dump would write the double 3 as 3.0, whereas floats
// here go through texteNombreJs. Objects and arrays call back into this function, so a float is
// caught at whatever depth it sits; the other kinds of value are left to dump.
void ecrireJson(const ojson& v, std::string& sortie) {
    switch (v.type()) {
        case ojson::value_t::object: {
            sortie += '{';
            bool premier = true;
            for (const auto& [cle, valeur] : v.items()) {
                if (!premier) sortie += ',';
                premier = false;
                // Wrapping the key in a JSON value gets it quoted and escaped by the library. With
                // the replace handler, invalid UTF-8 becomes the replacement character; the
                // default handler would throw.
                sortie += ojson(cle).dump(-1, ' ', false, ojson::error_handler_t::replace);
                sortie += ':';
                ecrireJson(valeur, sortie);
            }
            sortie += '}';
            break;
        }
        case ojson::value_t::array: {
            sortie += '[';
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i) sortie += ',';
                ecrireJson(v[i], sortie);
            }
            sortie += ']';
            break;
        }
        case ojson::value_t::number_float: {
            const double x = v.get<double>();
            // The fiche helpers already filter non-finite numbers, but texteJson accepts any JSON
            // value, so the check is made again here.
            sortie += std::isfinite(x) ? texteNombreJs(x) : "null";
            break;
        }
        default:
            sortie += v.dump(-1, ' ', false, ojson::error_handler_t::replace);
    }
}

}  // namespace

// The envelope put around the fiche: its module and format travel beside it, not inside it. The
// fiche is copied, so the request stays usable afterwards.
ojson versJson(const DemandePartage& d) { return ojson{{"module", d.module}, {"format", d.format}, {"fiche", d.fiche}}; }

std::string texteJson(const ojson& valeur) {
    std::string s;
    ecrireJson(valeur, s);
    return s;
}

// Shifts the wanted decimal into the units, rounds, then shifts back: 9.5092 becomes 95.092, then
// 95, then 9.5.
double arrondiDixieme(double x) { return arrondiJs(x * 10) / 10; }

// Counts in UTF-16 units but cuts on UTF-8 byte positions. A code point from 0x10000 up counts for
// two units, the others for one: a letter followed by an emoji, cut to 2 units, gives 1 and then 1
// + 2 = 3, so only the letter is kept. The result can therefore be one unit shorter than the
// limit.
std::string couperUtf16(std::string_view texte, std::size_t unites) {
    std::size_t i = 0, compte = 0;
    while (i < texte.size()) {
        const auto [cp, n, valide] = lirePointCode(texte, i);
        const std::size_t u = cp >= 0x10000 ? 2 : 1;
        // La coupe tomberait entre les deux moitiés d'une paire : la moitié
        // restante ne serait pas de l'UTF-8, elle est laissée dehors.
        if (compte + u > unites) break;
        compte += u;
        i += n;
    }
    return std::string(texte.substr(0, i));
}

// The first trim keeps leading blanks from using up the allowed length; the second removes a blank
// that the cut may have left at the end. Swapping the steps would change which characters survive.
std::string nomCourtFiche(std::string_view nom) {
    return std::string(rognerJs(couperUtf16(rognerJs(nom), longueurNomFicheMax)));
}

ojson finiOuNul(std::optional<double> x) { return x && std::isfinite(*x) ? ojson(*x) : ojson(nullptr); }

// NaN comes out as 0 here, because std::max(0.0, NaN) is 0.0. Callers must therefore test for a
// finite value first, as those in this file do; otherwise an unknown share would read as a real
// zero.
double borne01(double x) { return std::min(1.0, std::max(0.0, x)); }

// Accepts GN followed by exactly eight ASCII digits. The length is tested first, so begin() + 2 is
// always within the text when the digits are scanned.
bool motifCodeSousPrefecture(std::string_view code) {
    return code.size() == 10 && code.starts_with("GN") &&
           std::all_of(code.begin() + 2, code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A well-formed code wins, and the coordinates are then not written at all. A missing or malformed
// code falls back to the point, which needs both coordinates finite and is rounded to a tenth of a
// degree, about 11 km in latitude: 9.5092 and -13.7122 give 9.5 and -13.7. With neither, the place
// is null.
ojson lieuFiche(const std::optional<std::string>& code, std::optional<double> lat, std::optional<double> lon) {
    if (code && motifCodeSousPrefecture(*code)) return ojson{{"sous_prefecture", *code}};
    if (lat && lon && std::isfinite(*lat) && std::isfinite(*lon))
        return ojson{{"point", {{"latitude_deg", arrondiDixieme(*lat)}, {"longitude_deg", arrondiDixieme(*lon)}}}};
    return nullptr;
}

ojson lieuFiche(const pv::SiteEtudePv& site) {
    std::optional<std::string> code;
    // Two levels of optional, so both are tested before the double dereference; either one being
    // empty leaves the choice to the coordinates.
    if (site.sousPrefecture && *site.sousPrefecture) code = **site.sousPrefecture;
    return lieuFiche(code, site.latitudeDeg, site.longitudeDeg);
}

ojson lieuFicheMinireseau(const EtudeMinireseau& e) {
    std::optional<std::string> code;
    if (e.ressource.sousPrefecture) code = e.ressource.sousPrefecture->pcode;
    return lieuFiche(code, e.site.latitudeDeg, e.site.longitudeDeg);
}

// ─── Installation autonome ───────────────────────────────────────────────────

ojson resultatsFichePvAutonome(const pv::ResultatDimensionnementPvAutonome* r, std::optional<double> lpsp) {
    if (!r) return nullptr;
    // One non-finite core figure drops the whole block, so a reader never gets half a sizing. The
    // optional figures further down are nulled one by one instead.
    for (double x : {r->puissanceChampKwc, static_cast<double>(r->nombreModules), r->capaciteBatterieKwh,
                     r->puissanceOnduleurKw, r->productibleAnnuelKwh, r->tauxAutonomie})
        if (!std::isfinite(x)) return nullptr;
    const auto& eco = r->economie;
    ojson retour = nullptr;
    // A negative or non-finite payback time stays null; zero is a valid value and is kept.
    if (eco && std::isfinite(eco->tempsRetourAns) && eco->tempsRetourAns >= 0) retour = eco->tempsRetourAns;
    return ojson{
        {"puissance_champ_kwc", r->puissanceChampKwc},
        {"nombre_modules", r->nombreModules},
        {"capacite_batterie_kwh", r->capaciteBatterieKwh},
        {"puissance_onduleur_kw", r->puissanceOnduleurKw},
        {"productible_annuel_kwh", r->productibleAnnuelKwh},
        {"taux_autonomie", borne01(r->tauxAutonomie)},
        // Le mois est compté de 0 par le dimensionnement, de 1 par le serveur.
        {"mois_defavorable", r->moisDefavorable ? ojson(*r->moisDefavorable + 1) : ojson(nullptr)},
        {"cout_installation", eco ? finiOuNul(eco->coutInstallationUsd) : ojson(nullptr)},
        {"economies_annuelles", eco ? finiOuNul(eco->economiesAnnuellesUsd) : ojson(nullptr)},
        {"temps_retour_ans", retour},
        {"energie_non_servie", lpsp && std::isfinite(*lpsp) ? ojson(borne01(*lpsp)) : ojson(nullptr)},
    };
}

DemandePartage construireFichePvAutonome(const EntreeFichePvAutonome& entree) {
    const auto& s = entree.saisie;
    // Created as an array from the start, so a study without appliances gives [] and not null.
    ojson appareils = ojson::array();
    for (const auto& a : s.appareils)
        appareils.push_back({{"nom", nomCourtFiche(a.nom)},
                             {"puissance_w", nombre(a.puissanceW)},
                             {"heures_par_jour", nombre(a.heuresParJour)},
                             {"quantite", nombre(a.quantite)},
                             {"moment", a.moment}});
    // nlohmann reads a brace list as an object only if each entry is a pair that begins with a
    // string; a single entry of another shape would turn the whole group into an array. Keep that
    // shape when adding a key.
    ojson fiche{
        {"logiciel", logicielFiche(entree.version, entree.aujourdhui)},
        {"lieu", lieuFiche(s.site)},
        {"panneaux",
         {{"inclinaison_deg", nombre(s.plan.inclinaisonDeg)},
          {"orientation_deg", nombre(s.plan.orientationDeg)},
          {"module_wc", nombre(s.moduleWc)}}},
        // L'édition entière : cette fiche n'a pas de limite de longueur pour elle.
        {"ressource", ressourcePv(s.ressource, std::nullopt)},
        {"appareils", std::move(appareils)},
        {"systeme", {{"jours_autonomie", nombre(s.joursAutonomie)}, {"batterie", s.batterie}}},
        {"prix",
         {{"monnaie", s.monnaie},
          {"kwc_installe", nombre(s.couts.kwcInstalle)},
          {"kwh_batterie", nombre(s.couts.kwhBatterie)},
          {"onduleur_par_kw", nombre(s.couts.onduleurParKw)},
          {"kwh_evite", nombre(s.couts.kwhEvite)}}},
        {"resultats", resultatsFichePvAutonome(entree.resultat, entree.energieNonServie)},
    };
    return {"pv-autonome", "pv-autonome@1", std::move(fiche)};
}

// ─── Champ PV ────────────────────────────────────────────────────────────────

ojson resultatsFichePvChamp(const pv::ConfigurationStrings* c, const pv::BilanPertes* bilan,
                            const pv::ResultatNomenclature* nomenclature) {
    // The configuration decides for the whole block: without it, neither the losses nor the
    // nomenclature are written, even if they were supplied.
    if (!c) return nullptr;
    // The casts only let counts and measures share one loop. As in the autonomous case, one
    // non-finite figure cancels all the results.
    for (double x : {static_cast<double>(c->modulesParString), static_cast<double>(c->modulesParStringMin),
                     static_cast<double>(c->modulesParStringMax), static_cast<double>(c->nombreStrings),
                     static_cast<double>(c->stringsParMppt), static_cast<double>(c->nombreOnduleurs),
                     static_cast<double>(c->nombreModules), c->puissanceDcKwc, c->ratioDcAc, c->tCellMaxC})
        if (!std::isfinite(x)) return nullptr;
    // Negative counts are brought up to 0. The explicit template argument gives std::max the same
    // type on both sides.
    auto compte = [](std::int64_t n) { return std::max<std::int64_t>(0, n); };
    // A check with a non-finite figure is left out on its own and the others stay, so this list
    // can be shorter than the one in the configuration.
    ojson verifications = ojson::array();
    for (const auto& v : c->verifications)
        if (std::isfinite(v.valeur) && std::isfinite(v.limite) && std::isfinite(v.marge))
            verifications.push_back(
                {{"cle", v.cle}, {"valeur", v.valeur}, {"limite", v.limite}, {"respecte", v.respecte}, {"marge", v.marge}});
    // Kept apart so that a missing performance ratio does not take the yield with it, or the
    // reverse.
    std::optional<double> pr, productible;
    if (bilan && std::isfinite(bilan->prReel)) pr = bilan->prReel;
    if (bilan && std::isfinite(bilan->productibleAnnuelKwh)) productible = bilan->productibleAnnuelKwh;
    ojson specifique = nullptr;
    // Yield per installed kWc: 15000 kWh over 10 kWc gives 1500. The power must be above zero,
    // otherwise the division would give infinity or a meaningless sign, and the field stays null.
    if (productible && c->puissanceDcKwc > 0) specifique = auMoinsZero(*productible / c->puissanceDcKwc);
    ojson cables = ojson::array(), protections = ojson::array();
    // A null nomenclature leaves both lists empty, not null. A cable needs four finite figures and
    // a section above zero, which is why the section is the one written without a floor at 0.
    if (nomenclature) {
        for (const auto& k : nomenclature->cables)
            if (std::isfinite(k.courantConceptionA) && std::isfinite(k.longueurM) && std::isfinite(k.sectionMm2) &&
                std::isfinite(k.chuteReellePct) && k.sectionMm2 > 0)
                cables.push_back({{"cle", k.cle},
                                  {"courant_conception_a", auMoinsZero(k.courantConceptionA)},
                                  {"longueur_m", auMoinsZero(k.longueurM)},
                                  {"section_mm2", k.sectionMm2},
                                  {"chute_reelle_pct", auMoinsZero(k.chuteReellePct)},
                                  {"contrainte", k.contrainte}});
        // No protection is filtered out. The rating text is cut to 60 UTF-16 units, and conforme
        // keeps three states: true, false, or null when no verdict was given.
        for (const auto& p : nomenclature->protections)
            protections.push_back({{"cle", p.cle},
                                   {"quantite", compte(p.quantite)},
                                   {"calibre", couperUtf16(p.calibre, 60)},
                                   {"conforme", p.conforme ? ojson(*p.conforme) : ojson(nullptr)}});
    }
    // Counts, powers and ratios get a floor at 0, but the cell temperature is written as it is,
    // since a temperature may be negative.
    return ojson{
        {"modules_par_string", compte(c->modulesParString)},
        {"modules_par_string_min", compte(c->modulesParStringMin)},
        {"modules_par_string_max", compte(c->modulesParStringMax)},
        {"fenetre_valide", c->fenetreValide},
        {"nombre_strings", compte(c->nombreStrings)},
        {"strings_par_mppt", compte(c->stringsParMppt)},
        {"nombre_onduleurs", compte(c->nombreOnduleurs)},
        {"nombre_modules", compte(c->nombreModules)},
        {"puissance_dc_kwc", auMoinsZero(c->puissanceDcKwc)},
        {"ratio_dc_ac", auMoinsZero(c->ratioDcAc)},
        {"t_cellule_max_c", c->tCellMaxC},
        {"verifications", std::move(verifications)},
        {"pr_reel", pr ? ojson(borne01(*pr)) : ojson(nullptr)},
        {"productible_annuel_kwh", productible ? ojson(auMoinsZero(*productible)) : ojson(nullptr)},
        {"productible_specifique_kwh_kwc", specifique},
        {"cables", std::move(cables)},
        {"protections", std::move(protections)},
    };
}

DemandePartage construireFichePvChamp(const EntreeFichePvChamp& entree) {
    const auto& s = entree.saisie;
    const auto& m = s.module;
    const auto& o = s.onduleur;
    const auto& n = s.nomenclature;
    // Losses keep their order and none is dropped; a non-finite fraction becomes null beside its
    // key.
    ojson pertes = ojson::array();
    for (const auto& p : s.pertes) pertes.push_back({{"cle", p.cle}, {"fraction", nombre(p.fraction)}});
    // The temperatures and mean sun hours come from entree.conditions and not from the study
    // inputs, so the caller decides which values are reported. The resource edition is cut to 64
    // units here, and the number of MPPT inputs is rounded before being written.
    ojson fiche{
        {"logiciel", logicielFiche(entree.version, entree.aujourdhui)},
        {"lieu", lieuFiche(s.site)},
        {"ressource", ressourcePv(s.ressource, 64)},
        {"plan", {{"inclinaison_deg", nombre(s.plan.inclinaisonDeg)}, {"orientation_deg", nombre(s.plan.orientationDeg)}}},
        {"conditions",
         {{"kwc_cible", nombre(s.kWcCible)},
          {"t_min_c", nombre(entree.conditions.tMinC)},
          {"t_max_c", nombre(entree.conditions.tMaxC)},
          {"hse_moyenne", finiOuNul(entree.conditions.hseSaisie)}}},
        {"module",
         {{"puissance_crete_w", nombre(m.puissanceCreteW)},
          {"voc_v", nombre(m.vocV)},
          {"isc_a", nombre(m.iscA)},
          {"vmp_v", nombre(m.vmpV)},
          {"imp_a", nombre(m.impA)},
          {"beta_voc_pct_par_c", nombre(m.betaVocPctParC)},
          {"beta_vmp_pct_par_c", nombre(m.betaVmpPctParC)},
          {"gamma_pmax_pct_par_c", nombreOuNul(m.gammaPmaxPctParC)},
          {"noct_c", nombreOuNul(m.noctC)},
          {"fusible_max_a", nombreOuNul(m.fusibleMaxA)}}},
        {"onduleur",
         {{"puissance_ac_nom_w", nombre(o.puissanceAcNomW)},
          {"tension_dc_max_v", nombre(o.tensionDcMaxV)},
          {"mppt_min_v", nombre(o.mpptMinV)},
          {"mppt_max_v", nombre(o.mpptMaxV)},
          {"courant_mppt_max_a", nombre(o.courantMpptMaxA)},
          {"nombre_mppt", nombre(arrondiJs(o.nombreMppt))},
          {"puissance_dc_max_w", nombre(o.puissanceDcMaxW)}}},
        {"pertes", std::move(pertes)},
        {"cablage",
         {{"longueur_string_m", nombre(n.longueurStringM)},
          {"longueur_principal_dc_m", nombre(n.longueurPrincipalDcM)},
          {"longueur_ac_m", nombre(n.longueurAcM)},
          {"chute_max_dc_pct", nombre(n.chuteMaxDcPct)},
          {"chute_max_ac_pct", nombre(n.chuteMaxAcPct)},
          {"materiau", n.materiau},
          {"tension_ac_v", nombre(n.tensionAcV)},
          {"triphase", n.triphase},
          {"facteur_deratage", nombre(n.facteurDeratage)},
          {"longueur_module_m", nombre(n.longueurModuleM)},
          {"largeur_module_m", nombre(n.largeurModuleM)}}},
        {"resultats", resultatsFichePvChamp(entree.resultat, entree.pertes, entree.nomenclature)},
    };
    return {"pv-champ", "pv-champ@1", std::move(fiche)};
}

// ─── Mini-réseau ─────────────────────────────────────────────────────────────

ojson resultatsFicheMinireseau(const EtudeMinireseau& e, const ConfigurationRetenue* r) {
    if (!r) return nullptr;
    // Same rule as for the other modules: these ten figures are all finite or there is no results
    // block. Testing them here also lets borne01 be applied below without hiding a NaN.
    for (double x : {r->champKwc, r->stockageKwh, r->lpspHorsGroupe, r->lpspVecu, r->partGroupe, r->demandeKwhAn,
                     r->nonServieEnergieKwhAn, r->nonServiePuissanceKwhAn, r->heuresGroupeAn, r->demarragesGroupeAn})
        if (!std::isfinite(x)) return nullptr;
    // Un refus des données du groupe ou de l'économie compte comme leur absence.
    std::optional<BilanCarburant> carburant;
    // Fuel, and cost of energy just after it, are derived again from the study and the retained
    // configuration. The two must belong together: a configuration computed for other inputs would
    // give figures that match neither. Each derivation may return nothing or a refusal, hence the
    // double test.
    if (auto b = bilanCarburantRetenue(groupeEtude(e), *r); b && b->reussi()) carburant = b->valeur();
    std::optional<ResultatLcoe> lcoe;
    if (auto d = deriverEconomie(donneesEconomie(e), *r); d && d->reussi()) lcoe = d->valeur().resultat;
    // Taking a pointer to member lets the four cost shares follow one rule: null without a cost
    // result or for a non-finite share, otherwise held between 0 and 1.
    auto part = [&](double ResultatLcoe::*membre) {
        return lcoe && std::isfinite((*lcoe).*membre) ? ojson(borne01((*lcoe).*membre)) : ojson(nullptr);
    };
    return ojson{
        {"champ_kwc", r->champKwc},
        {"stockage_kwh", r->stockageKwh},
        {"lpsp_hors_groupe", borne01(r->lpspHorsGroupe)},
        {"lpsp_vecu", borne01(r->lpspVecu)},
        {"part_groupe", borne01(r->partGroupe)},
        {"demande_kwh_an", r->demandeKwhAn},
        {"non_servie_energie_kwh_an", auMoinsZero(r->nonServieEnergieKwhAn)},
        {"non_servie_puissance_kwh_an", auMoinsZero(r->nonServiePuissanceKwhAn)},
        {"heures_groupe_an", r->heuresGroupeAn},
        {"demarrages_groupe_an", r->demarragesGroupeAn},
        {"carburant_litres_an", carburant ? finiOuNul(carburant->litresAn) : ojson(nullptr)},
        {"cout_carburant_an", carburant ? finiOuNul(carburant->coutAn) : ojson(nullptr)},
        {"co2_kg_an", carburant ? finiOuNul(carburant->co2KgAn) : ojson(nullptr)},
        {"lcoe_par_kwh", lcoe ? finiOuNul(lcoe->lcoeParKwh) : ojson(nullptr)},
        {"part_capex", part(&ResultatLcoe::partCapex)},
        {"part_opex", part(&ResultatLcoe::partOpex)},
        {"part_carburant", part(&ResultatLcoe::partCarburant)},
        {"part_remplacement", part(&ResultatLcoe::partRemplacement)},
    };
}

DemandePartage construireFicheMinireseau(const EntreeFicheMinireseau& entree) {
    const auto& e = entree.surface;
    ojson ressource = nullptr;
    // Null only when there is neither a loaded file nor an edition identifier. With a file alone,
    // the mode is still written and version_base is null.
    if (e.fichierTavik.present() || e.ressource.editionId)
        ressource = {{"mode", modeEffectif(e)},
                     {"version_base", e.ressource.editionId ? ojson(couperUtf16(*e.ressource.editionId, 64))
                                                            : ojson(nullptr)}};
    ojson postes = ojson::array();
    for (const auto& p : e.charge.postes)
        postes.push_back({{"nom", nomCourtFiche(p.nom)},
                          {"energie_jour_kwh", nombre(p.energieJourKwh)},
                          {"profil_24", liste(p.profil24)}});
    // No generator gives null for the whole group. When there is one, its optional figures can
    // still be null one by one, so the two cases remain distinct.
    ojson groupe = nullptr;
    if (e.groupe) {
        const auto& g = *e.groupe;
        groupe = {{"puissance_kw", nombreOuNul(g.puissanceKw)},
                  {"charge_minimale", nombre(g.chargeMinimale)},
                  {"disponibilite", nombre(g.disponibilite)},
                  {"conso_demi_charge_lh", nombreOuNul(g.consoDemiChargeLh)},
                  {"conso_pleine_charge_lh", nombreOuNul(g.consoPleineChargeLh)},
                  {"prix_litre_carburant", nombreOuNul(g.prixLitreCarburant)},
                  {"facteur_emission_kg_par_l", nombreOuNul(g.facteurEmissionKgParL)}};
    }
    const auto& eco = e.economie;
    // Without economic data the four keys that use this stay present with null, so the price block
    // keeps the same shape for each study.
    auto economie = [&](std::optional<double> EconomieMinireseau::*membre) {
        return eco ? nombreOuNul((*eco).*membre) : ojson(nullptr);
    };
    // ressource, postes and groupe are moved into the tree and must not be read after this point.
    // grille_auto has three states, null meaning that the study does not say.
    ojson fiche{
        {"logiciel", logicielFiche(entree.version, entree.aujourdhui)},
        {"lieu", lieuFicheMinireseau(e)},
        {"ressource", std::move(ressource)},
        {"champ",
         {{"pr", nombre(e.champ.pr)},
          {"convention_pr", e.champ.conventionPr},
          {"inclinaison_deg", nombre(e.champ.inclinaisonDeg)},
          {"degradation_annuelle", nombre(e.champ.degradationAnnuelle)},
          {"plan_actif", e.plan.actif},
          {"orientation_deg", nombre(e.plan.orientationDeg)},
          {"albedo", nombre(e.plan.albedo)}}},
        {"charge",
         {{"postes", std::move(postes)},
          {"facteurs_mensuels", liste(e.charge.facteurParMois)},
          {"croissance_annuelle", liste(e.charge.croissance.facteurParAnnee)}}},
        {"stockage",
         {{"eta_charge", nombre(e.stockage.etaCharge)},
          {"eta_decharge", nombre(e.stockage.etaDecharge)},
          {"profondeur_decharge", nombre(e.stockage.profondeurDecharge)},
          {"vieillissement_annuel", nombre(e.stockage.vieillissementAnnuel)},
          {"puissance_charge_max_kw", nombreOuNul(e.stockage.puissanceChargeMaxKw)},
          {"puissance_decharge_max_kw", nombreOuNul(e.stockage.puissanceDechargeMaxKw)}}},
        {"groupe", std::move(groupe)},
        {"dimensionnement",
         {{"horizon_annees", nombre(e.horizon.annees)},
          {"cible_lpsp", nombre(e.cible.lpsp)},
          {"cible_lpsp_puissance", nombreOuNul(e.cible.lpspPuissance)},
          {"grille_champ", plage(e.grille.champ)},
          {"grille_stockage", plage(e.grille.stockage)},
          {"grille_auto", e.grille.automatique ? ojson(*e.grille.automatique) : ojson(nullptr)}}},
        {"prix",
         {{"monnaie", e.monnaie},
          {"cout_par_kwc", nombre(e.selection.coutParKwc)},
          {"cout_par_kwh_utile", nombre(e.selection.coutParKwhUtile)},
          {"taux_actualisation", economie(&EconomieMinireseau::tauxActualisation)},
          {"opex_annuel", economie(&EconomieMinireseau::opexAnnuel)},
          {"capex_complement", economie(&EconomieMinireseau::capexComplement)},
          {"annee_remplacement_stockage", economie(&EconomieMinireseau::anneeRemplacementStockage)}}},
        {"resultats", resultatsFicheMinireseau(e, entree.retenue)},
    };
    return {"minireseau", "minireseau@1", std::move(fiche)};
}

}  // namespace merivo
