#include "pv/evaluation.h"

#include <cmath>
#include <limits>

#include "commun/erreurs.h"
#include "ressource/transposition.h"

namespace merivo::pv {

using nlohmann::ordered_json;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

ordered_json nombresJson(const std::vector<double>& v) {
    auto a = ordered_json::array();
    for (double x : v) a.push_back(nombreJson(x));
    return a;
}

ordered_json indisponibleJson(const Indisponible& i) {
    ordered_json o;
    o["motif"] = i.motif;
    return o;
}

double moyenneDouzeMois(const std::vector<double>& v) {
    double somme = 0;
    for (double x : v) somme += x;
    return somme / static_cast<double>(v.size());
}

}  // namespace

std::vector<double> hseAuPlanOuHorizontal(const std::vector<double>& horizontal, const SiteEtudePv& site,
                                          const PlanPanneaux& plan, std::optional<double> fractionDiffuse) {
    if (!site.latitudeDeg || !site.longitudeDeg) return horizontal;
    PlanPoaPv p;
    p.latitudeDeg = *site.latitudeDeg;
    p.inclinaisonDeg = plan.inclinaisonDeg;
    p.orientationDeg = plan.orientationDeg;
    p.fractionDiffuse = fractionDiffuse;
    try {
        return hseAuPlan(horizontal, p);
    } catch (const std::exception&) {
        // Un plan non transposable se rabat sur l'horizontale, sans message.
        return horizontal;
    }
}

EvaluationPvChamp evaluerPvChamp(const SaisiePvChamp& s, const std::optional<std::string>& refus) {
    EvaluationPvChamp e{};
    if (s.ressource) e.hseParMoisPlan = hseAuPlanOuHorizontal(s.ressource->hepParMois, s.site, s.plan,
                                                              s.ressource->fractionDiffuse);
    e.hseServie = e.hseParMoisPlan.has_value();
    // Moyenne simple des douze mois, sans poids des jours : c'est la valeur
    // en vigueur que l'étude déclare. Le tableau mois par mois, lui, compte
    // les jours de chaque mois et n'a pas à retomber exactement sur l'année.
    e.hseMoyenne = e.hseServie ? moyenneDouzeMois(*e.hseParMoisPlan) : s.hseMoyenneSaisie;
    const auto& t = s.ressource ? s.ressource->temperatures : std::nullopt;
    e.temperaturesServies = t.has_value();
    e.tMinC = t ? t->froidC : s.temperaturesSaisies.tMinC;
    e.tMaxC = t ? t->chaudC : s.temperaturesSaisies.tMaxC;

    EntreeConceptionStrings ec;
    ec.kWcCible = s.kWcCible;
    ec.module = s.module;
    ec.onduleur = s.onduleur;
    ec.tMinC = e.tMinC;
    ec.tMaxAmbiantC = e.tMaxC;
    if (refus) {
        e.conception = Indisponible{*refus};
        e.modulesPourCible = Indisponible{*refus};
    } else {
        try {
            e.conception = concevoirStrings(ec);
        } catch (const ErreurSimple& x) {
            e.conception = Indisponible{x.what()};
        }
        try {
            e.modulesPourCible = calculerNombreModules(s.kWcCible, s.module.puissanceCreteW);
        } catch (const ErreurSimple& x) {
            e.modulesPourCible = Indisponible{x.what()};
        }
    }

    const auto* c = std::get_if<ConfigurationStrings>(&e.conception);
    e.pertes = calculerBilanPertes({s.pertes, c ? c->puissanceDcKwc : nan, e.hseMoyenne});
    if (c) {
        const auto& n = s.nomenclature;
        e.nomenclature = calculerNomenclature({c->nombreModules, c->nombreStrings, c->modulesParString,
                                               c->stringsParMppt, c->nombreOnduleurs, c->vocFroidV, s.module.iscA,
                                               s.module.impA, s.module.vmpV, s.module.fusibleMaxA,
                                               s.onduleur.puissanceAcNomW, n.longueurStringM, n.longueurPrincipalDcM,
                                               n.longueurAcM, n.chuteMaxDcPct, n.chuteMaxAcPct, n.materiau,
                                               n.tensionAcV, n.triphase, n.facteurDeratage, n.longueurModuleM,
                                               n.largeurModuleM});
        if (s.module.gammaPmaxPctParC)
            e.borneTemperature = calculerPerteTemperature(*s.module.gammaPmaxPctParC, c->tCellMaxC);
    } else if (s.module.gammaPmaxPctParC) {
        // La température de cellule ne dépend pas des comptes : l'indication
        // reste utile quand la conception est refusée.
        e.borneTemperature = calculerPerteTemperature(*s.module.gammaPmaxPctParC, calculerTemperatureCelluleMax(ec));
    }
    return e;
}

