#include "etudes/lectures_etude.h"

#include "reference/base.h"

namespace merivo {

namespace {

std::optional<double> valeurSaisie(const FacultatifOuNul<double>& v) {
    if (v && *v) return **v;
    return std::nullopt;
}

}  // namespace

std::optional<GroupeEtude> groupeEtude(const EtudeMinireseau& etude) {
    if (!etude.groupe) return std::nullopt;
    const auto& g = *etude.groupe;
    return GroupeEtude{g.puissanceKw, valeurSaisie(g.consoDemiChargeLh), valeurSaisie(g.consoPleineChargeLh),
                       valeurSaisie(g.prixLitreCarburant), valeurSaisie(g.facteurEmissionKgParL)};
}

DonneesEconomie donneesEconomie(const EtudeMinireseau& etude) {
    return {etude.economie, groupeEtude(etude), etude.selection.coutParKwc, etude.selection.coutParKwhUtile,
            etude.charge.croissance.facteurParAnnee};
}

std::optional<CouvertureResidus> couvertureResidus(const EtudeMinireseau& etude) {
    const auto& c = etude.ressource.couverture;
    if (!c || !c->is_object()) return std::nullopt;
    const auto lire = [&](const char* nom) -> std::optional<double> {
        const auto it = c->find(nom);
        if (it != c->end() && it->is_number()) return it->get<double>();
        return std::nullopt;
    };
    CouvertureResidus r;
    if (const auto it = c->find("couvert"); it != c->end() && it->is_boolean()) r.couvert = it->get<bool>();
    r.residuGhiP80Pct = lire("residuGhiP80Pct");
    r.residuGhiMedianPct = lire("residuGhiMedianPct");
    return r;
}

ContexteAvertissements contexteAvertissements(const EtudeMinireseau& etude) {
    ContexteAvertissements c;
    if (const auto couverture = couvertureResidus(etude)) c.couvert = couverture->couvert;
    c.mode = modeEffectif(etude);
    if (etude.ressource.sousPrefecture)
        if (const auto* sp = trouverSousPrefecture(etude.ressource.sousPrefecture->pcode)) c.confianceGhi = sp->confianceGhi;
    c.economie = donneesEconomie(etude);
    return c;
}

namespace resultats {

const std::vector<VueRail>& vuesResultats() {
    static const std::vector<VueRail> vues{{"synthese", "parcours.rail_synthese"},
                                           {"mois", "parcours.rail_mois"},
                                           {"defaillances", "parcours.rail_defaillances"},
                                           {"batterie", "parcours.rail_batterie"},
                                           {"groupe", "parcours.rail_groupe"},
                                           {"arbitrage", "parcours.rail_arbitrage"},
                                           {"economie", "parcours.rail_economie"},
                                           {"avertissements", "parcours.rail_avertissements"}};
    return vues;
}

std::vector<std::string> vuesOffertes(const ResultatRange* range, const EtudeMinireseau& etude) {
    const Releve* rel = range && range->resultat.retenue ? &range->resultat.retenue->releve : nullptr;
    std::vector<std::string> r;
    for (const auto& v : vuesResultats()) {
        if (v.vue == "batterie" && rel && !rel->stockage) continue;
        if (v.vue == "groupe" && (rel ? !rel->groupe : !etude.groupe)) continue;
        r.emplace_back(v.vue);
    }
    return r;
}

}  // namespace resultats

}  // namespace merivo
