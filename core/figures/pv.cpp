/*
 * Turns the results of the PV studies into input for the shared chart functions, without drawing
 * anything itself. Each figure function copies or scales the numbers it needs, adds translated
 * texts and passes the requested width on unchanged. The screen and report versions of the yearly
 * outage chart go through one helper, so that they differ only in tooltip wording and width.
 */
#include "figures/pv.h"

#include <algorithm>

#include "figures/axes.h"
#include "figures/graphiques.h"
#include "figures/instances.h"
#include "minireseau/lecture_releve.h"
#include "texte/format_fr.h"
#include "texte/traduction.h"

namespace merivo::figures {

using nlohmann::json;

namespace {

// Built on the first call and then shared; the returned reference stays valid until the program
// ends.
const Traducteur& textesPv() {
    static const Traducteur t(catalogueFr(), "pv");
    return t;
}

}  // namespace

// The four strings are matched to the fields by position, so reordering LegendesProductionBesoin
// would swap legends without a compile error.
LegendesProductionBesoin legendesProductionBesoinEcran() {
    const auto& t = textesPv();
    return {t("res_mois_titre"), t("res_legende_production"), t("res_legende_besoin"), t("res_legende_deficit")};
}

Figure figureProductionBesoinPv(const pv::ResultatDimensionnementPvAutonome& r, const LegendesProductionBesoin& l,
                                double largeur) {
    DonneesProductionBesoin d;
    // Stops at the shorter of twelve months and the result's own list; months beyond it keep the
    // defaults of DonneesProductionBesoin.
    for (std::size_t m = 0; m < 12 && m < r.parMois.size(); ++m) {
        d.productionKwh[m] = r.parMois[m].productionKwh;
        d.besoinKwh[m] = r.parMois[m].besoinPvKwh;
    }
    d.aria = l.aria;
    d.legendeProduction = l.production;
    d.legendeBesoin = l.besoin;
    d.legendeDeficit = l.deficit;
    return graphiqueProductionBesoin(d, largeur);
}

namespace {

Figure anneesSansCourant(const Releve& releve, bool rapport, double largeur) {
    const auto& t = textesPv();
    auto d = barresParAnnee(
        releve,
        [&](const BilanAnneeReleve& a, const std::string& annee) {
            const auto heures = formaterNombre(a.heuresCoupure, 0);
            return BarreAnnee{static_cast<double>(a.heuresCoupure),
                              rapport ? annee + " : " + heures + " h"
                                      : t("sim_annee_infobulle", json{{"annee", annee}, {"h", heures}})};
        },
        t("sim_legende_annee"), [&](const std::string& pire) { return t("sim_legende_pire", json{{"annee", pire}}); });
    d.unite = "h";
    d.aria = t("sim_annees_titre");
    return graphiqueBarres(d, largeur);
}

}  // namespace

Figure figureAnneesSansCourant(const Releve& releve, double largeur) { return anneesSansCourant(releve, false, largeur); }

Figure figureAnneesSansCourantRapport(const Releve& releve) { return anneesSansCourant(releve, true, 0); }

Figure figureCarteNonServiePv(const pv::ResultatSimulationPvAutonome& r, double largeur) {
    // Works on a copy because the result is const and its record must keep the values before the
    // inverter. With an efficiency of 0.9, a cell of 10 kWh is drawn as 9 kWh.
    Carte carte = r.releve.carteNonServieKwh;
    for (auto& ligne : carte)
        for (double& v : ligne) v *= r.rendementOnduleur;
    return carteHoraireNonServie(carte, largeur);
}

// The record must hold a critical week: the optional is dereferenced without a test, so the caller
// checks it first.
Figure figureSemainePv(const pv::ResultatSimulationPvAutonome& r, double largeur) {
    return graphiqueSemaineCritique(*r.releve.semaineCritique, r.capaciteUtileKwh, false, largeur);
}

Figure figureProductionMensuelleChamp(const std::vector<double>& productionKwh, double largeur) {
    const auto& noms = nomsMoisFigures();
    const auto& lettres = lettresMois();
    DonneesBarres d;
    // Keys run from "1" to "12" while the arrays are indexed from 0; a list shorter than twelve
    // gives fewer bars.
    for (std::size_t m = 0; m < 12 && m < productionKwh.size(); ++m)
        d.barres.push_back({std::to_string(m + 1), lettres[m], productionKwh[m],
                            noms[m] + " : " + formaterAvecUnite(productionKwh[m], "kWh", 0), false});
    d.unite = "kWh";
    d.aria = textesPv()("be_res_mois_titre");
    return graphiqueBarres(d, largeur);
}

}  // namespace merivo::figures
