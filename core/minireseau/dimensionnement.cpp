#include "minireseau/dimensionnement.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "commun/annulation.h"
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

// Les étapes indépendantes se jouent côte à côte sur le pool de travail ;
// la référence scalaire les joue l'une après l'autre et reste ainsi sur un
// seul fil du début à la fin. Dans les deux cas, le refus relevé est celui
// de la première étape en échec dans l'ordre de la liste.
class Deroulement {
public:
    explicit Deroulement(const OptionsCalcul& options) : jeton_(options.balayage.annulation) {
        if (options.mode == ModeBalayage::Scalaire) return;
        pool_ = options.pool ? options.pool : &poolPropre_.emplace();
    }

    void pourChaque(std::size_t n, const std::function<void(std::size_t)>& etape) const {
        if (pool_) {
            pool_->pourChaque(n, etape);
            return;
        }
        for (std::size_t i = 0; i < n; ++i) etape(i);
    }

    void verifierAnnulation() const { merivo::verifierAnnulation(jeton_); }

private:
    std::stop_token jeton_;
    std::optional<PoolTravail> poolPropre_;
    PoolTravail* pool_ = nullptr;
};

// Éclairement des deux enregistrements au site, puis au plan des panneaux
// quand l'étude en donne un ; sans plan, les séries du site servent telles
// quelles, sans copie.
struct SeriesSite {
    TranspositionRessource transposition;
    std::optional<std::vector<double>> facteursPoa;
    std::vector<double> ghiPlanContraignant, ghiPlanType;

    std::span<const double> ghiContraignant() const {
        return facteursPoa ? std::span<const double>(ghiPlanContraignant) : transposition.contraignant.ghiSite;
    }
    std::span<const double> ghiType() const {
        return facteursPoa ? std::span<const double>(ghiPlanType) : transposition.type.ghiSite;
    }
    const std::vector<std::int32_t>& moisContraignant() const { return transposition.contraignant.mois(); }
    const std::vector<std::int32_t>& heuresContraignant() const { return transposition.contraignant.heures(); }
    const std::vector<std::int32_t>& moisType() const { return transposition.type.mois(); }
    const std::vector<std::int32_t>& heuresType() const { return transposition.type.heures(); }
    // Durées des enregistrements en années de 8 760 heures : les énergies
    // retenues se rapportent à l'année par ce nombre.
    double anneesContraignant() const { return static_cast<double>(ghiContraignant().size()) / 8760; }
    double anneesType() const { return static_cast<double>(ghiType().size()) / 8760; }
};

SeriesSite preparerSite(const EntreesMoteur& e) {
    SeriesSite s{transposerRessource(e.ressource), std::nullopt, {}, {}};
    if (e.champ.plan) {
        std::vector<double> f = facteursPoa(*e.champ.plan, e.champ.inclinaisonDeg);
        const SerieSite& c = s.transposition.contraignant;
        const SerieSite& t = s.transposition.type;
        s.ghiPlanContraignant = appliquerFacteursHoraires(c.ghiSite, c.mois(), f);
        s.ghiPlanType = appliquerFacteursHoraires(t.ghiSite, t.mois(), f);
        s.facteursPoa = std::move(f);
    }
    return s;
}

// Échelles de charge demandées (dans l'ordre de l'étude, doublons compris) et
// échelles balayées : 1 d'abord, la nappe principale, puis chaque autre
// échelle une seule fois.
struct EchellesCharge {
    std::vector<double> demandees;
    std::vector<double> balayees{1};

    explicit EchellesCharge(const EntreesMoteur& e) : demandees(echellesEffectives(e)) {
        for (double s : demandees)
            if (s != 1 && std::find(balayees.begin(), balayees.end(), s) == balayees.end()) balayees.push_back(s);
    }
    std::size_t indice(double s) const {
        return static_cast<std::size_t>(std::find(balayees.begin(), balayees.end(), s) - balayees.begin());
    }
};