ordered_json versJson(const EvaluationPvChamp& e, const SaisiePvChamp& s) {
    ordered_json o;
    ordered_json v;
    v["hseParMoisPlan"] = e.hseParMoisPlan ? nombresJson(*e.hseParMoisPlan) : ordered_json(nullptr);
    v["hseMoyenne"] = nombreJson(e.hseMoyenne);
    v["hseServie"] = e.hseServie;
    v["tMinC"] = nombreJson(e.tMinC);
    v["tMaxC"] = nombreJson(e.tMaxC);
    v["temperaturesServies"] = e.temperaturesServies;
    o["valeurs"] = v;
    {
        // Tensions et température de cellule ne dépendent d'aucun compte : elles
        // restent affichables quand la conception est indisponible.
        EntreeConceptionStrings ec;
        ec.module = s.module;
        ec.tMinC = e.tMinC;
        ec.tMaxAmbiantC = e.tMaxC;
        ordered_json t;
        const double tCell = calculerTemperatureCelluleMax(ec);
        t["tCellMaxC"] = nombreJson(tCell);
        t["vocFroidV"] = nombreJson(corrigerTension(s.module.vocV, s.module.betaVocPctParC, e.tMinC));
        t["vmpChaudV"] = nombreJson(corrigerTension(s.module.vmpV, s.module.betaVmpPctParC, tCell));
        t["vmpFroidV"] = nombreJson(corrigerTension(s.module.vmpV, s.module.betaVmpPctParC, e.tMinC));
        o["comportementTemperature"] = t;
    }
    if (auto* m = std::get_if<std::int64_t>(&e.modulesPourCible))
        o["modulesPourCible"] = *m;
    else
        o["modulesPourCible"] = nullptr;
    if (auto* c = std::get_if<ConfigurationStrings>(&e.conception)) {
        o["conception"] = versJson(*c);
    } else {
        o["conception"] = nullptr;
        o["indisponible"] = indisponibleJson(std::get<Indisponible>(e.conception));
    }
    o["pertes"] = versJson(e.pertes);
    o["borneTemperature"] = e.borneTemperature ? nombreJson(*e.borneTemperature) : ordered_json(nullptr);
    if (auto* c = std::get_if<ConfigurationStrings>(&e.conception)) {
        // Rendement : production sans pertes, puis l'énergie après chaque poste.
        const double P = c->puissanceDcKwc;
        ordered_json r;
        r["productionSansPertesKwh"] = nombreJson(e.pertes.productionSansPertesKwh);
        auto cascade = ordered_json::array();
        for (auto& d : e.pertes.detail) {
            ordered_json x;
            x["cle"] = d.cle;
            x["apresKwh"] = nombreJson(d.apresKwh);
            cascade.push_back(x);
        }
        r["cascade"] = cascade;
        r["productibleSpecifiqueKwhKwc"] = nombreJson(P > 0 ? e.pertes.productibleAnnuelKwh / P : 0);
        r["productionMensuelleKwh"] =
            e.hseParMoisPlan && e.hseParMoisPlan->size() == 12
                ? nombresJson(calculerProductionMensuelle(P, *e.hseParMoisPlan, e.pertes.prReel))
                : ordered_json(nullptr);
        o["rendement"] = r;
    } else {
        o["rendement"] = nullptr;
    }
    if (e.nomenclature) {
        // La nomenclature complète : le matériel principal de la conception,
        // puis câbles, protections et structure.
        const auto& c = std::get<ConfigurationStrings>(e.conception);
        auto n = versJson(*e.nomenclature);
        ordered_json modules, onduleurs, materiel;
        modules["quantite"] = c.nombreModules;
        modules["puissanceCreteW"] = nombreJson(s.module.puissanceCreteW);
        modules["nombreStrings"] = c.nombreStrings;
        modules["modulesParString"] = c.modulesParString;
        onduleurs["quantite"] = c.nombreOnduleurs;
        onduleurs["puissanceAcNomW"] = nombreJson(s.onduleur.puissanceAcNomW);
        materiel["modules"] = modules;
        materiel["onduleurs"] = onduleurs;
        ordered_json complete;
        complete["materielPrincipal"] = materiel;
        for (auto& [k, v] : n.items()) complete[k] = v;
        o["nomenclature"] = complete;
    } else {
        o["nomenclature"] = nullptr;
    }
    return o;
}

