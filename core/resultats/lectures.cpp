/*
 * Turns the results of a mini-grid calculation into the texts, counts and small tables that the
 * result views show. Wording comes from the catalogue through `t()`, often with the raw code as a
 * fallback, so an unknown code stays visible instead of failing. For warnings,
 * `avertissementsResultat` compares the stored result with the present study and lists coded
 * entries, then `texteAvertissement` turns one entry into a sentence. The functions keep no state
 * of their own and leave the results they read unchanged.
 */
#include "resultats/lectures.h"

#include <algorithm>
#include <cmath>

#include "etudes/ecrans_minireseau.h"
#include "etudes/entrees_etude.h"
#include "etudes/lectures_etude.h"
#include "figures/axes.h"
#include "reference/base.h"
#include "texte/format_fr.h"

namespace merivo {

namespace {

using json = nlohmann::json;

const Traducteur& t() { return figures::textesEtudes(); }

// Le signe moins typographique des écarts montrés (jamais le trait d'union).
constexpr std::string_view signeMoins = "\u2212";

// Guards the `mois - 1` indexing of the name tables: month 0 or 13 must be turned away before the
// subtraction.
bool moisValide(int mois) { return mois >= 1 && mois <= 12; }

// Texte du catalogue, ou `repli` quand la clé n'y est pas (le traducteur
// rendrait la clé elle-même, illisible pour l'utilisateur).
std::string texteOu(const std::string& cle, const std::string& repli) {
    return t()(cle, json{{"defaultValue", repli}});
}

// Position d'une taille parmi les valeurs de son axe ; les axes viennent des
// mêmes calculs que les tailles, mais une marge d'arrondi évite qu'un
// 0,1 + 0,2 sorte de la grille.
std::optional<int> positionSurAxe(double taille, const std::vector<double>& axe) {
    // The margin is absolute up to a size of 1 and relative above it: 1e-9 for 0.3, 2e-7 for 200.
    // The first axis value within the margin wins, and a size off the axis gives nullopt.
    for (std::size_t i = 0; i < axe.size(); ++i)
        if (std::abs(axe[i] - taille) <= 1e-9 * std::max(1.0, std::abs(taille))) return static_cast<int>(i);
    return std::nullopt;
}

// Empty pieces are kept: "a,,b" gives three pieces, and an empty text gives one empty piece, never
// an empty list.
std::vector<std::string> decouper(const std::string& texte, char separateur) {
    std::vector<std::string> r;
    std::size_t debut = 0;
    for (;;) {
        const auto fin = texte.find(separateur, debut);
        // Without a further separator the length is npos, so the last piece runs to the end of the
        // text.
        r.push_back(texte.substr(debut, fin == std::string::npos ? std::string::npos : fin - debut));
        if (fin == std::string::npos) return r;
        debut = fin + 1;
    }
}

std::string joindre(const std::vector<std::string>& morceaux, std::string_view separateur) {
    std::string r;
    for (const auto& m : morceaux) {
        // The test is on the text already written, not on the position, so leading empty pieces
        // bring no separator: "" then "a" gives "a".
        if (!r.empty()) r += separateur;
        r += m;
    }
    return r;
}

// An absent parameter reads as empty text; a value that is not a string is given in its JSON form,
// so the number 3 becomes "3".
std::string texteParametre(const nlohmann::ordered_json& p, const char* nom) {
    const auto it = p.find(nom);
    if (it == p.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

// NaN marks a parameter that is absent or not a number; it passes through arithmetic unchanged, so
// a caller that needs a real number must test for it.
double nombreParametre(const nlohmann::ordered_json& p, const char* nom) {
    const auto it = p.find(nom);
    return it != p.end() && it->is_number() ? it->get<double>() : std::nan("");
}

}  // namespace

const NomsMois& nomsMoisCatalogue() { return figures::nomsMoisFigures(); }

std::string formaterCoutKwh(double valeur, std::string_view monnaie) {
    return formaterAvecUnite(valeur, std::string(monnaie) + "/kWh", decimalesCoutKwh(valeur));
}

TotauxReleve totauxReleve(const Releve& releve) {
    TotauxReleve s;
    for (const auto& m : releve.parMois) {
        s.demandeKwh += m.demandeKwh;
        s.productionKwh += m.productionKwh;
        s.pvDirectKwh += m.pvDirectKwh;
        s.stockageKwh += m.stockageKwh;
        s.groupeKwh += m.groupeKwh;
        s.nonServieKwh += m.nonServieKwh;
        s.ecretageKwh += m.ecretageKwh;
    }
    return s;
}

// A month outside 1 to 12 is written as its number instead of a name, and the year is added only
// when the date has one.
std::string texteDateReleve(const DateReleve& date, const NomsMois& noms) {
    std::string r = std::to_string(date.jour) + " " +
                    (moisValide(date.mois) ? noms[static_cast<std::size_t>(date.mois - 1)] : std::to_string(date.mois));
    if (date.annee) r += " " + std::to_string(*date.annee);
    return r;
}

std::string texteMoisAnnee(std::string_view texte, const NomsMois& noms) {
    const auto chiffre = [](char c) { return c >= '0' && c <= '9'; };
    // The length is tested first, which makes the fixed positions below legal to read. Text in any
    // other form than four digits, a hyphen and two digits is returned as it came.
    if (texte.size() != 7 || texte[4] != '-' || !std::all_of(texte.begin(), texte.begin() + 4, chiffre) ||
        !chiffre(texte[5]) || !chiffre(texte[6]))
        return std::string(texte);
    const int mois = (texte[5] - '0') * 10 + (texte[6] - '0');
    if (!moisValide(mois)) return std::string(texte);
    // "2021-03" takes name index 2 followed by " 2021"; "2021-13" has the right form but was
    // returned unchanged by the month test.
    return noms[static_cast<std::size_t>(mois - 1)] + " " + std::string(texte.substr(0, 4));
}

std::string nomMoisOuInconnu(int mois, const NomsMois& noms) {
    return moisValide(mois) ? noms[static_cast<std::size_t>(mois - 1)] : "?";
}

ResumeResultat resumerResultat(const ResultatDimensionnement& r) {
    // The values are matched to the fields by position, so their order must follow the declaration
    // of `ResumeResultat`; the first is true when no configuration was retained.
    return {!r.retenue.has_value(), r.axesEnButee, r.qualification.globale};
}

std::vector<std::string> maillonsLimitants(const QualificationDonnees& q) {
    std::vector<std::string> r;
    // A link limits the result when its level equals the global one. The comparison is on the text
    // itself, so several links can be returned, or none.
    for (const auto& [maillon, niveau] : q.parMaillon)
        if (niveau == q.globale) r.push_back(maillon);
    return r;
}

std::vector<MaillonNiveau> maillonsParNiveau(const QualificationDonnees& q) {
    static constexpr std::string_view ordre[] = {"absent", "declare", "transporte", "modele", "mesure"};
    // The rank is the position in `ordre`, from weakest to strongest. An unlisted level gets the
    // end position, 5, and so sorts after "mesure".
    const auto rang = [](const std::string& niveau) {
        const auto it = std::find(std::begin(ordre), std::end(ordre), niveau);
        return static_cast<int>(it - std::begin(ordre));
    };
    std::vector<MaillonNiveau> r;
    for (const auto& [maillon, niveau] : q.parMaillon) {
        MaillonNiveau m{maillon, niveau, std::nullopt};
        // Par m et non par la liaison structurée : clang 14, qui construit le
        // fuzzing, refuse de capturer une liaison dans une lambda.
        const auto s = std::find_if(q.substitutions.begin(), q.substitutions.end(),
                                    [&m](const SubstitutionDonnee& x) { return x.maillon == m.maillon; });
        // Only the first substitution recorded for a link is attached; a link without one keeps
        // nullopt.
        if (s != q.substitutions.end()) m.substitution = *s;
        r.push_back(std::move(m));
    }
    // Stability matters: links of equal level stay in the order in which `parMaillon` gave them.
    std::stable_sort(r.begin(), r.end(),
                     [&](const MaillonNiveau& a, const MaillonNiveau& b) { return rang(a.niveau) < rang(b.niveau); });
    return r;
}

CarteAdmissible carteAdmissible(const std::vector<std::vector<double>>& lpsp, double cible) {
    CarteAdmissible c;
    for (const auto& ligne : lpsp) {
        // This reference is used for the current row only, since the next `emplace_back` may move
        // the rows already stored.
        auto& l = c.carte.emplace_back();
        for (double v : ligne) {
            // The target itself is admissible. With a target of 0.05, the row 0.02, 0.05, 0.08
            // gives true, true, false and adds 2 to `nombre` and 3 to `total`. A NaN counts as not
            // admissible.
            const bool tient = v <= cible;
            l.push_back(tient);
            c.nombre += tient ? 1 : 0;
            ++c.total;
        }
    }
    return c;
}

std::optional<MargeCrans> margeEnCrans(const std::optional<TaillesConfiguration>& retenue,
                                       const std::optional<OptimumGrille>& optimum, const GrilleMoteur& axes) {
    if (!retenue || !optimum) return std::nullopt;
    const auto rc = positionSurAxe(retenue->champKwc, axes.champsKwc);
    const auto oc = positionSurAxe(optimum->champKwc, axes.champsKwc);
    const auto rs = positionSurAxe(retenue->stockageKwh, axes.stockagesKwh);
    const auto os = positionSurAxe(optimum->stockageKwh, axes.stockagesKwh);
    // The last field tells a size off its axis from a true margin of zero; without it, these two
    // zeros would read as a configuration equal to the optimum.
    if (!rc || !oc || !rs || !os) return MargeCrans{0, 0, true};
    // Positions are subtracted as signed integers, so a margin can be negative. On an axis 10, 20,
    // 30, 40, a retained 40 against an optimum of 20 gives 3 - 1 = 2 steps.
    return MargeCrans{*rc - *oc, *rs - *os, false};
}

std::optional<TaillesConfiguration> taillesRetenue(const ResultatDimensionnement& r) {
    if (!r.retenue) return std::nullopt;
    return TaillesConfiguration{r.retenue->champKwc, r.retenue->stockageKwh};
}

std::vector<SensibiliteCharge> trierParEchelle(std::vector<SensibiliteCharge> entrees) {
    // `entrees` was received by value, so the sort does not touch the caller's list. Largest scale
    // first, with ties in their original order.
    std::stable_sort(entrees.begin(), entrees.end(),
                     [](const SensibiliteCharge& a, const SensibiliteCharge& b) { return a.echelle > b.echelle; });
    return entrees;
}

std::string texteEchelleCharge(double echelle) {
    if (echelle == 1) return t()("parcours.arb_charge_declaree");
    // The sign is chosen here and the number formatted from the absolute gap, so that the
    // typographic minus is used: 1.2 gives "+" and 20, 0.8 gives the minus sign and 20.
    const std::string signe = echelle > 1 ? "+" : std::string(signeMoins);
    return t()("parcours.arb_charge_echelle",
               json{{"ecart", signe + formaterNombre(std::abs(echelle - 1) * 100, 0)}});
}

std::array<std::string, 6> libellesClassesCoupure() {
    std::array<std::string, 6> r;
    int precedente = 0;
    for (std::size_t i = 0; i < classesCoupureH.size(); ++i) {
        // Classes follow one another without gap or overlap: each starts one hour after the
        // previous upper bound, the first at 1. Bounds of 1 then 3 would give a one-hour class,
        // then 2 to 3.
        const int de = precedente + 1, a = classesCoupureH[i];
        r[i] = de == a ? t()("parcours.def_classe_une", json{{"h", a}})
                       : t()("parcours.def_classe_entre", json{{"de", de}, {"a", a}});
        precedente = a;
    }
    // The last label is the open class beyond the final bound. `classesCoupureH` must keep five
    // entries for indices 0 to 4 to be filled and this one to be free.
    r[5] = t()("parcours.def_classe_plus", json{{"h", classesCoupureH.back()}});
    return r;
}

std::string texteNiveauConfiance(const std::string& niveau) {
    // The key is built from the level, so a level added without its catalogue entry is shown under
    // its raw name.
    return texteOu("parcours.resultats_niveau_" + niveau, niveau);
}

std::string libelleMaillon(const std::string& maillon) {
    return texteOu("parcours.resultats_maillon_" + maillon, maillon);
}

std::string texteAxesButee(const std::vector<std::string>& axes) {
    std::vector<std::string> textes;
    for (const auto& a : axes) textes.push_back(texteOu("parcours.resultats_butee_" + a, a));
    return joindre(textes, ", ");
}

std::string texteNiveauAvertissement(const std::string& niveau) {
    return texteOu("parcours.avt_niveau_" + niveau, niveau);
}

std::string titreEtape(const std::string& etape) { return texteOu("parcours.etape_" + etape, etape); }

// Codes are tested one by one, and an unknown code is returned as it stands, so a new warning
// shows its code until a branch is added here. Parameters are read leniently: a missing one gives
// empty text or NaN, not an exception.
std::string texteAvertissement(const Avertissement& a) {
    const auto& p = a.parametres;
    const auto& c = a.code;
    if (c == "sans_config") return t()("parcours.resultats_aucune_config");
    // The axes arrive as one comma-separated text; they are split, translated one by one, then
    // joined again with ", ".
    if (c == "butee")
        return t()("parcours.resultats_butee", json{{"axes", texteAxesButee(decouper(texteParametre(p, "axes"), ','))}});
    if (c == "fraicheur_perime") return t()("parcours.calcul_fraicheur_perime");
    if (c == "fraicheur_non_certifie") return t()("parcours.calcul_fraicheur_non_certifie");
    if (c == "hors_domaine")
        return t()("parcours.ressource_hors_domaine_titre") + " " + t()("parcours.ressource_hors_domaine_texte");
    if (c == "calage_incertain")
        return t()("parcours.ressource_incertain_titre") + " " + t()("parcours.ressource_incertain_texte");
    if (c == "maillon_absent")
        return t()("parcours.avt_maillon_absent", json{{"maillon", libelleMaillon(texteParametre(p, "maillon"))}});
    if (c == "substitution")
        return libelleMaillon(texteParametre(p, "maillon")) + " : " +
               t()("parcours.resultats_substitution",
                   json{{"manquant", texteParametre(p, "manquant")}, {"remplace", texteParametre(p, "remplace")}});
    // The scale becomes a signed percentage gap: 1.2 gives 20 and 0.8 gives -20, before formatting
    // without decimals.
    if (c == "charge_ecartee")
        return t()("parcours.avt_charge_ecartee",
                   json{{"ecart", formaterNombre((nombreParametre(p, "echelle") - 1) * 100, 0)},
                        {"lpsp", formaterLpsp(nombreParametre(p, "lpsp"))}});
    if (c == "mois_au_dela") {
        std::vector<std::string> mois;
        for (const auto& m : decouper(texteParametre(p, "mois"), ',')) {
            int numero = 0;
            // At most two characters, all digits: this keeps `stoi` from throwing on empty,
            // textual or oversized pieces.
            const bool nombre = !m.empty() && m.size() <= 2 && std::all_of(m.begin(), m.end(), [](char x) {
                return x >= '0' && x <= '9';
            });
            if (nombre) numero = std::stoi(m);
            // "3" becomes the third month name; "13" or a piece that is not a number is shown as
            // received rather than dropped.
            mois.push_back(nombre && moisValide(numero) ? nomsMoisCatalogue()[static_cast<std::size_t>(numero - 1)] : m);
        }
        const double nombre = nombreParametre(p, "nombre");
        // The count must be a real number, since JSON cannot represent NaN; a missing or
        // non-numeric `nombre` is therefore sent as 0.
        return t()("parcours.avt_mois_au_dela", json{{"count", std::isfinite(nombre) ? nombre : 0.0},
                                                     {"mois", joindre(mois, ", ")}});
    }
    if (c == "carburant_refus") return t()("parcours.resultats_carburant_refus", json{{"motif", texteParametre(p, "motif")}});
    if (c == "lcoe_absent") return t()("parcours.resultats_couts_lcoe_absent");
    if (c == "lcoe_refus") return t()("parcours.resultats_lcoe_refus", json{{"motif", texteParametre(p, "motif")}});
    if (c == "carburant_non_compte") return t()("parcours.resultats_lcoe_sans_carburant");
    return c;
}

std::vector<Avertissement> avertissementsResultat(const ResultatRange& range, const EtudeMinireseau& etude) {
    // Freshness compares the fingerprint kept with the result against the study as it is now, so
    // it can change without a new calculation. The target passed below is the one stored with the
    // result.
    const std::string fraicheur = texteFraicheur(fraicheurResultat(range.empreinte, etude));
    return listerAvertissements(range.resultat, contexteAvertissements(etude), fraicheur, range.cible.lpsp);
}

double investissementRetenue(const ConfigurationRetenue& retenue, const EtudeMinireseau& etude) {
    // Sizes come from the retained configuration but unit costs from the present study, so
    // changing a price changes this amount without a new sizing.
    double capex = calculerCoutProxy(retenue.champKwc, retenue.stockageKwh, etude.selection.coutParKwc,
                                     etude.selection.coutParKwhUtile);
    // The complement is added only when the study has an economic part and that part gives one;
    // otherwise the proxy cost stands alone.
    if (etude.economie && etude.economie->capexComplement) capex += *etude.economie->capexComplement;
    return capex;
}

}  // namespace merivo
