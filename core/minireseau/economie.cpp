/*
 * Turns a generator's two fuel readings and a chosen field and storage size into yearly fuel use,
 * a levelised cost of energy and a few output ratios. The main path runs through deriverEconomie:
 * it takes the fuel balance first, passes its cost with the capital cost into the LCOE input, then
 * has each year discounted and summed. The calculating functions throw on bad data, while the two
 * that read the study catch their own error code and hand it back as a failed result. No state is
 * kept between calls.
 */
#include "minireseau/economie.h"

#include <cmath>

#include "commun/erreurs.h"
#include "minireseau/messages.h"
#include "texte/format_fr.h"

namespace merivo {

namespace {

// bilanCarburantRetenue tests for this exact code in its catch; if the two differ, a plain data
// refusal escapes as an exception.
[[noreturn]] void refuserCarburant(const std::string& message) { throw ErreurMinireseau("CARBURANT_INVALIDE", message); }
bool positifOuNul(double x) { return std::isfinite(x) && x >= 0; }
bool strictementPositif(double x) { return std::isfinite(x) && x > 0; }

}  // namespace

// Fits the line litres per hour = intercept × P + slope × kW delivered through both points. With P
// = 100 kW, 15 L/h at half load and 26 L/h at full load, the slope is 11 / 50 = 0.22 and the
// intercept 0.26 - 0.22 = 0.04; at 50 kW this gives back 4 + 11 = 15 L/h.
CourbeCarburant courbeCarburant(double P, const PointsCarburant& points) {
    const double f50 = points.consoDemiChargeLh, f100 = points.consoPleineChargeLh;
    if (!strictementPositif(P)) refuserCarburant("puissance nominale invalide (" + nombreJs(P) + " kW)");
    if (!strictementPositif(f50)) refuserCarburant("consommation à demi-charge invalide (" + nombreJs(f50) + " L/h)");
    // The negated form also refuses a NaN, which would slip through a plain f100 <= f50.
    if (!(std::isfinite(f100) && f100 > f50))
        refuserCarburant("consommation à pleine charge (" + nombreJs(f100) + " L/h) : elle doit excéder la demi-charge (" +
                         nombreJs(f50) + " L/h), une courbe décroissante avec la charge n'existe pas");
    // La frontière se juge sur les points saisis (2 × F50 est exact), pas sur
    // l'ordonnée calculée : une courbe valide n'est jamais refusée sur un
    // arrondi.
    if (f100 > 2 * f50)
        refuserCarburant("points incompatibles avec la courbe linéaire : F_100 (" + nombreJs(f100) + ") > 2 x F_50 (" +
                         nombreJs(f50) + ") donnerait une consommation à vide négative");
    const double pente = (f100 - f50) / (0.5 * P);
    const double ordonnee = f100 / P - pente;
    // When F100 is exactly twice F50 the true intercept is 0, but rounding in the two divisions
    // can leave a tiny negative value, hence the clamp.
    return {ordonnee < 0 ? 0 : ordonnee, pente};
}

BilanCarburant calculerBilanCarburant(double P, double heures, double energie, const ParametresCarburant& p) {
    const CourbeCarburant c = courbeCarburant(P, {p.consoDemiChargeLh, p.consoPleineChargeLh});
    if (!positifOuNul(heures) || !positifOuNul(energie))
        refuserCarburant("agrégats invalides (heures " + nombreJs(heures) + ", énergie " + nombreJs(energie) + ")");
    BilanCarburant b;
    b.ordonneeLParHParKw = c.ordonneeLParHParKw;
    b.penteLParKwh = c.penteLParKwh;
    // Running hours burn fuel whatever the load, and each kWh adds its share. With a 100 kW group,
    // an intercept of 0.04 and a slope of 0.22, 1,000 h and 40,000 kWh take 4,000 + 8,800 = 12,800
    // L, or 0.32 L/kWh.
    b.litresAn = c.ordonneeLParHParKw * P * heures + c.penteLParKwh * energie;
    // Without energy the ratio stays absent instead of dividing by zero, even if running hours
    // still give litres.
    if (energie > 0) b.litresParKwhProduit = b.litresAn / energie;
    if (p.prixLitre) b.coutAn = b.litresAn * *p.prixLitre;
    if (p.facteurEmissionKgParL) b.co2KgAn = b.litresAn * *p.facteurEmissionKgParL;
    return b;
}

std::optional<IssueCarburant> bilanCarburantRetenue(const std::optional<GroupeEtude>& g, const ConfigurationRetenue& r) {
    // An empty return means the fuel data are not all entered, which is not an error; entered but
    // inconsistent data give an Echec below.
    if (!g || !g->puissanceKw || !g->consoDemiChargeLh || !g->consoPleineChargeLh) return std::nullopt;
    const double energie = r.serviGroupeKwhAn + r.chargeGroupeKwhAn + r.dissipeGroupeKwhAn;
    ParametresCarburant p{*g->consoDemiChargeLh, *g->consoPleineChargeLh, g->prixLitreCarburant, g->facteurEmissionKgParL};
    try {
        return IssueCarburant{calculerBilanCarburant(*g->puissanceKw, r.heuresGroupeAn, energie, p)};
    } catch (const ErreurMinireseau& e) {
        // Only a refusal of the fuel data becomes a result; any other code goes on to the caller.
        if (e.code() != "CARBURANT_INVALIDE") throw;
        return IssueCarburant{Echec{virguleDecimale(e.what())}};
    }
}

double calculerCoutProxy(double champKwc, double stockageKwh, double coutParKwc, double coutParKwhUtile) {
    return champKwc * coutParKwc + stockageKwh * coutParKwhUtile;
}

void refuserLcoe(const std::string& message) { throw ErreurMinireseau("LCOE_INVALIDE", message); }

ResultatLcoe calculerLcoe(const EntreeLcoe& entree) {
    const EntreeLcoe::Couts& c = entree.couts;
    const EntreeLcoe::Energie& e = entree.energie;
    const double t = c.tauxActualisation;
    if (!positifOuNul(t)) refuserLcoe("taux d'actualisation invalide (" + nombreJs(t) + ")");
    // Exactly 1 is refused too, so the accepted range is [0, 1).
    if (t >= 1)
        refuserLcoe("taux d'actualisation " + nombreJs(t) +
                    " : une fraction est attendue (0,08 pour 8 %), une valeur au-dessus de 1 ressemble à une saisie en pourcentage");
    if (!positifOuNul(c.capex)) refuserLcoe("CAPEX invalide (" + nombreJs(c.capex) + ")");
    const double opex = c.opexAnnuel.value_or(0), carburant = c.carburantAnnuel.value_or(0);
    if (!positifOuNul(opex)) refuserLcoe("OPEX invalide (" + nombreJs(opex) + ")");
    if (!positifOuNul(carburant)) refuserLcoe("carburant invalide (" + nombreJs(carburant) + ")");
    const std::size_t N = e.facteurParAnnee.size();
    if (N < 1) refuserLcoe("horizon vide : aucun facteur de croissance");
    if (!strictementPositif(e.servieDerniereKwhAn))
        refuserLcoe("énergie servie invalide (" + nombreJs(e.servieDerniereKwhAn) + " kWh/an)");
    const double dernier = e.facteurParAnnee.back();
    if (!strictementPositif(dernier))
        refuserLcoe("facteur de croissance de dernière année invalide (" + nombreJs(dernier) + ")");
    for (const Remplacement& r : c.remplacements) {
        // The year must be a whole number because the yearly table finds it by exact equality; 2.5
        // would be counted in the total yet show up in no row.
        if (!(std::isfinite(r.annee) && std::floor(r.annee) == r.annee && r.annee >= 1 && r.annee <= static_cast<double>(N)))
            refuserLcoe("année de remplacement " + nombreJs(r.annee) + " hors de l'horizon [1, " + std::to_string(N) + "]");
        if (!positifOuNul(r.cout)) refuserLcoe("coût de remplacement invalide (" + nombreJs(r.cout) + ")");
    }
    ResultatLcoe res;
    double opexAct = 0, carburantAct = 0, energieAct = 0;
    for (std::size_t R = 1; R <= N; ++R) {
        // Year 1 is already discounted once; only the CAPEX, spent at year 0, is taken at face
        // value.
        const double fa = std::pow(1 + t, static_cast<double>(R));
        opexAct += opex / fa;
        carburantAct += carburant / fa;
        const double f = e.facteurParAnnee[R - 1];
        if (!strictementPositif(f)) refuserLcoe("facteur de croissance invalide en année " + std::to_string(R));
        // Scales the last year's energy back by the ratio of factors. With 1,200 kWh in the last
        // year and factors 1, 1.1 and 1.2, year 1 gets 1,200 × 1 / 1.2 = 1,000 kWh.
        const double energie = e.servieDerniereKwhAn * f / dernier;
        energieAct += energie / fa;
        double remplacement = 0;
        for (const Remplacement& r : c.remplacements)
            if (r.annee == static_cast<double>(R)) remplacement += r.cout;
        // Rows hold undiscounted amounts beside their factor; several replacements in one year are
        // added together.
        res.parAnnee.push_back({static_cast<int>(R), energie, opex, carburant, remplacement, fa});
    }
    double remplacementAct = 0;
    for (const Remplacement& r : c.remplacements) remplacementAct += r.cout / std::pow(1 + t, r.annee);
    const double total = c.capex + opexAct + carburantAct + remplacementAct;
    if (!(energieAct > 0)) refuserLcoe("énergie actualisée nulle");
    res.coutActualise = total;
    res.energieActualiseeKwh = energieAct;
    // Over one year at 10 %, a CAPEX of 1,000, an OPEX of 110 and 2,200 kWh give (1,000 + 100) /
    // 2,000 = 0.55 per kWh.
    res.lcoeParKwh = total / energieAct;
    // With no cost at all the shares keep their 0 instead of becoming 0 / 0.
    if (total > 0) {
        res.partCapex = c.capex / total;
        res.partOpex = opexAct / total;
        res.partCarburant = carburantAct / total;
        res.partRemplacement = remplacementAct / total;
    }
    return res;
}

std::optional<DeriveEconomie> deriverEconomie(const DonneesEconomie& etude, const ConfigurationRetenue& r) {
    if (!etude.economie || !etude.economie->tauxActualisation) return std::nullopt;
    const EconomieMinireseau& eco = *etude.economie;
    const std::optional<IssueCarburant> carburant = bilanCarburantRetenue(etude.groupe, r);
    // Refused fuel data stop the derivation here, so that no LCOE silently leaves the fuel out.
    if (carburant && carburant->echoue()) return DeriveEconomie{Echec{carburant->message()}};
    std::optional<double> coutCarburant;
    if (carburant && carburant->valeur().coutAn) coutCarburant = carburant->valeur().coutAn;
    EntreeLcoe entree;
    auto& couts = entree.couts;
    couts.tauxActualisation = *eco.tauxActualisation;
    couts.capex = calculerCoutProxy(r.champKwc, r.stockageKwh, etude.coutParKwc, etude.coutParKwhUtile) +
                  eco.capexComplement.value_or(0);
    couts.opexAnnuel = eco.opexAnnuel;
    couts.carburantAnnuel = coutCarburant;
    if (eco.anneeRemplacementStockage)
        couts.remplacements.push_back({*eco.anneeRemplacementStockage, r.stockageKwh * etude.coutParKwhUtile});
    // Served energy is demand minus both kinds of shortfall, and calculerLcoe takes it as the last
    // year's figure; if nothing is left, it refuses.
    entree.energie = {r.demandeKwhAn - (r.nonServieEnergieKwhAn + r.nonServiePuissanceKwhAn), etude.facteurParAnnee};
    try {
        DeriveLcoe d;
        d.resultat = calculerLcoe(entree);
        // These flags record which inputs were present, so an OPEX entered as 0 can be told from
        // one not entered.
        d.groupePresent = etude.groupe.has_value();
        d.carburantCompte = coutCarburant.has_value();
        d.opexCompte = eco.opexAnnuel.has_value();
        d.complementCompte = eco.capexComplement.has_value();
        d.remplacementCompte = eco.anneeRemplacementStockage.has_value();
        return DeriveEconomie{std::move(d)};
    } catch (const ErreurMinireseau& e) {
        if (e.code() != "LCOE_INVALIDE") throw;
        return DeriveEconomie{Echec{virguleDecimale(e.what())}};
    }
}

IndicateursRetenue indicateursRetenue(const ConfigurationRetenue& r) {
    IndicateursRetenue i;
    i.yfKwhParKwcAn = r.champKwc != 0 ? r.bilanAnnee1.productionKwhAn / r.champKwc : 0;
    // 8760 is the hours in 365 days: 1,752 kWh per kWc gives a factor of 0.2.
    i.facteurCapacite = i.yfKwhParKwcAn / 8760;
    i.cyclesEquivalentsAn = r.stockageKwh != 0 ? r.energieDechargeeKwhAn / r.stockageKwh : 0;
    return i;
}

std::optional<FourchetteProduction> fourchetteProduction(const std::optional<CouvertureResidus>& c, double production) {
    // An absent couvert fails this test just as false does.
    if (!c || c->couvert != true || !c->residuGhiP80Pct || !positifOuNul(*c->residuGhiP80Pct)) return std::nullopt;
    // The P80 is a percentage: 100,000 kWh at 5 % gives 95,000 to 105,000 kWh.
    const double ecart = production * *c->residuGhiP80Pct / 100;
    return FourchetteProduction{production - ecart, production + ecart, *c->residuGhiP80Pct, c->residuGhiMedianPct};
}

}  // namespace merivo
