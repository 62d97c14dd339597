#include "minireseau/json_moteur.h"

#include <cmath>
#include <limits>
#include <map>

#include "commun/erreurs.h"
#include "commun/json_nombres.h"
#include "texte/nombre_js.h"

namespace merivo {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

[[noreturn]] void illisible(const std::string& chemin, const std::string& attendu) {
    throw ErreurSimple("entrée du moteur illisible : " + chemin + " (" + attendu + " attendu)");
}

const json& membre(const json& o, const char* nom, const std::string& chemin) {
    if (!o.is_object() || !o.contains(nom)) illisible(chemin + "." + nom, "membre présent");
    return o.at(nom);
}

double nombreDe(const json& v, const std::string& chemin) {
    if (v.is_number()) return v.get<double>();
    if (v.is_null()) return std::numeric_limits<double>::quiet_NaN();
    illisible(chemin, "nombre");
}

double nombre(const json& o, const char* nom, const std::string& chemin) {
    return nombreDe(membre(o, nom, chemin), chemin + "." + nom);
}

std::optional<double> nombreOptionnel(const json& o, const char* nom, const std::string& chemin) {
    if (!o.contains(nom)) return std::nullopt;
    return nombreDe(o.at(nom), chemin + "." + nom);
}

std::vector<double> nombres(const json& v, const std::string& chemin) {
    if (!v.is_array()) illisible(chemin, "liste de nombres");
    std::vector<double> r;
    r.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) r.push_back(nombreDe(v[i], chemin + "[" + std::to_string(i) + "]"));
    return r;
}

std::string texte(const json& o, const char* nom, const std::string& chemin) {
    const json& v = membre(o, nom, chemin);
    if (!v.is_string()) illisible(chemin + "." + nom, "texte");
    return v.get<std::string>();
}

bool present(const json& o, const char* nom) { return o.is_object() && o.contains(nom) && !o.at(nom).is_null(); }

Periode periode(const json& v, const std::string& chemin) { return {texte(v, "debut", chemin), texte(v, "fin", chemin)}; }

std::vector<std::int32_t> entiers(const json& v, const std::string& chemin, const char* libelle) {
    const std::vector<double> d = nombres(v, chemin);
    std::vector<std::int32_t> r(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (!(std::isfinite(d[i]) && std::floor(d[i]) == d[i] && std::abs(d[i]) < 1e9))
            throw ErreurMinireseau("SEQUENCE_INCOHERENTE", std::string(libelle) + " invalide au pas " + std::to_string(i) +
                                                               " : " + texteNombreJs(d[i]));
        r[i] = static_cast<std::int32_t>(d[i]);
    }
    return r;
}

EnregistrementHoraire enregistrement(const json& v, const std::string& chemin) {
    EnregistrementHoraire e;
    e.periode = periode(membre(v, "periode", chemin), chemin + ".periode");
    auto s = std::make_shared<SerieHoraire>();
    const json& seq = membre(v, "sequence", chemin);
    s->mois = entiers(membre(seq, "mois", chemin + ".sequence"), chemin + ".sequence.mois", "mois");
    s->heures = entiers(membre(seq, "heures", chemin + ".sequence"), chemin + ".sequence.heures", "heure");
    s->ghi = nombres(membre(seq, "ghi", chemin + ".sequence"), chemin + ".sequence.ghi");
    e.sequence = std::move(s);
    return e;
}

