// Briques du rapport de l'installation autonome, une fonction par brique.
// Les résultats s'impriment depuis les rubriques de l'écran (entrée.ecran) ;
// seules les saisies (appareils, prix, plan) sont mises en forme ici.
#include <cmath>

#include "commun/utf8.h"
#include "minireseau/lecture_releve.h"
#include "rapports/sections_pv.h"
#include "texte/format_fr.h"

namespace merivo::rapports {

using namespace detail;

namespace {

using Entree = EntreeRapportPvAutonome;

// Le libellé d'une table, ou la clé elle-même quand elle y manque.
template <std::size_t N>
std::string libelle(const std::pair<const char*, const char*> (&table)[N], std::string_view cle) {
    for (const auto& [k, v] : table)
        if (cle == k) return v;
    return std::string(cle);
}

const std::pair<const char*, const char*> moments[] = {{"jour", "journée"}, {"soir", "soirée"}, {"jour_nuit", "jour et nuit"}};
const std::pair<const char*, const char*> batteries[] = {{"lithium", "lithium"}, {"plomb", "plomb"}};

std::string entierOuUn(double x) { return formaterNombre(x, std::floor(x) == x ? 0 : 1); }

// Une ligne d'une rubrique de l'écran par son rang ; vide quand elle manque.
const resultats::LigneDefinition* ligneRang(const Definitions* d, std::size_t i) {
    return d && i < d->lignes.size() ? &d->lignes[i] : nullptr;
}
std::string valeurRang(const Definitions* d, std::size_t i) {
    const auto* l = ligneRang(d, i);
    return l ? echapperTypst(l->valeur) : std::string();
}

const Definitions* bilan(const Entree& e) { return blocVue<Definitions>(rubriqueVue(e.ecran.bilan, "conso_bilan_titre")); }

std::string briqueCouverture(const Entree& e) {
    std::vector<std::string> site{
        "  #text(size: 14pt)[" + (videUneFoisRogne(e.nom) ? std::string("Site sans nom") : echapperTypst(e.nom)) + "]", ""};
    if (e.point) {
        site.push_back("  #v(0.15cm)");
        site.push_back("  #text(size: 10.5pt, fill: rgb(\"#475569\"))[" + echapperTypst(coordonneesTypst(e.point->lat, e.point->lon)) +
                       "]");
        site.push_back("");
    }
    return couverturePv("Installation solaire autonome",
                        e.simulation ? "Dimensionnement et simulation heure par heure" : "Dimensionnement", site, e.dateEtablie,
                        e.donneesCalees ? "Ensoleillement calé au site" : "Ensoleillement au site, données brutes");
}

// L'installation proposée et ce qu'elle donne : les rubriques « Votre
// installation » et « Couverture de vos besoins » de l'écran.
std::string briqueInstallation(const Entree& e) {
    const auto* b = bilan(e);
    std::vector<std::string> l{"= L'installation proposée", "",
                               "Pour une consommation de " + valeurRang(b, 0) + ", dont " + valeurRang(b, 1) +
                                   " le soir et la nuit, l'installation proposée comprend :",
                               ""};
    if (const auto* d = blocVue<Definitions>(rubriqueVue(e.ecran.resultat, "res_installation_titre")))
        l.push_back(tableDefinitionsPv(*d, {"Élément", "Taille", "Détail"}));
    if (const auto* d = blocVue<Definitions>(rubriqueVue(e.ecran.resultat, "res_couverture_titre"))) {
        l.insert(l.end(), {"", "== Ce qu'elle donne", ""});
        l.push_back(tableDefinitionsPv(*d, {"Grandeur", "Valeur", "Précision"}));
    }
    return joindrePv(l);
}

// Les appareils tels que saisis ; leur énergie par jour et le bilan sont ceux
// de l'écran.
std::string briqueConsommation(const Entree& e) {
    std::vector<std::vector<std::string>> lignes;
    for (std::size_t i = 0; i < e.appareils.size(); ++i) {
        const auto& a = e.appareils[i];
        lignes.push_back({videUneFoisRogne(a.nom) ? "Appareil sans nom" : a.nom, formaterNombre(a.puissanceW, 0),
                          formaterNombre(a.heuresParJour, 1), entierOuUn(a.quantite), libelle(moments, a.moment),
                          i < e.ecran.energies.size() ? e.ecran.energies[i] : std::string()});
    }
    std::vector<std::string> l{"= La consommation", "",
                               "Chaque appareil consomme à son moment d'usage : la journée de 7 h à 18 h, quand les",
                               "panneaux produisent ; la soirée de 18 h à 23 h ; le jour et la nuit, réparti sur",
                               "24 heures. Ce qui se consomme hors des heures de soleil passe par la batterie.", "",
                               // Des colonnes en fractions : en largeur naturelle, les en-têtes et
                               // les énergies avec leur unité ne laissaient au nom qu'un mot par ligne.
                               tableauTypstPv("(2.6fr, 1fr, 1fr, 1fr, 1.2fr, 1.3fr)",
                                              {"Appareil", "Puissance, W", "Heures par jour", "Quantité", "Moment", "Énergie par jour"},
                                              lignes, "(left, right, right, right, left, right)")};
    if (const auto* r = rubriqueVue(e.ecran.bilan, "conso_bilan_titre"))
        if (const auto* d = blocVue<Definitions>(r))
            l.insert(l.end(), {"", "== " + echapperTypst(r->titre), "", tableDefinitionsPv(*d, {"Grandeur", "Valeur"})});
    return joindrePv(l);
}

// L'énergie mois par mois : le tableau de l'écran, précédé de l'ensoleillement
// au plan de chaque mois (une donnée du site, que l'écran montre à l'étape Site).
std::string briqueMois(const Entree& e) {
    const auto& r = e.resultat;
    const auto* couverture = blocVue<Definitions>(rubriqueVue(e.ecran.resultat, "res_couverture_titre"));
    std::string texte;
    if (r.moisDefavorable)
        texte = "Le champ est dimensionné sur le mois le moins ensoleillé, " + nomMoisPv(*r.moisDefavorable) + " (" +
                formaterAvecUnite(r.hseDimensionnementKwhM2J, "kWh/m²/j", 2) + " au plan des panneaux). ";
    texte += "Le besoin est ce que les panneaux doivent produire : la consommation, plus ce\n"
             "que la batterie perd pour servir la nuit.";
    // Les mois en déficit : la note du taux d'autonomie de l'écran.
    if (const auto* autonomie = ligneRang(couverture, 2)) texte += " " + echapperTypst(autonomie->note);
    std::vector<std::string> l{"= L'énergie, mois par mois", "", texte, "",
                               figurePv("pv-mois.svg", "Production des panneaux (barres) et besoin (trait), mois par mois ; "
                                                       "en rouge, la part du besoin non couverte.")};
    const auto* rubrique = rubriqueVue(e.ecran.resultat, "res_mois_titre");
    if (const auto* t = blocVue<Tableau>(rubrique)) {
        auto tableau = *t;
        tableau.colonnes.insert(tableau.colonnes.begin() + 1, {"Ensoleillement au plan, kWh/m²/j", true, 0});
        for (std::size_t i = 0; i < tableau.lignes.size() && i < r.parMois.size(); ++i) {
            const auto m = static_cast<std::size_t>(r.parMois[i].mois);
            auto& cellules = tableau.lignes[i].cellules;
            cellules.insert(cellules.begin() + 1, resultats::Cellule{formaterNombre(m < e.hseParMoisPlan.size() ? e.hseParMoisPlan[m] : 0, 2),
                                                                     resultats::Ton::normal, false, {}, {}});
        }
        l.insert(l.end(), {"", tableauVuePv(tableau, "(auto, 1fr, 1fr, 1fr, 1fr, 1fr)")});
    }
    if (const auto* note = blocVue<Ligne>(rubrique))
        l.insert(l.end(), {"", ligneVuePv(*note), "La simulation heure par heure le montre année après année."});
    return joindrePv(l);
}

std::string dateJourMois(const DateReleve& d) {
    return std::to_string(d.jour) + " " + nomMoisPv(d.mois - 1) + (d.annee ? " " + std::to_string(*d.annee) : "");
}

// La simulation heure par heure : les rubriques « Ce que donne la
// simulation » et « La batterie » de l'écran, puis ses figures.
std::string briqueSimulation(const Entree& e) {
    const auto* sim = e.simulation;
    if (!sim) {
        const std::string motif = e.simulationAbsente ? " : " + echapperTypst(*e.simulationAbsente) : "";
        return joindrePv({"= Simulation heure par heure", "",
                          "La simulation heure par heure n'a pas pu être faite" + motif +
                              ". Le dimensionnement repose sur le seul bilan mensuel."});
    }
    std::vector<std::string> tete{"#block(breakable: false)[", "= Simulation heure par heure", "",
                                  "Le bilan mensuel compare des moyennes. La simulation rejoue l'installation proposée",
                                  "heure par heure sur chaque année d'ensoleillement réel du site, avec la consommation",
                                  "placée à son moment d'usage : elle voit la nuit, et les jours sans soleil qui se", "suivent."};
    if (const auto* d = blocVue<Definitions>(rubriqueVue(e.ecran.simulation, "sim_bilan_titre")))
        tete.insert(tete.end(), {"", tableDefinitionsPv(*d, {"Grandeur", "Valeur", "Précision"})});
    tete.push_back("]");
    std::vector<std::string> parties{joindrePv(tete)};
    if (const auto* r = rubriqueVue(e.ecran.simulation, "sim_batterie_titre"))
        if (const auto* d = blocVue<Definitions>(r))
            parties.push_back(joindrePv({"#block(breakable: false)[", "== " + echapperTypst(r->titre), "",
                                         tableDefinitionsPv(*d, {"Grandeur", "Valeur", "Précision"}), "]"}));

    const auto& rel = sim->releve;
    const auto* pire = pireAnnee(rel);
    if (rel.parAnnee.size() > 1)
        parties.push_back(figurePv("pv-annees.svg", pire && pire->annee
                                                        ? "Heures sans courant, année par année ; en rouge, l’année la plus difficile (" +
                                                              std::to_string(*pire->annee) + ")."
                                                        : "Heures sans courant, année par année."));
    if (sim->totaux.lpsp > 0)
        parties.push_back(figurePv("pv-carte.svg", "Énergie non servie selon le mois (lignes) et l’heure (colonnes), en "
                                                   "moyenne par an ; plus la teinte est forte, plus il manque."));
    if (rel.semaineCritique)
        parties.push_back(figurePv("pv-semaine.svg", "La semaine la plus difficile, à partir du " +
                                                         dateJourMois(rel.semaineCritique->debut) +
                                                         " : production, consommation et énergie non servie (haut), charge de la "
                                                         "batterie (bas)."));
    return joindrePv(parties, "\n\n");
}

// L'économie : la rubrique de l'écran, puis les prix saisis.
std::string briqueEconomie(const Entree& e) {
    if (!e.resultat.economie) return {};
    const auto* d = blocVue<Definitions>(rubriqueVue(e.ecran.resultat, "resultat_economie"));
    if (!d) return {};
    const auto m = e.monnaie;
    const auto prix = [&](double x, std::string_view unite) { return formaterAvecUnite(x, m + std::string(unite), 0); };
    return joindrePv({"#block(breakable: false)[", "= L'économie", "",
                      "Les économies ne comptent que l'énergie couverte par le solaire, au prix de l'énergie", "qu'elle évite.", "",
                      tableDefinitionsPv(*d, {"Grandeur", "Valeur", "Précision"}), "]", "", "== Prix retenus", "",
                      tableauTypstPv("(1fr, auto)", {"Poste", "Prix"},
                                     {{"Champ installé", prix(e.couts.kwcInstalle, "/kWc")},
                                      {"Batterie", prix(e.couts.kwhBatterie, "/kWh")},
                                      {"Onduleur", prix(e.couts.onduleurParKw, "/kW")},
                                      {"Énergie évitée", prix(e.couts.kwhEvite, "/kWh")}})});
}

// Données et hypothèses : l'origine de l'ensoleillement et les constantes du
// logiciel, toutes des saisies ou des conventions.
std::string briqueDonnees(const Entree& e) {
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
    return joindrePv(
        {"= Données et hypothèses", "", origine + " La consommation et les prix sont déclarés ; ils engagent qui les saisit.", "",
         tableauTypstPv("(auto, auto, 1fr)", {"Entrée", "Valeur", "Statut"},
                        {{"Ensoleillement au plan", formaterAvecUnite(moyenne, "kWh/m²/j", 2), statut},
                         {"Plan des panneaux",
                          formaterNombre(e.plan.inclinaisonDeg, 0) + "° / " + formaterNombre(e.plan.orientationDeg, 0) + "°",
                          "inclinaison et orientation déclarées"},
                         {"Ratio de performance", formaterNombre(e.pr, 2), "tout compris, valeur du logiciel"},
                         {"Batterie", formaterPourcent(k.profondeurDecharge, 0) + " / " + formaterPourcent(k.rendementBatterie, 0),
                          libelle(batteries, e.batterie) + " : profondeur de décharge, rendement"},
                         {"Onduleur", formaterPourcent(k.rendementOnduleur, 0), "rendement, valeur du logiciel"},
                         {"Moments d’usage", "7-18 h / 18-23 h", "journée / soirée, convention du logiciel"},
                         {"Prix", e.monnaie, "indicatifs, modifiables à la saisie"}},
                        "(left, right, left)"),
         "", "Dossier établi le " + echapperTypst(e.dateEtablie) + ". Dimensionnement énergétique de l'installation :",
         "câblage, protections et pose hors périmètre."});
}

constexpr GabaritBriquePv<Entree> gabarits[] = {
    {"pa-couverture", "Page de garde", briqueCouverture},
    {"pa-installation", "L'installation proposée", briqueInstallation},
    {"pa-consommation", "La consommation", briqueConsommation},
    {"pa-mois", "L'énergie, mois par mois", briqueMois},
    {"pa-simulation", "Simulation heure par heure", briqueSimulation},
    {"pa-economie", "L'économie", briqueEconomie},
    {"pa-donnees", "Données et hypothèses", briqueDonnees},
};

}  // namespace

std::vector<BriquePv> briquesRapportPvAutonome(const EntreeRapportPvAutonome& e) { return ecrireBriques(gabarits, e); }

}  // namespace merivo::rapports
