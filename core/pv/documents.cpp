#include "pv/documents.h"

#include <array>
#include <utility>

#include "commun/lecteur_json.h"
#include "commun/uuid.h"

namespace merivo::pv {

using nlohmann::json;
using nlohmann::ordered_json;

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

SiteEtudePv lireSite(const LecteurJson& j) {
    SiteEtudePv s;
    s.nom = j.texte("nom");
    s.latitudeDeg = j.nombreOuNull("latitudeDeg");
    s.longitudeDeg = j.nombreOuNull("longitudeDeg");
    if (j.contient("sousPrefecture")) {
        const auto sp = j.membre("sousPrefecture");
        if (sp.estNull())
            s.sousPrefecture = std::optional<std::string>{};
        else if (sp.valeur().is_string())
            s.sousPrefecture = std::optional<std::string>{sp.texte()};
        else
            sp.refuser("texte ou null attendu");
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

PlanPanneaux lirePlan(const LecteurJson& j) { return {j.nombre("inclinaisonDeg"), j.nombre("orientationDeg")}; }

ordered_json ecrirePlan(const PlanPanneaux& p) {
    ordered_json o;
    o["inclinaisonDeg"] = p.inclinaisonDeg;
    o["orientationDeg"] = p.orientationDeg;
    return o;
}

RessourcePv lireRessource(const LecteurJson& j) {
    RessourcePv r;
    const auto hep = j.membre("hepParMois");
    if (hep.taille() != 12) hep.refuser("liste de 12 nombres attendue");
    r.hepParMois = hep.nombres();
    if (const auto t = j.membre("temperatures"); !t.estNull())
        r.temperatures = TemperaturesSite{t.nombre("froidC"), t.nombre("chaudC")};
    r.mode = j.parmi("mode", {"cale", "brut"});
    r.fractionDiffuse = j.nombreFacultatif("fractionDiffuse");
    if (const auto base = j.facultatif("base")) r.base = base->texte();
    return r;
}

std::optional<RessourcePv> lireRessourceNullable(const LecteurJson& j) {
    const auto v = j.membre("ressource");
    if (v.estNull()) return std::nullopt;
    return lireRessource(v);
}

std::optional<PartageEtude> lirePartage(const LecteurJson& j) {
    if (!j.contient("partage")) return std::nullopt;
    const auto p = j.membre("partage");
    auto uid = p.texte("uid");
    if (!estUuid(uid)) p.membre("uid").refuser("UUID attendu");
    return PartageEtude{std::move(uid), p.booleen("confidentielle")};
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

SaisiePvAutonome saisiePvAutonomeDepuisJson(const json& document, const std::string& racine) {
    const LecteurJson j(document, racine);
    SaisiePvAutonome s;
    s.site = lireSite(j.membre("site"));
    s.plan = lirePlan(j.membre("plan"));
    s.ressource = lireRessourceNullable(j);
    const auto apps = j.membre("appareils");
    for (std::size_t i = 0; i < apps.taille(); ++i) {
        const auto a = apps.element(i);
        Appareil x;
        x.nom = a.texte("nom");
        x.puissanceW = a.nombre("puissanceW");
        x.heuresParJour = a.nombre("heuresParJour");
        x.quantite = a.nombre("quantite");
        // Un fichier d'avant les moments d'usage se lit « jour et nuit ».
        x.moment = a.contient("moment") ? a.parmi("moment", {"jour", "soir", "jour_nuit"}) : "jour_nuit";
        x.partNuit = a.nombreFacultatif("partNuit");
        s.appareils.push_back(std::move(x));
    }
    s.joursAutonomie = j.nombre("joursAutonomie");
    s.batterie = j.parmi("batterie", {"lithium", "plomb"});
    s.moduleWc = j.nombre("moduleWc");
    s.monnaie = j.parmi("monnaie", {"GNF", "USD", "EUR", "XOF"});
    const auto k = j.membre("couts");
    s.couts = {k.nombre("kwcInstalle"), k.nombre("kwhBatterie"), k.nombre("onduleurParKw"), k.nombre("kwhEvite")};
    s.partage = lirePartage(j);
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

SaisiePvChamp saisiePvChampDepuisJson(const json& document, const std::string& racine) {
    const LecteurJson j(document, racine);
    SaisiePvChamp s;
    s.site = lireSite(j.membre("site"));
    s.plan = lirePlan(j.membre("plan"));
    s.ressource = lireRessourceNullable(j);
    s.kWcCible = j.nombre("kWcCible");
    const auto t = j.membre("temperaturesSaisies");
    s.temperaturesSaisies = {t.nombre("tMinC"), t.nombre("tMaxC")};
    s.hseMoyenneSaisie = j.nombre("hseMoyenneSaisie");
    const auto m = j.membre("module");
    s.module = {m.nombre("puissanceCreteW"),       m.nombre("vocV"),
                m.nombre("iscA"),                  m.nombre("vmpV"),
                m.nombre("impA"),                  m.nombre("betaVocPctParC"),
                m.nombre("betaVmpPctParC"),        m.nombreFacultatif("noctC"),
                m.nombreFacultatif("fusibleMaxA"), m.nombreFacultatif("gammaPmaxPctParC")};
    const auto d = j.membre("onduleur");
    s.onduleur = {d.nombre("puissanceAcNomW"), d.nombre("tensionDcMaxV"),   d.nombre("mpptMinV"),
                  d.nombre("mpptMaxV"),        d.nombre("courantMpptMaxA"), d.nombre("nombreMppt"),
                  d.nombre("puissanceDcMaxW")};
    const auto p = j.membre("pertes");
    for (std::size_t i = 0; i < p.taille(); ++i) s.pertes.push_back({p.element(i).texte("cle"), p.element(i).nombre("fraction")});
    const auto n = j.membre("nomenclature");
    s.nomenclature = {n.nombre("longueurStringM"),
                      n.nombre("longueurPrincipalDcM"),
                      n.nombre("longueurAcM"),
                      n.nombre("chuteMaxDcPct"),
                      n.nombre("chuteMaxAcPct"),
                      n.parmi("materiau", {"cuivre", "aluminium"}),
                      n.nombre("tensionAcV"),
                      n.booleen("triphase"),
                      n.nombre("facteurDeratage"),
                      n.nombre("longueurModuleM"),
                      n.nombre("largeurModuleM")};
    s.partage = lirePartage(j);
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