RessourceFichier ressource(const json& v) {
    const std::string c = "ressource";
    RessourceFichier r;
    r.climatologieHep = nombres(membre(v, "climatologieHep", c), c + ".climatologieHep");
    r.climatologieSourceHep = nombres(membre(v, "climatologieSourceHep", c), c + ".climatologieSourceHep");
    if (v.contains("calage")) {
        if (v["calage"].is_null()) {
            r.calageNul = true;
        } else {
            CalageSaisonnier cal;
            const json& saisons = membre(v["calage"], "saisons", c + ".calage");
            if (!saisons.is_array()) illisible(c + ".calage.saisons", "liste");
            for (const json& s : saisons)
                cal.saisons.push_back({texte(s, "nom", c + ".calage.saisons"),
                                       nombres(membre(s, "mois", c + ".calage.saisons"), c + ".calage.saisons.mois"),
                                       nombre(s, "biais", c + ".calage.saisons")});
            r.calage = cal;
        }
    }
    r.enregistrementType = enregistrement(membre(v, "enregistrementType", c), c + ".enregistrementType");
    r.enregistrementContraignant = enregistrement(membre(v, "enregistrementContraignant", c), c + ".enregistrementContraignant");
    if (v.contains("selectionContraignante")) r.selectionContraignante = JsonOrdonne(v["selectionContraignante"]);
    r.hepAnnuelleReconstituee = nombre(v, "hepAnnuelleReconstituee", c);
    if (present(v, "domaineValidite")) r.domaineValidite = periode(v["domaineValidite"], c + ".domaineValidite");
    return r;
}

}  // namespace

EntreesMoteur entreesDepuisJson(const json& j, const FichierRessource* fichier) {
    if (!j.is_object()) illisible("entrees", "objet");
    EntreesMoteur e;
    e.horizon.annees = nombre(membre(j, "horizon", "entrees"), "annees", "horizon");
    if (fichier) {
        e.ressource = fichier->ressource;
        e.corrections = fichier->corrections;
    } else {
        e.ressource = ressource(membre(j, "ressource", "entrees"));
    }
    if (!fichier && present(j, "corrections")) {
        const json& c = j["corrections"];
        if (present(c, "thermique"))
            e.corrections.thermique = CorrectionMensuelle{
                present(c["thermique"], "facteurs") ? nombres(c["thermique"]["facteurs"], "corrections.thermique.facteurs")
                                                    : std::vector<double>{}};
        if (present(c, "salissure"))
            e.corrections.salissure = CorrectionMensuelle{
                present(c["salissure"], "facteurs") ? nombres(c["salissure"]["facteurs"], "corrections.salissure.facteurs")
                                                    : std::vector<double>{}};
    }
    const json& champ = membre(j, "champ", "entrees");
    e.champ.pr = nombre(champ, "pr", "champ");
    e.champ.conventionPr = texte(champ, "conventionPr", "champ");
    e.champ.inclinaisonDeg = champ.contains("inclinaisonDeg") ? nombre(champ, "inclinaisonDeg", "champ") : 0;
    e.champ.degradationAnnuelle = nombre(champ, "degradationAnnuelle", "champ");
    if (present(champ, "plan")) {
        const json& p = champ["plan"];
        e.champ.plan = PlanPoa{nombre(p, "latitudeDeg", "champ.plan"), nombre(p, "orientationDeg", "champ.plan"),
                               nombre(p, "fractionDiffuse", "champ.plan"), nombre(p, "albedo", "champ.plan")};
    }
    const json& charge = membre(j, "charge", "entrees");
    const json& postes = membre(charge, "postes", "charge");
    if (!postes.is_array()) illisible("charge.postes", "liste");
    for (const json& p : postes)
        e.charge.postes.push_back({texte(p, "nom", "charge.postes"), nombre(p, "energieJourKwh", "charge.postes"),
                                   nombres(membre(p, "profil24", "charge.postes"), "charge.postes.profil24")});
    e.charge.facteurParMois = nombres(membre(charge, "facteurParMois", "charge"), "charge.facteurParMois");
    e.charge.croissance.facteurParAnnee =
        nombres(membre(membre(charge, "croissance", "charge"), "facteurParAnnee", "charge.croissance"),
                "charge.croissance.facteurParAnnee");
    const json& s = membre(j, "stockage", "entrees");
    e.stockage.etaCharge = nombre(s, "etaCharge", "stockage");
    e.stockage.etaDecharge = nombre(s, "etaDecharge", "stockage");
    e.stockage.profondeurDecharge = nombre(s, "profondeurDecharge", "stockage");
    e.stockage.vieillissementAnnuel = nombre(s, "vieillissementAnnuel", "stockage");
    e.stockage.puissanceChargeMaxKw = nombreOptionnel(s, "puissanceChargeMaxKw", "stockage");
    e.stockage.puissanceDechargeMaxKw = nombreOptionnel(s, "puissanceDechargeMaxKw", "stockage");
    if (present(j, "groupe")) {
        const json& g = j["groupe"];
        e.groupe = GroupeEntrees{nombre(g, "puissanceKw", "groupe"), nombre(g, "chargeMinimale", "groupe"),
                                 nombre(g, "disponibilite", "groupe")};
    }
    const json& grille = membre(j, "grille", "entrees");
    e.grille.champsKwc = nombres(membre(grille, "champsKwc", "grille"), "grille.champsKwc");
    e.grille.stockagesKwh = nombres(membre(grille, "stockagesKwh", "grille"), "grille.stockagesKwh");
    const json& cible = membre(j, "cible", "entrees");
    e.cible.lpsp = nombre(cible, "lpsp", "cible");
    e.cible.lpspPuissance = nombreOptionnel(cible, "lpspPuissance", "cible");
    const json& sel = membre(j, "selection", "entrees");
    e.selection.coutParKwc = nombre(sel, "coutParKwc", "selection");
    e.selection.coutParKwhUtile = nombre(sel, "coutParKwhUtile", "selection");
    e.selection.margeCransRecommandation = nombreOptionnel(sel, "margeCransRecommandation", "selection");
    if (j.contains("echellesCharge")) e.echellesCharge = nombres(j["echellesCharge"], "echellesCharge");
    return e;
}