// Séries du balayage sur l'enregistrement contraignant aux conditions de la
// dernière année : production par kWc, charge à chaque échelle balayée ; et
// la charge de la première année, que montre le résultat.
struct SeriesBalayage {
    std::vector<double> pvParKwc;
    std::vector<SerieCharge> chargesEchelle;  // dans l'ordre des échelles balayées
    SerieCharge chargeAnnee1;

    std::vector<std::span<const double>> charges() const {
        std::vector<std::span<const double>> c;
        for (const SerieCharge& s : chargesEchelle) c.push_back(s.serieKw);
        return c;
    }
};

SeriesBalayage construireSeries(const EntreesMoteur& e, const SeriesSite& site, const EchellesCharge& echelles,
                                const Deroulement& deroulement) {
    const int N = static_cast<int>(e.horizon.annees);
    const auto& mois = site.moisContraignant();
    const auto& heures = site.heuresContraignant();
    const std::size_t nEchelles = echelles.balayees.size();
    SeriesBalayage s;
    s.chargesEchelle.resize(nEchelles);
    // Étape 0 : PV ; 1 à n : charges des échelles ; n + 1 : charge de l'année 1.
    deroulement.pourChaque(nEchelles + 2, [&](std::size_t k) {
        if (k == 0)
            s.pvParKwc = productionParKwc(e.champ, e.corrections, site.ghiContraignant(), mois, N, N);
        else if (k <= nEchelles)
            s.chargesEchelle[k - 1] = serieChargeAnnee(e.charge, mois, heures, N, echelles.balayees[k - 1]);
        else
            s.chargeAnnee1 = serieChargeAnnee(e.charge, mois, heures, 1, 1);
    });
    return s;
}

std::vector<NappeBalayage> balayerGrille(const EntreesMoteur& e, const SeriesBalayage& series,
                                         const OptionsCalcul& options, const Deroulement& deroulement) {
    const int N = static_cast<int>(e.horizon.annees);
    std::vector<double> capacites;
    for (double s : e.grille.stockagesKwh) capacites.push_back(capaciteVieillie(s, e.stockage.vieillissementAnnuel, N));
    const StockageBalayage sb{e.stockage.etaCharge, e.stockage.etaDecharge, e.stockage.puissanceChargeMaxKw,
                              e.stockage.puissanceDechargeMaxKw};
    std::vector<NappeBalayage> nappes;
    if (options.mode == ModeBalayage::Scalaire) {
        for (const auto& c : series.charges()) {
            deroulement.verifierAnnulation();
            nappes.push_back(balayerScalaire(series.pvParKwc, c, e.grille.champsKwc, capacites, sb));
        }
    } else {
        nappes = balayerRapide(series.pvParKwc, series.charges(), e.grille.champsKwc, capacites, sb, options.balayage);
    }
    deroulement.verifierAnnulation();
    return nappes;
}

// Optimum strict sur la nappe principale, axes en butée, puis optimum de
// chaque échelle demandée (une échelle 1 reprend l'optimum strict).
void chercherOptima(ResultatDimensionnement& r, const EntreesMoteur& e, const std::vector<NappeBalayage>& nappes,
                    const EchellesCharge& echelles) {
    const CritereOptimum critere{e.cible.lpsp, e.selection.coutParKwc, e.selection.coutParKwhUtile};
    r.grilleLpsp = nappes[0].lpsp;
    r.optimumStrict = chercherOptimum(filtrer(nappes[0], e.cible), e.grille, critere);
    r.axesEnButee = detecterButees(r.optimumStrict, e.grille);
    for (double s : echelles.demandees) {
        if (s == 1) {
            r.sensibiliteCharge.push_back({s, r.optimumStrict});
            continue;
        }
        const NappeBalayage& nappe = nappes[echelles.indice(s)];
        r.sensibiliteCharge.push_back({s, chercherOptimum(filtrer(nappe, e.cible), e.grille, critere)});
    }
}

