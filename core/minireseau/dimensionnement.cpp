#include "minireseau/dimensionnement.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <cmath>
#include <functional>
#include <limits>

#include "commun/annulation.h"
#include "commun/chantier.h"
#include "minireseau/production.h"
#include "minireseau/recherche_optimum.h"
#include "minireseau/tampons_calcul.h"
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
    PoolTravail* pool() const { return pool_; }

private:
    std::stop_token jeton_;
    std::optional<PoolTravail> poolPropre_;
    PoolTravail* pool_ = nullptr;
};

// Éclairement des deux enregistrements au site, puis au plan des panneaux
// quand l'étude en donne un, écrit dans les séries gardées. Quand les deux
// enregistrements sont la même séquence (le cas d'une capsule), une seule
// série sert aux deux : mêmes entrées, mêmes opérations, mêmes valeurs.
struct SeriesSite {
    TranspositionRessource transposition;  // climatologie et séquences, sans leurs séries
    std::optional<std::vector<double>> facteursPoa;
    std::span<const double> ghiContraignant, ghiType;
    bool memeSequence = false;

    const std::vector<std::int32_t>& moisContraignant() const { return transposition.contraignant.mois(); }
    const std::vector<std::int32_t>& heuresContraignant() const { return transposition.contraignant.heures(); }
    const std::vector<std::int32_t>& moisType() const { return transposition.type.mois(); }
    const std::vector<std::int32_t>& heuresType() const { return transposition.type.heures(); }
    // Durées des enregistrements en années de 8 760 heures : les énergies
    // retenues se rapportent à l'année par ce nombre.
    double anneesContraignant() const { return static_cast<double>(ghiContraignant.size()) / 8760; }
    double anneesType() const { return static_cast<double>(ghiType.size()) / 8760; }
};