EntreeDimensionnementPvAutonome entreeDimensionnement(const SaisiePvAutonome& s,
                                                      const std::vector<double>& hseParMoisPlan) {
    EntreeDimensionnementPvAutonome e;
    for (auto& a : s.appareils) e.appareils.push_back(versAppareilDimensionnement(a));
    e.joursAutonomie = s.joursAutonomie;
    e.hseParMois = hseParMoisPlan;
    e.pr = 0.75;
    e.batterie = presetBatterieEtude(s.batterie);
    e.puissanceModuleWc = s.moduleWc;
    e.couts = CoutsDimensionnement{s.couts.kwcInstalle, s.couts.kwhBatterie, s.couts.onduleurParKw, s.couts.kwhEvite};
    return e;
}

EvaluationPvAutonome evaluerPvAutonome(const SaisiePvAutonome& s, const std::optional<std::string>& refus) {
    EvaluationPvAutonome e{};
    std::vector<AppareilDimensionnement> apps;
    for (auto& a : s.appareils) apps.push_back(versAppareilDimensionnement(a));
    e.bilan = calculerBilanConsommation(apps);
    // Le refus passe avant « il manque la ressource » ou « un appareil » :
    // c'est lui qu'il faut corriger d'abord.
    if (refus) e.dimensionnement = Indisponible{*refus};
    if (!s.ressource) return e;
    const auto& H = s.ressource->hepParMois;
    e.hseParMoisHorizontal = H;
    e.hseParMoisPlan = hseAuPlanOuHorizontal(H, s.site, s.plan, s.ressource->fractionDiffuse);
    const auto& L = *e.hseParMoisPlan;
    std::vector<double> f(12, 1.0);
    for (std::size_t m = 0; m < 12 && m < H.size(); ++m)
        if (H[m] > 0) f[m] = (m < L.size() ? L[m] : H[m]) / H[m];
    e.facteursPlan = f;
    if (refus || s.appareils.empty()) return e;
    try {
        e.dimensionnement = dimensionnerPvAutonome(entreeDimensionnement(s, L));
    } catch (const ErreurSimple& x) {
        e.dimensionnement = Indisponible{x.what()};
    }
    return e;
}

ordered_json versJson(const EvaluationPvAutonome& e, const SaisiePvAutonome& s) {
    ordered_json o;
    ordered_json v;
    v["hseParMoisHorizontal"] = e.hseParMoisHorizontal ? nombresJson(*e.hseParMoisHorizontal) : ordered_json(nullptr);
    v["hseParMoisPlan"] = e.hseParMoisPlan ? nombresJson(*e.hseParMoisPlan) : ordered_json(nullptr);
    v["facteursPlan"] = e.facteursPlan ? nombresJson(*e.facteursPlan) : ordered_json(nullptr);
    o["valeurs"] = v;
    o["bilan"] = versJson(e.bilan);
    // Colonne « Énergie / jour » du tableau des appareils, dans leur ordre.
    auto parAppareil = ordered_json::array();
    for (auto& a : s.appareils) parAppareil.push_back(nombreJson(a.puissanceW * a.heuresParJour * a.quantite / 1000));
    o["energieJourParAppareilKwh"] = parAppareil;
    o["dimensionnement"] = nullptr;
    o["synthese"] = nullptr;
    if (!e.dimensionnement) return o;
    if (auto* i = std::get_if<Indisponible>(&*e.dimensionnement)) {
        o["indisponible"] = indisponibleJson(*i);
        return o;
    }
    const auto& R = std::get<ResultatDimensionnementPvAutonome>(*e.dimensionnement);
    o["dimensionnement"] = versJson(R);
    const auto b = bilanMensuel(R);
    ordered_json y;
    y["consommationAnnuelleKwh"] = nombreJson(b.consommationAnnuelleKwh);
    y["surplusKwh"] = nombreJson(b.surplusKwh);
    y["moisDeficit"] = b.moisDeficit;
    y["moisSerre"] = b.moisSerre;
    y["margeMoisSerre"] = nombreJson(b.margeMoisSerre);
    o["synthese"] = y;
    return o;
}

ordered_json versJson(const ConfigurationStrings& c) {
    ordered_json o;
    o["modulesParString"] = c.modulesParString;
    o["modulesParStringMin"] = c.modulesParStringMin;
    o["modulesParStringMax"] = c.modulesParStringMax;
    o["fenetreValide"] = c.fenetreValide;
    o["nombreStrings"] = c.nombreStrings;
    o["stringsParMppt"] = c.stringsParMppt;
    o["nombreOnduleurs"] = c.nombreOnduleurs;
    o["nombreModules"] = c.nombreModules;
    o["puissanceDcKwc"] = nombreJson(c.puissanceDcKwc);
    o["ratioDcAc"] = nombreJson(c.ratioDcAc);
    auto v = ordered_json::array();
    for (auto& x : c.verifications) {
        ordered_json w;
        w["cle"] = x.cle;
        w["valeur"] = nombreJson(x.valeur);
        w["limite"] = nombreJson(x.limite);
        w["respecte"] = x.respecte;
        w["marge"] = nombreJson(x.marge);
        v.push_back(w);
    }
    o["verifications"] = v;
    o["tCellMaxC"] = nombreJson(c.tCellMaxC);
    o["vocFroidV"] = nombreJson(c.vocFroidV);
    o["vmpChaudV"] = nombreJson(c.vmpChaudV);
    o["vmpFroidV"] = nombreJson(c.vmpFroidV);
    return o;
}

