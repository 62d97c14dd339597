/*
 * Prepares the reports of photovoltaic studies, for a stand-alone installation and for a field.
 * The entry functions evaluate what the user typed and gather what the report needs, or return
 * nothing when the calculation gave no usable result. The state functions then turn that entry
 * into free Typst bricks under a shared preamble; the stand-alone report also embeds its figures
 * as base64 SVG. The stand-alone entry borrows the simulation by pointer, so the simulation must
 * stay alive until the state is built.
 */
#include "rapports/pv.h"


#include "commun/utf8.h"
#include "figures/export.h"
#include "figures/pv.h"
#include "pv/evaluation.h"
#include "rapports/sections_pv.h"
#include "reference/base.h"
#include "reference/libelles.h"
#include "etudes/bornes.h"

namespace merivo::rapports {

namespace {

// Inserted as it is after "fill:" and "stroke:", so it must be a Typst colour expression. Being a
// std::string, it can be joined to the literals around it with +.
const std::string C(couleurTitrePv);
const char* const nomsMois[12] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                  "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};

}  // namespace

// ─── Outils des briques ─────────────────────────────────────────────────────

namespace detail {

// Empty entries are kept, unlike in joindreBlocs: the cover relies on them for its blank lines.
std::string joindrePv(const std::vector<std::string>& lignes, std::string_view sep) {
    std::string r;
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        if (i) r += sep;
        r += lignes[i];
    }
    return r;
}

// The index starts at 0: 1 gives "février". Outside 0 to 11 the month number is written instead,
// so 12 gives "13".
std::string nomMoisPv(int m) { return m >= 0 && m < 12 ? nomsMois[m] : std::to_string(m + 1); }

// Of the texts received, the date is the one escaped here. The title, subtitle, site lines and
// origin go in as Typst markup, so whatever they quote from the study must be escaped beforehand.
std::string couverturePv(std::string_view titre, std::string_view sousTitre, const std::vector<std::string>& lignesSite,
                         std::string_view date, std::string_view origine) {
    std::vector<std::string> l{"#v(3.2cm)",
                               "#align(center)[",
                               "  #text(size: 22pt, weight: \"bold\", fill: " + C + ")[" + std::string(titre) + "]",
                               "",
                               "  #v(0.5cm)",
                               "  #text(size: 13pt, fill: rgb(\"#475569\"))[" + std::string(sousTitre) + "]",
                               "",
                               "  #v(0.9cm)",
                               "  #line(length: 38%, stroke: 0.8pt + " + C + ")",
                               "",
                               "  #v(0.9cm)"};
    // The site lines land inside the align block opened in the first list and closed by the lone
    // "]" below; brackets they open must be closed within them.
    l.insert(l.end(), lignesSite.begin(), lignesSite.end());
    l.push_back("  #v(0.3cm)");
    l.push_back("  #text(size: 10pt, fill: rgb(\"#64748b\"))[Établi le " + echapperTypst(date) + "]");
    l.push_back("]");
    // The fractional space takes all the height left on the page and pushes the origin line to the
    // bottom.
    l.push_back("#v(1fr)");
    l.push_back("#align(center)[#text(9pt, fill: rgb(\"#64748b\"))[" + std::string(origine) + ", moteur Merivo-3]]");
    l.push_back("#pagebreak()");
    return joindrePv(l);
}

// The flag changes just the end of the sentence, and both endings close the parenthesis opened
// before the name, so they must be edited together.
std::string origineSousPrefecture(const SousPrefectureRapport& sp, bool calees) {
    return "L'ensoleillement provient de la base des sous-préfectures intégrée au logiciel (" + echapperTypst(sp.nom) +
           ", préfecture de " + echapperTypst(sp.prefecture) +
           (calees ? "), calé sur les stations au sol de la sous-région." : "), en données brutes, sans calage au sol.");
}

}  // namespace detail

using detail::joindrePv;
using detail::nomMoisPv;

