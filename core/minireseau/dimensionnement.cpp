#include "minireseau/dimensionnement.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>

#include "minireseau/production.h"
#include "ressource/transposition.h"

namespace merivo {

std::optional<OptimumGrille> chercherOptimum(const std::vector<std::vector<double>>& lpsp, const GrilleMoteur& axes,
                                             const CritereOptimum& c) {
    std::optional<OptimumGrille> garde;
    for (std::size_t i = 0; i < axes.champsKwc.size() && i < lpsp.size(); ++i)
        for (std::size_t j = 0; j < axes.stockagesKwh.size() && j < lpsp[i].size(); ++j) {
            const double l = lpsp[i][j];
            // Écrit en négation pour qu'une LPSP NaN ne soit jamais admissible.
            if (!(l <= c.lpspCible)) continue;
            const double champ = axes.champsKwc[i], stockage = axes.stockagesKwh[j];
            const double cout = champ * c.coutParKwc + stockage * c.coutParKwhUtile;
            if (!garde || cout < garde->coutProxy || (cout == garde->coutProxy && champ < garde->champKwc))
                garde = OptimumGrille{champ, stockage, l, cout};
        }
    return garde;
}

std::vector<std::string> detecterButees(const std::optional<OptimumGrille>& o, const GrilleMoteur& a) {
    std::vector<std::string> butees;
    if (!o || a.champsKwc.empty() || a.stockagesKwh.empty()) return butees;
    if (o->champKwc == a.champsKwc.front()) butees.push_back("champ_min");
    if (o->champKwc == a.champsKwc.back()) butees.push_back("champ_max");
    if (o->stockageKwh == a.stockagesKwh.front()) butees.push_back("stockage_min");
    if (o->stockageKwh == a.stockagesKwh.back()) butees.push_back("stockage_max");
    return butees;
}

TaillesConfiguration decalerCrans(const OptimumGrille& o, const GrilleMoteur& a, double crans) {
    auto pas = [](const std::vector<double>& axe) { return axe.size() >= 2 ? axe[1] - axe[0] : 0.0; };
    return {o.champKwc + crans * pas(a.champsKwc), o.stockageKwh + crans * pas(a.stockagesKwh)};
}

std::string niveauGlobal(const std::vector<std::string>& niveaux) {
    static const char* ordre[] = {"absent", "declare", "transporte", "modele", "mesure"};
    int rang = 5;
    for (const std::string& n : niveaux)
        for (int r = 0; r < 5; ++r)
            if (n == ordre[r]) rang = std::min(rang, r);
    return rang < 5 ? ordre[rang] : "sans_objet";
}

QualificationDonnees qualifierEntrees(const EntreesMoteur& e) {
    QualificationDonnees q;
    const bool cale = e.ressource.calage.has_value();
    const bool toutCompris = e.champ.conventionPr == "tout_compris";
    auto correction = [&](bool presente) { return presente ? "modele" : (toutCompris ? "sans_objet" : "absent"); };
    q.parMaillon = {
        {"ressource", cale ? "modele" : "declare"},
        {"annee_liante", e.horizon.annees == 1 ? "sans_objet" : (e.ressource.selectionContraignante ? "modele" : "declare")},
        {"calage", cale ? "transporte" : "sans_objet"},
        {"corrections_thermique", correction(e.corrections.thermique.has_value())},
        {"corrections_salissure", correction(e.corrections.salissure.has_value())},
        {"charge", "declare"},
        {"champ", "declare"},
        {"stockage", "declare"},
        {"groupe", e.groupe ? "declare" : "sans_objet"},
    };
    std::vector<std::string> niveaux;
    for (const auto& [maillon, niveau] : q.parMaillon)
        if (niveau != "sans_objet") niveaux.push_back(niveau);
    q.globale = niveauGlobal(niveaux);
    if (q.parMaillon[3].second == "absent")
        q.substitutions.push_back({"corrections_thermique", "ratio thermique", "facteur 1 (aucune correction thermique)"});
    if (q.parMaillon[4].second == "absent")
        q.substitutions.push_back({"corrections_salissure", "perte de salissure", "facteur 1 (aucune correction de salissure)"});
    return q;
}

namespace {

std::vector<double> fois(const std::vector<double>& serie, double k) {
    std::vector<double> r(serie.size());
    for (std::size_t i = 0; i < serie.size(); ++i) r[i] = serie[i] * k;
    return r;
}

double somme(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s;
}

// Cellules dont la part bridée par la puissance dépasse la cible de
// puissance : +∞ pour la recherche, la nappe affichée garde sa valeur.
std::vector<std::vector<double>> filtrer(const NappeBalayage& nappe, const CibleMinireseau& cible) {
    std::vector<std::vector<double>> m = nappe.lpsp;
    if (!cible.lpspPuissance) return m;
    for (std::size_t i = 0; i < m.size(); ++i)
        for (std::size_t j = 0; j < m[i].size(); ++j)
            if (nappe.partPuissance[i][j] > *cible.lpspPuissance) m[i][j] = std::numeric_limits<double>::infinity();
    return m;
}

}  // namespace

ResultatDimensionnement dimensionnerMinireseau(const EntreesMoteur& e, const OptionsCalcul& options) {
    const double annees = e.horizon.annees;
    verifierEntrees(e, annees);
    const int N = static_cast<int>(annees);
    auto verifierAnnulation = [&] {
        if (options.balayage.annulation && options.balayage.annulation->load()) throw CalculAnnule();
    };

    // La référence scalaire reste sur un seul fil, du début à la fin.
    const std::launch politique = options.mode == ModeBalayage::Scalaire ? std::launch::deferred : std::launch::async;
    const TranspositionRessource tr = transposerRessource(e.ressource);
    ResultatDimensionnement r;
    r.horizonAnnees = N;
    // Sans plan, les séries du site servent telles quelles, sans copie.
    std::vector<double> ghiCPlan, ghiTPlan;
    std::span<const double> ghiC = tr.contraignant.ghiSite, ghiT = tr.type.ghiSite;
    if (e.champ.plan) {
        const std::vector<double> f = facteursPoa(*e.champ.plan, e.champ.inclinaisonDeg);
        ghiCPlan = appliquerFacteursHoraires(tr.contraignant.ghiSite, tr.contraignant.mois(), f);
        ghiTPlan = appliquerFacteursHoraires(tr.type.ghiSite, tr.type.mois(), f);
        ghiC = ghiCPlan;
        ghiT = ghiTPlan;
        r.facteursPoaParMois = f;
    }
    const auto& moisC = tr.contraignant.mois();
    const auto& heuresC = tr.contraignant.heures();
    const auto& moisT = tr.type.mois();
    const auto& heuresT = tr.type.heures();
    const double anneesC = static_cast<double>(ghiC.size()) / 8760;
    const double anneesT = static_cast<double>(ghiT.size()) / 8760;

    // Les séries indépendantes se construisent côte à côte ; leurs refus
    // éventuels se relèvent dans l'ordre des étapes (PV, puis charge).
    const std::vector<double> echelles = echellesEffectives(e);
    std::vector<double> echellesBalayees{1};
    for (double s : echelles)
        if (s != 1 && std::find(echellesBalayees.begin(), echellesBalayees.end(), s) == echellesBalayees.end())
            echellesBalayees.push_back(s);
    auto fPv = std::async(politique, [&] { return productionParKwc(e.champ, e.corrections, ghiC, moisC, N, N); });
    std::vector<std::future<SerieCharge>> fCharges;
    for (double s : echellesBalayees)
        fCharges.push_back(std::async(politique, [&, s] { return serieChargeAnnee(e.charge, moisC, heuresC, N, s); }));
    auto fCharge1 = std::async(politique, [&] { return serieChargeAnnee(e.charge, moisC, heuresC, 1, 1); });
    const std::vector<double> pvKwc = fPv.get();
    std::vector<SerieCharge> chargesEchelle;
    for (auto& f : fCharges) chargesEchelle.push_back(f.get());
    const SerieCharge& chargeN = chargesEchelle[0];
    const SerieCharge charge1 = fCharge1.get();
    std::vector<std::span<const double>> charges;
    for (const SerieCharge& c : chargesEchelle) charges.push_back(c.serieKw);
    auto chargeEchelle = [&](double s) -> const std::vector<double>& {
        return chargesEchelle[std::find(echellesBalayees.begin(), echellesBalayees.end(), s) - echellesBalayees.begin()].serieKw;
    };

    std::vector<double> capacites;
    for (double s : e.grille.stockagesKwh) capacites.push_back(capaciteVieillie(s, e.stockage.vieillissementAnnuel, N));
    const StockageBalayage sb{e.stockage.etaCharge, e.stockage.etaDecharge, e.stockage.puissanceChargeMaxKw,
                              e.stockage.puissanceDechargeMaxKw};
    std::vector<NappeBalayage> nappes;
    if (options.mode == ModeBalayage::Scalaire) {
        for (const auto& c : charges) {
            verifierAnnulation();
            nappes.push_back(balayerScalaire(pvKwc, c, e.grille.champsKwc, capacites, sb));
        }
    } else {
        nappes = balayerRapide(pvKwc, charges, e.grille.champsKwc, capacites, sb, options.balayage);
        if (nappes.empty()) throw CalculAnnule();
    }
    verifierAnnulation();

    const CritereOptimum critere{e.cible.lpsp, e.selection.coutParKwc, e.selection.coutParKwhUtile};
    r.grilleLpsp = nappes[0].lpsp;
    r.optimumStrict = chercherOptimum(filtrer(nappes[0], e.cible), e.grille, critere);
    r.axesEnButee = detecterButees(r.optimumStrict, e.grille);
    for (double s : echelles) {
        if (s == 1) {
            r.sensibiliteCharge.push_back({s, r.optimumStrict});
            continue;
        }
        const std::size_t k = std::find(echellesBalayees.begin(), echellesBalayees.end(), s) - echellesBalayees.begin();
        r.sensibiliteCharge.push_back({s, chercherOptimum(filtrer(nappes[k], e.cible), e.grille, critere)});
    }

    r.productionJourneeKwParKwc = moyenneParHeure(pvKwc, heuresC);
    r.charge = {charge1.profilJourneeKw, charge1.energieJourSimuleeKwh, charge1.pointeKw};

    if (r.optimumStrict) {
        const StockageMinireseau& st = e.stockage;
        const std::optional<double> pC = st.puissanceChargeMaxKw, pD = st.puissanceDechargeMaxKw;
        const TaillesConfiguration tailles =
            decalerCrans(*r.optimumStrict, e.grille, e.selection.margeCransRecommandation.value_or(1));
        ConfigurationRetenue c;
        c.champKwc = tailles.champKwc;
        c.stockageKwh = tailles.stockageKwh;
        const std::vector<double> pv = fois(pvKwc, c.champKwc);
        const double cap = capaciteVieillie(c.stockageKwh, st.vieillissementAnnuel, N);
        // Répartitions, relevé, bilans et épreuves sont indépendants : ils se
        // jouent côte à côte, chacun avec les opérations du pas commun.
        auto fHors = std::async(politique, [&] {
            return simulerStockage(pv, chargeN.serieKw, cap, st.etaCharge, st.etaDecharge, pC, pD);
        });
        auto fVecu = std::async(politique, [&] {
            return simulerStockageGroupe(pv, chargeN.serieKw, cap, st.etaCharge, st.etaDecharge, e.groupe, pC, pD);
        });
        EntreeReleve er;
        er.pvKw = pv;
        er.chargeKw = chargeN.serieKw;
        er.mois = moisC;
        er.heures = heuresC;
        er.capaciteUtileKwh = cap;
        er.etaCharge = st.etaCharge;
        er.etaDecharge = st.etaDecharge;
        er.puissanceChargeMaxKw = pC;
        er.puissanceDechargeMaxKw = pD;
        er.groupe = e.groupe;
        er.periode = {e.ressource.enregistrementContraignant.periode.debut,
                      e.ressource.enregistrementContraignant.periode.fin};
        er.anneeHorizon = N;
        auto fReleve = std::async(politique, [&] { return simulerReleve(er).releve; });
        auto bilanAnnee = [&](int x) {
            std::vector<double> pvT = productionParKwc(e.champ, e.corrections, ghiT, moisT, x, N);
            for (double& v : pvT) v *= c.champKwc;
            const SerieCharge chT = serieChargeAnnee(e.charge, moisT, heuresT, x, 1);
            const double capX = capaciteVieillie(c.stockageKwh, st.vieillissementAnnuel, x);
            const TotauxDispatch t = simulerStockageGroupe(pvT, chT.serieKw, capX, st.etaCharge, st.etaDecharge, e.groupe, pC, pD);
            BilanAnnuelRetenue b;
            b.annee = x;
            const double production = somme(pvT);
            b.productionKwhAn = production / anneesT;
            b.ecretageKwhAn = t.ecretageKwh / anneesT;
            b.ecretagePctProduction = production > 0 ? 100 * b.ecretageKwhAn / b.productionKwhAn : 0;
            b.energieDechargeeKwhAn = t.energieDechargeeKwh / anneesT;
            return b;
        };
        auto fBilan1 = std::async(politique, bilanAnnee, 1);
        auto fBilanN = std::async(politique, bilanAnnee, N);
        std::vector<std::future<EpreuveCharge>> fEpreuves;
        for (double s : echelles)
            fEpreuves.push_back(std::async(politique, [&, s] {
                const std::vector<double>& ch = chargeEchelle(s);
                const TotauxDispatch h = simulerStockage(pv, ch, cap, st.etaCharge, st.etaDecharge, pC, pD);
                const TotauxDispatch v = simulerStockageGroupe(pv, ch, cap, st.etaCharge, st.etaDecharge, e.groupe, pC, pD);
                return EpreuveCharge{s, h.lpsp, v.lpsp};
            }));

        const TotauxDispatch hors = fHors.get();
        const TotauxDispatch vecu = fVecu.get();
        c.lpspHorsGroupe = hors.lpsp;
        c.lpspVecu = vecu.lpsp;
        const double servi = vecu.demandeKwh - vecu.energieNonServieKwh;
        c.partGroupe = servi > 0 ? vecu.serviGroupeKwh / servi : 0;
        c.nonServieEnergieKwhAn = vecu.nonServieEnergieKwh / anneesC;
        c.nonServiePuissanceKwhAn = vecu.nonServiePuissanceKwh / anneesC;
        c.ecreteSaturationKwhAn = vecu.ecreteSaturationKwh / anneesC;
        c.ecretePuissanceKwhAn = vecu.ecretePuissanceKwh / anneesC;
        c.serviGroupeKwhAn = vecu.serviGroupeKwh / anneesC;
        c.dissipeGroupeKwhAn = vecu.dissipeGroupeKwh / anneesC;
        c.chargeGroupeKwhAn = vecu.chargeGroupeKwh / anneesC;
        c.heuresGroupeAn = vecu.heuresGroupe / anneesC;
        c.demarragesGroupeAn = vecu.demarragesGroupe / anneesC;
        c.demandeKwhAn = vecu.demandeKwh / anneesC;
        c.energieChargeeKwhAn = vecu.energieChargeeKwh / anneesC;
        c.energieDechargeeKwhAn = vecu.energieDechargeeKwh / anneesC;
        c.releve = fReleve.get();
        c.bilanAnnee1 = fBilan1.get();
        c.bilanAnneeDerniere = fBilanN.get();
        for (auto& f : fEpreuves) c.epreuveCharge.push_back(f.get());
        verifierAnnulation();
        r.retenue = std::move(c);
    }

    if (e.ressource.calage) r.kParSaison = facteursParSaison(*e.ressource.calage);
    r.hepCaleeParMois = tr.climatologieCaleeHep;
    r.hepAnnuelleReconstituee = e.ressource.hepAnnuelleReconstituee;
    r.qualification = qualifierEntrees(e);
    return r;
}

}  // namespace merivo
