#include "rapports/pv.h"

#include <cmath>
#include <cstdlib>

#include "commun/utf8.h"
#include "figures/export.h"
#include "figures/pv.h"
#include "minireseau/lecture_releve.h"
#include "pv/evaluation.h"
#include "reference/base.h"
#include "reference/libelles.h"
#include "texte/format_fr.h"
#include "etudes/bornes.h"

namespace merivo::rapports {

namespace {

const std::string C(couleurTitrePv);
const char* const nomsMois[12] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                  "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
const char* const initialesMois[12] = {"J", "F", "M", "A", "M", "J", "J", "A", "S", "O", "N", "D"};
constexpr int joursMois[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::string joindre(const std::vector<std::string>& lignes, std::string_view sep = "\n") {
    std::string r;
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        if (i) r += sep;
        r += lignes[i];
    }
    return r;
}

std::string nombre(double x, int d) { return formaterNombre(x, d); }
std::string unite(double x, std::string_view u, int d) { return formaterAvecUnite(x, u, d); }
std::string pourcent(double x, int d) { return formaterPourcent(x, d); }
// Les pourcentages du rapport du champ : une espace ordinaire avant « % ».
std::string pourcentSimple(double fraction, int d) { return formaterNombre(fraction * 100, d) + " %"; }
// Un compte : sans décimale à partir de 10, sinon avec les décimales adaptées.
std::string compte(double x) { return formaterNombre(x, x >= 10 ? 0 : decimalesAdaptees(x)); }
std::string entierOuUn(double x) { return formaterNombre(x, std::floor(x) == x ? 0 : 1); }

// Le libellé d'une table, ou la clé elle-même quand elle y manque.
template <std::size_t N>
std::string libelle(const std::pair<const char*, const char*> (&table)[N], std::string_view cle) {
    for (const auto& [k, v] : table)
        if (cle == k) return v;
    return std::string(cle);
}

const std::pair<const char*, const char*> moments[] = {{"jour", "journée"}, {"soir", "soirée"}, {"jour_nuit", "jour et nuit"}};
const std::pair<const char*, const char*> batteries[] = {{"lithium", "lithium"}, {"plomb", "plomb"}};
const std::pair<const char*, const char*> verifications[] = {
    {"tension_froid", "Tension à froid sous le DC max onduleur"},
    {"mppt_bas_chaud", "Tension à chaud au-dessus du MPPT min"},
    {"mppt_haut_froid", "Tension à froid sous le MPPT max"},
    {"courant_mppt", "Courant par MPPT sous le maximum"},
    {"ratio_dc_ac", "Ratio DC/AC sous le plafond"},
    {"cible_atteinte", "Puissance livrée au moins la cible"}};
const std::pair<const char*, const char*> postesPerte[] = {
    {"temperature", "Température"}, {"salissure", "Salissure"},       {"desappariement", "Désappariement"},
    {"cablage_dc", "Câblage DC"},   {"cablage_ac", "Câblage AC"},     {"onduleur", "Onduleur"},
    {"disponibilite", "Disponibilité"}, {"lid", "LID"},               {"incidence", "Incidence"},
    {"ombrage", "Ombrage"}};
const std::pair<const char*, const char*> cables[] = {
    {"string_dc", "Câble de string"}, {"principal_dc", "Principal DC"}, {"ac", "Câble AC"}};
const std::pair<const char*, const char*> protections[] = {
    {"fusible_string", "Fusible de string"}, {"sectionneur_dc", "Sectionneur DC"}, {"parafoudre_dc", "Parafoudre DC"},
    {"disjoncteur_ac", "Disjoncteur AC"},     {"parafoudre_ac", "Parafoudre AC"}};
const std::pair<const char*, const char*> structure[] = {
    {"rail", "Rail"}, {"pince_milieu", "Pince milieu"}, {"pince_extremite", "Pince extrémité"}};

std::string nomMois(int m) { return m >= 0 && m < 12 ? nomsMois[m] : std::to_string(m + 1); }

std::string figureTypst(std::string_view fichier, std::string_view legende) {
    return joindre({"#figure(", "  image(\"" + std::string(fichier) + "\", width: 100%),",
                    "  caption: [" + echapperTypst(legende) + "],", "  kind: image,", "  supplement: [Figure],", ")"});
}

// Page de garde des deux rapports : titre, sous-titre, filet, lignes propres
// au rapport, date, origine des données en pied.
std::string couverture(std::string_view titre, std::string_view sousTitre, const std::vector<std::string>& lignesSite,
                       std::string_view date, std::string_view origine) {
    std::vector<std::string> l{"#v(3.2cm)",
                               "#align(center)[",
                               "  #text(size: 22pt, weight: \"bold\", fill: " + C + ")[" + std::string(titre) + "]",
                               "",
                               "  #v(0.5cm)",
                               "  #text(size: 13pt, fill: rgb(\"#475569\"))[" + std::string(sousTitre) + "]",
                               "",
                               "  #v(0.9cm)",
                               "  #line(length: 38%, stroke: 0.8pt + " + C + ")",
                               "",
                               "  #v(0.9cm)"};
    l.insert(l.end(), lignesSite.begin(), lignesSite.end());
    l.push_back("  #v(0.3cm)");
    l.push_back("  #text(size: 10pt, fill: rgb(\"#64748b\"))[Établi le " + echapperTypst(date) + "]");
    l.push_back("]");
    l.push_back("#v(1fr)");
    l.push_back("#align(center)[#text(9pt, fill: rgb(\"#64748b\"))[" + std::string(origine) + ", moteur Merivo-3]]");
    l.push_back("#pagebreak()");
    return joindre(l);
}

std::string origineSousPrefecture(const SousPrefectureRapport& sp, bool calees) {
    return "L'ensoleillement provient de la base des sous-préfectures intégrée au logiciel (" + echapperTypst(sp.nom) +
           ", préfecture de " + echapperTypst(sp.prefecture) + (calees ? "), calé sur les stations au sol de la sous-région."
                                                         : "), en données brutes, sans calage au sol.");
}

}  // namespace

std::string celluleTypst(std::string_view texte) { return "[" + echapperTypst(texte) + "]"; }

std::string tableauTypstPv(std::string_view colonnes, const std::vector<std::string>& entete,
                           const std::vector<std::vector<std::string>>& lignes, std::optional<std::string_view> alignement) {
    std::vector<std::string> l{"#table(", "  columns: " + std::string(colonnes) + ","};
    if (alignement) l.push_back("  align: " + std::string(*alignement) + ",");
    std::vector<std::string> titres;
    for (const auto& t : entete) titres.push_back("[*" + echapperTypst(t) + "*]");
    l.push_back("  " + joindre(titres, ", ") + ",");
    std::vector<std::string> rangs;
    for (const auto& ligne : lignes) {
        std::vector<std::string> cellules;
        for (const auto& c : ligne) cellules.push_back(celluleTypst(c));
        rangs.push_back(joindre(cellules, ", "));
    }
    if (!rangs.empty()) l.push_back("  " + joindre(rangs, ",\n  ") + ",");
    l.push_back(")");
    return joindre(l);
}

std::string coordonneesTypst(double lat, double lon) {
    return nombre(std::fabs(lat), 4) + "° " + (lat < 0 ? "S" : "N") + ", " + nombre(std::fabs(lon), 4) + "° " +
           (lon < 0 ? "O" : "E");
}

std::string preambulePv(std::string_view titre, std::string_view date) {
    return joindre({"// " + std::string(titre) + ", généré par Merivo-3.",
                    "#set page(",
                    "  paper: \"a4\",",
                    "  margin: (x: 2cm, top: 2.4cm, bottom: 2cm),",
                    "  footer: context {",
                    "    set text(8pt, fill: rgb(\"#64748b\"))",
                    "    line(length: 100%, stroke: 0.3pt + rgb(\"#cbd5e1\"))",
                    "    v(2pt)",
                    "    grid(",
                    "      columns: (1fr, 1fr),",
                    "      align(left)[Merivo-3, dimensionnement photovoltaïque],",
                    "      align(right)[#counter(page).display(\"1 / 1\", both: true)],",
                    "    )",
                    "  },",
                    ")",
                    "#set text(font: \"New Computer Modern\", size: 10pt, lang: \"fr\")",
                    "#set par(justify: true, leading: 0.62em)",
                    "#show heading.where(level: 1): it => block(above: 1.5em, below: 0.8em)[",
                    "  #set text(fill: " + C + ", size: 13pt, weight: \"bold\")",
                    "  #it.body",
                    "  #v(-0.35em)",
                    "  #line(length: 100%, stroke: 0.6pt + " + C + ")",
                    "]",
                    "#show heading.where(level: 2): set text(fill: " + C + ", size: 11pt, weight: \"bold\")",
                    "#set table(",
                    "  stroke: (_, y) => if y == 0 { (bottom: 0.6pt + " + C + ") } else { (bottom: 0.3pt + rgb(\"#e2e8f0\")) },",
                    "  inset: (x: 8pt, y: 5pt),",
                    "  align: (x, _) => if x == 0 { left } else { right },",
                    ")",
                    "#show figure.caption: set text(size: 8.5pt)",
                    "// Date d'établissement : " + echapperTypst(date)});
}

std::string dateLongueFr(int annee, int mois, int jour) {
    return std::to_string(jour) + " " + nomMois(mois - 1) + " " + std::to_string(annee);
}

// ─── Installation autonome ──────────────────────────────────────────────────

std::vector<BriquePv> briquesRapportPvAutonome(const EntreeRapportPvAutonome& e) {
    const auto& r = e.resultat;
    const auto* sim = e.simulation;
    std::vector<BriquePv> b;

    std::vector<std::string> site{"  #text(size: 14pt)[" + (videUneFoisRogne(e.nom) ? std::string("Site sans nom") : echapperTypst(e.nom)) + "]", ""};
    if (e.point) {
        site.push_back("  #v(0.15cm)");
        site.push_back("  #text(size: 10.5pt, fill: rgb(\"#475569\"))[" + echapperTypst(coordonneesTypst(e.point->lat, e.point->lon)) + "]");
        site.push_back("");
    }
    b.push_back({"pa-couverture", "Page de garde",
                 couverture("Installation solaire autonome",
                            sim ? "Dimensionnement et simulation heure par heure" : "Dimensionnement", site, e.dateEtablie,
                            e.donneesCalees ? "Ensoleillement calé au site" : "Ensoleillement au site, données brutes")});

    // L'installation proposée et ce qu'elle donne.
    double conso = 0;
    for (const auto& m : r.parMois) conso += m.consommationKwh;
    const double lpsp = sim ? sim->totaux.lpsp : 0;
    const auto& eco = r.economie;
    {
        const std::string jours = entierOuUn(e.joursAutonomie) + " jour" + (e.joursAutonomie > 1 ? "s" : "") +
                                  " d’autonomie sans soleil";
        std::vector<std::vector<std::string>> donne{
            {"Consommation", unite(conso, "kWh/an", 0)},
            {"Production annuelle des panneaux", unite(r.productibleAnnuelKwh, "kWh/an", 0)},
            {"Taux d’autonomie, bilan mensuel", pourcent(r.tauxAutonomie, 0)}};
        if (sim) {
            donne.push_back({"Énergie servie, simulation heure par heure", pourcent(1 - lpsp, 1)});
            donne.push_back({"Heures sans courant, simulation", compte(sim->releve.coupures.heuresAn) + " h par an"});
        }
        if (eco) {
            donne.push_back({"Coût d’installation estimé", unite(eco->coutInstallationUsd, e.monnaie, 0)});
            if (std::isfinite(eco->tempsRetourAns)) donne.push_back({"Temps de retour", nombre(eco->tempsRetourAns, 1) + " ans"});
        }
        b.push_back({"pa-installation", "L'installation proposée",
                     joindre({"= L'installation proposée", "",
                              "Pour une consommation de " + unite(r.bilan.energieJourKwh, "kWh", 2) + " par jour, dont " +
                                  unite(r.bilan.energieNuitKwh, "kWh", 2) +
                                  " le soir et la nuit, l'installation proposée comprend :",
                              "",
                              tableauTypstPv("(auto, auto, 1fr)", {"Élément", "Taille", "Détail"},
                                             {{"Champ photovoltaïque", unite(r.puissanceChampKwc, "kWc", 2),
                                               std::to_string(r.nombreModules) + " panneaux de " + nombre(e.moduleWc, 0) + " Wc"},
                                              {"Batterie", unite(r.capaciteBatterieKwh, "kWh", 1),
                                               libelle(batteries, e.batterie) + ", " + jours},
                                              {"Onduleur", unite(r.puissanceOnduleurKw, "kW", 2),
                                               "puissance appelée par les appareils allumés ensemble"}},
                                             "(left, right, left)"),
                              "", "== Ce qu'elle donne", "", tableauTypstPv("(1fr, auto)", {"Grandeur", "Valeur"}, donne)})});
    }

    // La consommation, appareil par appareil.
    {
        std::vector<std::vector<std::string>> lignes;
        for (const auto& a : e.appareils)
            lignes.push_back({videUneFoisRogne(a.nom) ? "Appareil sans nom" : a.nom, nombre(a.puissanceW, 0),
                              nombre(a.heuresParJour, 1), entierOuUn(a.quantite), libelle(moments, a.moment),
                              nombre(a.puissanceW * a.heuresParJour * a.quantite / 1000, 2)});
        b.push_back({"pa-consommation", "La consommation",
                     joindre({"= La consommation", "",
                              "Chaque appareil consomme à son moment d'usage : la journée de 7 h à 18 h, quand les",
                              "panneaux produisent ; la soirée de 18 h à 23 h ; le jour et la nuit, réparti sur",
                              "24 heures. Ce qui se consomme hors des heures de soleil passe par la batterie.", "",
                              tableauTypstPv("(1fr, auto, auto, auto, auto, auto)",
                                             {"Appareil", "Puissance, W", "Heures par jour", "Quantité", "Moment", "Énergie, kWh/j"},
                                             lignes, "(left, right, right, right, left, right)"),
                              "",
                              "Énergie du jour : " + unite(r.bilan.energieJourKwh, "kWh", 2) + ", dont " +
                                  unite(r.bilan.energieNuitKwh, "kWh", 2) + " le soir et la nuit. Pointe appelée : " +
                                  unite(r.bilan.pointeKw, "kW", 2) + "."})});
    }

    // L'énergie, mois par mois.
    {
        std::string texte;
        if (r.moisDefavorable)
            texte = "Le champ est dimensionné sur le mois le moins ensoleillé, " + nomMois(*r.moisDefavorable) + " (" +
                    unite(r.hseDimensionnementKwhM2J, "kWh/m²/j", 2) + " au plan des panneaux). ";
        std::vector<std::string> deficit;
        for (const auto& m : r.parMois)
            if (m.couverture < 1) deficit.push_back(nomMois(m.mois));
        texte += "Le besoin est ce que les panneaux doivent produire : la consommation, plus ce\n"
                 "que la batterie perd pour servir la nuit. ";
        if (deficit.empty())
            texte += "Le solaire couvre tous les mois de l'année.";
        else if (deficit.size() == 1)
            texte += "Un mois manque d'énergie : " + deficit[0] + ".";
        else
            texte += std::to_string(deficit.size()) + " mois manquent d'énergie : " + joindre(deficit, ", ") + ".";
        std::vector<std::vector<std::string>> lignes;
        for (const auto& m : r.parMois) {
            const double ecart = m.productionKwh - m.besoinPvKwh;
            const double plan = static_cast<std::size_t>(m.mois) < e.hseParMoisPlan.size() ? e.hseParMoisPlan[m.mois] : 0;
            lignes.push_back({nomMois(m.mois), nombre(plan, 2), nombre(m.productionKwh, 0), nombre(m.besoinPvKwh, 0),
                              (ecart < 0 ? "\u2212" : "+") + nombre(std::fabs(ecart), 0), pourcent(m.couverture, 0)});
        }
        b.push_back({"pa-mois", "L'énergie, mois par mois",
                     joindre({"= L'énergie, mois par mois", "", texte, "",
                              figureTypst("pv-mois.svg", "Production des panneaux (barres) et besoin (trait), mois par mois ; "
                                                         "en rouge, la part du besoin non couverte."),
                              "",
                              tableauTypstPv("(auto, 1fr, 1fr, 1fr, 1fr, 1fr)",
                                             {"Mois", "Ensoleillement au plan, kWh/m²/j", "Production, kWh", "Besoin, kWh",
                                              "Écart, kWh", "Couverture"},
                                             lignes),
                              "", "Ensoleillement moyen de chaque mois : une année plus sombre que la moyenne produit moins.",
                              "La simulation heure par heure le montre année après année."})});
    }

    // La simulation heure par heure, ou pourquoi elle manque.
    if (!sim) {
        const std::string motif = e.simulationAbsente ? " : " + echapperTypst(*e.simulationAbsente) : "";
        b.push_back({"pa-simulation", "Simulation heure par heure",
                     joindre({"= Simulation heure par heure", "",
                              "La simulation heure par heure n'a pas pu être faite" + motif +
                                  ". Le dimensionnement repose sur le seul bilan mensuel."})});
    } else {
        const auto& rel = sim->releve;
        double nonServie = 0, ecretage = 0;
        for (const auto& m : rel.parMois) {
            nonServie += m.nonServieKwh;
            ecretage += m.ecretageKwh;
        }
        nonServie *= sim->rendementOnduleur;
        std::vector<std::vector<std::string>> lignes{
            {"Années simulées", rel.periode.debut.substr(0, 4) + " à " + rel.periode.fin.substr(0, 4),
             nombre(std::round(rel.annees), 0) + " années d’heures réelles"},
            {"Énergie servie", pourcent(1 - lpsp, 1), "bilan mensuel : " + pourcent(r.tauxAutonomie, 0)},
            {"Énergie non servie", unite(nonServie, "kWh/an", nonServie >= 10 ? 0 : decimalesAdaptees(nonServie)),
             formaterLpsp(lpsp) + " de la consommation"},
            {"Heures sans courant", compte(rel.coupures.heuresAn) + " h par an",
             rel.coupures.nombreAn >= 1 ? "en " + nombre(rel.coupures.nombreAn, 0) + " coupures par an" : ""}};
        if (const auto& l = rel.coupures.plusLongue)
            lignes.push_back({"Plus longue coupure", nombre(l->heures, 0) + " h",
                              "à partir du " + std::to_string(l->debut.jour) + " " + nomMois(l->debut.mois - 1) +
                                  (l->debut.annee ? " " + std::to_string(*l->debut.annee) : "") + ", " +
                                  std::to_string(l->debut.heure) + " h"});
        const auto* pire = pireAnnee(rel);
        if (pire)
            lignes.push_back({"Année la plus difficile", pire->annee ? std::to_string(*pire->annee) : "",
                              nombre(pire->heuresCoupure, 0) + " h sans courant"});
        if (rel.stockage) {
            lignes.push_back({"Batterie, jours où elle se vide", compte(rel.stockage->joursVideAn) + " par an",
                              "capacité utile " + unite(sim->capaciteUtileKwh, "kWh", 1)});
            lignes.push_back({"Batterie, charge moyenne", pourcent(rel.stockage->etatChargeMoyen, 0), ""});
            lignes.push_back({"Production perdue", unite(ecretage, "kWh/an", 0), "batterie pleine, rien ne consomme"});
        }
        std::vector<std::string> parties{joindre(
            {"#block(breakable: false)[", "= Simulation heure par heure", "",
             "Le bilan mensuel compare des moyennes. La simulation rejoue l'installation proposée",
             "heure par heure sur chaque année d'ensoleillement réel du site, avec la consommation",
             "placée à son moment d'usage : elle voit la nuit, et les jours sans soleil qui se", "suivent.", "",
             tableauTypstPv("(auto, auto, 1fr)", {"Grandeur", "Valeur", "Précision"}, lignes, "(left, right, left)"), "]"})};
        if (rel.parAnnee.size() > 1)
            parties.push_back(figureTypst(
                "pv-annees.svg", pire && pire->annee ? "Heures sans courant, année par année ; en rouge, l’année la plus difficile (" +
                                                           std::to_string(*pire->annee) + ")."
                                                     : "Heures sans courant, année par année."));
        if (lpsp > 0)
            parties.push_back(figureTypst("pv-carte.svg", "Énergie non servie selon le mois (lignes) et l’heure (colonnes), en "
                                                          "moyenne par an ; plus la teinte est forte, plus il manque."));
        if (rel.semaineCritique) {
            const auto& d = rel.semaineCritique->debut;
            parties.push_back(figureTypst(
                "pv-semaine.svg", "La semaine la plus difficile, à partir du " + std::to_string(d.jour) + " " + nomMois(d.mois - 1) +
                                      (d.annee ? " " + std::to_string(*d.annee) : "") +
                                      " : production, consommation et énergie non servie (haut), charge de la batterie (bas)."));
        }
        b.push_back({"pa-simulation", "Simulation heure par heure", joindre(parties, "\n\n")});
    }

    if (eco) {
        const auto m = e.monnaie;
        b.push_back({"pa-economie", "L'économie",
                     joindre({"#block(breakable: false)[", "= L'économie", "",
                              "Les économies ne comptent que l'énergie couverte par le solaire, au prix de l'énergie",
                              "qu'elle évite.", "",
                              tableauTypstPv("(1fr, auto)", {"Grandeur", "Valeur"},
                                             {{"Coût d’installation estimé", unite(eco->coutInstallationUsd, m, 0)},
                                              {"Économies annuelles", unite(eco->economiesAnnuellesUsd, m + "/an", 0)},
                                              {"Temps de retour", std::isfinite(eco->tempsRetourAns)
                                                                      ? nombre(eco->tempsRetourAns, 1) + " ans"
                                                                      : "non atteint"}}),
                              "]", "", "== Prix retenus", "",
                              tableauTypstPv("(1fr, auto)", {"Poste", "Prix"},
                                             {{"Champ installé", unite(e.couts.kwcInstalle, m + "/kWc", 0)},
                                              {"Batterie", unite(e.couts.kwhBatterie, m + "/kWh", 0)},
                                              {"Onduleur", unite(e.couts.onduleurParKw, m + "/kW", 0)},
                                              {"Énergie évitée", unite(e.couts.kwhEvite, m + "/kWh", 0)}})})});
    }

    // Données et hypothèses.
    {
        std::string origine, statut;
        if (e.sousPrefecture) {
            origine = origineSousPrefecture(*e.sousPrefecture, e.donneesCalees);
            statut = e.donneesCalees ? "base des sous-préfectures (" + e.sousPrefecture->nom + "), calé, " + e.sousPrefecture->base
                                     : "base des sous-préfectures (" + e.sousPrefecture->nom + "), données brutes";
        } else {
            origine = e.donneesCalees
                          ? "L'ensoleillement est servi au point par le référentiel MERIVO-3, calé sur mesures au sol."
                          : "L'ensoleillement est servi au point par le référentiel MERIVO-3, en données brutes, sans calage au sol.";
            statut = e.donneesCalees ? "servi au point, calé" : "servi au point, données brutes";
        }
        double moyenne = 0;
        for (double v : e.hseParMoisPlan) moyenne += v;
        if (!e.hseParMoisPlan.empty()) moyenne /= static_cast<double>(e.hseParMoisPlan.size());
        const auto& k = e.constantesBatterie;
        b.push_back({"pa-donnees", "Données et hypothèses",
                     joindre({"= Données et hypothèses", "",
                              origine + " La consommation et les prix sont déclarés ; ils engagent qui les saisit.", "",
                              tableauTypstPv(
                                  "(auto, auto, 1fr)", {"Entrée", "Valeur", "Statut"},
                                  {{"Ensoleillement au plan", unite(moyenne, "kWh/m²/j", 2), statut},
                                   {"Plan des panneaux", nombre(e.plan.inclinaisonDeg, 0) + "° / " + nombre(e.plan.orientationDeg, 0) + "°",
                                    "inclinaison et orientation déclarées"},
                                   {"Ratio de performance", nombre(e.pr, 2), "tout compris, valeur du logiciel"},
                                   {"Batterie", pourcent(k.profondeurDecharge, 0) + " / " + pourcent(k.rendementBatterie, 0),
                                    libelle(batteries, e.batterie) + " : profondeur de décharge, rendement"},
                                   {"Onduleur", pourcent(k.rendementOnduleur, 0), "rendement, valeur du logiciel"},
                                   {"Moments d’usage", "7-18 h / 18-23 h", "journée / soirée, convention du logiciel"},
                                   {"Prix", e.monnaie, "indicatifs, modifiables à la saisie"}},
                                  "(left, right, left)"),
                              "", "Dossier établi le " + echapperTypst(e.dateEtablie) + ". Dimensionnement énergétique de l'installation :",
                              "câblage, protections et pose hors périmètre."})});
    }
    return b;
}

std::vector<ImagePv> imagesRapportPvAutonome(const EntreeRapportPvAutonome& e) {
    std::vector<ImagePv> images;
    images.push_back({"pv-mois.svg", figures::empilerSvg(figures::figureProductionBesoinPv(
                                          e.resultat, {"Production et besoin, mois par mois", "Production", "Besoin", "Non couvert"}))});
    if (const auto* s = e.simulation) {
        if (s->releve.parAnnee.size() > 1) images.push_back({"pv-annees.svg", figures::empilerSvg(figures::figureAnneesSansCourant(s->releve))});
        if (s->totaux.lpsp > 0) images.push_back({"pv-carte.svg", figures::empilerSvg(figures::figureCarteNonServiePv(*s))});
        if (s->releve.semaineCritique) images.push_back({"pv-semaine.svg", figures::empilerSvg(figures::figureSemainePv(*s))});
    }
    return images;
}

// ─── Champ PV ───────────────────────────────────────────────────────────────

std::vector<BriquePv> briquesRapportPvChamp(const EntreeRapportPvChamp& e) {
    const auto& c = e.resultat;
    std::vector<BriquePv> b;
    const std::string coordonnees = e.point ? coordonneesTypst(e.point->lat, e.point->lon) : "";
    b.push_back({"be-couverture", "Page de garde",
                 couverture("Étude de dimensionnement photovoltaïque", "Conception électrique du champ",
                            {"  #text(size: 12pt)[" + (e.point ? echapperTypst(coordonnees) : std::string("Site non posé")) + "]", ""},
                            e.dateEtablie, e.donneesCalees ? "Ensoleillement calé au point" : "Ensoleillement au point, données brutes")});

    const std::string source = !e.temperaturesServies ? "déclarée"
                               // La base intégrée tient des valeurs de conception par maille,
                               // non des relevés : le rapport dit ce qu'elles sont, comme l'écran.
                               : *e.temperaturesServies == "base" ? "base des sous-préfectures, maille de la sous-préfecture"
                                                                  : "records NASA au point";
    b.push_back({"be-site", "Site et ressource",
                 joindre({"= Site et ressource", "",
                          "L'ensoleillement est transposé sur le plan des modules. Avec les températures",
                          "extrêmes retenues, il fixe les conditions de conception du champ.", "",
                          tableauTypstPv("(1fr, auto)", {"Paramètre", "Valeur"},
                                         {{"Coordonnées", e.point ? coordonnees : "non posé"},
                                          {"Ensoleillement au plan des modules", nombre(e.hseMoyenne, 2) + " kWh/m²/j"},
                                          {"Inclinaison des modules", nombre(e.plan.inclinaisonDeg, 0) + "°"},
                                          {"Orientation", nombre(e.plan.orientationDeg, 0) + "°"},
                                          {"Température de conception, froid", nombre(e.tMinC, 1) + " °C, " + source},
                                          {"Température de conception, chaud", nombre(e.tMaxC, 1) + " °C, " + source}})})});

    {
        std::vector<std::string> l{"= Configuration du champ", "",
                                   "Module de " + nombre(e.module.puissanceCreteW, 0) + " Wc (Voc " + nombre(e.module.vocV, 1) +
                                       " V, Isc " + nombre(e.module.iscA, 1) + " A), onduleur de " +
                                       nombre(e.onduleur.puissanceAcNomW / 1000, 1) + " kW. Cible " + nombre(e.kWcCible, 0) + " kWc.",
                                   ""};
        if (!c.fenetreValide) {
            l.push_back("Module et onduleur incompatibles : aucune longueur de string ne tient la fenêtre");
            l.push_back("de tension. La configuration ne peut être arrêtée en l'état.");
        } else {
            l.push_back(tableauTypstPv(
                "(1fr, auto)", {"Paramètre", "Valeur"},
                {{"Fenêtre de string", std::to_string(c.modulesParStringMin) + " à " + std::to_string(c.modulesParStringMax) + " modules"},
                 {"Modules par string", std::to_string(c.modulesParString)},
                 {"Nombre de strings", std::to_string(c.nombreStrings)},
                 {"Strings par MPPT", std::to_string(c.stringsParMppt)},
                 {"Onduleurs", std::to_string(c.nombreOnduleurs)},
                 {"Modules au total", std::to_string(c.nombreModules)},
                 {"Puissance DC", nombre(c.puissanceDcKwc, 1) + " kWc"},
                 {"Ratio DC/AC", nombre(c.ratioDcAc, 2)}}));
        }
        b.push_back({"be-configuration", "Configuration du champ", joindre(l)});
    }

    {
        std::vector<std::string> lignes;
        for (const auto& v : c.verifications)
            lignes.push_back(celluleTypst(libelle(verifications, v.cle)) + ", " + celluleTypst(nombre(v.valeur, 1)) + ", " +
                             celluleTypst(nombre(v.limite, 1)) + ", " + celluleTypst(nombre(v.marge * 100, 0) + " %") + ", " +
                             (v.respecte ? "[#text(fill: rgb(\"#15803d\"))[conforme]]" : "[#text(fill: rgb(\"#b91c1c\"))[non conforme]]"));
        b.push_back({"be-verifications", "Vérifications électriques",
                     joindre({"= Vérifications électriques", "",
                              "Les tensions du module corrigées en température sont confrontées aux limites de",
                              "l'onduleur (IEC 62548 côté champ DC). Chaque ligne indique la valeur obtenue, la",
                              "limite applicable et la marge restante.", "", "#table(", "  columns: (1fr, auto, auto, auto, auto),",
                              "  [*Vérification*], [*Valeur*], [*Limite*], [*Marge*], [*Conclusion*],",
                              lignes.empty() ? std::string() : "  " + joindre(lignes, ",\n  ") + ",", ")"})});
    }

    // Section courte, tenue d'un bloc : sans cela, le titre et l'en-tête du
    // tableau peuvent rester seuls au pied d'une page, leurs lignes sur la
    // suivante.
    b.push_back({"be-temperature", "Comportement en température",
                 joindre({"#block(breakable: false)[", "= Comportement en température", "",
                          "Les tensions du module sont corrigées par ses coefficients de température, aux",
                          "deux extrêmes retenus pour la conception.", "",
                          tableauTypstPv("(1fr, auto)", {"Grandeur", "Valeur"},
                                         {{"Température cellule maximale", nombre(c.tCellMaxC, 1) + " °C"},
                                          {"Voc à froid", nombre(c.vocFroidV, 1) + " V"},
                                          {"Vmp à froid", nombre(c.vmpFroidV, 1) + " V"},
                                          {"Vmp à chaud", nombre(c.vmpChaudV, 1) + " V"}}),
                          "]"})});

    {
        const double P = c.puissanceDcKwc;
        const double y0 = P * e.hseMoyenne * 365;
        const double prod = e.pertes.productibleAnnuelKwh;
        std::vector<std::vector<std::string>> lignes;
        double apres = y0;
        for (const auto& d : e.pertes.detail) {
            apres *= d.facteur;
            lignes.push_back({libelle(postesPerte, d.cle), nombre(d.fraction * 100, 1) + " %", nombre(d.facteur, 3), nombre(apres, 0) + " kWh"});
        }
        std::vector<std::string> l{"= Rendement et production", "",
                                   "Chaque poste de perte est un facteur ; leur produit donne le ratio de performance",
                                   "réel, appliqué à l'ensoleillement pour obtenir la production annuelle. La colonne",
                                   "kWh donne l'énergie restante après chaque poste, depuis le productible sans",
                                   "pertes (" + nombre(y0, 0) + " kWh/an).", "",
                                   // Trois tiers égaux coupaient « kWh/an » et collaient deux
                                   // cellules : les bords prennent leur largeur, le milieu le reste.
                                   "#grid(", "  columns: (auto, 1fr, auto),", "  column-gutter: 1em,",
                                   "  [PR réel : *" + nombre(e.pertes.prReel, 3) + "*],",
                                   "  align(center)[Production annuelle : *" + nombre(prod, 0) + " kWh/an*],",
                                   "  align(right)[Productible spécifique : *" + nombre(P > 0 ? prod / P : 0, 0) + " kWh/kWc/an*],",
                                   ")", "#v(0.4em)",
                                   tableauTypstPv("(1fr, auto, auto, auto)", {"Poste", "Perte", "Facteur", "Après le poste"}, lignes)};
        if (e.hseParMoisPlan && e.hseParMoisPlan->size() == 12) {
            std::vector<std::string> cellules;
            for (int m = 0; m < 12; ++m)
                cellules.push_back(std::string("[*") + initialesMois[m] + "* " +
                                   nombre(P * (*e.hseParMoisPlan)[m] * e.pertes.prReel * joursMois[m], 0) + "],");
            l.insert(l.end(), {"", "Production mensuelle au plan des modules (kWh) : puissance × HSE du mois ×",
                               "PR × jours du mois.", "", "#table(columns: 12, " + joindre(cellules, " ") + ")"});
        } else {
            l.insert(l.end(), {"", "La production mensuelle n'est pas détaillée : l'ensoleillement est une moyenne",
                               "annuelle saisie, non les douze mois servis au point."});
        }
        b.push_back({"be-rendement", "Rendement et production", joindre(l)});
    }

    {
        std::vector<std::vector<std::string>> lignes;
        for (const auto& k : e.nomen.cables)
            lignes.push_back({libelle(cables, k.cle), nombre(k.sectionMm2, 1) + " mm²", nombre(k.courantConceptionA, 1) + " A",
                              nombre(k.longueurM, 0) + " m", nombre(k.chuteReellePct, 2) + " %",
                              k.contrainte == "chute" ? "chute" : "ampacité"});
        b.push_back({"be-cables", "Câblage",
                     joindre({"= Câblage", "",
                              "Chaque section est retenue au plus contraignant des deux critères, ampacité et",
                              "chute de tension. L'ampacité est indicative (table cuivre pose à l'air, dératage",
                              "saisi) : le dimensionnement normatif exact — méthode de pose, isolant,",
                              "température, tables IEC 60364-5-52 — reste à confirmer par le bureau d'études.",
                              std::string("Conducteur ") + (e.materiau == "cuivre" ? "cuivre" : "aluminium") + ", réseau " +
                                  (e.triphase ? "triphasé" : "monophasé") + " " + nombre(e.tensionAcV, 0) + " V.",
                              "",
                              tableauTypstPv("(1fr, auto, auto, auto, auto, auto)",
                                             {"Liaison", "Section", "Courant", "Longueur", "Chute", "Contrainte"}, lignes)})});
    }

    {
        std::vector<std::string> lignes, motifs;
        for (const auto& p : e.nomen.protections) {
            lignes.push_back(celluleTypst(libelle(protections, p.cle)) + ", " + celluleTypst(std::to_string(p.quantite)) + ", " +
                             celluleTypst(p.calibre) + ", " +
                             (!p.conforme ? std::string("[—]")
                                          : *p.conforme ? "[#text(fill: rgb(\"#15803d\"))[conforme]]"
                                                        : "[#text(fill: rgb(\"#b91c1c\"))[non conforme]]"));
            if (p.motif) motifs.push_back("- " + echapperTypst(libelle(protections, p.cle)) + " : " + echapperTypst(virguleDecimale(*p.motif)));
        }
        std::vector<std::string> l{"= Protections", "",
                                   "Appareillage de coupure et de protection, côté DC et côté AC. Le calibre des",
                                   "fusibles de string est borné par l'IEC 62548 (1,5 à 2,4 fois Isc) et par le",
                                   "fusible série maximal admis par le module quand la fiche le donne.", "", "#table(",
                                   "  columns: (1fr, auto, auto, auto),",
                                   "  [*Protection*], [*Quantité*], [*Calibre*], [*Verdict*],",
                                   lignes.empty() ? std::string() : "  " + joindre(lignes, ",\n  ") + ",", ")"};
        if (!motifs.empty()) {
            l.push_back("");
            l.insert(l.end(), motifs.begin(), motifs.end());
        }
        b.push_back({"be-protections", "Protections", joindre(l)});
    }

    {
        std::vector<std::vector<std::string>> lignes;
        for (const auto& s : e.nomen.structure)
            // Une pince se compte à l'unité : « 160 u », pas « 160,0 u » ; seul
            // un métrage de rail garde sa décimale.
            lignes.push_back({libelle(structure, s.cle), nombre(s.quantite, s.unite == "u" ? 0 : 1) + " " + s.unite});
        b.push_back({"be-structure", "Structure",
                     joindre({"= Structure", "",
                              "Quantités de rails et de pinces estimées à raison d'une rangée par string. Elles",
                              "valent pour un chiffrage d'ordre de grandeur, à confirmer par le plan de calepinage.", "",
                              tableauTypstPv("(1fr, auto)", {"Poste", "Quantité"}, lignes)})});
    }

    {
        std::string origine, statut;
        if (!e.point) {
            statut = "déclaré, aucun point posé";
        } else if (e.sousPrefecture) {
            statut = e.donneesCalees ? "base des sous-préfectures, calé (" + e.sousPrefecture->base + ")"
                                     : "base des sous-préfectures, données brutes (sans calage)";
        } else {
            statut = e.donneesCalees ? "servi au point calé" : "servi au point, données brutes (sans calage)";
        }
        if (e.sousPrefecture)
            origine = origineSousPrefecture(*e.sousPrefecture, e.donneesCalees);
        else
            origine = e.donneesCalees ? "L'ensoleillement provient du référentiel MERIVO-3, calé sur mesures au sol."
                                      : "L'ensoleillement provient du référentiel MERIVO-3 en données brutes, sans calage au sol "
                                        "(site hors du domaine calé, ou accès sans clé de calage).";
        const std::string materiau = e.materiau == "cuivre" ? "cuivre" : "aluminium";
        // Le statut porte l'édition de la base ou la source des températures :
        // laissé en colonne auto, il prenait toute la largeur et la colonne des
        // entrées, seule élastique, se réduisait à quelques lettres coupées.
        // Les entrées et les valeurs gardent leur largeur, le statut se replie.
        b.push_back({"be-donnees", "Données et hypothèses",
                     joindre({"= Données et hypothèses", "", origine + " Les",
                              "autres entrées sont déclarées : elles engagent le bureau d'études et se vérifient",
                              "sur les fiches constructeur et le relevé de site.", "",
                              tableauTypstPv("(auto, auto, 1fr)", {"Entrée", "Valeur", "Statut"},
                                             {{"Ensoleillement au plan", nombre(e.hseMoyenne, 2) + " kWh/m²/j", statut},
                                              {"Températures de conception", nombre(e.tMinC, 1) + " / " + nombre(e.tMaxC, 1) + " °C",
                                               e.temperaturesServies ? source : "déclarées"},
                                              {"Plan des modules", nombre(e.plan.inclinaisonDeg, 0) + "° / " + nombre(e.plan.orientationDeg, 0) + "°", "déclaré"},
                                              {"Module", nombre(e.module.puissanceCreteW, 0) + " Wc", "fiche constructeur déclarée"},
                                              {"Onduleur", nombre(e.onduleur.puissanceAcNomW / 1000, 1) + " kW", "fiche constructeur déclarée"},
                                              {"Réseau", std::string(e.triphase ? "triphasé" : "monophasé") + " " + nombre(e.tensionAcV, 0) +
                                                             " V, conducteur " + materiau,
                                               "déclaré"}}),
                              "", "Dossier établi le " + echapperTypst(e.dateEtablie) + ". Dimensionnement électrique du champ :",
                              "étude de structure, génie civil, raccordement et exploitation hors périmètre."})});
    }
    return b;
}

// ─── États du rapport ───────────────────────────────────────────────────────

namespace {

EtatRapport etatDeBriques(const std::vector<BriquePv>& briques, std::string_view titre, std::string_view date) {
    EtatRapport etat;
    for (const auto& b : briques) {
        BriqueRapport r;
        r.id = b.id;
        r.nature = "libre";
        r.actif = true;
        r.source = "figee";
        r.mode = "typst";
        r.titre = b.titre;
        r.contenu = b.contenu;
        etat.briques.push_back(std::move(r));
    }
    etat.miseEnPage = miseEnPageParDefaut;
    etat.miseEnPage.preambuleTypst = preambulePv(titre, date);
    return etat;
}

}  // namespace

EtatRapport etatRapportPvAutonome(const EntreeRapportPvAutonome& e) {
    auto etat = etatDeBriques(briquesRapportPvAutonome(e), "Rapport photovoltaïque autonome", e.dateEtablie);
    for (const auto& im : imagesRapportPvAutonome(e))
        etat.images.push_back({im.nom, octetsVersBase64(std::vector<std::uint8_t>(im.svg.begin(), im.svg.end()))});
    return etat;
}

EtatRapport etatRapportPvChamp(const EntreeRapportPvChamp& e) {
    return etatDeBriques(briquesRapportPvChamp(e), "Rapport bureau d'études", e.dateEtablie);
}

// ─── Entrées tirées de l'étude ──────────────────────────────────────────────

namespace {

template <class Saisie>
void lireSite(const Saisie& s, std::optional<PointRapport>& point, std::optional<SousPrefectureRapport>& sp) {
    if (s.site.latitudeDeg && s.site.longitudeDeg) point = PointRapport{*s.site.latitudeDeg, *s.site.longitudeDeg};
    if (s.site.sousPrefecture && *s.site.sousPrefecture)
        if (const auto* r = trouverSousPrefecture(**s.site.sousPrefecture))
            sp = SousPrefectureRapport{libelleSousPrefecture(*r), r->prefecture,
                                       s.ressource && s.ressource->base ? *s.ressource->base : ""};
}

}  // namespace

std::optional<EntreeRapportPvAutonome> entreeRapportPvAutonome(const pv::SaisiePvAutonome& s,
                                                               const pv::ResultatSimulationPvAutonome* simulation,
                                                               std::optional<std::string> refus, std::string date) {
    const auto ev = pv::evaluerPvAutonome(s, refusBornes(s));
    const auto* r = ev.dimensionnement ? std::get_if<pv::ResultatDimensionnementPvAutonome>(&*ev.dimensionnement) : nullptr;
    if (!r) return std::nullopt;
    EntreeRapportPvAutonome e;
    e.nom = std::string(rognerJs(s.site.nom));
    lireSite(s, e.point, e.sousPrefecture);
    e.donneesCalees = s.ressource && s.ressource->mode == "cale";
    e.plan = s.plan;
    e.hseParMoisPlan = ev.hseParMoisPlan.value_or(std::vector<double>{});
    e.appareils = s.appareils;
    e.batterie = s.batterie;
    e.constantesBatterie = pv::entreeDimensionnement(s, e.hseParMoisPlan).batterie;
    e.joursAutonomie = s.joursAutonomie;
    e.moduleWc = s.moduleWc;
    e.pr = 0.75;
    e.monnaie = s.monnaie;
    e.couts = s.couts;
    e.resultat = *r;
    e.simulation = simulation;
    e.simulationAbsente = std::move(refus);
    e.dateEtablie = std::move(date);
    return e;
}

std::string nomFichierRapportPvAutonome(const pv::SaisiePvAutonome& s) {
    auto nom = std::string(rognerJs(s.site.nom));
    return nom.empty() ? "installation-autonome" : nom;
}

std::optional<EntreeRapportPvChamp> entreeRapportPvChamp(const pv::SaisiePvChamp& s, std::string date) {
    const auto ev = pv::evaluerPvChamp(s, refusBornes(s));
    const auto* c = std::get_if<pv::ConfigurationStrings>(&ev.conception);
    if (!c || !ev.nomenclature) return std::nullopt;
    EntreeRapportPvChamp e;
    lireSite(s, e.point, e.sousPrefecture);
    e.kWcCible = s.kWcCible;
    e.tMinC = ev.tMinC;
    e.tMaxC = ev.tMaxC;
    e.hseMoyenne = ev.hseMoyenne;
    e.hseParMoisPlan = ev.hseParMoisPlan;
    e.plan = s.plan;
    e.module = s.module;
    e.onduleur = s.onduleur;
    e.materiau = s.nomenclature.materiau;
    e.tensionAcV = s.nomenclature.tensionAcV;
    e.triphase = s.nomenclature.triphase;
    e.resultat = *c;
    e.pertes = ev.pertes;
    e.nomen = *ev.nomenclature;
    e.donneesCalees = s.ressource && s.ressource->mode == "cale" && ev.hseServie;
    if (ev.temperaturesServies) e.temperaturesServies = e.sousPrefecture ? "base" : "serveur";
    e.dateEtablie = std::move(date);
    return e;
}

}  // namespace merivo::rapports