namespace {

ojson n(double x) { return nombreJson(x); }

template <class C>
ojson liste(const C& valeurs) {
    return listeNombresJson(valeurs);
}

ojson carte(const Carte& c) {
    ojson a = ojson::array();
    for (const auto& ligne : c) a.push_back(liste(ligne));
    return a;
}

ojson anneeOuNul(const std::optional<int>& a) { return a ? ojson(*a) : ojson(nullptr); }

ojson date(const DateReleve& d) {
    return ojson{{"annee", anneeOuNul(d.annee)}, {"mois", d.mois}, {"jour", d.jour}, {"heure", d.heure}};
}

}  // namespace

ojson jsonOptimum(const OptimumGrille& o) {
    return ojson{{"champKwc", n(o.champKwc)}, {"stockageKwh", n(o.stockageKwh)}, {"lpsp", n(o.lpsp)}, {"coutProxy", n(o.coutProxy)}};
}

ojson jsonReleve(const Releve& r) {
    ojson j;
    j["anneeHorizon"] = r.anneeHorizon;
    j["periode"] = {{"debut", r.periode.debut}, {"fin", r.periode.fin}};
    j["annees"] = n(r.annees);
    ojson mois = ojson::array();
    for (const BilanMoisReleve& m : r.parMois)
        mois.push_back({{"mois", m.mois}, {"demandeKwh", n(m.demandeKwh)}, {"pvDirectKwh", n(m.pvDirectKwh)},
                        {"stockageKwh", n(m.stockageKwh)}, {"groupeKwh", n(m.groupeKwh)}, {"nonServieKwh", n(m.nonServieKwh)},
                        {"productionKwh", n(m.productionKwh)}, {"versStockageKwh", n(m.versStockageKwh)},
                        {"ecretageKwh", n(m.ecretageKwh)}, {"groupeProduitKwh", n(m.groupeProduitKwh)},
                        {"heuresGroupe", n(m.heuresGroupe)}, {"heuresCoupure", n(m.heuresCoupure)}, {"lpsp", n(m.lpsp)},
                        {"pire", m.pire ? ojson{{"annee", anneeOuNul(m.pire->annee)}, {"lpsp", n(m.pire->lpsp)}} : ojson(nullptr)}});
    j["parMois"] = mois;
    ojson annees = ojson::array();
    for (const BilanAnneeReleve& a : r.parAnnee)
        annees.push_back({{"annee", anneeOuNul(a.annee)}, {"heures", a.heures}, {"demandeKwh", n(a.demandeKwh)},
                          {"nonServieKwh", n(a.nonServieKwh)}, {"lpsp", n(a.lpsp)}, {"groupeKwh", n(a.groupeKwh)},
                          {"productionKwh", n(a.productionKwh)}, {"ecretageKwh", n(a.ecretageKwh)},
                          {"heuresCoupure", a.heuresCoupure}});
    j["parAnnee"] = annees;
    j["pireMois"] = r.pireMois ? ojson{{"annee", anneeOuNul(r.pireMois->annee)}, {"mois", r.pireMois->mois},
                                       {"lpsp", n(r.pireMois->lpsp)}, {"nonServieKwh", n(r.pireMois->nonServieKwh)}}
                               : ojson(nullptr);
    ojson classes = ojson::array();
    for (const ClasseCoupure& c : r.coupures.classes)
        classes.push_back({{"jusquaH", c.jusquaH ? ojson(*c.jusquaH) : ojson(nullptr)}, {"nombreAn", n(c.nombreAn)}});
    const auto& pl = r.coupures.plusLongue;
    j["coupures"] = {{"heuresAn", n(r.coupures.heuresAn)},
                     {"nombreAn", n(r.coupures.nombreAn)},
                     {"plusLongue", pl ? ojson{{"heures", pl->heures}, {"energieKwh", n(pl->energieKwh)}, {"debut", date(pl->debut)}}
                                       : ojson(nullptr)},
                     {"classes", classes}};
    if (r.stockage)
        j["stockage"] = {{"capaciteKwh", n(r.stockage->capaciteKwh)}, {"etatChargeMoyen", n(r.stockage->etatChargeMoyen)},
                         {"partVide", n(r.stockage->partVide)}, {"partPleine", n(r.stockage->partPleine)},
                         {"joursVideAn", n(r.stockage->joursVideAn)}, {"histogramme", liste(r.stockage->histogramme)}};
    else
        j["stockage"] = nullptr;
    if (r.groupe)
        j["groupe"] = {{"heuresAn", n(r.groupe->heuresAn)}, {"demarragesAn", n(r.groupe->demarragesAn)},
                       {"heuresMinimumAn", n(r.groupe->heuresMinimumAn)}, {"chargeMoyenne", n(r.groupe->chargeMoyenne)},
                       {"histogrammeCharge", liste(r.groupe->histogrammeCharge)}};
    else
        j["groupe"] = nullptr;
    j["carteNonServieKwh"] = carte(r.carteNonServieKwh);
    j["carteEtatCharge"] = r.carteEtatCharge ? carte(*r.carteEtatCharge) : ojson(nullptr);
    if (r.semaineCritique) {
        const SemaineCritique& s = *r.semaineCritique;
        j["semaineCritique"] = {{"critere", s.critere}, {"debut", date(s.debut)}, {"pvKw", liste(s.pvKw)},
                                {"chargeKw", liste(s.chargeKw)}, {"etatChargeKwh", liste(s.etatChargeKwh)},
                                {"groupeKw", liste(s.groupeKw)}, {"nonServieKw", liste(s.nonServieKw)}};
    } else {
        j["semaineCritique"] = nullptr;
    }
    return j;
}

