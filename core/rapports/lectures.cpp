/*
 * Turns study results into the values and French sentences a report prints. The functions that
 * read a result take it by reference and return new values without changing it; the only state
 * kept between calls is the translator built on first use. The warning text is the longest path: a
 * code selects a catalogue key, small helpers read the parameters as text or numbers, split
 * comma-separated lists and join them again, and the translator fills in the sentence. Input that
 * does not fit, such as a badly formed month or an unknown code, mostly comes back as it was
 * given.
 */
#include "rapports/lectures.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "texte/format_fr.h"
#include "texte/traduction.h"
#include "minireseau/lecture_releve.h"

namespace merivo::rapports {

std::string nomMois(int mois) { return mois >= 1 && mois <= 12 ? nomsMois[mois - 1] : std::to_string(mois); }

TotauxReleve totauxReleve(const Releve& r) {
    TotauxReleve t;
    for (const auto& m : r.parMois) {
        t.demandeKwh += m.demandeKwh;
        t.productionKwh += m.productionKwh;
        t.pvDirectKwh += m.pvDirectKwh;
        t.stockageKwh += m.stockageKwh;
        t.groupeKwh += m.groupeKwh;
        t.nonServieKwh += m.nonServieKwh;
        t.ecretageKwh += m.ecretageKwh;
    }
    return t;
}

std::string texteDateReleve(const DateReleve& d) {
    std::string t = std::to_string(d.jour) + " " + nomMois(d.mois);
    if (d.annee) t += " " + std::to_string(*d.annee);
    return t;
}

// The length is tested first, so the fixed positions read afterwards all exist. "2015-03" gives
// month 0 * 10 + 3 = 3, hence entry 2 of the table and "mars 2015"; "2015-13" has the right shape
// but fails the range test and is returned unchanged.
std::string texteMoisAnnee(std::string_view t) {
    // isdigit is undefined for negative values, which accented UTF-8 bytes can be where char is
    // signed, hence the cast.
    const auto chiffre = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (t.size() != 7 || t[4] != '-' || !std::all_of(t.begin(), t.begin() + 4, chiffre) || !chiffre(t[5]) ||
        !chiffre(t[6]))
        return std::string(t);
    const int mois = (t[5] - '0') * 10 + (t[6] - '0');
    if (mois < 1 || mois > 12) return std::string(t);
    return std::string(nomsMois[mois - 1]) + " " + std::string(t.substr(0, 4));
}

Admissibles carteAdmissible(const std::vector<std::vector<double>>& lpsp, double cible) {
    Admissibles a;
    for (const auto& ligne : lpsp)
        for (double v : ligne) {
            // The total counts NaN cells too, so it is the full size of the grid and not the
            // number of usable values.
            ++a.total;
            if (v <= cible) ++a.nombre;  // faux pour NaN
        }
    return a;
}

std::optional<MargeCrans> margeEnCrans(const ConfigurationRetenue* retenue, const std::optional<OptimumGrille>& optimum,
                                       const GrilleMoteur& grille) {
    if (!retenue || !optimum) return std::nullopt;
    // The match is exact equality on doubles: a size that differs from the axis value by a
    // rounding error is not found, and the whole margin is then empty.
    const auto position = [](const std::vector<double>& axe, double v) -> std::optional<long> {
        const auto it = std::find(axe.begin(), axe.end(), v);
        if (it == axe.end()) return std::nullopt;
        return static_cast<long>(it - axe.begin());
    };
    const auto rc = position(grille.champsKwc, retenue->champKwc), oc = position(grille.champsKwc, optimum->champKwc);
    const auto rs = position(grille.stockagesKwh, retenue->stockageKwh),
               os = position(grille.stockagesKwh, optimum->stockageKwh);
    if (!rc || !oc || !rs || !os) return std::nullopt;
    // On an axis 10, 20, 30, 40, a retained size of 40 against an optimum of 20 gives 3 - 1 = 2
    // steps; the sign is negative when the retained size comes earlier on the axis.
    return MargeCrans{*rc - *oc, *rs - *os};
}

std::vector<MaillonClasse> maillonsParNiveau(const QualificationDonnees& q) {
    static constexpr const char* ordre[] = {"absent", "declare", "transporte", "modele", "mesure"};
    // An unlisted level gets the end position, 5, which places it after "mesure" without a special
    // case.
    const auto rang = [](const std::string& niveau) {
        const auto it = std::find(std::begin(ordre), std::end(ordre), niveau);
        return static_cast<int>(it - std::begin(ordre));
    };
    std::vector<MaillonClasse> liste;
    for (const auto& [maillon, niveau] : q.parMaillon) {
        MaillonClasse m{maillon, niveau, nullptr};
        for (const auto& s : q.substitutions)
            if (s.maillon == maillon) {
                // The pointer aims into q.substitutions, so q must outlive the returned list and
                // that container must not change meanwhile. The first matching substitution wins.
                m.substitution = &s;
                break;
            }
        liste.push_back(std::move(m));
    }
    // Stability matters here: links of equal rank keep the order in which parMaillon was walked.
    std::stable_sort(liste.begin(), liste.end(),
                     [&](const MaillonClasse& a, const MaillonClasse& b) { return rang(a.niveau) < rang(b.niveau); });
    return liste;
}

namespace {

const Traducteur& traduire() {
    static const Traducteur t(catalogueFr(), "etudes");
    return t;
}

// A value that is not a string is rendered as its JSON text, so the number 3 becomes "3"; a
// missing parameter gives an empty text.
std::string parametreTexte(const Avertissement& a, const char* nom) {
    const auto it = a.parametres.find(nom);
    if (it == a.parametres.end()) return "";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

double parametreNombre(const Avertissement& a, const char* nom) {
    const auto it = a.parametres.find(nom);
    return it != a.parametres.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::vector<std::string> decouper(const std::string& t) {
    std::vector<std::string> morceaux;
    std::size_t debut = 0;
    while (true) {
        const auto virgule = t.find(',', debut);
        // On the last piece virgule is npos, and the huge count that results is cut by substr at
        // the end of the text. An empty text therefore yields one empty piece, never an empty
        // list.
        morceaux.push_back(t.substr(debut, virgule - debut));
        if (virgule == std::string::npos) return morceaux;
        debut = virgule + 1;
    }
}

std::string joindre(const std::vector<std::string>& morceaux) {
    std::string t;
    for (const auto& m : morceaux) t += (t.empty() ? "" : ", ") + m;
    return t;
}

}  // namespace

std::string libelleMaillon(const std::string& maillon) {
    return traduire()("parcours.resultats_maillon_" + maillon, {{"defaultValue", maillon}});
}

std::string texteAvertissement(const Avertissement& a) {
    const auto& t = traduire();
    const auto& c = a.code;
    if (c == "sans_config") return t("parcours.resultats_aucune_config");
    if (c == "butee") {
        std::vector<std::string> axes;
        // Each piece of the list completes a catalogue key, so a new axis name needs its own entry
        // there.
        for (const auto& axe : decouper(parametreTexte(a, "axes"))) axes.push_back(t("parcours.resultats_butee_" + axe));
        return t("parcours.resultats_butee", {{"axes", joindre(axes)}});
    }
    if (c == "fraicheur_perime") return t("parcours.calcul_fraicheur_perime");
    if (c == "fraicheur_non_certifie") return t("parcours.calcul_fraicheur_non_certifie");
    if (c == "hors_domaine") return t("parcours.ressource_hors_domaine_titre") + " " + t("parcours.ressource_hors_domaine_texte");
    if (c == "calage_incertain") return t("parcours.ressource_incertain_titre") + " " + t("parcours.ressource_incertain_texte");
    if (c == "maillon_absent") return t("parcours.avt_maillon_absent", {{"maillon", libelleMaillon(parametreTexte(a, "maillon"))}});
    if (c == "substitution")
        return libelleMaillon(parametreTexte(a, "maillon")) + " : " +
               t("parcours.resultats_substitution",
                 {{"manquant", parametreTexte(a, "manquant")}, {"remplace", parametreTexte(a, "remplace")}});
    // echelle is a ratio turned into a percentage difference: 1.25 gives (1.25 - 1) * 100 = 25,
    // shown without decimals.
    if (c == "charge_ecartee")
        return t("parcours.avt_charge_ecartee", {{"ecart", formaterNombre((parametreNombre(a, "echelle") - 1) * 100, 0)},
                                                  {"lpsp", formaterLpsp(parametreNombre(a, "lpsp"))}});
    if (c == "mois_au_dela") {
        std::vector<std::string> mois;
        for (const auto& m : decouper(parametreTexte(a, "mois"))) {
            // all_of is true on an empty piece, hence the separate test. Digits only and at most
            // two of them keep stoi from throwing: "3,7" becomes "mars, juillet", while other
            // pieces are kept as written.
            const bool nombre = !m.empty() && std::all_of(m.begin(), m.end(), [](unsigned char x) { return std::isdigit(x); });
            mois.push_back(nombre && m.size() <= 2 ? nomMois(std::stoi(m)) : m);
        }
        // The count comes from the nombre parameter, not from the length of the list just built.
        return t("parcours.avt_mois_au_dela", {{"count", parametreNombre(a, "nombre")}, {"mois", joindre(mois)}});
    }
    if (c == "carburant_refus") return t("parcours.resultats_carburant_refus", {{"motif", parametreTexte(a, "motif")}});
    if (c == "lcoe_absent") return t("parcours.resultats_couts_lcoe_absent");
    if (c == "lcoe_refus") return t("parcours.resultats_lcoe_refus", {{"motif", parametreTexte(a, "motif")}});
    if (c == "carburant_non_compte") return t("parcours.resultats_lcoe_sans_carburant");
    return c;
}

}  // namespace merivo::rapports
