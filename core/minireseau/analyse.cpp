#include "minireseau/analyse.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "minireseau/messages.h"

namespace merivo {

namespace {
const double infini = std::numeric_limits<double>::infinity();
}

std::vector<PointGrille> pointsGrille(const std::vector<std::vector<double>>& lpsp, const GrilleMoteur& axes,
                                      double coutParKwc, double coutParKwhUtile) {
    std::vector<PointGrille> points;
    for (std::size_t i = 0; i < axes.champsKwc.size(); ++i)
        for (std::size_t j = 0; j < axes.stockagesKwh.size(); ++j) {
            const double l = i < lpsp.size() && j < lpsp[i].size() ? lpsp[i][j] : infini;
            const double c = axes.champsKwc[i], s = axes.stockagesKwh[j];
            points.push_back({c, s, l, c * coutParKwc + s * coutParKwhUtile});
        }
    return points;
}

std::vector<PointGrille> frontPareto(const std::vector<PointGrille>& points) {
    std::vector<PointGrille> tries = points;
    std::stable_sort(tries.begin(), tries.end(), [](const PointGrille& a, const PointGrille& b) {
        if (a.cout != b.cout) return a.cout < b.cout;
        return a.lpsp < b.lpsp;
    });
    std::vector<PointGrille> front;
    double meilleure = infini;
    for (const PointGrille& p : tries)
        if (p.lpsp < meilleure) {
            front.push_back(p);
            meilleure = p.lpsp;
        }
    return front;
}

std::optional<PointGrille> moinsCherSousCible(const std::vector<PointGrille>& points, double cible) {
    std::optional<PointGrille> garde;
    for (const PointGrille& p : points) {
        if (!(p.lpsp <= cible)) continue;
        if (!garde || p.cout < garde->cout || (p.cout == garde->cout && p.lpsp < garde->lpsp)) garde = p;
    }
    return garde;
}

std::vector<double> echelleCibles(double cible) {
    std::vector<double> v{0.1, 0.05, 0.02, 0.01, 0.005, 0.001};
    if (std::find(v.begin(), v.end(), cible) == v.end()) v.push_back(cible);
    std::sort(v.begin(), v.end(), std::greater<double>());
    return v;
}

std::string cranMarge(double lpsp, double cible) {
    const double t = std::max(cible, 1e-9);
    auto classe = [](double r, const char* fort, const char* marque, const char* net, const char* pres) {
        return std::string(r > 6 ? fort : r > 3 ? marque : r > 1.5 ? net : pres);
    };
    if (lpsp <= cible) return classe(t / std::max(lpsp, 1e-9), "tient_fort", "tient_marque", "tient_net", "tient_pres");
    return classe(lpsp / t, "manque_fort", "manque_marque", "manque_net", "manque_pres");
}

std::vector<std::vector<CelluleNappe>> nappeAnnotee(const std::vector<std::vector<double>>& lpsp,
                                                    const GrilleMoteur& axes, double cible) {
    std::vector<std::vector<CelluleNappe>> nappe;
    for (std::size_t i = 0; i < lpsp.size() && i < axes.champsKwc.size(); ++i) {
        std::vector<CelluleNappe> ligne;
        for (std::size_t j = 0; j < lpsp[i].size() && j < axes.stockagesKwh.size(); ++j) {
            const double l = lpsp[i][j];
            ligne.push_back({axes.champsKwc[i], axes.stockagesKwh[j], l, l <= cible, cranMarge(l, cible)});
        }
        nappe.push_back(std::move(ligne));
    }
    return nappe;
}

std::vector<SegmentFrontiere> frontiereNappe(const std::vector<std::vector<bool>>& v) {
    std::vector<SegmentFrontiere> segments;
    for (std::size_t i = 0; i < v.size(); ++i)
        for (std::size_t j = 0; j < v[i].size(); ++j) {
            if (i + 1 < v.size() && j < v[i + 1].size() && v[i + 1][j] != v[i][j]) segments.push_back({"horizontale", i, j});
            if (j + 1 < v[i].size() && v[i][j + 1] != v[i][j]) segments.push_back({"verticale", i, j});
        }
    return segments;
}

int rangNiveauAvertissement(const std::string& niveau) {
    if (niveau == "erreur") return 0;
    if (niveau == "attention") return 1;
    return 2;
}

std::string etapeParMaillon(const std::string& maillon) {
    if (maillon == "charge" || maillon == "champ" || maillon == "stockage" || maillon == "groupe") return maillon;
    return "site";
}

std::vector<Avertissement> listerAvertissements(const ResultatDimensionnement& r, const ContexteAvertissements& etude,
                                                const std::optional<std::string>& fraicheur, double cible) {
    using json = nlohmann::ordered_json;
    std::vector<Avertissement> a;
    auto ajouter = [&](std::string code, std::string niveau, std::optional<std::string> etape, json p = json::object()) {
        a.push_back({std::move(code), std::move(niveau), std::move(etape), std::move(p)});
    };
    if (!r.retenue) ajouter("sans_config", "erreur", "simulation");
    if (!r.axesEnButee.empty()) {
        std::string axes;
        for (const std::string& b : r.axesEnButee) axes += (axes.empty() ? "" : ",") + b;
        ajouter("butee", "attention", "simulation", json{{"axes", axes}});
    }
    if (fraicheur && *fraicheur != "frais") ajouter("fraicheur_" + *fraicheur, "attention", std::nullopt);
    if (etude.couvert == false) ajouter("hors_domaine", "attention", "site");
    if (etude.mode == "cale" && etude.confianceGhi == "incertitude_elevee") ajouter("calage_incertain", "attention", "site");
    for (const auto& [maillon, niveau] : r.qualification.parMaillon)
        if (niveau == "absent") ajouter("maillon_absent", "attention", etapeParMaillon(maillon), json{{"maillon", maillon}});
    for (const SubstitutionDonnee& s : r.qualification.substitutions)
        ajouter("substitution", "information", etapeParMaillon(s.maillon),
                json{{"maillon", s.maillon}, {"manquant", s.manquant}, {"remplace", s.remplace}});
    if (r.retenue) {
        const ConfigurationRetenue& c = *r.retenue;
        std::optional<EpreuveCharge> ecartee;
        for (const EpreuveCharge& e : c.epreuveCharge)
            if (e.echelle > 1 && e.lpspVecu > cible && (!ecartee || e.echelle < ecartee->echelle)) ecartee = e;
        if (ecartee)
            ajouter("charge_ecartee", "attention", "simulation", json{{"echelle", ecartee->echelle}, {"lpsp", ecartee->lpspVecu}});
        if (c.releve.parAnnee.size() > 1) {
            std::string mois;
            int nombreMois = 0;
            for (const BilanMoisReleve& m : c.releve.parMois)
                if (m.pire && m.pire->lpsp > cible) {
                    mois += (mois.empty() ? "" : ",") + std::to_string(m.mois);
                    ++nombreMois;
                }
            if (nombreMois > 0) ajouter("mois_au_dela", "information", std::nullopt, json{{"nombre", nombreMois}, {"mois", mois}});
        }
        const auto carburant = bilanCarburantRetenue(etude.economie.groupe, c);
        if (carburant && carburant->echoue()) ajouter("carburant_refus", "erreur", "groupe", json{{"motif", carburant->message()}});
        const auto eco = deriverEconomie(etude.economie, c);
        if (!eco) ajouter("lcoe_absent", "information", "couts");
        else if (eco->echoue()) ajouter("lcoe_refus", "erreur", "couts", json{{"motif", eco->message()}});
        else if (etude.economie.groupe && !eco->valeur().carburantCompte) ajouter("carburant_non_compte", "information", "groupe");
    }
    std::stable_sort(a.begin(), a.end(), [](const Avertissement& x, const Avertissement& y) {
        return rangNiveauAvertissement(x.niveau) < rangNiveauAvertissement(y.niveau);
    });
    return a;
}

int compterAvertissements(const std::vector<Avertissement>& a) {
    return static_cast<int>(std::count_if(a.begin(), a.end(), [](const Avertissement& x) { return x.niveau != "information"; }));
}

}  // namespace merivo