SeriesSite preparerSite(const EntreesMoteur& e, TamponsCalcul& t) {
    SeriesSite s{transposerClimatologie(e.ressource), std::nullopt, {}, {}};
    const SerieHoraire& type = *s.transposition.type.source;
    const SerieHoraire& contraignant = *s.transposition.contraignant.source;
    const bool memeSequence = &type == &contraignant;
    const std::vector<double>& facteurs = s.transposition.facteursParMois;
    const auto site = [&](const SerieHoraire& q, std::vector<double>& tampon) {
        const std::span<double> r = TamponsCalcul::serie(tampon, q.ghi.size());
        transposerSequence(q.ghi, q.mois, facteurs, r);
        return r;
    };
    std::span<double> ghiType = site(type, t.ghiType);
    std::span<double> ghiContraignant = memeSequence ? ghiType : site(contraignant, t.ghiContraignant);
    if (e.champ.plan) {
        // Au plan sur place : l'éclairement horizontal ne sert plus ensuite,
        // et chaque heure ne lit que sa propre valeur avant de l'écrire.
        std::vector<double> f = facteursPoa(*e.champ.plan, e.champ.inclinaisonDeg);
        appliquerFacteursHoraires(ghiContraignant, contraignant.mois, f, ghiContraignant);
        if (!memeSequence) appliquerFacteursHoraires(ghiType, type.mois, f, ghiType);
        s.facteursPoa = std::move(f);
    }
    s.ghiContraignant = ghiContraignant;
    s.ghiType = ghiType;
    s.memeSequence = memeSequence;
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
// la charge de la première année, que montre le résultat. Toutes vivent dans
// les tampons du calcul.
struct SeriesBalayage {
    std::span<const double> pvParKwc;
    std::vector<std::span<const double>> chargesEchelle;  // dans l'ordre des échelles balayées
    // Demandes totales des charges (`demandeTotale`), pour arrêter les passes
    // de la recherche ; vides quand le déroulement n'en cherche pas.
    std::vector<double> demandesEchelle;
    const SerieCharge* chargeAnnee1 = nullptr;
};

SeriesBalayage construireSeries(const EntreesMoteur& e, const SeriesSite& site, const EchellesCharge& echelles,
                                const Deroulement& deroulement, TamponsCalcul& t, bool avecDemandes = false) {
    const int N = static_cast<int>(e.horizon.annees);
    const auto& mois = site.moisContraignant();
    const auto& heures = site.heuresContraignant();
    const std::size_t nEchelles = echelles.balayees.size();
    t.chargesEchelle.resize(nEchelles);
    const std::span<double> pv = TamponsCalcul::serie(t.pvParKwc, site.ghiContraignant.size());
    SeriesBalayage s;
    if (avecDemandes) s.demandesEchelle.assign(nEchelles, 0.0);
    // Étape 0 : PV ; 1 à n : charges des échelles ; n + 1 : charge de l'année 1.
    deroulement.pourChaque(nEchelles + 2, [&](std::size_t k) {
        if (k == 0) {
            remplirProduction(e.champ, e.corrections, site.ghiContraignant, mois, N, N, pv);
        } else if (k <= nEchelles) {
            remplirChargeAnnee(e.charge, mois, heures, N, echelles.balayees[k - 1], t.chargesEchelle[k - 1]);
            if (avecDemandes) s.demandesEchelle[k - 1] = demandeTotale(t.chargesEchelle[k - 1].serieKw);
        } else {
            remplirChargeAnnee(e.charge, mois, heures, 1, 1, t.chargeAnnee1);
        }
    });
    s.pvParKwc = pv;
    for (const SerieCharge& c : t.chargesEchelle) s.chargesEchelle.push_back(c.serieKw);
    s.chargeAnnee1 = &t.chargeAnnee1;
    return s;
}

std::vector<double> capacitesVieillies(const EntreesMoteur& e) {
    const int N = static_cast<int>(e.horizon.annees);
    std::vector<double> capacites;
    for (double s : e.grille.stockagesKwh) capacites.push_back(capaciteVieillie(s, e.stockage.vieillissementAnnuel, N));
    return capacites;
}

StockageBalayage stockageBalayage(const EntreesMoteur& e) {
    return {e.stockage.etaCharge, e.stockage.etaDecharge, e.stockage.puissanceChargeMaxKw,
            e.stockage.puissanceDechargeMaxKw};
}

// --- Le déroulement à la suite (références scalaire et complète) ---

std::vector<NappeBalayage> balayerGrille(const EntreesMoteur& e, const SeriesBalayage& series,
                                         const OptionsCalcul& options, const Deroulement& deroulement) {
    const std::vector<double> capacites = capacitesVieillies(e);
    const StockageBalayage sb = stockageBalayage(e);
    std::vector<NappeBalayage> nappes;
    if (options.mode == ModeBalayage::Scalaire) {
        for (const auto& c : series.chargesEchelle) {
            deroulement.verifierAnnulation();
            nappes.push_back(balayerScalaire(series.pvParKwc, c, e.grille.champsKwc, capacites, sb));
        }
    } else {
        nappes = balayerRapide(series.pvParKwc, series.chargesEchelle, e.grille.champsKwc, capacites, sb,
                               options.balayage);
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

// --- La configuration retenue, en étapes communes aux deux déroulements ---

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

// La configuration recommandée, quelques crans au-dessus de l'optimum, et ce
// qui sert à la rejouer : sa production sur l'enregistrement contraignant,
// sa capacité vieillie, l'entrée de son relevé.
struct Retenue {
    ConfigurationRetenue c;
    std::span<const double> pv;
    std::span<const double> chargeN;
    double capacite = 0;
    EntreeReleve entreeReleve;
    TotauxDispatch hors, vecu;

    Retenue(const EntreesMoteur& e, const SeriesSite& site, const SeriesBalayage& series, const OptimumGrille& optimum,
            TamponsCalcul& t) {
        const int N = static_cast<int>(e.horizon.annees);
        const StockageMinireseau& st = e.stockage;
        const TaillesConfiguration tailles =
            decalerCrans(optimum, e.grille, e.selection.margeCransRecommandation.value_or(1));
        c.champKwc = tailles.champKwc;
        c.stockageKwh = tailles.stockageKwh;
        const std::span<double> p = TamponsCalcul::serie(t.pvRetenue, series.pvParKwc.size());
        for (std::size_t i = 0; i < p.size(); ++i) p[i] = series.pvParKwc[i] * c.champKwc;
        pv = p;
        chargeN = series.chargesEchelle[0];
        capacite = capaciteVieillie(c.stockageKwh, st.vieillissementAnnuel, N);
        EntreeReleve& er = entreeReleve;
        er.pvKw = pv;
        er.chargeKw = chargeN;
        er.mois = site.moisContraignant();
        er.heures = site.heuresContraignant();
        er.capaciteUtileKwh = capacite;
        er.etaCharge = st.etaCharge;
        er.etaDecharge = st.etaDecharge;
        er.puissanceChargeMaxKw = st.puissanceChargeMaxKw;
        er.puissanceDechargeMaxKw = st.puissanceDechargeMaxKw;
        er.groupe = e.groupe;
        er.periode = {e.ressource.enregistrementContraignant.periode.debut,
                      e.ressource.enregistrementContraignant.periode.fin};
        er.anneeHorizon = N;
    }

    TotauxDispatch stockageSeul(const EntreesMoteur& e, std::span<const double> charge) const {
        const StockageMinireseau& st = e.stockage;
        return simulerStockage(pv, charge, capacite, st.etaCharge, st.etaDecharge, st.puissanceChargeMaxKw,
                               st.puissanceDechargeMaxKw);
    }
    TotauxDispatch avecGroupe(const EntreesMoteur& e, std::span<const double> charge) const {
        const StockageMinireseau& st = e.stockage;
        return simulerStockageGroupe(pv, charge, capacite, st.etaCharge, st.etaDecharge, e.groupe,
                                     st.puissanceChargeMaxKw, st.puissanceDechargeMaxKw);
    }

    // La configuration sous la charge de l'année N à l'échelle `s`.
    EpreuveCharge epreuve(const EntreesMoteur& e, const SeriesBalayage& series, const EchellesCharge& echelles,
                          double s) const {
        const std::span<const double> ch = series.chargesEchelle[echelles.indice(s)];
        return EpreuveCharge{s, stockageSeul(e, ch).lpsp, avecGroupe(e, ch).lpsp};
    }

    // Bilan de l'année `x`, avec groupe, sur l'enregistrement type. Quand
    // il est aussi le contraignant (une capsule), les séries déjà faites
    // servent telles quelles : la production de l'année N est `pv` (même
    // éclairement, même âge, même produit par le champ), la charge de
    // l'année N à l'échelle 1 est `chargeN`, celle de l'année 1 la charge
    // que montre le résultat ; mêmes entrées, mêmes opérations, mêmes
    // valeurs, sans tenir trois séries de plus ni les refaire. Les tampons
    // ne servent qu'à ce qui manque.
    BilanAnnuelRetenue bilanAnnee(const EntreesMoteur& e, const SeriesSite& site, const SeriesBalayage& series, int x,
                                  std::vector<double>& tamponPv, SerieCharge& tamponCharge) const {
        const int N = static_cast<int>(e.horizon.annees);
        const StockageMinireseau& st = e.stockage;
        std::span<const double> pvT = pv;
        if (!site.memeSequence || x != N) {
            const std::span<double> p = TamponsCalcul::serie(tamponPv, site.ghiType.size());
            remplirProduction(e.champ, e.corrections, site.ghiType, site.moisType(), x, N, p, c.champKwc);
            pvT = p;
        }
        std::span<const double> chT;
        if (site.memeSequence && x == N) {
            chT = chargeN;
        } else if (site.memeSequence && x == 1) {
            chT = series.chargeAnnee1->serieKw;
        } else {
            remplirChargeAnnee(e.charge, site.moisType(), site.heuresType(), x, 1, tamponCharge);
            chT = tamponCharge.serieKw;
        }
        const double capX = capaciteVieillie(c.stockageKwh, st.vieillissementAnnuel, x);
        const TotauxDispatch t = simulerStockageGroupe(pvT, chT, capX, st.etaCharge, st.etaDecharge, e.groupe,
                                                       st.puissanceChargeMaxKw, st.puissanceDechargeMaxKw);
        const double anneesT = site.anneesType();
        BilanAnnuelRetenue b;
        b.annee = x;
        double production = 0;
        for (double v : pvT) production += v;
        b.productionKwhAn = production / anneesT;
        b.ecretageKwhAn = t.ecretageKwh / anneesT;
        b.ecretagePctProduction = production > 0 ? 100 * b.ecretageKwhAn / b.productionKwhAn : 0;
        b.energieDechargeeKwhAn = t.energieDechargeeKwh / anneesT;
        return b;
    }

    // `epreuvesUnite` : les épreuves à l'échelle 1 n'ont pas été jouées à
    // part, elles reprennent les deux répartitions de la configuration.
    ConfigurationRetenue terminer(const SeriesSite& site, const EchellesCharge* epreuvesUnite = nullptr) {
        if (epreuvesUnite)
            for (std::size_t k = 0; k < epreuvesUnite->demandees.size(); ++k)
                if (epreuvesUnite->demandees[k] == 1) c.epreuveCharge[k] = EpreuveCharge{1, hors.lpsp, vecu.lpsp};
        noterRepartitions(c, hors, vecu, site.anneesContraignant());
        return std::move(c);
    }
};

// Rejouée sur l'enregistrement contraignant sans puis avec groupe, en relevé
// détaillé, en bilans des années 1 et N, et sous chaque échelle de charge :
// des répartitions indépendantes, côte à côte, chacune avec les opérations
// du pas commun.
ConfigurationRetenue simulerRetenue(const EntreesMoteur& e, const SeriesSite& site, const SeriesBalayage& series,
                                    const EchellesCharge& echelles, const OptimumGrille& optimum,
                                    const Deroulement& deroulement, TamponsCalcul& t) {
    const int N = static_cast<int>(e.horizon.annees);
    Retenue r(e, site, series, optimum, t);
    r.c.epreuveCharge.resize(echelles.demandees.size());
    enum Etape : std::size_t { Hors, Vecu, Detail, BilanPremiere, BilanDerniere, Epreuves };
    deroulement.pourChaque(Epreuves + echelles.demandees.size(), [&](std::size_t k) {
        switch (k) {
            case Hors: r.hors = r.stockageSeul(e, r.chargeN); return;
            case Vecu: r.vecu = r.avecGroupe(e, r.chargeN); return;
            case Detail: r.c.releve = simulerReleve(r.entreeReleve).releve; return;
            case BilanPremiere: r.c.bilanAnnee1 = r.bilanAnnee(e, site, series, 1, t.pvBilan[0], t.chargeBilan[0]); return;
            case BilanDerniere:
                r.c.bilanAnneeDerniere = r.bilanAnnee(e, site, series, N, t.pvBilan[1], t.chargeBilan[1]);
                return;
            default: r.c.epreuveCharge[k - Epreuves] = r.epreuve(e, series, echelles, echelles.demandees[k - Epreuves]);
        }
    });
    deroulement.verifierAnnulation();
    return r.terminer(site);
}

// Ce que le résultat rapporte de la ressource et de la charge telles que le
// calcul les a vues.
void decrireEntrees(ResultatDimensionnement& r, const EntreesMoteur& e, const SeriesSite& site,
                    const SeriesBalayage& series) {
    r.facteursPoaParMois = site.facteursPoa;
    r.productionJourneeKwParKwc = moyenneParHeure(series.pvParKwc, site.heuresContraignant());
    const SerieCharge& c1 = *series.chargeAnnee1;
    r.charge = {c1.profilJourneeKw, c1.energieJourSimuleeKwh, c1.pointeKw};
    if (e.ressource.calage) r.kParSaison = facteursParSaison(*e.ressource.calage);
    r.hepCaleeParMois = site.transposition.climatologieCaleeHep;
    r.hepAnnuelleReconstituee = e.ressource.hepAnnuelleReconstituee;
}

ResultatDimensionnement dimensionnerALaSuite(const EntreesMoteur& e, const OptionsCalcul& options) {
    const Deroulement deroulement(options);
    TamponsCalcul tampons;  // neufs à chaque calcul, comme autrefois
    const SeriesSite site = preparerSite(e, tampons);
    const EchellesCharge echelles(e);
    const SeriesBalayage series = construireSeries(e, site, echelles, deroulement, tampons);
    const std::vector<NappeBalayage> nappes = balayerGrille(e, series, options, deroulement);

    ResultatDimensionnement r;
    r.horizonAnnees = static_cast<int>(e.horizon.annees);
    chercherOptima(r, e, nappes, echelles);
    if (r.optimumStrict)
        r.retenue = simulerRetenue(e, site, series, echelles, *r.optimumStrict, deroulement, tampons);
    decrireEntrees(r, e, site, series);
    r.qualification = qualifierEntrees(e);
    return r;
}

// --- Le déroulement rapide, en chantier ---
//
// Les tâches, par priorité : le relevé de la configuration retenue (sa
// répartition puis ses cumuls), chemin critique dès que l'optimum est sûr ;
// les lignes de la nappe de l'échelle 1 ; puis, pour remplir les fils, les
// blocs de la recherche des autres échelles et les autres répartitions de la
// configuration. Les rangs reprennent l'ordre du déroulement à la suite,
// pour que l'erreur relevée soit la même.
class CalculRapide {
public:
    CalculRapide(const EntreesMoteur& e, const SeriesSite& site, const EchellesCharge& echelles,
                 const SeriesBalayage& series, const OptionsCalcul& options, TamponsCalcul& tampons)
        : e_(e),
          site_(site),
          echelles_(echelles),
          series_(series),
          options_(options),
          tampons_(tampons),
          noyau_(stockageBalayage(e), options.balayage.jeu),
          capacites_(capacitesVieillies(e)),
          critere_{e.cible.lpsp, e.selection.coutParKwc, e.selection.coutParKwhUtile} {
        const std::size_t nChamps = e.grille.champsKwc.size(), nCap = capacites_.size();
        nappe_.lpsp.assign(nChamps, std::vector<double>(nCap, 0.0));
        nappe_.partPuissance.assign(nChamps, std::vector<double>(nCap, 0.0));
        recherches_.reserve(echelles.balayees.size());
        recherches_.emplace_back(e.grille, critere_, e.cible.lpspPuissance, nCap, true);
        for (std::size_t k = 1; k < echelles.balayees.size(); ++k)
            recherches_.emplace_back(e.grille, critere_, e.cible.lpspPuissance, tailleBlocRecherche, false);
        enVol_.assign(recherches_.size(), 0);
    }

    void jouer(ResultatDimensionnement& r, PoolTravail* pool) {
        {
            std::lock_guard l(verrou_);
            for (std::size_t k = 0; k < recherches_.size(); ++k) lancerBlocs(k);
        }
        chantier_.ajouter(prioriteRemplissage, rangDescription, [&] { decrireEntrees(r, e_, site_, series_); });
        chantier_.jouer(pool);
        merivo::verifierAnnulation(options_.balayage.annulation);
        // Sans erreur ni annulation, chaque recherche a conclu ; un optimum
        // manquant par défaut d'ordonnancement ne doit pas passer pour une
        // grille sans optimum.
        for (const RechercheOptimum& recherche : recherches_)
            if (!recherche.conclue()) throw std::logic_error("recherche de l'optimum inachevée");

        r.grilleLpsp = std::move(nappe_.lpsp);
        r.optimumStrict = recherches_[0].optimum();
        r.axesEnButee = detecterButees(r.optimumStrict, e_.grille);
        for (double s : echelles_.demandees)
            r.sensibiliteCharge.push_back({s, s == 1 ? r.optimumStrict : recherches_[echelles_.indice(s)].optimum()});
        if (retenue_) r.retenue = retenue_->terminer(site_, &echelles_);
    }

private:
    // Stockages d'un bloc de recherche : la passe la plus large du noyau (six
    // vecteurs AVX2). La boucle horaire est liée par la latence de l'état de
    // charge : une passe de 20 voies coûte à peine 1,3 fois une passe de 4
    // (mesuré), il vaut donc mieux finir la ligne d'un coup que d'y revenir.
    static constexpr std::size_t tailleBlocRecherche = 24;
    static constexpr std::size_t blocsEnVolParEchelle = 4;
    static constexpr double margeBorne = 1.15;
    static constexpr int prioriteCritique = 0, prioriteNappe = 1, prioriteRemplissage = 2;
    static constexpr std::size_t rangBalayage = 0, rangRetenue = 1'000'000, rangDescription = 2'000'000;

    // Sous `verrou_`. La nappe : toutes ses lignes d'emblée. Les recherches :
    // des jetons, dont chacun ne choisit son bloc qu'au moment où un fil le
    // prend, avec la borne et la meilleure admissible de ce moment-là.
    void lancerBlocs(std::size_t k) {
        if (k == 0) {
            while (const std::optional<BlocNappe> b = recherches_[0].prochainBloc()) {
                ++enVol_[0];
                chantier_.ajouter(prioriteNappe, rangBalayage + b->champ, [this, b = *b] { jouerBloc(0, b); });
            }
            return;
        }
        if (recherches_[k].conclue()) return;
        while (enVol_[k] < blocsEnVolParEchelle) {
            ++enVol_[k];
            chantier_.ajouter(prioriteRemplissage, rangBalayage + k * e_.grille.champsKwc.size(),
                              [this, k] { jouerJeton(k); });
        }
    }

    void jouerJeton(std::size_t k) {
        merivo::verifierAnnulation(options_.balayage.annulation);
        std::optional<BlocNappe> b;
        {
            std::lock_guard l(verrou_);
            b = recherches_[k].prochainBloc();
            // Rien à lancer : les lignes utiles sont en cours ; le bloc qui
            // finira relancera des jetons.
            if (!b) {
                --enVol_[k];
                return;
            }
        }
        jouerBloc(k, *b);
    }

    // La meilleure admissible de l'échelle 1 annonce le coût de l'optimum des
    // autres échelles : la taille d'un village suit à peu près sa charge.
    // Une marge, parce qu'une ligne rejouée coûte bien plus que quelques
    // voies de trop.
    void bornerRecherches() {
        const std::optional<double> cout1 = recherches_[0].meilleurCout();
        if (!cout1) return;
        for (std::size_t k = 1; k < recherches_.size(); ++k)
            recherches_[k].borner(*cout1 * echelles_.balayees[k] * margeBorne);
    }

    void jouerBloc(std::size_t k, const BlocNappe& b) {
        merivo::verifierAnnulation(options_.balayage.annulation);
        const std::size_t n = b.fin - b.debut;
        std::vector<double> lpsp(n), part(n);
        // La recherche des autres échelles ne garde que leur optimum : une
        // passe dont chaque cellule est déjà sûrement inadmissible s'arrête.
        // Pas la nappe de l'échelle 1, qui s'affiche en entier.
        const ArretInadmissible arret{k > 0 ? series_.demandesEchelle[k] : 0, e_.cible.lpsp, e_.cible.lpspPuissance};
        noyau_.jouer(series_.pvParKwc, e_.grille.champsKwc[b.champ], series_.chargesEchelle[k],
                     std::span(capacites_).subspan(b.debut, n), lpsp.data(), part.data(), k > 0 ? &arret : nullptr);
        std::lock_guard l(verrou_);
        if (k == 0) {
            std::copy(lpsp.begin(), lpsp.end(), nappe_.lpsp[b.champ].begin() + static_cast<std::ptrdiff_t>(b.debut));
            std::copy(part.begin(), part.end(), nappe_.partPuissance[b.champ].begin() + static_cast<std::ptrdiff_t>(b.debut));
        }
        const bool avant = recherches_[k].conclue();
        recherches_[k].noter(b, lpsp, part);
        --enVol_[k];
        if (k == 0) bornerRecherches();
        if (k == 0 && !avant && recherches_[0].conclue() && recherches_[0].optimum()) lancerRetenue();
        if (k > 0) lancerBlocs(k);
    }

    // L'optimum de l'échelle 1 est sûr : la configuration retenue part, sans
    // attendre la fin de la nappe.
    void lancerRetenue() {
        chantier_.ajouter(prioriteCritique, rangRetenue, [this, optimum = *recherches_[0].optimum()] {
            merivo::verifierAnnulation(options_.balayage.annulation);
            retenue_.emplace(e_, site_, series_, optimum, tampons_);
            Retenue& r = *retenue_;
            r.c.epreuveCharge.resize(echelles_.demandees.size());
            const int N = static_cast<int>(e_.horizon.annees);
            auto ajouter = [&](int priorite, std::size_t rang, std::function<void()> f) {
                chantier_.ajouter(priorite, rangRetenue + rang, [this, f = std::move(f)] {
                    merivo::verifierAnnulation(options_.balayage.annulation);
                    f();
                });
            };
            // Même ordre de rangs qu'à la suite : hors groupe, avec groupe
            // (le relevé), bilans, épreuves.
            ajouter(prioriteCritique, 2, [this] { repartirReleve(); });
            ajouter(prioriteRemplissage, 1, [this, &r] { r.hors = r.stockageSeul(e_, r.chargeN); });
            ajouter(prioriteRemplissage, 4, [this, &r] {
                r.c.bilanAnnee1 = r.bilanAnnee(e_, site_, series_, 1, tampons_.pvBilan[0], tampons_.chargeBilan[0]);
            });
            ajouter(prioriteRemplissage, 5, [this, &r, N] {
                r.c.bilanAnneeDerniere = r.bilanAnnee(e_, site_, series_, N, tampons_.pvBilan[1], tampons_.chargeBilan[1]);
            });
            // L'épreuve à l'échelle 1 rejoue exactement les deux répartitions
            // de la configuration : elle les reprend à la fin.
            for (std::size_t k = 0; k < echelles_.demandees.size(); ++k)
                if (echelles_.demandees[k] != 1) ajouter(prioriteRemplissage, 6 + k, [this, &r, k] {
                    r.c.epreuveCharge[k] = r.epreuve(e_, series_, echelles_, echelles_.demandees[k]);
                });
        });
    }

    // Le relevé : sa répartition (dont les totaux sont ceux de la répartition
    // avec groupe, mêmes opérations dans le même ordre), puis ses cumuls côte
    // à côte ; le dernier cumul fini assemble.
    void repartirReleve() {
        Retenue& r = *retenue_;
        releve_.emplace(r.entreeReleve, tampons_.flux);
        releve_->repartir();
        cumulsRestants_ = ReleveEnEtapes::nombreCumuls;
        for (std::size_t k = 0; k < ReleveEnEtapes::nombreCumuls; ++k)
            chantier_.ajouter(prioriteCritique, rangRetenue + 3, [this, k] {
                merivo::verifierAnnulation(options_.balayage.annulation);
                releve_->cumuler(k);
                if (cumulsRestants_.fetch_sub(1) != 1) return;
                ResultatReleve rr = releve_->assembler();
                retenue_->vecu = rr.totaux;
                retenue_->c.releve = std::move(rr.releve);
            });
    }

    const EntreesMoteur& e_;
    const SeriesSite& site_;
    const EchellesCharge& echelles_;
    const SeriesBalayage& series_;
    const OptionsCalcul& options_;
    TamponsCalcul& tampons_;
    const NoyauBalayage noyau_;
    const std::vector<double> capacites_;
    const CritereOptimum critere_;

    std::mutex verrou_;  // les recherches et la nappe
    NappeBalayage nappe_;
    std::vector<RechercheOptimum> recherches_;  // dans l'ordre des échelles balayées
    std::vector<std::size_t> enVol_;
    std::optional<Retenue> retenue_;
    std::optional<ReleveEnEtapes> releve_;
    std::atomic<std::size_t> cumulsRestants_{0};
    Chantier chantier_;
};

ResultatDimensionnement dimensionnerRapide(const EntreesMoteur& e, const OptionsCalcul& options) {
    const Deroulement deroulement(options);
    std::optional<TamponsCalcul> propres;
    TamponsCalcul& tampons = options.tampons ? *options.tampons : propres.emplace();
    std::lock_guard seul(tampons.verrou);
    const SeriesSite site = preparerSite(e, tampons);
    const EchellesCharge echelles(e);
    const SeriesBalayage series = construireSeries(e, site, echelles, deroulement, tampons, true);

    ResultatDimensionnement r;
    r.horizonAnnees = static_cast<int>(e.horizon.annees);
    CalculRapide(e, site, echelles, series, options, tampons).jouer(r, deroulement.pool());
    r.qualification = qualifierEntrees(e);
    return r;
}

}  // namespace

ResultatDimensionnement dimensionnerMinireseau(const EntreesMoteur& e, const OptionsCalcul& options) {
    verifierEntrees(e, e.horizon.annees);
    if (options.mode == ModeBalayage::Rapide) return dimensionnerRapide(e, options);
    return dimensionnerALaSuite(e, options);
}

}  // namespace merivo
