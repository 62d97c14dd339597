#include "pv/documents.h"

#include <array>
#include <utility>

#include "commun/erreurs.h"
#include "commun/lecture_json.h"
#include "commun/uuid.h"

namespace merivo::pv {

using nlohmann::json;
using nlohmann::ordered_json;
using namespace lecture;

namespace {

// Une ligne par monnaie : les quatre colonnes de l'installation autonome,
// puis les deux poids de choix du mini-réseau.
constexpr std::array<PrixMonnaie, 4> tablePrix{{
    {"USD", 900, 400, 300, 0.4, 600, 250},
    {"EUR", 830, 370, 280, 0.37, 552, 230},
    {"XOF", 540000, 240000, 180000, 240, 360000, 150000},
    {"GNF", 7740000, 3440000, 2580000, 3440, 5160000, 2150000},
}};

json nombreOuNullJson(const std::optional<double>& x) { return x ? json(*x) : json(nullptr); }

SiteEtudePv lireSite(const json& j, const std::string& chemin) {
    SiteEtudePv s;
    s.nom = texte(j, "nom", chemin);
    s.latitudeDeg = nombreOuNul(j, "latitudeDeg", chemin);
    s.longitudeDeg = nombreOuNul(j, "longitudeDeg", chemin);
    if (auto it = j.find("sousPrefecture"); it != j.end()) {
        if (it->is_null())
            s.sousPrefecture = std::optional<std::string>{};
        else if (it->is_string())
            s.sousPrefecture = std::optional<std::string>{it->get<std::string>()};
        else
            refuser(chemin + ".sousPrefecture", "un texte ou null");
    }
    return s;
}

ordered_json ecrireSite(const SiteEtudePv& s) {
    ordered_json o;
    o["nom"] = s.nom;
    o["latitudeDeg"] = nombreOuNullJson(s.latitudeDeg);
    o["longitudeDeg"] = nombreOuNullJson(s.longitudeDeg);
    if (s.sousPrefecture) o["sousPrefecture"] = *s.sousPrefecture ? json(**s.sousPrefecture) : json(nullptr);
    return o;
}

PlanPanneaux lirePlan(const json& j, const std::string& chemin) {
    return {nombre(j, "inclinaisonDeg", chemin), nombre(j, "orientationDeg", chemin)};
}

ordered_json ecrirePlan(const PlanPanneaux& p) {
    ordered_json o;
    o["inclinaisonDeg"] = p.inclinaisonDeg;
    o["orientationDeg"] = p.orientationDeg;
    return o;
}

std::optional<RessourcePv> lireRessourceNullable(const json& j, const std::string& chemin) {
    const auto& v = membre(j, "ressource", chemin);
    if (v.is_null()) return std::nullopt;
    return ressourcePvDepuisJson(v, chemin + ".ressource");
}

std::optional<PartageEtude> lirePartage(const json& j, const std::string& chemin) {
    auto it = j.find("partage");
    if (it == j.end()) return std::nullopt;
    const auto c = chemin + ".partage";
    auto uid = texte(*it, "uid", c);
    if (!estUuid(uid)) refuser(c + ".uid", "un UUID");
    return PartageEtude{std::move(uid), booleen(*it, "confidentielle", c)};
}

void ecrirePartage(ordered_json& o, const std::optional<PartageEtude>& p) {
    if (!p) return;
    ordered_json q;
    q["uid"] = p->uid;
    q["confidentielle"] = p->confidentielle;
    o["partage"] = q;
}

ordered_json ecrireRessourceNullable(const std::optional<RessourcePv>& r) {
    return r ? versJson(*r) : ordered_json(nullptr);
}

}  // namespace

const PrixMonnaie* prixParMonnaie(std::string_view monnaie) {
    for (auto& l : tablePrix)
        if (monnaie == l.monnaie) return &l;
    return nullptr;
}

double PrixMonnaie::valeur(ClePrix cle) const {
    switch (cle) {
        case ClePrix::kwcInstalle: return kwcInstalle;
        case ClePrix::kwhBatterie: return kwhBatterie;
        case ClePrix::onduleurParKw: return onduleurParKw;
        case ClePrix::kwhEvite: return kwhEvite;
        case ClePrix::selectionKwc: return selectionKwc;
        case ClePrix::selectionKwhUtile: return selectionKwhUtile;
    }
    return 0;
}

double convertirPrixDefaut(double valeur, ClePrix cle, std::string_view ancienne, std::string_view nouvelle) {
    const auto* a = prixParMonnaie(ancienne);
    const auto* n = prixParMonnaie(nouvelle);
    if (!a || !n || valeur != a->valeur(cle)) return valeur;
    return n->valeur(cle);
}

std::optional<CoutsPvAutonome> prixPvAutonomeParMonnaie(const std::string& monnaie) {
    const auto* l = prixParMonnaie(monnaie);
    if (!l) return std::nullopt;
    return CoutsPvAutonome{l->kwcInstalle, l->kwhBatterie, l->onduleurParKw, l->kwhEvite};
}

std::vector<PostePerte> pertesParDefaut() {
    return {{"temperature", 0.08}, {"salissure", 0.03},  {"desappariement", 0.02}, {"cablage_dc", 0.015},
            {"cablage_ac", 0.01},  {"onduleur", 0.025},  {"disponibilite", 0.02},  {"lid", 0.015},
            {"incidence", 0.02},   {"ombrage", 0}};
}

SaisiePvAutonome saisiePvAutonomeParDefaut() {
    SaisiePvAutonome s;
    s.site = SiteEtudePv{};
    s.plan = {10, 0};
    s.appareils = {{"Éclairage", 15, 5, 4, "soir", std::nullopt},
                   {"Réfrigérateur", 150, 10, 1, "jour_nuit", std::nullopt}};
    s.joursAutonomie = 1;
    s.batterie = "lithium";
    s.moduleWc = 550;
    s.monnaie = "GNF";
    s.couts = *prixPvAutonomeParMonnaie("GNF");
    return s;
}

SaisiePvChamp saisiePvChampParDefaut() {
    SaisiePvChamp s;
    s.plan = {10, 0};
    s.kWcCible = 50;
    s.temperaturesSaisies = {15, 40};
    s.hseMoyenneSaisie = 5.2;
    s.module = {550, 49.5, 14, 41.7, 13.2, -0.25, -0.3, 45.0, std::nullopt, std::nullopt};
    s.onduleur = {50000, 1100, 200, 1000, 26, 4, 55000};
    s.pertes = pertesParDefaut();
    s.nomenclature = {30, 10, 20, 1, 1, "cuivre", 400, true, 0.8, 2.28, 1.13};
    return s;
}

RessourcePv ressourcePvDepuisJson(const json& j, const std::string& chemin) {
    RessourcePv r;
    const auto& hep = membre(j, "hepParMois", chemin);
    if (!hep.is_array() || hep.size() != 12) refuser(chemin + ".hepParMois", "un tableau de 12 nombres");
    for (auto& v : hep) {
        if (!v.is_number()) refuser(chemin + ".hepParMois", "un tableau de 12 nombres");
        r.hepParMois.push_back(v.get<double>());
    }
    const auto& t = membre(j, "temperatures", chemin);
    if (!t.is_null())
        r.temperatures = TemperaturesSite{nombre(t, "froidC", chemin + ".temperatures"),
                                          nombre(t, "chaudC", chemin + ".temperatures")};
    r.mode = enumeration(j, "mode", chemin, {"cale", "brut"});
    r.fractionDiffuse = nombreFacultatif(j, "fractionDiffuse", chemin);
    if (auto it = j.find("base"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) refuser(chemin + ".base", "un texte");
        r.base = it->get<std::string>();
    }
    return r;
}

ordered_json versJson(const RessourcePv& r) {
    ordered_json o;
    o["hepParMois"] = r.hepParMois;
    if (r.temperatures) {
        ordered_json t;
        t["froidC"] = r.temperatures->froidC;
        t["chaudC"] = r.temperatures->chaudC;
        o["temperatures"] = t;
    } else {
        o["temperatures"] = nullptr;
    }
    o["mode"] = r.mode;
    if (r.fractionDiffuse) o["fractionDiffuse"] = *r.fractionDiffuse;
    if (r.base) o["base"] = *r.base;
    return o;
}

SaisiePvAutonome saisiePvAutonomeDepuisJson(const json& j) {
    const std::string c = "saisie";
    if (!j.is_object()) refuser(c, "un objet");
    SaisiePvAutonome s;
    s.site = lireSite(membre(j, "site", c), c + ".site");
    s.plan = lirePlan(membre(j, "plan", c), c + ".plan");
    s.ressource = lireRessourceNullable(j, c);
    const auto& apps = membre(j, "appareils", c);
    if (!apps.is_array()) refuser(c + ".appareils", "un tableau");
    for (std::size_t i = 0; i < apps.size(); ++i) {
        const auto ca = c + ".appareils[" + std::to_string(i) + "]";
        const auto& a = apps[i];
        Appareil x;
        x.nom = texte(a, "nom", ca);
        x.puissanceW = nombre(a, "puissanceW", ca);
        x.heuresParJour = nombre(a, "heuresParJour", ca);
        x.quantite = nombre(a, "quantite", ca);
        // Un fichier d'avant les moments d'usage se lit « jour et nuit ».
        x.moment = a.contains("moment") ? enumeration(a, "moment", ca, {"jour", "soir", "jour_nuit"}) : "jour_nuit";
        x.partNuit = nombreFacultatif(a, "partNuit", ca);
        s.appareils.push_back(std::move(x));
    }
    s.joursAutonomie = nombre(j, "joursAutonomie", c);
    s.batterie = enumeration(j, "batterie", c, {"lithium", "plomb"});
    s.moduleWc = nombre(j, "moduleWc", c);
    s.monnaie = enumeration(j, "monnaie", c, {"GNF", "USD", "EUR", "XOF"});
    const auto& k = membre(j, "couts", c);
    s.couts = {nombre(k, "kwcInstalle", c + ".couts"), nombre(k, "kwhBatterie", c + ".couts"),
               nombre(k, "onduleurParKw", c + ".couts"), nombre(k, "kwhEvite", c + ".couts")};
    s.partage = lirePartage(j, c);
    return s;
}

ordered_json versJson(const SaisiePvAutonome& s) {
    ordered_json o;
    o["site"] = ecrireSite(s.site);
    o["plan"] = ecrirePlan(s.plan);
    o["ressource"] = ecrireRessourceNullable(s.ressource);
    o["appareils"] = ordered_json::array();
    for (auto& a : s.appareils) {
        ordered_json x;
        x["nom"] = a.nom;
        x["puissanceW"] = a.puissanceW;
        x["heuresParJour"] = a.heuresParJour;
        x["quantite"] = a.quantite;
        x["moment"] = a.moment;
        if (a.partNuit) x["partNuit"] = *a.partNuit;
        o["appareils"].push_back(x);
    }
    o["joursAutonomie"] = s.joursAutonomie;
    o["batterie"] = s.batterie;
    o["moduleWc"] = s.moduleWc;
    o["monnaie"] = s.monnaie;
    ordered_json k;
    k["kwcInstalle"] = s.couts.kwcInstalle;
    k["kwhBatterie"] = s.couts.kwhBatterie;
    k["onduleurParKw"] = s.couts.onduleurParKw;
    k["kwhEvite"] = s.couts.kwhEvite;
    o["couts"] = k;
    ecrirePartage(o, s.partage);
    return o;
}

SaisiePvChamp saisiePvChampDepuisJson(const json& j) {
    const std::string c = "saisie";
    if (!j.is_object()) refuser(c, "un objet");
    SaisiePvChamp s;
    s.site = lireSite(membre(j, "site", c), c + ".site");
    s.plan = lirePlan(membre(j, "plan", c), c + ".plan");
    s.ressource = lireRessourceNullable(j, c);
    s.kWcCible = nombre(j, "kWcCible", c);
    const auto& t = membre(j, "temperaturesSaisies", c);
    s.temperaturesSaisies = {nombre(t, "tMinC", c + ".temperaturesSaisies"),
                             nombre(t, "tMaxC", c + ".temperaturesSaisies")};
    s.hseMoyenneSaisie = nombre(j, "hseMoyenneSaisie", c);
    const auto& m = membre(j, "module", c);
    const auto cm = c + ".module";
    s.module = {nombre(m, "puissanceCreteW", cm),  nombre(m, "vocV", cm),
                nombre(m, "iscA", cm),             nombre(m, "vmpV", cm),
                nombre(m, "impA", cm),             nombre(m, "betaVocPctParC", cm),
                nombre(m, "betaVmpPctParC", cm),   nombreFacultatif(m, "noctC", cm),
                nombreFacultatif(m, "fusibleMaxA", cm), nombreFacultatif(m, "gammaPmaxPctParC", cm)};
    const auto& d = membre(j, "onduleur", c);
    const auto cd = c + ".onduleur";
    s.onduleur = {nombre(d, "puissanceAcNomW", cd), nombre(d, "tensionDcMaxV", cd),  nombre(d, "mpptMinV", cd),
                  nombre(d, "mpptMaxV", cd),        nombre(d, "courantMpptMaxA", cd), nombre(d, "nombreMppt", cd),
                  nombre(d, "puissanceDcMaxW", cd)};
    const auto& p = membre(j, "pertes", c);
    if (!p.is_array()) refuser(c + ".pertes", "un tableau");
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto cp = c + ".pertes[" + std::to_string(i) + "]";
        s.pertes.push_back({texte(p[i], "cle", cp), nombre(p[i], "fraction", cp)});
    }
    const auto& n = membre(j, "nomenclature", c);
    const auto cn = c + ".nomenclature";
    s.nomenclature = {nombre(n, "longueurStringM", cn),
                      nombre(n, "longueurPrincipalDcM", cn),
                      nombre(n, "longueurAcM", cn),
                      nombre(n, "chuteMaxDcPct", cn),
                      nombre(n, "chuteMaxAcPct", cn),
                      enumeration(n, "materiau", cn, {"cuivre", "aluminium"}),
                      nombre(n, "tensionAcV", cn),
                      booleen(n, "triphase", cn),
                      nombre(n, "facteurDeratage", cn),
                      nombre(n, "longueurModuleM", cn),
                      nombre(n, "largeurModuleM", cn)};
    s.partage = lirePartage(j, c);
    return s;
}