ordered_json versJson(const BilanPertes& b) {
    ordered_json o;
    o["prReel"] = nombreJson(b.prReel);
    auto d = ordered_json::array();
    for (auto& x : b.detail) {
        ordered_json w;
        w["cle"] = x.cle;
        w["fraction"] = nombreJson(x.fraction);
        w["facteur"] = nombreJson(x.facteur);
        d.push_back(w);
    }
    o["detail"] = d;
    o["productibleAnnuelKwh"] = nombreJson(b.productibleAnnuelKwh);
    return o;
}

ordered_json versJson(const ResultatNomenclature& r) {
    ordered_json o;
    auto c = ordered_json::array();
    for (auto& x : r.cables) {
        ordered_json w;
        w["cle"] = x.cle;
        w["courantConceptionA"] = nombreJson(x.courantConceptionA);
        w["longueurM"] = nombreJson(x.longueurM);
        w["sectionMm2"] = nombreJson(x.sectionMm2);
        w["chuteReellePct"] = nombreJson(x.chuteReellePct);
        w["contrainte"] = x.contrainte;
        c.push_back(w);
    }
    o["cables"] = c;
    auto p = ordered_json::array();
    for (auto& x : r.protections) {
        ordered_json w;
        w["cle"] = x.cle;
        w["quantite"] = x.quantite;
        w["calibre"] = x.calibre;
        if (x.conforme) w["conforme"] = *x.conforme;
        if (x.motif) w["motif"] = *x.motif;
        p.push_back(w);
    }
    o["protections"] = p;
    auto s = ordered_json::array();
    for (auto& x : r.structure) {
        ordered_json w;
        w["cle"] = x.cle;
        w["quantite"] = nombreJson(x.quantite);
        w["unite"] = x.unite;
        s.push_back(w);
    }
    o["structure"] = s;
    return o;
}

ordered_json versJson(const BilanConsommation& b) {
    ordered_json o;
    o["energieJourKwh"] = nombreJson(b.energieJourKwh);
    o["energieNuitKwh"] = nombreJson(b.energieNuitKwh);
    o["pointeKw"] = nombreJson(b.pointeKw);
    return o;
}

ordered_json versJson(const ResultatDimensionnementPvAutonome& r) {
    ordered_json o;
    o["bilan"] = versJson(r.bilan);
    o["capaciteBatterieKwh"] = nombreJson(r.capaciteBatterieKwh);
    o["nombreModules"] = r.nombreModules;
    o["puissanceChampKwc"] = nombreJson(r.puissanceChampKwc);
    o["puissanceOnduleurKw"] = nombreJson(r.puissanceOnduleurKw);
    o["productibleAnnuelKwh"] = nombreJson(r.productibleAnnuelKwh);
    o["prodMoisKwh"] = nombresJson(r.prodMoisKwh);
    o["hseDimensionnementKwhM2J"] = nombreJson(r.hseDimensionnementKwhM2J);
    o["moisDefavorable"] = r.moisDefavorable ? ordered_json(*r.moisDefavorable) : ordered_json(nullptr);
    o["tauxAutonomie"] = nombreJson(r.tauxAutonomie);
    auto m = ordered_json::array();
    for (auto& x : r.parMois) {
        ordered_json w;
        w["mois"] = x.mois;
        w["productionKwh"] = nombreJson(x.productionKwh);
        w["consommationKwh"] = nombreJson(x.consommationKwh);
        w["besoinPvKwh"] = nombreJson(x.besoinPvKwh);
        w["couverture"] = nombreJson(x.couverture);
        m.push_back(w);
    }
    o["parMois"] = m;
    if (r.economie) {
        ordered_json e;
        e["coutInstallationUsd"] = nombreJson(r.economie->coutInstallationUsd);
        e["economiesAnnuellesUsd"] = nombreJson(r.economie->economiesAnnuellesUsd);
        e["tempsRetourAns"] = nombreJson(r.economie->tempsRetourAns);
        o["economie"] = e;
    } else {
        o["economie"] = nullptr;
    }
    return o;
}

}  // namespace merivo::pv