// The title goes into a Typst line comment and must therefore fit on one line, or its second line
// would be read as source. The footer needs "context" to read the page counter, and both: true
// adds the total, as in "2 / 7". In tables, row 0 gets the thicker rule as the header, and column
// 0 is aligned left as the label column while the others go right.
std::string preambulePv(std::string_view titre, std::string_view date) {
    return joindrePv({"// " + std::string(titre) + ", généré par Merivo-3.",
                    "#set page(",
                    "  paper: \"a4\",",
                    "  margin: (x: 2cm, top: 2.4cm, bottom: 2cm),",
                    "  footer: context {",
                    "    set text(8pt, fill: rgb(\"#64748b\"))",
                    "    line(length: 100%, stroke: 0.3pt + rgb(\"#cbd5e1\"))",
                    "    v(2pt)",
                    "    grid(",
                    "      columns: (1fr, 1fr),",
                    "      align(left)[Merivo-3, dimensionnement photovoltaïque],",
                    "      align(right)[#counter(page).display(\"1 / 1\", both: true)],",
                    "    )",
                    "  },",
                    ")",
                    "#set text(font: \"New Computer Modern\", size: 10pt, lang: \"fr\")",
                    "#set par(justify: true, leading: 0.62em)",
                    "#show heading.where(level: 1): it => block(above: 1.5em, below: 0.8em)[",
                    "  #set text(fill: " + C + ", size: 13pt, weight: \"bold\")",
                    "  #it.body",
                    "  #v(-0.35em)",
                    "  #line(length: 100%, stroke: 0.6pt + " + C + ")",
                    "]",
                    "#show heading.where(level: 2): set text(fill: " + C + ", size: 11pt, weight: \"bold\")",
                    "#set table(",
                    "  stroke: (_, y) => if y == 0 { (bottom: 0.6pt + " + C + ") } else { (bottom: 0.3pt + rgb(\"#e2e8f0\")) },",
                    "  inset: (x: 8pt, y: 5pt),",
                    "  align: (x, _) => if x == 0 { left } else { right },",
                    ")",
                    "#show figure.caption: set text(size: 8.5pt)",
                    "// Date d'établissement : " + echapperTypst(date), std::string(reglesCoupure())});
}

// Months are counted from 1 here and from 0 in nomMoisPv, hence the - 1: 2025, 3, 7 gives "7 mars
// 2025".
std::string dateLongueFr(int annee, int mois, int jour) {
    return std::to_string(jour) + " " + nomMoisPv(mois - 1) + " " + std::to_string(annee);
}

// The monthly figure needs the sizing result alone. The three others need a simulation, and their
// conditions drop figures with nothing to show: years to compare when there is just one, unserved
// energy when lpsp is 0, a critical week when none was found.
std::vector<ImagePv> imagesRapportPvAutonome(const EntreeRapportPvAutonome& e) {
    std::vector<ImagePv> images;
    images.push_back({"pv-mois.svg", figures::empilerSvg(figures::figureProductionBesoinPv(
                                          e.resultat, {"Production et besoin, mois par mois", "Production", "Besoin", "Non couvert"}))});
    if (const auto* s = e.simulation) {
        if (s->releve.parAnnee.size() > 1) images.push_back({"pv-annees.svg", figures::empilerSvg(figures::figureAnneesSansCourantRapport(s->releve))});
        if (s->totaux.lpsp > 0) images.push_back({"pv-carte.svg", figures::empilerSvg(figures::figureCarteNonServiePv(*s))});
        if (s->releve.semaineCritique) images.push_back({"pv-semaine.svg", figures::empilerSvg(figures::figureSemainePv(*s))});
    }
    return images;
}

// ─── États du rapport ───────────────────────────────────────────────────────

BriqueRapport briqueTypst(std::string id, std::string titre, std::string contenu) {
    // With nature "libre" and no section key, regenererBrique leaves the brick alone, so its text
    // cannot be wiped, while supprimerBlocLibre can remove it.
    BriqueRapport r;
    r.id = std::move(id);
    r.nature = "libre";
    r.cle = std::nullopt;
    r.actif = true;
    r.source = "figee";
    r.mode = "typst";
    r.titre = std::move(titre);
    r.contenu = std::move(contenu);
    return r;
}

namespace {

EtatRapport etatDeBriques(const std::vector<BriquePv>& briques, std::string_view titre, std::string_view date) {
    EtatRapport etat;
    for (const auto& b : briques) etat.briques.push_back(briqueTypst(b.id, b.titre, b.contenu));
    // The defaults replace the whole page setup, so the preamble has to be set after them or it
    // would be lost.
    etat.miseEnPage = miseEnPageParDefaut;
    etat.miseEnPage.preambuleTypst = preambulePv(titre, date);
    return etat;
}

}  // namespace

EtatRapport etatRapportPvAutonome(const EntreeRapportPvAutonome& e) {
    auto etat = etatDeBriques(briquesRapportPvAutonome(e), "Rapport photovoltaïque autonome", e.dateEtablie);
    // Bricks and images come from the same entry, which keeps text and figures on the same
    // numbers. The SVG text is copied to bytes because the base64 encoder takes a byte vector.
    for (const auto& im : imagesRapportPvAutonome(e))
        etat.images.push_back({im.nom, octetsVersBase64(std::vector<std::uint8_t>(im.svg.begin(), im.svg.end()))});
    return etat;
}

// No image is attached here, unlike in the stand-alone report.
EtatRapport etatRapportPvChamp(const EntreeRapportPvChamp& e) {
    return etatDeBriques(briquesRapportPvChamp(e), "Rapport bureau d'études", e.dateEtablie);
}

// ─── Entrées tirées de l'étude ──────────────────────────────────────────────