// Énergies de la répartition avec groupe rapportées à l'année de
// l'enregistrement contraignant.
void noterRepartitions(ConfigurationRetenue& c, const TotauxDispatch& hors, const TotauxDispatch& vecu, double annees) {
    c.lpspHorsGroupe = hors.lpsp;
    c.lpspVecu = vecu.lpsp;
    const double servi = vecu.demandeKwh - vecu.energieNonServieKwh;
    c.partGroupe = servi > 0 ? vecu.serviGroupeKwh / servi : 0;
    c.nonServieEnergieKwhAn = vecu.nonServieEnergieKwh / annees;
    c.nonServiePuissanceKwhAn = vecu.nonServiePuissanceKwh / annees;
    c.ecreteSaturationKwhAn = vecu.ecreteSaturationKwh / annees;
    c.ecretePuissanceKwhAn = vecu.ecretePuissanceKwh / annees;
    c.serviGroupeKwhAn = vecu.serviGroupeKwh / annees;
    c.dissipeGroupeKwhAn = vecu.dissipeGroupeKwh / annees;
    c.chargeGroupeKwhAn = vecu.chargeGroupeKwh / annees;
    c.heuresGroupeAn = vecu.heuresGroupe / annees;
    c.demarragesGroupeAn = vecu.demarragesGroupe / annees;
    c.demandeKwhAn = vecu.demandeKwh / annees;
    c.energieChargeeKwhAn = vecu.energieChargeeKwh / annees;
    c.energieDechargeeKwhAn = vecu.energieDechargeeKwh / annees;
}

// Bilan de l'année `x` de la configuration, avec groupe, sur l'enregistrement
// type.
BilanAnnuelRetenue bilanAnnee(const EntreesMoteur& e, const SeriesSite& site, const ConfigurationRetenue& c, int x) {
    const int N = static_cast<int>(e.horizon.annees);
    const StockageMinireseau& st = e.stockage;
    std::vector<double> pvT = productionParKwc(e.champ, e.corrections, site.ghiType(), site.moisType(), x, N);
    for (double& v : pvT) v *= c.champKwc;
    const SerieCharge chT = serieChargeAnnee(e.charge, site.moisType(), site.heuresType(), x, 1);
    const double capX = capaciteVieillie(c.stockageKwh, st.vieillissementAnnuel, x);
    const TotauxDispatch t = simulerStockageGroupe(pvT, chT.serieKw, capX, st.etaCharge, st.etaDecharge, e.groupe,
                                                   st.puissanceChargeMaxKw, st.puissanceDechargeMaxKw);
    const double anneesT = site.anneesType();
    BilanAnnuelRetenue b;
    b.annee = x;
    const double production = somme(pvT);
    b.productionKwhAn = production / anneesT;
    b.ecretageKwhAn = t.ecretageKwh / anneesT;
    b.ecretagePctProduction = production > 0 ? 100 * b.ecretageKwhAn / b.productionKwhAn : 0;
    b.energieDechargeeKwhAn = t.energieDechargeeKwh / anneesT;
    return b;
}

