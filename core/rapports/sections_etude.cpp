// Sections de l'étude et de l'énergie : titre, synthèse, hypothèses, site,
// ressource, charge, balayage, bilan mensuel, défaillances.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "minireseau/lecture_releve.h"
#include "reference/base.h"
#include "reference/libelles.h"
#include "rapports/sections_communes.h"

namespace merivo::rapports {

using namespace detail;

namespace {

// Each row pairs a key with the French label to print for it. To support a new key, add a row;
// chercher() finds it by scanning, so row order matters only if a key were listed twice, where the
// first row wins.
const char* const libellesQualification[][2] = {{"mesure", "mesure"},   {"modele", "modèle"}, {"transporte", "transporté"},
                                                {"declare", "déclaré"}, {"absent", "absent"}, {"sans_objet", "sans objet"}};

// Keys naming the edge of the swept grid that the optimum touches, as they arrive in axesEnButee.
// libellesButees() turns a list of them into one phrase.
const char* const libellesButee[][2] = {{"champ_min", "champ au minimum de la grille"},
                                        {"champ_max", "champ au maximum de la grille"},
                                        {"stockage_min", "stockage au minimum de la grille"},
                                        {"stockage_max", "stockage au maximum de la grille"}};

// La convention du PR s'imprime en mots : le rapport ne montre pas de code.
const char* const libellesConventionPr[][2] = {{"tout_compris", "tout compris"},
                                               {"hors_corrections", "hors corrections"}};

// N is deduced from the array passed in, so a table can grow without an end marker or a separate
// count. The comparison is between a std::string and a C string, so it tests content and not
// addresses.
template <std::size_t N>
std::string chercher(const char* const (&table)[N][2], const std::string& cle) {
    for (const auto& e : table)
        if (cle == e[0]) return e[1];
    // An unknown key is not an error: the key itself goes through n() and is printed, so a missing
    // label shows in the report instead of stopping it.
    return n(cle);
}

// Builds the sentence that frames the figures of the synthesis. The number of years in it is the
// size of parAnnee, while the horizon year comes from anneeHorizon, so the two numbers are
// independent.
std::string periodeEtGroupe(const Releve& rel) {
    std::string t = "Chiffres de l'année " + std::to_string(rel.anneeHorizon) + " de l'horizon, simulée heure par heure de " +
                    texteMoisAnnee(rel.periode.debut) + " à " + texteMoisAnnee(rel.periode.fin);
    if (rel.groupe) t += ", groupe électrogène compris";
    return t + ". Les valeurs par an sont des moyennes sur les " + std::to_string(rel.parAnnee.size()) +
           " années civiles de l'enregistrement.";
}

// The result stays optional and callers must test it: the synthesis prints neither the production
// range nor the paragraph explaining it when there is none.
std::optional<FourchetteProduction> fourchette(const ContexteRapport& c, double production) {
    return fourchetteProduction(couvertureResidus(c.surface), production);
}

}  // namespace

// The detail:: qualifier defines a function already declared in that namespace. It sits outside
// the anonymous namespace because it must have external linkage, yet it can still use chercher()
// and the tables above.
std::string detail::libelleQualification(const std::string& niveau) { return chercher(libellesQualification, niveau); }
// The separator is added only once something has been written, so one axis gives a bare label, two
// give "a, b", and an empty list gives an empty string.
std::string detail::libellesButees(const std::vector<std::string>& axes) {
    std::string t;
    for (const auto& a : axes) t += (t.empty() ? "" : ", ") + chercher(libellesButee, a);
    return t;
}

std::string sectionTitre(const ContexteRapport& c) {
    const auto& site = c.surface.site;
    return "#align(center)[\n  #text(size: 16pt, weight: \"bold\")[Préfaisabilité de mini-réseau : " + n(site.nom) +
           "]\n]\n#align(center)[\n  " + coordonneesRapport(site.latitudeDeg, site.longitudeDeg) + "\n]";
}

// Without a retained configuration the section is reduced to its title and a bold notice. Past
// that first test c.ret can be dereferenced freely, which the rest of the function does through
// ret and rel.
std::string sectionSynthese(const ContexteRapport& c) {
    if (!c.ret) return "= Synthèse\n\n" + gras(texteSansConfiguration);
    const auto& ret = *c.ret;
    const auto& rel = ret.releve;
    const auto totaux = totauxReleve(rel);
    const bool groupe = avecGroupe(c);
    std::vector<std::string> l;
    // Every data row goes through this lambda so that it has exactly three cells, matching the
    // three columns declared for the table at the end. An empty note still fills its cell. It
    // appends to l, so the order of calls is the order of rows.
    const auto ligne = [&](std::string a, std::string b, std::string note) { l.push_back(ligneTableTypst({a, b, note})); };

    l.push_back(celluleGroupeTypst("Configuration retenue", 3));
    ligne("Champ photovoltaïque", nombre(ret.champKwc, 0) + " kWc", "");
    ligne("Stockage utile", nombre(ret.stockageKwh, 0) + " kWh", "");
    // Having a generator and knowing its power are separate conditions: the row needs both,
    // whereas the generator rows further down depend on groupe alone.
    if (groupe && c.surface.groupe && c.surface.groupe->puissanceKw)
        ligne("Groupe électrogène", nombre(*c.surface.groupe->puissanceKw, 0) + " kW", "");
    // Admissibility is counted on the swept grid against the target, so the cell reads for
    // instance "12 sur 80" for 12 admissible points out of 80.
    const auto adm = carteAdmissible(c.r.grilleLpsp, c.cibleLpsp);
    ligne("Configurations admissibles", std::to_string(adm.nombre) + " sur " + std::to_string(adm.total),
          "Celles qui tiennent la cible de défaillance.");
    // The margin is the gap between the retained sizes and the strict optimum, counted in grid
    // steps. A retained point one step up in field and level in storage prints "champ +1, stockage
    // +0".
    const auto marge = margeEnCrans(taillesRetenue(c.r), c.r.optimumStrict, c.grille);
    std::string texteMarge = "aucune";
    // The off-grid case is tested first because step counts are only printed for sizes that lie on
    // the grid. No margin at all, or a zero one, keeps the initial "aucune".
    if (marge && marge->horsGrille)
        texteMarge = "hors de la grille balayée";
    else if (marge && !marge->nulle())
        texteMarge = "champ +" + std::to_string(marge->champCrans) + ", stockage +" + std::to_string(marge->stockageCrans);
    ligne("Marge sur l'optimum de coût", texteMarge, "En crans de la grille.");

    l.push_back(celluleGroupeTypst("Fiabilité", 3));
    // With a generator two failure rates are shown, first lpspHorsGroupe and then lpspVecu.
    // Without one only lpspVecu remains and its label drops the mention of the generator.
    if (groupe) ligne("Défaillance sans le groupe", pourcentLpspRapport(ret.lpspHorsGroupe), "Solaire et stockage seuls.");
    ligne(groupe ? "Défaillance, groupe compris" : "Défaillance", gras(pourcentLpspRapport(ret.lpspVecu)),
          "Part de la demande non servie ; cible " + pourcentLpspRapport(c.cibleLpsp) + ".");
    const auto& cp = rel.coupures;
    ligne("Heures de coupure", cp.heuresAn == 0 ? "aucune" : nombre(cp.heuresAn, 0) + " h par an", "");
    if (cp.nombreAn > 0) ligne("Coupures", nombre(cp.nombreAn, 0) + " par an", "");
    if (cp.plusLongue)
        ligne("Plus longue coupure", nombre(cp.plusLongue->heures, 0) + " h",
              "À partir du " + texteDateReleve(cp.plusLongue->debut) + " à " + std::to_string(cp.plusLongue->debut.heure) +
                  " h.");
    if (rel.pireMois) {
        const auto& pm = *rel.pireMois;
        // The year is appended only when the worst month carries one. Otherwise the month name
        // stands alone.
        std::string mois = nomMoisOuInconnu(pm.mois) + (pm.annee ? " " + std::to_string(*pm.annee) : std::string());
        ligne("Mois le plus défavorable", mois, pourcentLpspRapport(pm.lpsp) + " de la demande du mois non servie.");
    }
    // pireAnnee() returns a pointer that may be null, in which case the row is left out. A year
    // entry without a calendar year prints "?".
    if (const auto* pa = pireAnnee(rel))
        ligne("Année la plus défavorable", pa->annee ? std::to_string(*pa->annee) : "?",
              pourcentLpspRapport(pa->lpsp) + " de la demande de l'année non servie.");

    l.push_back(celluleGroupeTypst("Énergie", 3));
    ligne("Demande", kwhAn(totaux.demandeKwh), "");
    const auto bande = fourchette(c, totaux.productionKwh);
    ligne("Production photovoltaïque", kwhAn(totaux.productionKwh),
          bande ? "De " + nombre(bande->basseKwhAn, 0) + " à " + nombre(bande->hauteKwhAn, 0) + " kWh/an selon le calage."
                : "");
    // Annual production is divided by the retained field size: 150,000 kWh from 100 kWc gives
    // 1,500 kWh/kWc/an.
    ligne("Productible spécifique", nombre(ratio(totaux.productionKwh, ret.champKwc), 0) + " kWh/kWc/an", "");
    ligne("Servie par le stockage", pourcentRapport(ratio(totaux.stockageKwh, totaux.demandeKwh)), "Part de la demande.");
    // partGroupe is a fraction between the generator and the energy served, so the solar share is
    // its complement: 0.15 from the generator gives 85 %.
    if (groupe)
        ligne("Fraction solaire", pourcentRapport(1 - ret.partGroupe), "Part de l'énergie servie hors groupe.");
    // The percentage is relative to production, not to demand, unlike the storage share just above
    // it. The note repeats the same loss in absolute terms.
    ligne("Écrêtage", pourcentRapport(ratio(totaux.ecretageKwh, totaux.productionKwh)),
          "Part de la production perdue, soit " + nombre(totaux.ecretageKwh, 0) + " kWh/an.");

    // The whole group, heading included, depends on the storage record being present, so no empty
    // heading is left in the table.
    if (rel.stockage) {
        l.push_back(celluleGroupeTypst("Stockage", 3));
        ligne("Cycles équivalents pleins", nombre(indicateursRetenue(ret).cyclesEquivalentsAn, 0) + " par an",
              "Rapportés à la capacité à la mise en service.");
        ligne("État de charge moyen", pourcentRapport(rel.stockage->etatChargeMoyen, 0), "");
        ligne("Stock vide",
              rel.stockage->joursVideAn == 0 ? "aucun jour" : nombre(rel.stockage->joursVideAn, 0) + " jours par an",
              "Jours où le stock touche le vide au moins une heure.");
    }

    l.push_back(celluleGroupeTypst("Coûts", 3));
    ligne("Investissement", nombre(investissementRetenue(ret, c.surface), 0) + " " + monnaie(c),
          "Champ, stockage et complément déclarés.");
    const auto eco = economieDerivee(c);
    // True either when no economic data was entered or when it lacks a discount rate. It only
    // selects the note; whether a cost is printed depends on the computation below.
    const bool sansTaux = !c.surface.economie || !c.surface.economie->tauxActualisation;
    // Two tests are needed in this order: eco may be empty, and a present result may still have
    // failed. valeur() is read only after both pass; otherwise the cell is a dash.
    ligne("Coût actualisé de l'énergie",
          eco && eco->reussi() ? formaterCoutKwh(eco->valeur().resultat.lcoeParKwh, monnaie(c)) : "-",
          sansTaux ? "Taux d'actualisation non saisi." : "");

    // No header row is given to the table because the group headings inside l, each spanning the
    // three columns, already structure it.
    std::vector<std::string> blocs{"= Synthèse", periodeEtGroupe(rel),
                                   tableTypst("(auto, auto, 1fr)", "(left, right, left)", std::nullopt, l)};
    // Printed only when the production row showed a range, since this paragraph explains how that
    // range must be read. p80Pct comes from the same object, so the text and the bounds stay
    // consistent.
    if (bande)
        blocs.push_back(
            "La fourchette de production couvre 80" + std::string(espaceInsecable) +
            "% des écarts mensuels de calage observés en validation (80e centile " + nombre(bande->p80Pct, 1) +
            std::string(espaceInsecable) +
            "%) : un énoncé de fréquence, ni un P90, ni la variabilité d'une année sur l'autre.");
    return joindreBlocs(blocs);
}

std::string sectionHypotheses(const ContexteRapport& c) {
    const auto& s = c.surface;
    // Looks up the qualification recorded for one link of the calculation. A link that has no
    // entry is reported as "déclaré", so the status column is never blank.
    const auto statut = [&](const char* maillon) {
        for (const auto& [m, niveau] : c.r.qualification.parMaillon)
            if (m == maillon) return libelleQualification(niveau);
        return std::string("déclaré");
    };
    // Ici la clé de la saison, ses « _ » devenus des espaces (« seche claire
    // 1,0234 ») ; le site et la fiche la nomment par son libellé.
    std::string saisons;
    // The binding is by value on purpose: cle is modified on the next line, and a reference would
    // alter the season keys held by the shared result, or fail to compile on const data.
    for (auto [cle, k] : c.r.kParSaison) {
        std::replace(cle.begin(), cle.end(), '_', ' ');
        saisons += (saisons.empty() ? "" : ", ") + n(cle) + " " + nombre(k, 4);
    }
    std::string postes;
    for (const auto& p : s.charge.postes)
        postes += (postes.empty() ? "" : ", ") + n(p.nom) + " " + nombre(p.energieJourKwh, 0) + " kWh/j";
    // The presence of the monthly plane factors decides which text is printed, not the plan
    // parameters: these are quoted only if the transposition took place in the calculation.
    const std::string plan =
        c.r.facteursPoaParMois
            ? "isotrope, orientation " + nombre(s.plan.orientationDeg, 0) + "°, diffus " + nombre(s.plan.fractionDiffuse, 2) +
                  ", albédo " + nombre(s.plan.albedo, 2)
            : "absente : production calculée sur l'ensoleillement horizontal, optimiste pour un champ incliné en saison "
              "des pluies";
    // La marge imprimée est celle que le moteur a appliquée : un cran quand
    // l'étude n'en précise aucune.
    const double marge = s.selection.margeCransRecommandation.value_or(1);
    const auto m = monnaie(c);
    // Each row has three cells in the order of the header: hypothesis, value, status. Only
    // calibration, storage efficiencies and load look up their status through statut(); the other
    // rows are declared inputs with a fixed word.
    const std::vector<std::string> lignes{
        ligneTableTypst({"Calage saisonnier", saisons.empty() ? "aucun" : saisons, statut("calage")}),
        ligneTableTypst({"PR du champ", nombre(s.champ.pr, 2) + " (" + chercher(libellesConventionPr, s.champ.conventionPr) + ")", "déclaré"}),
        ligneTableTypst({"Inclinaison", nombre(s.champ.inclinaisonDeg, 0) + "°", "déclaré"}),
        ligneTableTypst({"Mise au plan des modules", plan, "déclaré"}),
        ligneTableTypst({"Rendements stockage",
                         nombre(s.stockage.etaCharge, 2) + " en charge, " + nombre(s.stockage.etaDecharge, 2) + " en décharge",
                         statut("stockage")}),
        ligneTableTypst({"Charge par postes", postes, statut("charge")}),
        ligneTableTypst({"Cible de défaillance", pourcentLpspRapport(c.cibleLpsp), "déclaré"}),
        ligneTableTypst({"Coûts unitaires",
                         nombre(s.selection.coutParKwc, 0) + " " + m + "/kWc, " + nombre(s.selection.coutParKwhUtile, 0) +
                             " " + m + "/kWh",
                         "déclaré"}),
        ligneTableTypst({"Marge de recommandation", nombre(marge, 0) + " cran(s) de grille", "déclaré"}),
    };
    return joindreBlocs({"= Hypothèses et statuts", "Chaque hypothèse est donnée avec son statut de qualification.",
                         tableTypst("(2fr, 3fr, 1.2fr)", "left", std::vector<std::string>{"Hypothèse", "Valeur", "Statut"},
                                    lignes)});
}

std::string sectionSite(const ContexteRapport& c) {
    const auto& s = c.surface;
    const auto coords = coordonneesRapport(s.site.latitudeDeg, s.site.longitudeDeg);
    const auto& base = baseSousPrefectures();
    std::vector<std::string> l;
    // sp is null both when the study names no sub-prefecture and when its pcode is not found. Both
    // cases take the second branch, which describes the site from its coverage data.
    const SousPrefecture* sp = s.ressource.sousPrefecture ? trouverSousPrefecture(s.ressource.sousPrefecture->pcode) : nullptr;
    if (sp) {
        l.push_back("Point d'étude : " + coords + ", point de référence de la sous-préfecture.");
        l.push_back("Sous-préfecture : " + n(sp->nom) + ", préfecture de " + n(sp->prefecture) + ", région de " +
                    n(sp->region) + ".");
        int lat = 0, lon = 0;
        // The cell key is read as two integers separated by a semicolon, giving its lower corner:
        // "9;4" prints "9 à 10 N, 4 à 5 E". Each variable keeps its initial 0 if it cannot be
        // read.
        std::sscanf(sp->maille.c_str(), "%d;%d", &lat, &lon);
        // La base dit elle-même d'où viennent ses valeurs : ce sont ses
        // textes qui s'impriment, jamais le nom d'un fournisseur dont elle ne
        // tient pas les données.
        l.push_back("Ensoleillement : " + n(base.source) + " ; séquence horaire de la maille " + std::to_string(lat) +
                    " à " + std::to_string(lat + 1) + " N, " + std::to_string(lon) + " à " + std::to_string(lon + 1) +
                    " E : " + n(base.sourceHoraire) + ".");
        // calee belongs to the study's choice, not to the base: a sub-prefecture with donor
        // stations is still described as raw data when the study did not calibrate. Dereferencing
        // sousPrefecture is valid here because sp was obtained through it.
        if (s.ressource.sousPrefecture->calee) {
            std::string stations;
            for (const auto& d : sp->donneursGhi) stations += (stations.empty() ? "" : ", ") + n(libelleStationRapport(d));
            l.push_back("Calage " + n(base.versionCalage) + ", mois par mois, sur " + std::to_string(sp->donneursGhi.size()) +
                        " stations au sol : " + stations + ". Écart attendu sur le GHI : 80e centile " +
                        nombre(sp->residuGhiP80Pct, 1) + std::string(espaceInsecable) + "%.");
            // This warning is nested in the calibrated case, since a doubtful calibration matters
            // only where one was applied.
            if (sp->confianceGhi == "incertitude_elevee")
                l.push_back("*Calage incertain sur ce site : les stations de référence représentent mal cette "
                            "sous-préfecture, les données brutes y restent le choix le plus sûr.*");
        } else {
            l.push_back("Données brutes, sans calage au sol.");
        }
    } else {
        l.push_back("Point d'étude : " + coords + ".");
        const auto* cv = couverture(s);
        if (cv) {
            // A missing flag counts as a neighbouring cell, so the text claims the same cell only
            // when the coverage data says so.
            const bool meme = booleenCouverture(cv, "memeCellule").value_or(false);
            l.push_back("Localité échantillonnante : " + n(texteCouverture(cv, "localiteNom").value_or("")) + ", à " +
                        nombre(nombreCouverture(cv, "distanceKm").value_or(0), 1) + " km (" +
                        (meme ? "même cellule" : "cellule voisine") + ").");
            // The stored values are the lower bounds of a cell one degree wide, hence the +1: a
            // minimum latitude of 9 gives "9 à 10 N".
            const double la = nombreCouverture(cv, "celluleLatMin").value_or(0), lo = nombreCouverture(cv, "celluleLonMin").value_or(0);
            l.push_back("Cellule de climatologie : " + nombre(la, 0) + " à " + nombre(la + 1, 0) + " N, " + nombre(lo, 0) +
                        " à " + nombre(lo + 1, 0) + " E.");
            const auto code = texteCouverture(cv, "stationCalageCode").value_or("");
            std::optional<std::string> libelle;
            // The anchor's label is borrowed only when the anchor is the very station used for
            // calibration. Otherwise libelle stays empty and libelleStationRapport() receives the
            // code alone. An absent anchor never equals the code, even an empty one, because an
            // empty optional differs from any value.
            if (texteCouverture(cv, "ancreCalage") == code) libelle = texteCouverture(cv, "ancreLibelle");
            const auto distance = nombreCouverture(cv, "distanceStationKm");
            l.push_back("Station de calage : " + n(libelleStationRapport(code, libelle)) +
                        (distance ? " (à " + nombre(*distance, 1) + " km)" : "") + ".");
        }
        l.push_back("Série de climatologie : " + n(s.ressource.serieClimatologie.value_or("s.o.")) + ".");
        l.push_back("Série de fondation : " + n(s.ressource.serieSol.value_or("s.o.")) + ".");
        // The comparison is with an explicit false: an absent "couvert" flag yields an empty
        // optional, which is not equal to false, so it goes to the other branch. Replacing this
        // with a negated value_or(false) would declare such sites outside the qualified domain.
        if (cv && booleenCouverture(cv, "couvert") == false) {
            l.push_back("*Site hors du domaine qualifié pour le transport du calage : le calage n'a pas été appliqué, "
                        "étude en données brutes.* La station de référence et ses résidus sont donnés à titre indicatif.");
        } else {
            std::string saisons;
            for (const auto& [cle, k] : c.r.kParSaison) saisons += (saisons.empty() ? "" : ", ") + n(libelleSaison(cle));
            l.push_back("Calage transporté depuis la station de référence la plus proche ; saisons " +
                        (saisons.empty() ? std::string("aucune") : saisons) + ".");
        }
        const auto ancre = cv ? texteCouverture(cv, "ancreLibelle") : std::nullopt;
        const auto p80 = nombreCouverture(cv, "residuGhiP80Pct");
        // Both the label and the residual are required, since the line would mean nothing with one
        // alone. The version and the median residual are optional additions.
        if (ancre && p80) {
            const auto version = texteCouverture(cv, "versionCalage");
            l.push_back("Station de référence : " + n(*ancre) + (version ? " (" + n(*version) + ")" : "") +
                        ". Résidu GHI attendu : " + texteResidus(*p80, nombreCouverture(cv, "residuGhiMedianPct")) + ".");
        }
    }
    return "= Site et couverture\n\n" + joindreLignes(l);
}

// The word is derived from the season factors: no factor means no calibration, hence "brute". The
// resource title, its sentence and the monthly section all call this, so they agree with one
// another.
std::string etatIrradiation(const ResultatDimensionnement& r) { return r.kParSaison.empty() ? "brute" : "calée"; }

// The table has twelve fixed columns, headed by the month initials, and a single row taken from
// hepCaleeParMois. That vector has to hold twelve values in calendar order for each figure to fall
// under its month.
std::string sectionRessource(const ContexteRapport& c) {
    std::vector<std::string> initiales(std::begin(initialesMois), std::end(initialesMois));
    std::vector<std::string> valeurs;
    for (double v : c.r.hepCaleeParMois) valeurs.push_back(nombre(v, 2));
    const auto etat = etatIrradiation(c.r);
    return "= Ressource " + etat + "\n\nIrradiation mensuelle " + etat +
           " (kWh/m²/j) ; valeur annuelle reconstituée depuis la\n"
           "séquence transposée : *" +
           nombre(c.r.hepAnnuelleReconstituee, 2) + " kWh/m²/j*.\n\n" +
           tableTypst("12", "center", initiales, {ligneTableTypst(valeurs)});
}

std::string sectionCharge(const ContexteRapport& c) {
    // The plural mark depends on the horizon: 1 gives "1 an", 20 gives "20 ans".
    return "= Charge\n\nCharge simulée : *" + nombre(c.r.charge.energieJourSimuleeKwh, 1) +
           " kWh/j*, pointe de la\njournée type : *" + nombre(c.r.charge.pointeKw, 1) + " kW*. Horizon : " +
           std::to_string(c.r.horizonAnnees) + " an" + (c.r.horizonAnnees > 1 ? "s" : "") + ".";
}

// Rows follow the field sizes and columns the storage sizes, the same order as the indices of
// grilleLpsp. Changing one order without the other would put rates against the wrong
// configuration.
std::string sectionBalayage(const ContexteRapport& c) {
    const auto cible = pourcentLpspRapport(c.cibleLpsp);
    // The four backslashes leave two in the Typst source, which prints one. A single backslash
    // there followed by a space would be a line break in Typst.
    std::vector<std::string> entete{"kWc \\\\ kWh"};
    for (double s : c.grille.stockagesKwh) entete.push_back(nombre(s, 0));
    std::vector<std::string> lignes;
    for (std::size_t i = 0; i < c.grille.champsKwc.size(); ++i) {
        std::vector<std::string> cellules{"*" + nombre(c.grille.champsKwc[i], 0) + "*"};
        for (std::size_t j = 0; j < c.grille.stockagesKwh.size(); ++j) {
            // Both indices are checked before reading, the row first because the second test
            // already accesses it. The rate is a fraction, scaled on the next line: 0.053 becomes
            // 5.3.
            const double v = i < c.r.grilleLpsp.size() && j < c.r.grilleLpsp[i].size() ? c.r.grilleLpsp[i][j] : 0;
            cellules.push_back(nombre(v * 100, 1));
        }
        lignes.push_back(ligneTableTypst(cellules));
    }
    std::string optimum;
    if (c.r.optimumStrict) {
        const auto& o = *c.r.optimumStrict;
        optimum = "Optimum de coût sous la cible : *" + nombre(o.champKwc, 0) + " kWc, " + nombre(o.stockageKwh, 0) +
                  " kWh*, défaillance " + pourcentLpspRapport(o.lpsp) + ".";
    } else {
        optimum = texteSansConfiguration;
    }
    // Added after either text, with or without an optimum, because the edges reached are stored
    // separately from the optimum.
    if (!c.r.axesEnButee.empty()) optimum += " *Optimum en butée : " + libellesButees(c.r.axesEnButee) + ".*";
    // The column count is the number of storage sizes plus one, for the field size opening each
    // row: six storages make seven columns.
    std::vector<std::string> blocs{
        "= Balayage et dimensionnement",
        figureTypst("nappe.svg", 70,
                    "Défaillance sans groupe de chaque configuration balayée : en bleu sous la cible de " + cible +
                        ", en rouge au-dessus. La croix marque l'optimum de coût, l'anneau la configuration retenue."),
        tableTypst(std::to_string(c.grille.stockagesKwh.size() + 1), "right", entete, lignes, 7),
        optimum};
    // The rate quoted is the one without generator, to stay comparable with the grid and the
    // optimum above, which the figure caption also describes without generator.
    if (c.ret)
        blocs.push_back("Configuration retenue, optimum augmenté de la marge de grille : *" + nombre(c.ret->champKwc, 0) +
                        " kWc, " + nombre(c.ret->stockageKwh, 0) + " kWh*, défaillance sans groupe " +
                        pourcentLpspRapport(c.ret->lpspHorsGroupe) + ".");
    return joindreBlocs(blocs);
}

std::string sectionMensuel(const ContexteRapport& c) {
    if (!c.ret) return "= Bilan mois par mois\n\n" + std::string(texteSansConfiguration);
    const auto& rel = c.ret->releve;
    const bool groupe = avecGroupe(c);
    // Worst-year figures need at least two complete years to compare. This one flag governs the
    // sentence, the header, the cells, the total and the caption, and they must change together or
    // the rows no longer match the header.
    const bool deuxAnnees = anneesCompletes(rel).size() >= 2;
    std::string texte = "Chaque mois tel que la simulation horaire l'a vécu : la demande se répartit entre\nle PV direct, le stockage" +
                        std::string(groupe ? ", le groupe" : "") +
                        " et la part non servie. Énergies en kWh,\nmoyenne par an ; irradiation " + etatIrradiation(c.r) +
                        " en kWh/m²/j.";
    if (deuxAnnees) texte += " La dernière colonne donne le même mois de l'année la plus défavorable.";
    std::vector<std::string> entete{"Mois", "Irrad.", "Prod.", "Demande", "PV direct", "Stockage"};
    if (groupe) entete.push_back("Groupe");
    for (const char* e : {"Non servie", "Écrêt.", "Défaill."}) entete.push_back(e);
    if (deuxAnnees) entete.push_back("Pire année");
    // Column widths and alignments are derived from the header, so optional columns need no second
    // count. With neither option there are nine: one "auto" aligned left and eight "1fr" aligned
    // right. Both options make eleven.
    std::string colonnes = "(auto", alignement = "(left";
    for (std::size_t i = 1; i < entete.size(); ++i) {
        colonnes += ", 1fr";
        alignement += ", right";
    }
    colonnes += ")";
    alignement += ")";
    // Formats a rate followed by its year in brackets, or by "?" when the year is unknown. Monthly
    // cells and the total row share it.
    const auto pire = [](double lpsp, std::optional<int> annee) {
        return pourcentLpspRapport(lpsp) + " (" + (annee ? std::to_string(*annee) : "?") + ")";
    };
    std::vector<std::string> lignes;
    for (const auto& m : rel.parMois) {
        // Months run from 1 to 12 and the vector from 0, so January reads index 0. A month of 0
        // would wrap to a huge unsigned value, which the size test below turns into a dash.
        const std::size_t k = static_cast<std::size_t>(m.mois - 1);
        std::vector<std::string> l{nomMoisOuInconnu(m.mois),
                                   k < c.r.hepCaleeParMois.size() ? nombre(c.r.hepCaleeParMois[k], 2) : "-",
                                   nombre(m.productionKwh, 0),
                                   nombre(m.demandeKwh, 0),
                                   nombre(m.pvDirectKwh, 0),
                                   nombre(m.stockageKwh, 0)};
        // From here the cells must be pushed in the order of the header: generator if present,
        // then unserved, curtailed, failure rate, and worst year if shown.
        if (groupe) l.push_back(nombre(m.groupeKwh, 0));
        l.push_back(nombre(m.nonServieKwh, 0));
        l.push_back(nombre(m.ecretageKwh, 0));
        l.push_back(pourcentLpspRapport(m.lpsp));
        // A dash covers both no worst-month record and a worst rate of zero, where naming a year
        // would carry no information.
        if (deuxAnnees) l.push_back(!m.pire || m.pire->lpsp == 0 ? "-" : pire(m.pire->lpsp, m.pire->annee));
        lignes.push_back(ligneTableTypst(l));
    }
    const auto t = totauxReleve(rel);
    std::vector<std::string> total{"*Année*", "-", gras(nombre(t.productionKwh, 0)), gras(nombre(t.demandeKwh, 0)),
                                   gras(nombre(t.pvDirectKwh, 0)), gras(nombre(t.stockageKwh, 0))};
    if (groupe) total.push_back(gras(nombre(t.groupeKwh, 0)));
    total.push_back(gras(nombre(t.nonServieKwh, 0)));
    total.push_back(gras(nombre(t.ecretageKwh, 0)));
    // The annual rate is recomputed from the totals, not averaged over the monthly rates, so
    // months weigh by their demand: 50 kWh unserved out of 1,000 gives 5 %. Zero demand gives 0
    // instead of a division by zero.
    total.push_back(gras(pourcentLpspRapport(t.demandeKwh == 0 ? 0 : t.nonServieKwh / t.demandeKwh)));
    if (deuxAnnees) {
        const auto* pa = pireAnnee(rel);
        // The worst whole year, not the worst of the monthly cells above: those may each come from
        // a different year.
        total.push_back(pa ? pire(pa->lpsp, pa->annee) : "-");
    }
    lignes.push_back(ligneTableTypst(total));
    return joindreBlocs({"= Bilan mois par mois", texte, tableTypst(colonnes, alignement, entete, lignes, 7.5),
                         figureTypst("defaillance-mois.svg", 78,
                                     "Défaillance par mois : moyenne sur l'enregistrement" +
                                         std::string(deuxAnnees ? ", anneau pour l'année la plus défavorable" : "") +
                                         ", tireté pour la cible annuelle de " + pourcentLpspRapport(c.cibleLpsp) + ".")});
}

std::string sectionDefaillances(const ContexteRapport& c) {
    if (!c.ret) return "= Défaillances\n\n" + std::string(texteSansConfiguration);
    const auto& rel = c.ret->releve;
    const auto& cp = rel.coupures;
    // Also protects the divisions by nombreAn below: the mean duration and the table of classes
    // exist only when there is at least some outage.
    const bool coupures = cp.nombreAn > 0;
    std::vector<std::string> l;
    l.push_back(ligneTableTypst({"Heures de coupure", cp.heuresAn == 0 ? "aucune" : nombre(cp.heuresAn, 0) + " h par an"}));
    if (coupures) {
        l.push_back(ligneTableTypst({"Coupures", nombre(cp.nombreAn, 0) + " par an"}));
        // Both quantities are yearly averages, so their quotient is a duration in hours: 30 h a
        // year over 12 outages gives 2.5 h.
        l.push_back(ligneTableTypst({"Durée moyenne d'une coupure", nombre(cp.heuresAn / cp.nombreAn, 1) + " h"}));
    }
    if (cp.plusLongue)
        l.push_back(ligneTableTypst({"Plus longue coupure", nombre(cp.plusLongue->heures, 0) + " h à partir du " +
                                                                texteDateReleve(cp.plusLongue->debut) + " à " +
                                                                std::to_string(cp.plusLongue->debut.heure) + " h, " +
                                                                nombre(cp.plusLongue->energieKwh, 0) + " kWh non servis"}));
    l.push_back(ligneTableTypst({"Énergie non servie", kwhAn(totauxReleve(rel).nonServieKwh)}));
    // Shown only when positive, as a part of the unserved energy on the row above, hence the
    // "Dont".
    if (c.ret->nonServiePuissanceKwhAn > 0)
        l.push_back(ligneTableTypst({"Dont manque de puissance", kwhAn(c.ret->nonServiePuissanceKwhAn)}));
    std::vector<std::string> blocs{"= Défaillances",
                                   "Une heure compte comme coupure dès qu'un wattheure de la demande n'est pas servi.",
                                   tableTypst("(auto, 1fr)", "(left, left)", std::nullopt, l)};
    if (coupures) {
        std::vector<std::string> classes;
        const auto libelles = libellesClassesCoupure();
        // Labels and classes are paired by position: libellesClassesCoupure() must supply at least
        // as many entries as cp.classes, in the same order. Each share is relative to all outages,
        // so 3 a year out of 12 gives 25 %.
        for (std::size_t k = 0; k < cp.classes.size(); ++k)
            classes.push_back(ligneTableTypst({libelles[k], nombre(cp.classes[k].nombreAn, 1) + " par an",
                                               pourcentRapport(ratio(cp.classes[k].nombreAn, cp.nombreAn), 0)}));
        blocs.push_back(tableTypst("(auto, auto, auto)", "(left, right, right)",
                                   std::vector<std::string>{"Durée", "Coupures", "Part"}, classes));
    }
    const auto cible = pourcentLpspRapport(c.cibleLpsp);
    // A chart by year needs at least two bars to compare, so a single-year record skips it. The
    // count here is of all years in parAnnee, not only the complete ones used for the monthly
    // table.
    if (rel.parAnnee.size() > 1)
        blocs.push_back(figureTypst("defaillance-annees.svg", 78,
                                    "Défaillance de chaque année civile ; en rouge l'année la plus défavorable, en tireté la "
                                    "cible de " + cible + "."));
    // The map is scanned for one positive value, and the figure is left out when there is none.
    bool nonServie = false;
    for (const auto& ligne : rel.carteNonServieKwh)
        for (double v : ligne) nonServie = nonServie || v > 0;
    if (nonServie)
        blocs.push_back(figureTypst("carte-non-servie.svg", 78,
                                    "Énergie non servie par mois et par heure (temps universel), moyenne par an ; les cases "
                                    "vides n'ont jamais manqué."));
    if (rel.semaineCritique) {
        const auto& s = *rel.semaineCritique;
        // The title follows the criterion that selected the week. Any value other than
        // "defaillance" or "groupe" gets the lowest-stock wording, so a new criterion needs its
        // own case here.
        const std::string titre = s.critere == "defaillance" ? "Semaine la plus défaillante"
                                  : s.critere == "groupe"    ? "Semaine où le groupe tourne le plus"
                                                             : "Semaine où le stock descend le plus bas";
        // The caption names the generator curve according to rel.groupe, the same flag
        // periodeEtGroupe() reads, whereas the monthly table relies on avecGroupe().
        blocs.push_back(figureTypst("semaine.svg", 92,
                                    titre + ", à partir du " + texteDateReleve(s.debut) +
                                        " : en haut la production PV (trait bleu), la demande (tireté)" +
                                        (rel.groupe ? ", le groupe (gris)" : "") +
                                        " et le non servi (rouge) ; en bas l'état de charge du stockage."));
    }
    return joindreBlocs(blocs);
}

}  // namespace merivo::rapports