namespace {

template <class Saisie>
void lireSite(const Saisie& s, std::optional<PointRapport>& point, std::optional<SousPrefectureRapport>& sp) {
    // A point needs both coordinates; with one missing, point is left as the caller had it.
    if (s.site.latitudeDeg && s.site.longitudeDeg) point = PointRapport{*s.site.latitudeDeg, *s.site.longitudeDeg};
    // There are two levels to test: the field may be absent, or present without a value. An
    // identifier the base does not know leaves sp untouched, and the report goes on without a
    // sub-prefecture.
    if (s.site.sousPrefecture && *s.site.sousPrefecture)
        if (const auto* r = trouverSousPrefecture(**s.site.sousPrefecture))
            sp = SousPrefectureRapport{libelleSousPrefecture(*r), r->prefecture,
                                       s.ressource && s.ressource->base ? *s.ressource->base : ""};
}

}  // namespace

std::optional<EntreeRapportPvAutonome> entreeRapportPvAutonome(const pv::SaisiePvAutonome& s,
                                                               const pv::ResultatSimulationPvAutonome* simulation,
                                                               std::optional<std::string> refus, std::string date) {
    const auto ev = pv::evaluerPvAutonome(s, refusBornes(s));
    // The result is looked for inside an optional variant, so r is null both when nothing was
    // sized and when the variant holds something else, and no report is made. r points inside ev,
    // which must live until the result is copied into the entry.
    const auto* r = ev.dimensionnement ? std::get_if<pv::ResultatDimensionnementPvAutonome>(&*ev.dimensionnement) : nullptr;
    if (!r) return std::nullopt;
    EntreeRapportPvAutonome e;
    e.nom = std::string(rognerJs(s.site.nom));
    lireSite(s, e.point, e.sousPrefecture);
    e.donneesCalees = s.ressource && s.ressource->mode == "cale";
    e.plan = s.plan;
    // With no monthly values an empty list is stored, and the same list then feeds
    // entreeDimensionnement.
    e.hseParMoisPlan = ev.hseParMoisPlan.value_or(std::vector<double>{});
    e.appareils = s.appareils;
    e.batterie = s.batterie;
    // Les constantes de la batterie et le PR sont ceux que le dimensionnement a pris.
    const auto dimensionnement = pv::entreeDimensionnement(s, e.hseParMoisPlan);
    e.constantesBatterie = dimensionnement.batterie;
    e.joursAutonomie = s.joursAutonomie;
    e.moduleWc = s.moduleWc;
    e.pr = dimensionnement.pr;
    e.monnaie = s.monnaie;
    e.couts = s.couts;
    e.resultat = *r;
    // The pointer is kept without a copy and may be null; simulationAbsente then carries the
    // reason the caller gave.
    e.simulation = simulation;
    e.simulationAbsente = std::move(refus);
    e.dateEtablie = std::move(date);
    return e;
}

// The name is trimmed before the test, so one made of spaces also takes the fallback name.
std::string nomFichierRapportPvAutonome(const pv::SaisiePvAutonome& s) {
    auto nom = std::string(rognerJs(s.site.nom));
    return nom.empty() ? "installation-autonome" : nom;
}

std::optional<EntreeRapportPvChamp> entreeRapportPvChamp(const pv::SaisiePvChamp& s, std::string date) {
    const auto ev = pv::evaluerPvChamp(s, refusBornes(s));
    const auto* c = std::get_if<pv::ConfigurationStrings>(&ev.conception);
    // The configuration and the bill of materials are both required: the latter is dereferenced
    // further down without another test.
    if (!c || !ev.nomenclature) return std::nullopt;
    EntreeRapportPvChamp e;
    lireSite(s, e.point, e.sousPrefecture);
    e.kWcCible = s.kWcCible;
    e.tMinC = ev.tMinC;
    e.tMaxC = ev.tMaxC;
    e.hseMoyenne = ev.hseMoyenne;
    e.hseParMoisPlan = ev.hseParMoisPlan;
    e.plan = s.plan;
    e.module = s.module;
    e.onduleur = s.onduleur;
    e.reseau = {s.nomenclature.materiau, s.nomenclature.tensionAcV, s.nomenclature.triphase};
    e.resultat = *c;
    e.pertes = ev.pertes;
    e.nomen = *ev.nomenclature;
    // The "cale" mode is not enough here, unlike in the stand-alone entry: the evaluation must
    // also have set hseServie.
    e.donneesCalees = s.ressource && s.ressource->mode == "cale" && ev.hseServie;
    // The choice depends on the sub-prefecture lireSite found above, so that call must come first.
    // When the evaluation did not serve the temperatures, the field is left unset.
    if (ev.temperaturesServies) e.temperaturesServies = e.sousPrefecture ? "base" : "serveur";
    e.dateEtablie = std::move(date);
    return e;
}

}  // namespace merivo::rapports