ojson jsonCible(const CibleMinireseau& c) {
    ojson j{{"lpsp", n(c.lpsp)}};
    if (c.lpspPuissance) j["lpspPuissance"] = n(*c.lpspPuissance);
    return j;
}

ojson jsonGrille(const GrilleMoteur& g) { return ojson{{"champsKwc", liste(g.champsKwc)}, {"stockagesKwh", liste(g.stockagesKwh)}}; }

ojson jsonResultat(const ResultatDimensionnement& r) {
    ojson j;
    j["engineVersion"] = r.engineVersion;
    j["versionMethode"] = r.versionMethode;
    j["horizonAnnees"] = r.horizonAnnees;
    ojson k = ojson::object();
    for (const auto& [nom, f] : r.kParSaison) k[nom] = n(f);
    j["kParSaison"] = k;
    j["hepCaleeParMois"] = liste(r.hepCaleeParMois);
    j["hepAnnuelleReconstituee"] = n(r.hepAnnuelleReconstituee);
    j["charge"] = {{"profilJourneeKw", liste(r.charge.profilJourneeKw)},
                   {"energieJourSimuleeKwh", n(r.charge.energieJourSimuleeKwh)},
                   {"pointeKw", n(r.charge.pointeKw)}};
    j["productionJourneeKwParKwc"] = liste(r.productionJourneeKwParKwc);
    j["facteursPoaParMois"] = r.facteursPoaParMois ? liste(*r.facteursPoaParMois) : ojson(nullptr);
    ojson g = ojson::array();
    for (const auto& ligne : r.grilleLpsp) g.push_back(liste(ligne));
    j["grilleLpsp"] = g;
    j["optimumStrict"] = r.optimumStrict ? jsonOptimum(*r.optimumStrict) : ojson(nullptr);
    j["axesEnButee"] = r.axesEnButee;
    if (r.retenue) {
        const ConfigurationRetenue& c = *r.retenue;
        auto bilan = [](const BilanAnnuelRetenue& b) {
            return ojson{{"annee", b.annee}, {"productionKwhAn", n(b.productionKwhAn)}, {"ecretageKwhAn", n(b.ecretageKwhAn)},
                         {"ecretagePctProduction", n(b.ecretagePctProduction)},
                         {"energieDechargeeKwhAn", n(b.energieDechargeeKwhAn)}};
        };
        ojson epreuves = ojson::array();
        for (const EpreuveCharge& e : c.epreuveCharge)
            epreuves.push_back({{"echelle", n(e.echelle)}, {"lpspHorsGroupe", n(e.lpspHorsGroupe)}, {"lpspVecu", n(e.lpspVecu)}});
        j["retenue"] = {{"champKwc", n(c.champKwc)},
                        {"stockageKwh", n(c.stockageKwh)},
                        {"lpspHorsGroupe", n(c.lpspHorsGroupe)},
                        {"lpspVecu", n(c.lpspVecu)},
                        {"partGroupe", n(c.partGroupe)},
                        {"nonServieEnergieKwhAn", n(c.nonServieEnergieKwhAn)},
                        {"nonServiePuissanceKwhAn", n(c.nonServiePuissanceKwhAn)},
                        {"ecreteSaturationKwhAn", n(c.ecreteSaturationKwhAn)},
                        {"ecretePuissanceKwhAn", n(c.ecretePuissanceKwhAn)},
                        {"serviGroupeKwhAn", n(c.serviGroupeKwhAn)},
                        {"dissipeGroupeKwhAn", n(c.dissipeGroupeKwhAn)},
                        {"chargeGroupeKwhAn", n(c.chargeGroupeKwhAn)},
                        {"heuresGroupeAn", n(c.heuresGroupeAn)},
                        {"demarragesGroupeAn", n(c.demarragesGroupeAn)},
                        {"demandeKwhAn", n(c.demandeKwhAn)},
                        {"energieChargeeKwhAn", n(c.energieChargeeKwhAn)},
                        {"energieDechargeeKwhAn", n(c.energieDechargeeKwhAn)},
                        {"bilanAnnee1", bilan(c.bilanAnnee1)},
                        {"bilanAnneeDerniere", bilan(c.bilanAnneeDerniere)},
                        {"releve", jsonReleve(c.releve)},
                        {"epreuveCharge", epreuves}};
    } else {
        j["retenue"] = nullptr;
    }
    ojson sens = ojson::array();
    for (const SensibiliteCharge& s : r.sensibiliteCharge)
        sens.push_back({{"echelle", n(s.echelle)}, {"optimum", s.optimum ? jsonOptimum(*s.optimum) : ojson(nullptr)}});
    j["sensibiliteCharge"] = sens;
    ojson niveaux = ojson::object();
    for (const auto& [maillon, niveau] : r.qualification.parMaillon) niveaux[maillon] = niveau;
    ojson subs = ojson::array();
    for (const SubstitutionDonnee& s : r.qualification.substitutions)
        subs.push_back({{"maillon", s.maillon}, {"manquant", s.manquant}, {"remplace", s.remplace}});
    j["qualification"] = {{"parMaillon", niveaux}, {"globale", r.qualification.globale}, {"substitutions", subs}};
    return j;
}

}  // namespace merivo
