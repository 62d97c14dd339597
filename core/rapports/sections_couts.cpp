// Sections du stockage, du groupe, des coûts et des données : batterie,
// groupe, arbitrage, économie, avertissements, données, cadre, fiche.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "etudes/entrees_etude.h"
#include "figures/resultat.h"
#include "minireseau/analyse.h"
#include "reference/base.h"
#include "reference/libelles.h"
#include "rapports/sections_communes.h"

namespace merivo::rapports {

using namespace detail;

namespace {

// Pairs of key and printed label. The labels go into the Typst source unescaped, so a new one must
// not contain characters that Typst would interpret.
const char* const libellesMaillons[][2] = {
    {"ressource", "Ressource"},
    {"annee_liante", "Année liante"},
    {"calage", "Calage"},
    {"corrections_thermique", "Correction thermique"},
    {"corrections_salissure", "Correction salissure"},
    {"charge", "Charge"},
    {"champ", "Champ"},
    {"stockage", "Stockage"},
    {"groupe", "Groupe électrogène"},
};

// A key missing from the table is printed as it is, but escaped, since it then comes from the
// result and not from the fixed labels above.
std::string libelleMaillonRapport(const std::string& m) {
    for (const auto& e : libellesMaillons)
        if (m == e[0]) return e[1];
    return n(m);
}

std::string configuration(double champ, double stockage) {
    return nombre(champ, 0) + " kWc, " + nombre(stockage, 0) + " kWh";
}

// « −12 » avec le vrai signe moins, « +12 » sinon.
std::string ecartSigne(double ecart) {
    // The absolute value keeps the formatter from writing a minus of its own next to the one
    // chosen here. A zero gap takes the plus sign.
    return (ecart < 0 ? "\u2212" : "+") + nombre(std::fabs(ecart), 0);
}

}  // namespace

// Both early returns still give the heading and a sentence, so the section is never blank and
// assemblerTypst does not drop it: the reader sees why there are no figures. The other sections
// that depend on the retained configuration follow the same pattern.
std::string sectionBatterie(const ContexteRapport& c) {
    if (!c.ret) return "= Stockage\n\n" + std::string(texteSansConfiguration);
    const auto& rel = c.ret->releve;
    if (!rel.stockage) return "= Stockage\n\nCette configuration n'a pas de stockage.";
    const auto& s = *rel.stockage;
    // The first row sets two capacities side by side: the one from the survey, and the one of the
    // retained configuration at commissioning. The empty-stock row tests for exactly zero before
    // any rounding, so a fraction of a day per year still prints its share of hours instead of
    // "aucun jour".
    const std::vector<std::string> l{
        ligneTableTypst({"Capacité utile relevée", nombre(s.capaciteKwh, 0) + " kWh (" + nombre(c.ret->stockageKwh, 0) +
                                                       " kWh à la mise en service)"}),
        ligneTableTypst({"Cycles équivalents pleins", nombre(indicateursRetenue(*c.ret).cyclesEquivalentsAn, 0) + " par an"}),
        ligneTableTypst({"État de charge moyen", pourcentRapport(s.etatChargeMoyen, 0)}),
        ligneTableTypst({"Stock vide", s.joursVideAn == 0 ? "aucun jour"
                                                          : nombre(s.joursVideAn, 0) + " jours par an (" +
                                                                pourcentRapport(s.partVide, 1) + " des heures)"}),
        ligneTableTypst({"Stock plein", pourcentRapport(s.partPleine, 0) + " du temps"}),
    };
    // The figure is only named here. The SVG has to be supplied with the source under exactly this
    // name, so renaming it means changing both sides.
    std::vector<std::string> blocs{
        "= Stockage", tableTypst("(auto, 1fr)", "(left, left)", std::nullopt, l),
        figureTypst("batterie-niveaux.svg", 70,
                    "Part du temps passée dans chaque dixième de l'état de charge, du vide au plein.")};
    // The map is referenced only when the survey holds its data, so that the source does not call
    // for a figure that has nothing to draw.
    if (rel.carteEtatCharge)
        blocs.push_back(figureTypst("batterie-carte.svg", 78,
                                    "État de charge moyen par mois et par heure (temps universel), en fin d'heure ; les "
                                    "cases claires sont les heures où le stock est bas."));
    return joindreBlocs(blocs);
}

// Needs a retained configuration, then a generator in its survey. The main table starts with
// operating figures and gains fuel rows only when a fuel balance could be computed.
std::string sectionGroupe(const ContexteRapport& c) {
    if (!c.ret) return "= Groupe électrogène\n\n" + std::string(texteSansConfiguration);
    const auto& rel = c.ret->releve;
    if (!rel.groupe) return "= Groupe électrogène\n\nCette étude n'a pas de groupe électrogène.";
    const auto& g = *rel.groupe;
    const auto& ret = *c.ret;
    // The energy produced is rebuilt as a sum of its three uses: 1000 kWh served, 200 sent to
    // storage and 50 dissipated give 1250 kWh produced, with the last two repeated in the same
    // cell.
    std::vector<std::string> l{
        ligneTableTypst({"Énergie servie", kwhAn(ret.serviGroupeKwhAn)}),
        ligneTableTypst({"Énergie produite", kwhAn(ret.serviGroupeKwhAn + ret.chargeGroupeKwhAn + ret.dissipeGroupeKwhAn) +
                                                 ", dont " + nombre(ret.chargeGroupeKwhAn, 0) + " envoyés au stockage et " +
                                                 nombre(ret.dissipeGroupeKwhAn, 0) + " perdus"}),
        ligneTableTypst({"Heures de marche",
                         nombre(g.heuresAn, 0) + " h par an, " + nombre(g.demarragesAn, 0) + " démarrages"}),
        ligneTableTypst({"À la charge minimale", nombre(g.heuresMinimumAn, 0) + " h par an"}),
        ligneTableTypst({"Charge moyenne en marche", pourcentRapport(g.chargeMoyenne, 0) + " de la puissance nominale"}),
    };
    // Three outcomes are possible: no balance at all, a balance refused with a message, or a
    // value. The optional has to be tested before echoue() is called on what it holds.
    const auto carburant = bilanCarburantRetenue(groupeEtude(c.surface), ret);
    // Exactly one of the three branches below fills this text. The first and the last add no row
    // to the table, so the paragraph is the only place that explains why litres are missing.
    std::string paragraphe;
    if (carburant && carburant->echoue()) {
        paragraphe = "*Paramètres carburant saisis mais incompatibles avec la courbe linéaire : " + n(carburant->message()) +
                     ".* Les litres ne sont pas rendus.";
    } else if (carburant) {
        const auto& b = carburant->valeur();
        l.push_back(ligneTableTypst(
            {"Carburant", nombre(b.litresAn, 0) + " L/an" +
                              (b.litresParKwhProduit ? ", " + nombre(*b.litresParKwhProduit, 2) + " L par kWh produit" : "")}));
        // Cost and emissions are independent of each other: either row can appear without the
        // other, depending on which value the balance carries.
        if (b.coutAn) l.push_back(ligneTableTypst({"Coût du carburant", nombre(*b.coutAn, 0) + " " + monnaie(c) + "/an"}));
        if (b.co2KgAn) {
            // The source is an optional within an optional, so both levels must be set before the
            // text is read. Otherwise the label just says that the factor was entered.
            const auto source = c.surface.groupe->facteurEmissionSource;
            l.push_back(ligneTableTypst({source && *source ? "Émissions (" + n(**source) + ")" : "Émissions (facteur saisi)",
                                         nombre(*b.co2KgAn, 0) + " kg CO2/an"}));
        }
        // The generator entry is dereferenced without a test, here and for the emission source
        // above. This relies on bilanCarburantRetenue giving a value only when the study declares
        // a generator. A consumption that is missing at either level is printed as 0.
        const auto& gr = *c.surface.groupe;
        paragraphe = "Carburant : courbe linéaire entre les deux points de la fiche constructeur (" +
                     nombre(gr.consoDemiChargeLh && *gr.consoDemiChargeLh ? **gr.consoDemiChargeLh : 0, 1) +
                     " L/h à demi-charge, " +
                     nombre(gr.consoPleineChargeLh && *gr.consoPleineChargeLh ? **gr.consoPleineChargeLh : 0, 1) +
                     " L/h à pleine charge). Les heures de marche héritent du biais optimiste de la disponibilité déclarée.";
    } else {
        paragraphe = "Fiche de consommation non saisie : les litres ne sont pas rendus.";
    }
    // Each row has four cells, matching the four columns and the header declared for this table
    // further down. A cell added here has to be added there as well.
    std::vector<std::string> mois;
    for (const auto& m : rel.parMois)
        mois.push_back(ligneTableTypst({nomMoisOuInconnu(m.mois), nombre(m.heuresGroupe, 0), nombre(m.groupeKwh, 0),
                                        nombre(m.groupeProduitKwh, 0)}));
    return joindreBlocs(
        {"= Groupe électrogène", tableTypst("(auto, 1fr)", "(left, left)", std::nullopt, l), paragraphe,
         tableTypst("(auto, auto, auto, auto)", "(left, right, right, right)",
                    std::vector<std::string>{"Mois", "Heures de marche", "Servie, kWh", "Produite, kWh"}, mois, 8.5),
         figureTypst("groupe-charge.svg", 70,
                     "Part des heures de marche selon la puissance fournie, en dixièmes de la puissance nominale.")});
}

// Has no early return, unlike its neighbours: the table of targets needs only the calculated grid,
// and the part about the retained configuration is added at the end when there is one.
std::string sectionArbitrage(const ContexteRapport& c) {
    const auto& sel = c.surface.selection;
    // The same unit costs and currency feed both the points of the table and the frontier figure,
    // which keeps the two consistent.
    const figures::EtudeFigures etudeFigures{sel.coutParKwc, sel.coutParKwhUtile, c.surface.monnaie};
    const auto points = figures::pointsEtFront(c.range, etudeFigures).points;
    // Cheapest point that meets the study's own target, the base of the gap column. If no point of
    // the grid meets it, this is empty and the whole column shows dashes.
    const auto reference = moinsCherSousCible(points, c.cibleLpsp);
    const auto m = monnaie(c);
    std::vector<std::string> lignes;
    for (double cible : echelleCibles(c.cibleLpsp)) {
        // An exact comparison of doubles: the study row is recognised only if echelleCibles hands
        // the study's target back unchanged, not recomputed.
        const bool etude = cible == c.cibleLpsp;
        const auto j = moinsCherSousCible(points, cible);
        std::string taux = pourcentLpspRapport(cible) + (etude ? " (étude)" : "");
        std::string config = j ? configuration(j->champKwc, j->stockageKwh) : "aucune dans la grille";
        std::string cout = j ? nombre(j->cout, 0) : "-";
        // The study row shows a dash because it would be compared with itself. For the others, a
        // reference cost of 900 and a cheapest cost of 750 under a looser target give "−150".
        const std::string ecart = etude || !j || !reference ? "-" : ecartSigne(j->cout - reference->cout);
        if (etude) {
            taux = gras(taux);
            config = gras(config);
            cout = gras(cout);
        }
        lignes.push_back(ligneTableTypst({taux, config, cout, ecart}));
    }
    const auto cible = pourcentLpspRapport(c.cibleLpsp);
    // The figure is built here only to find out whether it has anything to draw; the report itself
    // refers to the SVG by name.
    const auto front = figures::figureResultat("frontiere", c.range, etudeFigures);
    std::vector<std::string> blocs{
        "= Coût et fiabilité",
        "Pour chaque cible, la configuration la moins chère de la grille qui la tient, sans groupe, à l'année du "
        "dimensionnement. Le coût compte le champ et le stockage aux coûts unitaires déclarés ; l'écart se lit contre la "
        "cible de l'étude.",
        tableTypst("(auto, auto, auto, auto)", "(left, left, right, right)",
                   std::vector<std::string>{"Cible", "Configuration la moins chère", "Coût, " + m, "Écart, " + m}, lignes)};
    if (front && !front->dessins.empty())
        blocs.push_back(figureTypst("frontiere.svg", 78,
                                    "Configurations qu'aucune autre ne bat à la fois en coût et en défaillance ; l'anneau "
                                    "marque la configuration retenue, le tireté la cible."));
    if (c.ret) {
        // This flag decides the number of columns in three places: the cells of each row, the
        // header and the table definition. They must agree, three columns without a generator and
        // four with one, or Typst would shift the cells from one row to the next.
        const bool groupe = avecGroupe(c);
        const auto echelles = trierParEchelle(c.r.sensibiliteCharge);
        std::vector<std::string> l;
        for (const auto& s : echelles) {
            const std::string libelle = texteEchelleCharge(s.echelle);
            // Tests and sensitivity results are paired by exact equality of the load scale. A
            // scale without a test shows dashes for the failure rates but still gets its last
            // column, which comes from the sensitivity result.
            const auto e = std::find_if(c.ret->epreuveCharge.begin(), c.ret->epreuveCharge.end(),
                                        [&](const EpreuveCharge& x) { return x.echelle == s.echelle; });
            // The comparison uses lpspVecu, and its outcome applies to both rate cells. With a
            // target of 0.05, an lpspHorsGroupe of 0.07 and an lpspVecu of 0.03 leave both plain;
            // an lpspVecu of 0.06 puts both in bold.
            const bool trop = e != c.ret->epreuveCharge.end() && e->lpspVecu > c.cibleLpsp;
            const auto taux = [&](double v) { return trop ? gras(pourcentLpspRapport(v)) : pourcentLpspRapport(v); };
            std::vector<std::string> cellules{libelle, e == c.ret->epreuveCharge.end() ? "-" : taux(e->lpspHorsGroupe)};
            if (groupe) cellules.push_back(e == c.ret->epreuveCharge.end() ? "-" : taux(e->lpspVecu));
            cellules.push_back(s.optimum ? configuration(s.optimum->champKwc, s.optimum->stockageKwh) : "aucune dans la grille");
            l.push_back(ligneTableTypst(cellules));
        }
        std::vector<std::string> entete{"Charge", "Défaillance de la retenue"};
        if (groupe) entete.push_back("Groupe compris");
        entete.push_back("Configuration qu'il faudrait");
        blocs.push_back("== La retenue quand la charge s'écarte");
        blocs.push_back("La configuration retenue, sans rien changer d'autre, quand la charge réelle s'écarte de la "
                        "déclaration ; en gras, une défaillance au-dessus de la cible de " +
                        cible + ". La dernière colonne donne la configuration la moins chère qui tiendrait la cible à cette charge.");
        blocs.push_back(groupe ? tableTypst("(auto, auto, auto, auto)", "(left, right, right, left)", entete, l)
                               : tableTypst("(auto, auto, auto)", "(left, right, left)", entete, l));
    }
    return joindreBlocs(blocs);
}

// The returns go from the most basic gap to the most specific: no retained configuration, no
// discount rate, then entries refused with their message. Past these, the derived economics can be
// read directly.
std::string sectionEconomie(const ContexteRapport& c) {
    const std::string titre = "= Coût de l'énergie";
    if (!c.ret) return titre + "\n\n" + texteSansConfiguration;
    const auto eco = economieDerivee(c);
    if (!eco)
        return titre + "\n\nLe coût actualisé de l'énergie n'est pas calculé : le taux d'actualisation\nn'est pas saisi à "
                       "l'étape Coûts.";
    if (eco->echoue())
        return titre + "\n\n*Saisies économiques refusées : " + n(eco->message()) + ".* Le coût actualisé n'est pas rendu.";
    const auto& d = eco->valeur();
    const auto& R = d.resultat;
    const auto m = monnaie(c);
    // The economic entries are dereferenced without a test, which relies on economieDerivee having
    // returned nothing when they are absent.
    const double taux = c.surface.economie->tauxActualisation.value_or(0);
    const auto annees = R.parAnnee.size();
    const double capex = investissementRetenue(*c.ret, c.surface);
    // Each amount is the share multiplied by the total discounted cost: a share of 0.6 in a total
    // of 200 gives 120, printed next to the 60 percent it stands for.
    std::vector<std::string> postes{ligneTableTypst(
        {"Investissement", nombre(R.partCapex * R.coutActualise, 0), pourcentRapport(R.partCapex, 0)})};
    // An item that was not counted gets no row at all, rather than a zero that could pass for a
    // real cost. The notes at the end of the section say what was left out.
    if (d.opexCompte)
        postes.push_back(ligneTableTypst({"Charges fixes", nombre(R.partOpex * R.coutActualise, 0), pourcentRapport(R.partOpex, 0)}));
    if (d.groupePresent && d.carburantCompte)
        postes.push_back(
            ligneTableTypst({"Carburant", nombre(R.partCarburant * R.coutActualise, 0), pourcentRapport(R.partCarburant, 0)}));
    if (d.remplacementCompte)
        postes.push_back(ligneTableTypst({"Remplacement du stockage", nombre(R.partRemplacement * R.coutActualise, 0),
                                          pourcentRapport(R.partRemplacement, 0)}));
    std::vector<std::string> entete{"Année", "Énergie servie, kWh", "Investissement", "Charges fixes"};
    if (d.groupePresent) entete.push_back("Carburant");
    // The literals are wrapped in std::string because a braced list in a range loop needs one
    // common element type, and the last entry is already a std::string.
    for (const auto& e : {std::string("Remplacement"), std::string("Coefficient"), "Actualisé, " + m}) entete.push_back(e);
    // Columns and alignment are derived from the header, so they follow the optional fuel column:
    // seven entries without a generator, eight with one.
    std::string colonnes = "(", alignement = "(";
    for (std::size_t i = 0; i < entete.size(); ++i) {
        colonnes += i ? ", auto" : "auto";
        alignement += i ? ", right" : "right";
    }
    colonnes += ")";
    alignement += ")";
    std::vector<std::string> ans;
    {
        // Year zero is written by hand because parAnnee does not supply the investment: no energy,
        // the investment as its only expense, a coefficient of 1, and so a discounted amount equal
        // to the investment itself. The optional fuel cell must sit at the same position as in the
        // header.
        std::vector<std::string> zero{"0", "-", nombre(capex, 0), "-"};
        if (d.groupePresent) zero.push_back("-");
        for (const auto& x : {std::string("-"), nombre(1, 3), nombre(capex, 0)}) zero.push_back(x);
        ans.push_back(ligneTableTypst(zero));
    }
    for (const auto& a : R.parAnnee) {
        std::vector<std::string> l{std::to_string(a.annee), nombre(a.energieKwh, 0), "-", nombre(a.opex, 0)};
        if (d.groupePresent) l.push_back(nombre(a.carburant, 0));
        l.push_back(a.remplacement == 0 ? "-" : nombre(a.remplacement, 0));
        // The factor is a divisor and the table shows its inverse: with a factor of 1.1 the
        // coefficient is 0.909, and expenses of 110 in that year count for 100 in the next column.
        l.push_back(nombre(1 / a.facteurActualisation, 3));
        // Fuel is part of this sum even when its column is hidden for lack of a generator, so any
        // fuel amount carried by the year would still count here.
        l.push_back(nombre((a.opex + a.carburant + a.remplacement) / a.facteurActualisation, 0));
        ans.push_back(ligneTableTypst(l));
    }
    std::vector<std::string> blocs{
        titre,
        "Coûts et énergie servie actualisés au même taux (" + pourcentRapport(taux, 1) + ") sur " + std::to_string(annees) +
            " an" + (annees > 1 ? "s" : "") +
            ". L'énergie servie suit la croissance de la demande à fiabilité constante. C'est un coût de revient, distinct "
            "d'un tarif de vente.",
        tableTypst("(auto, 1fr)", "(left, left)", std::nullopt,
                   {ligneTableTypst({"*Coût actualisé de l'énergie*", gras(formaterCoutKwh(R.lcoeParKwh, m))}),
                    ligneTableTypst({"Coût actualisé total", nombre(R.coutActualise, 0) + " " + m}),
                    ligneTableTypst({"Énergie servie actualisée", nombre(R.energieActualiseeKwh, 0) + " kWh"})}),
        tableTypst("(auto, auto, auto)", "(left, right, right)", std::vector<std::string>{"Poste", "Montant actualisé", "Part"},
                   postes),
        tableTypst(colonnes, alignement, entete, ans, 8)};
    // This is the opposite case of the fuel row above: a generator exists but its fuel has no
    // cost, so the total is too low and the text must say so. The next notes do the same for the
    // other flags, each on its own.
    if (d.groupePresent && !d.carburantCompte)
        blocs.push_back("*Le carburant du groupe n'est pas compté (fiche constructeur ou prix du litre non saisis) : ce coût "
                        "est une borne basse pour un hybride.*");
    if (!d.opexCompte) blocs.push_back("Charges fixes annuelles non saisies : non comptées.");
    if (!d.complementCompte)
        blocs.push_back("Investissement limité au champ et au stockage : réseau BT, pose et groupe non comptés.");
    if (!d.remplacementCompte) blocs.push_back("Aucun remplacement du stockage compté.");
    return joindreBlocs(blocs);
}

// Rows keep the order given by avertissementsResultat. The introduction promises the gravest
// first, so that order has to come from there, as nothing is sorted here.
std::string sectionAvertissements(const ContexteRapport& c) {
    const auto liste = avertissementsResultat(c.range, c.surface);
    if (liste.empty()) return "= Avertissements\n\nAucun avertissement.";
    std::vector<std::string> l;
    for (const auto& a : liste) {
        // Escaping comes before the bold: done the other way round, it would neutralise the
        // asterisks that gras adds. The test for bold below uses the raw level code and not the
        // printed text, so rewording a label does not change it.
        const auto niveau = n(texteNiveauAvertissement(a.niveau));
        l.push_back(ligneTableTypst({a.niveau == "information" ? niveau : gras(niveau), n(texteAvertissement(a)),
                                     a.etape ? n(titreEtape(*a.etape)) : "-"}));
    }
    return joindreBlocs({"= Avertissements",
                         "Tout ce qui change la lecture des résultats, le plus grave d'abord, avec l'étape\nde l'étude où y "
                         "remédier.",
                         tableTypst("(auto, 1fr, auto)", "(left, left, left)",
                                    std::vector<std::string>{"Niveau", "Avertissement", "Étape"}, l)});
}

std::string sectionDonnees(const ContexteRapport& c) {
    const auto& s = c.surface;
    const auto& base = baseSousPrefectures();
    std::string donnees;
    // With a sous-préfecture, the licence and the hourly source are read from the built-in base.
    // Otherwise only the edition identifier comes from the study, and a missing one is stated in
    // words.
    if (s.ressource.sousPrefecture)
        donnees = "Données : " + n(libelleEdition(s.ressource.editionId.value_or(""))) + ", intégrée au logiciel ;\n" +
                  n(base.licence) + " ; " + n(base.sourceHoraire) + ".";
    else
        donnees = "Données : Tavik Socle, édition " + n(s.ressource.editionId.value_or("non renseignée")) +
                  ",\nlicence CC BY 4.0.";
    return "= Données et versions\n\n" + donnees + " Moteur " + n(c.r.engineVersion) + ", méthode " +
           n(c.r.versionMethode) + ".\nÉtude de préfaisabilité : réseau BT, conversion et tarification hors périmètre.";
}

std::string sectionCadre(const ContexteRapport& c) {
    const auto& q = c.r.qualification;
    const auto maillons = maillonsParNiveau(q);
    // Has to be known before the rows are built: one substituted element is enough to give the
    // whole table its third column, and the elements without a substitution then show a dash
    // there.
    const bool substitutions =
        std::any_of(maillons.begin(), maillons.end(), [](const MaillonNiveau& m) { return m.substitution.has_value(); });
    std::vector<std::string> l;
    for (const auto& m : maillons) {
        std::vector<std::string> cellules{libelleMaillonRapport(m.maillon), libelleQualification(m.niveau)};
        if (substitutions)
            cellules.push_back(m.substitution ? n(m.substitution->manquant) + ", remplacé par " + n(m.substitution->remplace)
                                              : std::string("-"));
        l.push_back(ligneTableTypst(cellules));
    }
    // Both cases produce a sentence, so the absence of an axis at its limit is stated and not left
    // for the reader to infer.
    const std::string butee =
        c.r.axesEnButee.empty() ? "Aucun axe en butée." : "Axes en butée : " + libellesButees(c.r.axesEnButee) + ".";
    return "= Confiance des données\n\nQualification globale : *" + libelleQualification(q.globale) +
           "*, celle de\nl'élément le plus faible.\n" + butee + "\n\n" +
           (substitutions ? tableTypst("(1.5fr, 1fr, 2fr)", "left",
                                       std::vector<std::string>{"Élément", "Niveau", "Substitution"}, l)
                          : tableTypst("(2fr, 1fr)", "left", std::vector<std::string>{"Élément", "Niveau"}, l));
}

// Builds the sheet line by line from the coverage JSON. Members of that JSON may be missing or of
// another type, so each part is tested before use and left out, or given a neutral value, when it
// cannot be read.
std::string sectionFiche(const ContexteRapport& c) {
    const std::string titre = "= Fiche du site\n\n";
    const auto* cv = couverture(c.surface);
    if (!cv) return titre + "La fiche de site n'est produite qu'en mode calé.";
    // Compares an optional with false on purpose: only an explicit false stops here. A coverage
    // that lacks this member is not equal to false and goes on to the full sheet, which a plain
    // negation would prevent.
    if (booleenCouverture(cv, "couvert") == false)
        return titre +
               "*Site hors du domaine qualifié pour le transport du calage : le calage n'a pas été appliqué, l'étude est en "
               "données brutes.* La fiche de calibration n'est produite que pour un site couvert par le domaine.";
    const auto& s = c.surface;
    // Stays null when the study has no sous-préfecture. The rest of the function uses this pointer
    // to choose between the two origins of the data: the built-in base, or the anchor stations of
    // the coverage.
    const SousPrefecture* sp = s.ressource.sousPrefecture ? trouverSousPrefecture(s.ressource.sousPrefecture->pcode) : nullptr;
    const auto version = texteCouverture(cv, "versionCalage");
    // Puts both texts between content brackets without escaping them, so whoever calls it must
    // pass escaped text, as the calls below do with n() for data values.
    const auto ligne = [](const std::string& a, const std::string& b) { return "[" + a + "], [" + b + "],"; };
    std::vector<std::string> rangs;
    rangs.push_back(ligne("Point", coordonneesRapport(s.site.latitudeDeg, s.site.longitudeDeg) +
                                       (version ? " (" + n(*version) + ")" : "")));
    const auto ancreGhi = texteCouverture(cv, "ancreCalage");
    const auto ancreLibelle = texteCouverture(cv, "ancreLibelle");
    // Writes the rows of one signal and serves for GHI and then DNI. A sous-préfecture gives a
    // list of donor stations, a coverage gives a single anchor with its latitude gap, and with
    // neither there is no station row. The residual row depends only on its own member, whichever
    // way the station was found.
    const auto lignesSignal = [&](const char* signal, const std::vector<std::string>& donneurs,
                                  const std::optional<std::string>& ancre, const char* dphi, const char* p80,
                                  const char* median) {
        const std::string sig = signal;
        if (sp) {
            std::string noms;
            for (const auto& d : donneurs) noms += (noms.empty() ? "" : ", ") + n(libelleStationRapport(d));
            rangs.push_back(ligne("Stations de référence — " + sig, noms));
        } else if (ancre) {
            std::optional<std::string> libelle;
            // The coverage holds one label, the GHI anchor's. For DNI it is reused only if both
            // signals share the same anchor; otherwise the station would be printed under another
            // one's name.
            if (ancre == ancreGhi) libelle = ancreLibelle;
            const auto ecart = nombreCouverture(cv, dphi);
            rangs.push_back(ligne("Station de référence — " + sig,
                                  n(libelleStationRapport(*ancre, libelle)) +
                                      (ecart ? " (écart de latitude " + nombre(*ecart, 3) + "°)" : "")));
        }
        if (const auto p = nombreCouverture(cv, p80))
            rangs.push_back(ligne("Résidu " + sig + " attendu", texteResidus(*p, nombreCouverture(cv, median), 2)));
    };
    lignesSignal("GHI", sp ? sp->donneursGhi : std::vector<std::string>{}, ancreGhi, "dphiGhi", "residuGhiP80Pct",
                 "residuGhiMedianPct");
    lignesSignal("DNI", sp ? sp->donneursDni : std::vector<std::string>{}, texteCouverture(cv, "ancreDni"), "dphiDni",
                 "residuDniP80Pct", "residuDniMedianPct");
    double lat = nombreCouverture(cv, "celluleLatMin").value_or(0), lon = nombreCouverture(cv, "celluleLonMin").value_or(0);
    if (sp) {
        // The cell is stored as text, latitude then longitude: "10;-12" gives 10 and −12, printed
        // as 10° N, 12° O. Both start at zero, so a part that cannot be parsed has a defined
        // value. These figures replace the ones read from the coverage.
        int la = 0, lo = 0;
        std::sscanf(sp->maille.c_str(), "%d;%d", &la, &lo);
        lat = la;
        lon = lo;
    }
    const std::string coin = nombre(std::fabs(lat), 0) + "° " + (lat < 0 ? "S" : "N") + ", " + nombre(std::fabs(lon), 0) +
                             "° " + (lon < 0 ? "O" : "E");
    rangs.push_back(ligne(sp ? "Maille de la séquence horaire" : "Maille de calage", coin + " (cellule de 1°, coin sud-ouest)"));

    std::string table = "#table(\n  columns: (auto, 1fr),\n  align: (left, left),\n";
    for (const auto& r : rangs) table += "  " + r + "\n";
    table += ")";
    // The empty strings in this list are meant to become blank lines once joined, which Typst
    // needs to separate headings, paragraphs and tables.
    std::vector<std::string> l{"== La couverture du site", "", table};

    const auto saisons = cv->find("saisons");
    // A missing, mistyped or empty list of seasons drops the whole part, heading included, so no
    // table is left without rows.
    if (saisons != cv->end() && saisons->is_array() && !saisons->empty()) {
        std::vector<std::string> lignes;
        for (const auto& x : *saisons) {
            // contains() comes first because the const operator[] of this JSON library has
            // undefined behaviour on a missing key. The other reads in this function take the same
            // precaution.
            const std::string nom = x.contains("nom") && x["nom"].is_string() ? x["nom"].get<std::string>() : "";
            std::string mois;
            if (x.contains("mois") && x["mois"].is_array())
                for (const auto& m : x["mois"]) {
                    // Numéros de mois, écrits 1 ou 1.0 selon qui a bâti la couverture.
                    const double v = m.is_number() ? m.get<double>() : 0;
                    // Guards the array index as well as the meaning: 7.0 gives index 6, "J", while
                    // 0, 13, 7.5 or a value that is not a number is skipped.
                    if (v >= 1 && v <= 12 && v == std::floor(v))
                        mois += (mois.empty() ? "" : " ") + std::string(initialesMois[static_cast<int>(v) - 1]);
                }
            // The applied factor is the inverse of one plus the bias: a bias of 0.05 gives 0.9524,
            // a bias of −0.05 gives 1.0526. Without a usable bias it is 0, hence a factor of 1.
            // Only the plus sign is added by hand, as a negative number brings its own.
            const double biais = x.contains("biais") && x["biais"].is_number() ? x["biais"].get<double>() : 0;
            lignes.push_back(ligneTableTypst({n(libelleSaison(nom)), mois,
                                              (biais >= 0 ? "+" : "") + pourcentRapport(biais, 2),
                                              nombre(1 / (1 + biais), 4)}));
        }
        l.insert(l.end(), {"", "== La correction appliquée au GHI", "",
                           "La climatologie mensuelle est recalée sur la mesure au sol, saison par saison.", "",
                           tableTypst("(auto, 1fr, auto, auto)", "(left, left, right, right)",
                                      std::vector<std::string>{"Saison", "Mois", "Biais climatologie − sol", "k appliqué"}, lignes)});
    }
    const auto reserves = cv->find("reserves");
    // The order of the tests matters: value() throws on anything but an object, so the type is
    // checked first. A missing flag counts as not documented, and the part is left out.
    if (reserves != cv->end() && reserves->is_object() && reserves->value("documentees", false)) {
        l.insert(l.end(), {"", "== Limites et réserves d'emploi", ""});
        // Titres et textes viennent du serveur : échappés comme toute donnée.
        if (reserves->contains("items") && (*reserves)["items"].is_array())
            for (const auto& item : (*reserves)["items"]) {
                const auto texte = [&](const char* k) {
                    return item.contains(k) && item[k].is_string() ? item[k].get<std::string>() : std::string();
                };
                // The asterisks are added around text that is already escaped, so that they remain
                // Typst markup while the same characters inside the title print literally.
                l.push_back("*" + n(texte("titre")) + ".* " + n(texte("texte")));
                l.push_back("");
            }
        const auto champ = [&](const char* k) {
            return reserves->contains(k) && (*reserves)[k].is_string() ? (*reserves)[k].get<std::string>() : std::string();
        };
        // The line of sources depends on this one member; the calibration version and the licence
        // may be empty without removing it.
        if (!champ("orlenneVersion").empty())
            l.push_back("Sources : référentiel solaire de Guinée " + n(champ("orlenneVersion")) + ", calage " +
                        n(version.value_or("")) + ". " + n(champ("licence")));
    }
    return titre + joindreLignes(l);
}

}  // namespace merivo::rapports