// La configuration recommandée, quelques crans au-dessus de l'optimum,
// rejouée sur l'enregistrement contraignant sans puis avec groupe, en relevé
// détaillé, en bilans des années 1 et N, et sous chaque échelle de charge.
// Ces répartitions sont indépendantes : elles se jouent côte à côte, chacune
// avec les opérations du pas commun.
ConfigurationRetenue simulerRetenue(const EntreesMoteur& e, const SeriesSite& site, const SeriesBalayage& series,
                                    const EchellesCharge& echelles, const OptimumGrille& optimum,
                                    const Deroulement& deroulement) {
    const int N = static_cast<int>(e.horizon.annees);
    const StockageMinireseau& st = e.stockage;
    const std::optional<double> pC = st.puissanceChargeMaxKw, pD = st.puissanceDechargeMaxKw;
    const TaillesConfiguration tailles = decalerCrans(optimum, e.grille, e.selection.margeCransRecommandation.value_or(1));
    ConfigurationRetenue c;
    c.champKwc = tailles.champKwc;
    c.stockageKwh = tailles.stockageKwh;
    const std::vector<double> pv = fois(series.pvParKwc, c.champKwc);
    const double cap = capaciteVieillie(c.stockageKwh, st.vieillissementAnnuel, N);
    const std::vector<double>& chargeN = series.chargesEchelle[0].serieKw;

    EntreeReleve er;
    er.pvKw = pv;
    er.chargeKw = chargeN;
    er.mois = site.moisContraignant();
    er.heures = site.heuresContraignant();
    er.capaciteUtileKwh = cap;
    er.etaCharge = st.etaCharge;
    er.etaDecharge = st.etaDecharge;
    er.puissanceChargeMaxKw = pC;
    er.puissanceDechargeMaxKw = pD;
    er.groupe = e.groupe;
    er.periode = {e.ressource.enregistrementContraignant.periode.debut,
                  e.ressource.enregistrementContraignant.periode.fin};
    er.anneeHorizon = N;

    TotauxDispatch hors, vecu;
    c.epreuveCharge.resize(echelles.demandees.size());
    enum Etape : std::size_t { Hors, Vecu, Detail, BilanPremiere, BilanDerniere, Epreuves };
    deroulement.pourChaque(Epreuves + echelles.demandees.size(), [&](std::size_t k) {
        switch (k) {
            case Hors: hors = simulerStockage(pv, chargeN, cap, st.etaCharge, st.etaDecharge, pC, pD); return;
            case Vecu:
                vecu = simulerStockageGroupe(pv, chargeN, cap, st.etaCharge, st.etaDecharge, e.groupe, pC, pD);
                return;
            case Detail: c.releve = simulerReleve(er).releve; return;
            case BilanPremiere: c.bilanAnnee1 = bilanAnnee(e, site, c, 1); return;
            case BilanDerniere: c.bilanAnneeDerniere = bilanAnnee(e, site, c, N); return;
            default: {
                const double s = echelles.demandees[k - Epreuves];
                const std::vector<double>& ch = series.chargesEchelle[echelles.indice(s)].serieKw;
                const TotauxDispatch h = simulerStockage(pv, ch, cap, st.etaCharge, st.etaDecharge, pC, pD);
                const TotauxDispatch v = simulerStockageGroupe(pv, ch, cap, st.etaCharge, st.etaDecharge, e.groupe, pC, pD);
                c.epreuveCharge[k - Epreuves] = EpreuveCharge{s, h.lpsp, v.lpsp};
            }
        }
    });
    noterRepartitions(c, hors, vecu, site.anneesContraignant());
    deroulement.verifierAnnulation();
    return c;
}

// Ce que le résultat rapporte de la ressource et de la charge telles que le
// calcul les a vues.
void decrireEntrees(ResultatDimensionnement& r, const EntreesMoteur& e, const SeriesSite& site,
                    const SeriesBalayage& series) {
    r.facteursPoaParMois = site.facteursPoa;
    r.productionJourneeKwParKwc = moyenneParHeure(series.pvParKwc, site.heuresContraignant());
    const SerieCharge& c1 = series.chargeAnnee1;
    r.charge = {c1.profilJourneeKw, c1.energieJourSimuleeKwh, c1.pointeKw};
    if (e.ressource.calage) r.kParSaison = facteursParSaison(*e.ressource.calage);
    r.hepCaleeParMois = site.transposition.climatologieCaleeHep;
    r.hepAnnuelleReconstituee = e.ressource.hepAnnuelleReconstituee;
}

}  // namespace

ResultatDimensionnement dimensionnerMinireseau(const EntreesMoteur& e, const OptionsCalcul& options) {
    verifierEntrees(e, e.horizon.annees);
    const Deroulement deroulement(options);
    const SeriesSite site = preparerSite(e);
    const EchellesCharge echelles(e);
    const SeriesBalayage series = construireSeries(e, site, echelles, deroulement);
    const std::vector<NappeBalayage> nappes = balayerGrille(e, series, options, deroulement);

    ResultatDimensionnement r;
    r.horizonAnnees = static_cast<int>(e.horizon.annees);
    chercherOptima(r, e, nappes, echelles);
    if (r.optimumStrict) r.retenue = simulerRetenue(e, site, series, echelles, *r.optimumStrict, deroulement);
    decrireEntrees(r, e, site, series);
    r.qualification = qualifierEntrees(e);
    return r;
}

}  // namespace merivo