ordered_json versJson(const SaisiePvChamp& s) {
    ordered_json o;
    o["site"] = ecrireSite(s.site);
    o["plan"] = ecrirePlan(s.plan);
    o["ressource"] = ecrireRessourceNullable(s.ressource);
    o["kWcCible"] = s.kWcCible;
    ordered_json t;
    t["tMinC"] = s.temperaturesSaisies.tMinC;
    t["tMaxC"] = s.temperaturesSaisies.tMaxC;
    o["temperaturesSaisies"] = t;
    o["hseMoyenneSaisie"] = s.hseMoyenneSaisie;
    ordered_json m;
    m["puissanceCreteW"] = s.module.puissanceCreteW;
    m["vocV"] = s.module.vocV;
    m["iscA"] = s.module.iscA;
    m["vmpV"] = s.module.vmpV;
    m["impA"] = s.module.impA;
    m["betaVocPctParC"] = s.module.betaVocPctParC;
    m["betaVmpPctParC"] = s.module.betaVmpPctParC;
    if (s.module.noctC) m["noctC"] = *s.module.noctC;
    if (s.module.fusibleMaxA) m["fusibleMaxA"] = *s.module.fusibleMaxA;
    if (s.module.gammaPmaxPctParC) m["gammaPmaxPctParC"] = *s.module.gammaPmaxPctParC;
    o["module"] = m;
    ordered_json d;
    d["puissanceAcNomW"] = s.onduleur.puissanceAcNomW;
    d["tensionDcMaxV"] = s.onduleur.tensionDcMaxV;
    d["mpptMinV"] = s.onduleur.mpptMinV;
    d["mpptMaxV"] = s.onduleur.mpptMaxV;
    d["courantMpptMaxA"] = s.onduleur.courantMpptMaxA;
    d["nombreMppt"] = s.onduleur.nombreMppt;
    d["puissanceDcMaxW"] = s.onduleur.puissanceDcMaxW;
    o["onduleur"] = d;
    o["pertes"] = ordered_json::array();
    for (auto& p : s.pertes) {
        ordered_json x;
        x["cle"] = p.cle;
        x["fraction"] = p.fraction;
        o["pertes"].push_back(x);
    }
    const auto& n = s.nomenclature;
    ordered_json x;
    x["longueurStringM"] = n.longueurStringM;
    x["longueurPrincipalDcM"] = n.longueurPrincipalDcM;
    x["longueurAcM"] = n.longueurAcM;
    x["chuteMaxDcPct"] = n.chuteMaxDcPct;
    x["chuteMaxAcPct"] = n.chuteMaxAcPct;
    x["materiau"] = n.materiau;
    x["tensionAcV"] = n.tensionAcV;
    x["triphase"] = n.triphase;
    x["facteurDeratage"] = n.facteurDeratage;
    x["longueurModuleM"] = n.longueurModuleM;
    x["largeurModuleM"] = n.largeurModuleM;
    o["nomenclature"] = x;
    ecrirePartage(o, s.partage);
    return o;
}

}  // namespace merivo::pv
