/*
 * Decides which figures a mini-grid result has and builds one on request by name. A single table
 * pairs each name with a presence test; both the list of names and the drawing function consult
 * it, so a listed figure can be drawn and an unlisted one yields nothing. Those tests also guard
 * the optional parts of the result that the drawing code dereferences afterwards. The cost and
 * reliability points are computed afresh from the study's current costs at each call.
 */
#include "figures/resultat.h"

#include <algorithm>

#include "figures/graphiques.h"
#include "figures/instances.h"
#include "minireseau/lecture_releve.h"

namespace merivo::figures {

namespace {

// Stops at the first positive cell; a map of zeros gives false, which leaves out a figure that
// would have nothing to show.
bool nonServieQuelquePart(const Carte& carte) {
    for (const auto& ligne : carte)
        for (double v : ligne)
            if (v > 0) return true;
    return false;
}

// Chaque figure d'un résultat : son nom et la condition qui la fait exister.
struct Possede {
    const char* nom;
    bool (*present)(const ResultatDimensionnement&);
};

// The row order is the order returned by nomsFiguresResultat. Each test checks retenue before
// reading its record, and the lambdas capture nothing, which lets them convert to plain function
// pointers.
constexpr Possede figuresPossibles[] = {
    {"nappe", [](const ResultatDimensionnement&) { return true; }},
    {"defaillance-mois", [](const ResultatDimensionnement& r) { return r.retenue.has_value(); }},
    {"defaillance-annees", [](const ResultatDimensionnement& r) { return r.retenue && r.retenue->releve.parAnnee.size() > 1; }},
    {"carte-non-servie",
     [](const ResultatDimensionnement& r) { return r.retenue && nonServieQuelquePart(r.retenue->releve.carteNonServieKwh); }},
    {"semaine", [](const ResultatDimensionnement& r) { return r.retenue && r.retenue->releve.semaineCritique.has_value(); }},
    {"batterie-niveaux", [](const ResultatDimensionnement& r) { return r.retenue && r.retenue->releve.stockage.has_value(); }},
    {"batterie-carte", [](const ResultatDimensionnement& r) { return r.retenue && r.retenue->releve.carteEtatCharge.has_value(); }},
    {"groupe-charge", [](const ResultatDimensionnement& r) { return r.retenue && r.retenue->releve.groupe.has_value(); }},
    {"frontiere", [](const ResultatDimensionnement&) { return true; }},
};

std::optional<TaillesConfiguration> taillesRetenue(const ResultatDimensionnement& r) {
    if (!r.retenue) return std::nullopt;
    return TaillesConfiguration{r.retenue->champKwc, r.retenue->stockageKwh};
}

}  // namespace

PointsEtFront pointsEtFront(const ResultatRange& range, const EtudeFigures& etude) {
    const auto& r = range.resultat;
    PointsEtFront pf;
    pf.points = pointsGrille(r.grilleLpsp, range.grille, etude.coutParKwc, etude.coutParKwhUtile);
    pf.front = frontPareto(pf.points);
    if (const auto t = taillesRetenue(r)) {
        // Sizes are compared with exact equality, so the retained configuration is found only if
        // it carries the very values of the grid. Otherwise pf.retenue stays empty, as it does
        // without a retained configuration.
        const auto it = std::find_if(pf.points.begin(), pf.points.end(), [&](const PointGrille& p) {
            return p.champKwc == t->champKwc && p.stockageKwh == t->stockageKwh;
        });
        if (it != pf.points.end()) pf.retenue = *it;
    }
    return pf;
}

std::vector<std::string> nomsFiguresResultat(const ResultatRange& range) {
    std::vector<std::string> noms;
    for (const auto& f : figuresPossibles)
        if (f.present(range.resultat)) noms.emplace_back(f.nom);
    return noms;
}

std::optional<Figure> figureResultat(std::string_view nom, const ResultatRange& range, const EtudeFigures& etude,
                                     double largeur) {
    const auto& r = range.resultat;
    const auto possible = std::find_if(std::begin(figuresPossibles), std::end(figuresPossibles),
                                       [&](const Possede& p) { return nom == p.nom; });
    // A known name whose test fails is treated like an unknown one.
    if (possible == std::end(figuresPossibles) || !possible->present(r)) return std::nullopt;
    const double cible = range.cible.lpsp;

    if (nom == "nappe") {
        std::optional<TaillesConfiguration> optimum;
        if (r.optimumStrict) optimum = TaillesConfiguration{r.optimumStrict->champKwc, r.optimumStrict->stockageKwh};
        return nappeLpsp({&r.grilleLpsp, &range.grille, cible, taillesRetenue(r), optimum}, largeur);
    }
    if (nom == "frontiere") {
        auto pf = pointsEtFront(range, etude);
        return graphiqueCoutFiabilite({std::move(pf.front), pf.retenue, cible, etude.monnaie}, largeur);
    }

    // Only names whose test requires retenue get this far, as "nappe" and "frontiere" have already
    // returned; a new figure that can exist without it must be handled above.
    const Releve& releve = r.retenue->releve;
    // The flag tells the chart whether the record has at least two complete years.
    if (nom == "defaillance-mois") return graphiqueLpspMensuel(releve.parMois, cible, anneesCompletes(releve).size() >= 2, largeur);
    if (nom == "defaillance-annees") return graphiqueLpspAnnuel(releve, cible, largeur);
    if (nom == "carte-non-servie") return carteHoraireNonServie(releve.carteNonServieKwh, largeur);
    if (nom == "semaine") {
        // Stays empty for a system without storage, so the week is drawn without a capacity.
        std::optional<double> capacite;
        if (releve.stockage) capacite = releve.stockage->capaciteKwh;
        return graphiqueSemaineCritique(*releve.semaineCritique, capacite, releve.groupe.has_value(), largeur);
    }
    if (nom == "batterie-niveaux") return histogrammeEtatCharge(*releve.stockage, largeur);
    if (nom == "batterie-carte") return carteHoraireEtatCharge(*releve.carteEtatCharge, largeur);
    // By elimination this is "groupe-charge". A name added to the table needs its own branch
    // above, or it would end here and dereference groupe.
    return histogrammeChargeGroupe(*releve.groupe, largeur);
}

}  // namespace merivo::figures
