// Briques du rapport de l'installation autonome, une fonction par brique.
// Chaque nombre vient des résultats typés de l'entrée (le dimensionnement et
// la simulation que l'écran lit) et se met en forme ici, avec les textes, les
// décimales et les tableaux du rapport, qui ne sont pas ceux de l'écran.
//
// Trois sortes de texte entrent dans le Typst : le texte fixe du rapport et les
// nombres formatés, écrits tels quels ; toute donnée (noms, motif, date,
// édition de la base), passée par echapperTypst — d() ci-dessous.
#include <cmath>

#include "commun/utf8.h"
#include "minireseau/lecture_releve.h"
#include "pv/lecture_simulation.h"
#include "rapports/sections_pv.h"
#include "resultats/lectures.h"
#include "texte/format_fr.h"
#include "texte/nombre_js.h"

namespace merivo::rapports {

using namespace detail;

namespace {

using Entree = EntreeRapportPvAutonome;

// Each value goes through here once. The result of libelle() is either fixed text or already
// escaped, so callers concatenate it without wrapping it again.
std::string d(std::string_view donnee) { return echapperTypst(donnee); }

// Le libellé d'une table ; une clé qui y manque s'imprime elle-même (échappée :
// c'est une donnée du fichier).
template <std::size_t N>
std::string libelle(const std::pair<const char*, const char*> (&table)[N], std::string_view cle) {
    // The first matching key wins, and its label comes back unescaped because the tables hold
    // fixed text, not input. "soir" gives "soirée".
    for (const auto& [k, v] : table)
        if (cle == k) return v;
    return d(cle);
}

// The keys must match the spelling carried by an appliance's moment. A moment added to the input
// without a row here prints as its raw key in the consumption table.
const std::pair<const char*, const char*> moments[] = {{"jour", "journée"}, {"soir", "soirée"}, {"jour_nuit", "jour et nuit"}};
const std::pair<const char*, const char*> batteries[] = {{"lithium", "lithium"}, {"plomb", "plomb"}};

std::string n(double x, int decimales) { return formaterNombre(x, decimales); }
// The unit is passed on as received, so a unit taken from the input must be escaped by the caller:
// the currency goes through d() before it gets here.
std::string u(double x, std::string_view unite, int decimales) { return formaterAvecUnite(x, unite, decimales); }
// Takes a ratio where 1 is the whole, not a number out of 100: with lpsp at 0.02, the callers hand
// over 1 - lpsp = 0.98.
std::string pc(double x, int decimales) { return formaterPourcent(x, decimales); }
// Un compte de la simulation : sans décimale à partir de 10, sinon avec les
// décimales qui le gardent lisible (0,3 coupure par an).
std::string compte(double x) { return n(x, x >= 10 ? 0 : decimalesAdaptees(x)); }

// Les heures de la base intégrée sont des séries modélisées de substitution,
// non des relevés : le rapport ne les dit « réelles » que servies au point.
bool heuresDeLaBase(const Entree& e) { return e.sousPrefecture.has_value(); }

// Une image de l'entrée, à pleine largeur ; la légende est un texte fixe (les
// seules valeurs qu'elle porte sont une année et une date du relevé).
std::string figure(std::string_view fichier, const std::string& legende) { return figureTypst(fichier, 100, legende); }

std::string briqueCouverture(const Entree& e) {
    // The name sits inside a Typst content block, where an unescaped "]" would close the block
    // early; hence d(). A name made of blanks falls back to fixed text. The empty string that
    // follows leaves a blank line, which ends the paragraph in Typst.
    std::vector<std::string> site{"  #text(size: 14pt)[" + (videUneFoisRogne(e.nom) ? std::string("Site sans nom") : d(e.nom)) + "]",
                                  ""};
    if (e.point) {
        site.push_back("  #v(0.15cm)");
        site.push_back("  #text(size: 10.5pt, fill: rgb(\"#475569\"))[" + d(coordonneesTypst(e.point->lat, e.point->lon)) + "]");
        site.push_back("");
    }
    // The subtitle promises an hour-by-hour simulation when e.simulation is set, the same pointer
    // briqueSimulation tests, so the cover and the body agree.
    return couverturePv("Installation solaire autonome",
                        e.simulation ? "Dimensionnement et simulation heure par heure" : "Dimensionnement", site, e.dateEtablie,
                        e.donneesCalees ? "Ensoleillement calé au site" : "Ensoleillement au site, données brutes");
}

// Sizes first, then what they yield. The second table grows with the input: two rows need the
// simulation, one the economic result, and one a finite payback time as well.
std::string briqueInstallation(const Entree& e) {
    const auto& r = e.resultat;
    const auto& b = r.bilan;
    const double jours = e.joursAutonomie;
    // A whole number of days prints without decimals and others with one: 2 gives "2 jours", 2.5
    // gives "2,5 jours". The "s" needs a value above 1, so 1 stays "1 jour".
    const std::string detailBatterie = libelle(batteries, e.batterie) + ", " + n(jours, std::floor(jours) == jours ? 0 : 1) +
                                       " jour" + (jours > 1 ? "s" : "") + " d'autonomie sans soleil";
    // The yearly consumption is the sum of the monthly figures, so it agrees with the months that
    // briqueMois works from.
    double consommation = 0;
    for (const auto& m : r.parMois) consommation += m.consommationKwh;
    std::vector<std::vector<std::string>> donne{
        {"Consommation", u(consommation, "kWh/an", 0)},
        {"Production annuelle des panneaux", u(r.productibleAnnuelKwh, "kWh/an", 0)},
        {"Taux d'autonomie, bilan mensuel", pc(r.tauxAutonomie, 0)},
    };
    // These rows stand next to the monthly-balance rate on purpose: the same installation is
    // judged by two methods, and the labels say which is which. Without a simulation both rows
    // disappear.
    if (const auto* s = e.simulation) {
        donne.push_back({"Énergie servie, simulation heure par heure", pc(1 - s->totaux.lpsp, 1)});
        donne.push_back({"Heures sans courant, simulation", compte(s->releve.coupures.heuresAn) + " h par an"});
    }
    if (const auto& eco = r.economie) {
        donne.push_back({"Coût d'installation estimé", u(eco->coutInstallationUsd, d(e.monnaie), 0)});
        // An infinite or NaN payback time drops the row here, whereas briqueEconomie keeps its row
        // and writes "non atteint".
        if (std::isfinite(eco->tempsRetourAns)) donne.push_back({"Temps de retour", n(eco->tempsRetourAns, 1) + " ans"});
    }
    return joindrePv(
        {"= L'installation proposée", "",
         "Pour une consommation de " + u(b.energieJourKwh, "kWh", 2) + " par jour, dont " + u(b.energieNuitKwh, "kWh", 2) +
             " le soir et la nuit, l'installation proposée comprend :",
         "",
         tableauTypstPvEcrit("(auto, auto, 1fr)", {"Élément", "Taille", "Détail"},
                             {{"Champ photovoltaïque", u(r.puissanceChampKwc, "kWc", 2),
                               std::to_string(r.nombreModules) + " panneaux de " + n(e.moduleWc, 0) + " Wc"},
                              {"Batterie", u(r.capaciteBatterieKwh, "kWh", 1), detailBatterie},
                              {"Onduleur", u(r.puissanceOnduleurKw, "kW", 2), "puissance appelée par les appareils allumés ensemble"}},
                             "(left, right, left)"),
         "", "== Ce qu'elle donne", "", tableauTypstPvEcrit("(1fr, auto)", {"Grandeur", "Valeur"}, donne)});
}

std::string briqueConsommation(const Entree& e) {
    std::vector<std::vector<std::string>> lignes;
    // The last column is watts × hours × quantity / 1000, in kWh per day: 4 lamps of 60 W lit 5
    // hours give 60 × 5 × 4 / 1000 = 1.2, printed "1,20".
    for (const auto& a : e.appareils)
        lignes.push_back({videUneFoisRogne(a.nom) ? "Appareil sans nom" : d(a.nom), n(a.puissanceW, 0), n(a.heuresParJour, 1),
                          // La quantité telle que le document la tient, sans décimales imposées.
                          texteNombreJs(a.quantite), libelle(moments, a.moment),
                          n(a.puissanceW * a.heuresParJour * a.quantite / 1000, 2)});
    // The totals under the table come from the balance and are not added up from the rows. Each
    // row is rounded to two decimals, so a reader's own sum can differ slightly.
    const auto& b = e.resultat.bilan;
    // The 7 h, 18 h and 23 h limits are fixed text here and appear again in the "Moments d'usage"
    // row of briqueDonnees; change both together.
    return joindrePv({"= La consommation", "",
                      "Chaque appareil consomme à son moment d'usage : la journée de 7 h à 18 h, quand les",
                      "panneaux produisent ; la soirée de 18 h à 23 h ; le jour et la nuit, réparti sur",
                      "24 heures. Ce qui se consomme hors des heures de soleil passe par la batterie.", "",
                      tableauTypstPvEcrit("(1fr, auto, auto, auto, auto, auto)",
                                          {"Appareil", "Puissance, W", "Heures par jour", "Quantité", "Moment", "Énergie, kWh/j"},
                                          lignes, "(left, right, right, right, left, right)"),
                      "",
                      "Énergie du jour : " + u(b.energieJourKwh, "kWh", 2) + ", dont " + u(b.energieNuitKwh, "kWh", 2) +
                          " le soir et la nuit. Pointe appelée : " + u(b.pointeKw, "kW", 2) + "."});
}

std::string briqueMois(const Entree& e) {
    const auto& r = e.resultat;
    std::string texte;
    // The sizing month is optional. When it is absent the text starts at the next sentence, so
    // each fragment ends with its own space.
    if (r.moisDefavorable)
        texte = "Le champ est dimensionné sur le mois le moins ensoleillé, " + nomMoisPv(*r.moisDefavorable) + " (" +
                u(r.hseDimensionnementKwhM2J, "kWh/m²/j", 2) + " au plan des panneaux). ";
    texte += "Le besoin est ce que les panneaux doivent produire : la consommation, plus ce\n"
             "que la batterie perd pour servir la nuit. ";
    // Coverage is compared unrounded with 1, the point where production meets the whole need. The
    // names are kept in the order of parMois.
    std::vector<std::string> manquent;
    for (const auto& m : r.parMois)
        if (m.couverture < 1) manquent.push_back(nomMoisPv(m.mois));
    // Three wordings, for none, one and several: one short month is named in the singular, three
    // give "3 mois manquent d'énergie : " followed by their names separated by commas.
    if (manquent.empty())
        texte += "Le solaire couvre tous les mois de l'année.";
    else if (manquent.size() == 1)
        texte += "Un mois manque d'énergie : " + manquent[0] + ".";
    else
        texte += std::to_string(manquent.size()) + " mois manquent d'énergie : " + joindrePv(manquent, ", ") + ".";

    std::vector<std::vector<std::string>> lignes;
    for (const auto& m : r.parMois) {
        // The month number serves directly as the index into hseParMoisPlan, so both must share
        // one numbering. The cast also turns a negative month into a huge index, which the bounds
        // test below replaces by 0 instead of reading outside the array.
        const auto i = static_cast<std::size_t>(m.mois);
        // Production minus need, with the sign written separately from the absolute value: 310 kWh
        // produced for 350 needed gives −40, and 350 for 310 gives +40. A zero gap takes the plus
        // sign.
        const double ecart = m.productionKwh - m.besoinPvKwh;
        lignes.push_back({nomMoisPv(m.mois), n(i < e.hseParMoisPlan.size() ? e.hseParMoisPlan[i] : 0, 2),
                          n(m.productionKwh, 0), n(m.besoinPvKwh, 0),
                          // Le signe moins typographique (U+2212), pas le trait d'union.
                          (ecart < 0 ? "\u2212" : "+") + n(std::fabs(ecart), 0), pc(m.couverture, 0)});
    }
    return joindrePv({"= L'énergie, mois par mois", "", texte, "",
                      figure("pv-mois.svg", "Production des panneaux (barres) et besoin (trait), mois par mois ; en rouge, "
                                            "la part du besoin non couverte."),
                      "",
                      tableauTypstPvEcrit("(auto, 1fr, 1fr, 1fr, 1fr, 1fr)",
                                          {"Mois", "Ensoleillement au plan, kWh/m²/j", "Production, kWh", "Besoin, kWh",
                                           "Écart, kWh", "Couverture"},
                                          lignes),
                      "",
                      "Ensoleillement moyen de chaque mois : une année plus sombre que la moyenne produit moins.\n"
                      "La simulation heure par heure le montre année après année."});
}

std::string briqueSimulation(const Entree& e) {
    const auto* sim = e.simulation;
    // Unlike briqueEconomie, this brick stays in the report when its result is missing: it keeps
    // the heading and says that the sizing rests on the monthly balance alone. The reason is added
    // if the input gives one, escaped since it is data.
    if (!sim) {
        const std::string motif = e.simulationAbsente ? " : " + d(*e.simulationAbsente) : "";
        return joindrePv({"= Simulation heure par heure", "",
                          "La simulation heure par heure n'a pas pu être faite" + motif +
                              ". Le dimensionnement repose sur le seul bilan mensuel."});
    }
    const auto& rel = sim->releve;
    const double lpsp = sim->totaux.lpsp;
    const auto pertes = pv::pertesAnnuelles(*sim);
    // Chosen once and used for both the table row and the introduction, so the two never disagree
    // on whether the hours are modelled or real.
    const bool base = heuresDeLaBase(e);
    // The first four characters of the period's bounds are printed as years, which relies on dates
    // that begin with a four-digit year. The span is rounded to whole years: 14.98 prints as 15.
    std::vector<std::vector<std::string>> lignes{
        {"Années simulées", rel.periode.debut.substr(0, 4) + " à " + rel.periode.fin.substr(0, 4),
         n(std::round(rel.annees), 0) + (base ? " années d'heures modélisées" : " années d'heures réelles")},
        {"Énergie servie", pc(1 - lpsp, 1), "bilan mensuel : " + pc(e.resultat.tauxAutonomie, 0)},
        {"Énergie non servie", u(pertes.nonServieKwhAn, "kWh/an", pertes.nonServieKwhAn >= 10 ? 0 : decimalesAdaptees(pertes.nonServieKwhAn)),
         formaterLpsp(lpsp) + " de la consommation"},
        {"Heures sans courant", compte(rel.coupures.heuresAn) + " h par an",
         rel.coupures.nombreAn >= 1 ? "en " + n(rel.coupures.nombreAn, 0) + " coupures par an" : ""},
    };
    if (const auto& l = rel.coupures.plusLongue)
        lignes.push_back({"Plus longue coupure", n(l->heures, 0) + " h",
                          "à partir du " + texteDateReleve(l->debut) + ", " + std::to_string(l->debut.heure) + " h"});
    // May be null, and the year inside it may be missing too; both are tested before use. The
    // pointer is kept because the caption of the yearly chart below names the same year.
    const auto* pire = pireAnnee(rel);
    if (pire)
        lignes.push_back({"Année la plus difficile", pire->annee ? std::to_string(*pire->annee) : std::string(),
                          n(pire->heuresCoupure, 0) + " h sans courant"});
    // The battery rows depend on the optional storage results. The energy lost to a full battery
    // is listed with them, although its figure comes from pertesAnnuelles.
    if (const auto& st = rel.stockage) {
        lignes.push_back({"Batterie, jours où elle se vide", compte(st->joursVideAn) + " par an",
                          "capacité utile " + u(sim->capaciteUtileKwh, "kWh", 1)});
        lignes.push_back({"Batterie, charge moyenne", pc(st->etatChargeMoyen, 0), ""});
        lignes.push_back({"Production perdue", u(pertes.ecretageKwhAn, "kWh/an", 0), "batterie pleine, rien ne consomme"});
    }
    // The unbreakable block keeps heading, introduction and table on one page. The closing "]"
    // must remain its last item; the figures are added after it so that they can move to another
    // page.
    std::vector<std::string> parties{joindrePv(
        {"#block(breakable: false)[", "= Simulation heure par heure", "",
         "Le bilan mensuel compare des moyennes. La simulation rejoue l'installation proposée",
         base ? "heure par heure sur chaque année d'ensoleillement modélisé du site, avec la consommation"
              : "heure par heure sur chaque année d'ensoleillement réel du site, avec la consommation",
         "placée à son moment d'usage : elle voit la nuit, et les jours sans soleil qui se", "suivent.", "",
         tableauTypstPvEcrit("(auto, auto, 1fr)", {"Grandeur", "Valeur", "Précision"}, lignes, "(left, right, left)"), "]"})};
    // Comparing years takes at least two of them, so a single simulated year gets no chart.
    if (rel.parAnnee.size() > 1)
        parties.push_back(figure("pv-annees.svg", pire && pire->annee ? "Heures sans courant, année par année ; en rouge, "
                                                                        "l'année la plus difficile (" +
                                                                            std::to_string(*pire->annee) + ")."
                                                                      : "Heures sans courant, année par année."));
    // With no unserved energy the map would have nothing to show, so it is left out.
    if (lpsp > 0)
        parties.push_back(figure("pv-carte.svg", "Énergie non servie selon le mois (lignes) et l'heure (colonnes), en moyenne par "
                                                 "an ; plus la teinte est forte, plus il manque."));
    if (rel.semaineCritique)
        parties.push_back(figure("pv-semaine.svg", "La semaine la plus difficile, à partir du " +
                                                       texteDateReleve(rel.semaineCritique->debut) +
                                                       " : production, consommation et énergie non servie (haut), charge de la "
                                                       "batterie (bas)."));
    // Joined with a blank line so that Typst treats the block and each figure as separate
    // paragraphs.
    return joindrePv(parties, "\n\n");
}

std::string briqueEconomie(const Entree& e) {
    const auto& eco = e.resultat.economie;
    // The empty text makes ecrireBriques drop the whole brick, title included, when no economic
    // result was computed.
    if (!eco) return {};
    // Escaped once, then reused in compound units such as "/an" or "/kWc", whose fixed part needs
    // no escaping.
    const auto m = d(e.monnaie);
    // The results are held together in an unbreakable block, while the table of prices comes after
    // its "]" and may run onto the next page.
    return joindrePv(
        {"#block(breakable: false)[", "= L'économie", "",
         "Les économies ne comptent que l'énergie couverte par le solaire, au prix de l'énergie", "qu'elle évite.", "",
         tableauTypstPvEcrit("(1fr, auto)", {"Grandeur", "Valeur"},
                             {{"Coût d'installation estimé", u(eco->coutInstallationUsd, m, 0)},
                              {"Économies annuelles", u(eco->economiesAnnuellesUsd, m + "/an", 0)},
                              {"Temps de retour",
                               std::isfinite(eco->tempsRetourAns) ? n(eco->tempsRetourAns, 1) + " ans" : "non atteint"}}),
         "]", "", "== Prix retenus", "",
         tableauTypstPvEcrit("(1fr, auto)", {"Poste", "Prix"},
                             {{"Champ installé", u(e.couts.kwcInstalle, m + "/kWc", 0)},
                              {"Batterie", u(e.couts.kwhBatterie, m + "/kWh", 0)},
                              {"Onduleur", u(e.couts.onduleurParKw, m + "/kW", 0)},
                              {"Énergie évitée", u(e.couts.kwhEvite, m + "/kWh", 0)}})});
}

std::string briqueDonnees(const Entree& e) {
    std::string origine, statut;
    // Two sources are possible: the sub-prefecture base when one is present, otherwise data served
    // at the point. Each branch fills both texts, origine for the opening sentence and statut for
    // the table row, and the calibrated flag chooses the wording.
    if (const auto& sp = e.sousPrefecture) {
        origine = origineSousPrefecture(*sp, e.donneesCalees);
        statut = "base des sous-préfectures (" + d(sp->nom) + (e.donneesCalees ? "), calé, " + d(sp->base) : "), données brutes");
    } else {
        origine = e.donneesCalees
                      ? "L'ensoleillement est servi au point par le référentiel MERIVO-3, calé sur mesures au sol."
                      : "L'ensoleillement est servi au point par le référentiel MERIVO-3, en données brutes, sans calage au sol.";
        statut = e.donneesCalees ? "servi au point, calé" : "servi au point, données brutes";
    }
    // A plain mean of the monthly values: each month weighs the same, whatever its number of days.
    double moyenne = 0;
    for (double v : e.hseParMoisPlan) moyenne += v;
    moyenne /= static_cast<double>(e.hseParMoisPlan.size());
    const auto& k = e.constantesBatterie;
    return joindrePv(
        {"= Données et hypothèses", "", origine + " La consommation et les prix sont déclarés ; ils engagent qui les saisit.", "",
         tableauTypstPvEcrit("(auto, auto, 1fr)", {"Entrée", "Valeur", "Statut"},
                             {{"Ensoleillement au plan", u(moyenne, "kWh/m²/j", 2), statut},
                              {"Plan des panneaux", n(e.plan.inclinaisonDeg, 0) + "° / " + n(e.plan.orientationDeg, 0) + "°",
                               "inclinaison et orientation déclarées"},
                              {"Ratio de performance", n(e.pr, 2), "tout compris, valeur du logiciel"},
                              {"Batterie", pc(k.profondeurDecharge, 0) + " / " + pc(k.rendementBatterie, 0),
                               libelle(batteries, e.batterie) + " : profondeur de décharge, rendement"},
                              {"Onduleur", pc(k.rendementOnduleur, 0), "rendement, valeur du logiciel"},
                              {"Moments d'usage", "7-18 h / 18-23 h", "journée / soirée, convention du logiciel"},
                              {"Prix", d(e.monnaie), "indicatifs, modifiables à la saisie"}},
                             "(left, right, left)"),
         "", "Dossier établi le " + d(e.dateEtablie) + ". Dimensionnement énergétique de l'installation :",
         "câblage, protections et pose hors périmètre."});
}

// The order here is the order of the bricks in the report. Each function reads the input and
// nothing from the other bricks, so rows can be moved or added without touching the rest. The
// title is stored apart from the "= " heading written inside the text, so renaming a section means
// changing both.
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
