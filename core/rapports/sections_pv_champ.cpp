// Briques du rapport du champ PV, une fonction par brique. Le rapport n'est
// pas l'écran : il a ses propres phrases, tableaux et décimales, mais ses
// nombres viennent de la même évaluation que les lignes de l'écran (la
// conception, le bilan des pertes et la nomenclature que l'entrée porte).
#include <cmath>

#include "rapports/sections_pv.h"
#include "texte/format_fr.h"

namespace merivo::rapports {

using namespace detail;

namespace {

using Entree = EntreeRapportPvChamp;

// Libellés propres au rapport. Une clé inconnue s'imprime telle quelle :
// une vérification ou un poste ajouté plus tard reste lisible au lieu de
// disparaître du dossier.
struct Libelle {
    // Both views point into string literals of the constexpr tables below, which last as long as
    // the program, so a row can hold them without owning anything. A table filled from temporary
    // strings would leave them dangling.
    std::string_view cle, texte;
};
// N is deduced from the table passed in, so a row can be added without updating a size. The scan
// is linear and the first match wins: in libellesPertes "lid" gives "LID", while a key absent from
// the table, say "neige", comes back as "neige".
template <std::size_t N>
std::string libelle(const Libelle (&table)[N], std::string_view cle) {
    for (const auto& l : table)
        if (l.cle == cle) return std::string(l.texte);
    // The fallback text comes from the input, not from a table, so a caller that writes Typst
    // itself has to escape the result, as briqueVerifications and briqueProtections do.
    return std::string(cle);
}

// Keys are compared byte for byte with the cle of each check. Renaming one on one side alone
// raises no error: the report simply prints the raw key.
constexpr Libelle libellesVerifications[] = {
    {"tension_froid", "Tension à froid sous le DC max onduleur"},
    {"mppt_bas_chaud", "Tension à chaud au-dessus du MPPT min"},
    {"mppt_haut_froid", "Tension à froid sous le MPPT max"},
    {"courant_mppt", "Courant par MPPT sous le maximum"},
    {"ratio_dc_ac", "Ratio DC/AC sous le plafond"},
    {"cible_atteinte", "Puissance livrée au moins la cible"},
};
// The order of these rows has no effect on the report, since the loss table follows the order of
// e.pertes.detail.
constexpr Libelle libellesPertes[] = {
    {"temperature", "Température"}, {"salissure", "Salissure"},   {"desappariement", "Désappariement"},
    {"cablage_dc", "Câblage DC"},   {"cablage_ac", "Câblage AC"}, {"onduleur", "Onduleur"},
    {"disponibilite", "Disponibilité"}, {"lid", "LID"},           {"incidence", "Incidence"},
    {"ombrage", "Ombrage"},
};
constexpr Libelle libellesCables[] = {
    {"string_dc", "Câble de string"}, {"principal_dc", "Principal DC"}, {"ac", "Câble AC"}};
constexpr Libelle libellesProtections[] = {
    {"fusible_string", "Fusible de string"}, {"sectionneur_dc", "Sectionneur DC"}, {"parafoudre_dc", "Parafoudre DC"},
    {"disjoncteur_ac", "Disjoncteur AC"},    {"parafoudre_ac", "Parafoudre AC"},
};
constexpr Libelle libellesStructure[] = {
    {"rail", "Rail"}, {"pince_milieu", "Pince milieu"}, {"pince_extremite", "Pince extrémité"}};

// Indexed from 0 for January, in step with the monthly results in briqueRendement. Several
// initials repeat, so the position in the row is what tells March from May.
constexpr const char* initialesMois[12] = {"J", "F", "M", "A", "M", "J", "J", "A", "S", "O", "N", "D"};

std::string nombre(double x, int d) { return formaterNombre(x, d); }
// Les pour cent de ce rapport s'écrivent avec une espace ordinaire.
std::string pourCent(double x, int d) { return formaterNombre(x, d) + " %"; }
// The 64-bit parameter takes the module and string counts without narrowing. std::to_string writes
// bare digits with no grouping, so 1200 modules print as "1200".
std::string entier(std::int64_t n) { return std::to_string(n); }

// Le verdict d'une vérification ou d'un fusible, en vert ou en rouge : du
// Typst, que ses tableaux écrivent tel quel (tableauTypstPvEcrit), leurs
// autres cellules passées par echapperTypst.
std::string verdict(bool conforme) {
    return conforme ? "#text(fill: rgb(\"#15803d\"))[conforme]" : "#text(fill: rgb(\"#b91c1c\"))[non conforme]";
}

// The comparison is exact and case-sensitive: any value other than "cuivre", an empty one
// included, prints as aluminium.
std::string materiau(const Entree& e) { return e.reseau.materiau == "cuivre" ? "cuivre" : "aluminium"; }
std::string phase(const Entree& e) { return e.reseau.triphase ? "triphasé" : "monophasé"; }

// La source des températures de conception. La base intégrée tient des
// valeurs de conception par maille, non des relevés : le rapport dit ce
// qu'elles sont, comme l'écran, au lieu de les donner pour des records NASA.
std::string sourceTemperatures(const Entree& e) {
    // The optional is tested before it is dereferenced below. The singular "déclarée" suits the
    // two rows of briqueSite, one temperature each; briqueDonnees puts both temperatures in one
    // row and so writes its own plural for this case.
    if (!e.temperaturesServies) return "déclarée";
    // Only "base" is singled out; any other value served is described as NASA records. A third
    // source would need its own branch here.
    return *e.temperaturesServies == "base" ? "base des sous-préfectures, maille de la sous-préfecture"
                                            : "records NASA au point";
}

// Precondition: e.point holds a value, because it is dereferenced without a test. Both callers,
// briqueCouverture and briqueSite, check it first and print their own wording when no point is
// set.
std::string coordonnees(const Entree& e) { return coordonneesTypst(e.point->lat, e.point->lon); }

std::string briqueCouverture(const Entree& e) {
    // The coordinates go inside a Typst text block assembled by hand, so they are escaped here. In
    // briqueSite the same string is handed to tableauTypstPv unescaped.
    return couverturePv("Étude de dimensionnement photovoltaïque", "Conception électrique du champ",
                        {"  #text(size: 12pt)[" + (e.point ? echapperTypst(coordonnees(e)) : std::string("Site non posé")) + "]", ""},
                        e.dateEtablie, e.donneesCalees ? "Ensoleillement calé au point" : "Ensoleillement au point, données brutes");
}

std::string briqueSite(const Entree& e) {
    // Computed once because the cold and hot rows both end with it; the two design temperatures
    // share one origin.
    const auto source = sourceTemperatures(e);
    return joindrePv({"= Site et ressource", "L'ensoleillement est transposé sur le plan des modules. Avec les températures",
                      "extrêmes retenues, il fixe les conditions de conception du champ.",
                      tableauTypstPv("(1fr, auto)", {"Paramètre", "Valeur"},
                                     {{"Coordonnées", e.point ? coordonnees(e) : "non posé"},
                                      {"Ensoleillement au plan des modules", nombre(e.hseMoyenne, 2) + " kWh/m²/j"},
                                      {"Inclinaison des modules", nombre(e.plan.inclinaisonDeg, 0) + "°"},
                                      {"Orientation", nombre(e.plan.orientationDeg, 0) + "°"},
                                      {"Température de conception, froid", nombre(e.tMinC, 1) + " °C, " + source},
                                      {"Température de conception, chaud", nombre(e.tMaxC, 1) + " °C, " + source}})});
}

std::string briqueConfiguration(const Entree& e) {
    const auto& r = e.resultat;
    // The heading and the equipment sentence are printed whether or not the design succeeds, so a
    // reader can see which module and inverter were found incompatible. The inverter power is held
    // in watts and shown in kilowatts: 8000 W becomes 8 kW.
    std::vector<std::string> l{"= Configuration du champ",
                               "Module de " + nombre(e.module.puissanceCreteW, 0) + " Wc (Voc " + nombre(e.module.vocV, 1) +
                                   " V, Isc " + nombre(e.module.iscA, 1) + " A), onduleur de " +
                                   nombre(e.onduleur.puissanceAcNomW / 1000, 1) + " kW. Cible " + nombre(e.kWcCible, 0) + " kWc."};
    // Without a valid window there is no string length to report, so the counts, the DC power and
    // the ratio are left out and a plain statement takes the place of the table.
    if (!r.fenetreValide) {
        l.insert(l.end(), {"Module et onduleur incompatibles : aucune longueur de string ne tient la fenêtre",
                           "de tension. La configuration ne peut être arrêtée en l'état."});
    } else {
        l.push_back(tableauTypstPv(
            "(1fr, auto)", {"Paramètre", "Valeur"},
            {{"Fenêtre de string", entier(r.modulesParStringMin) + " à " + entier(r.modulesParStringMax) + " modules"},
             {"Modules par string", entier(r.modulesParString)},
             {"Nombre de strings", entier(r.nombreStrings)},
             {"Strings par MPPT", entier(r.stringsParMppt)},
             {"Onduleurs", entier(r.nombreOnduleurs)},
             {"Modules au total", entier(r.nombreModules)},
             {"Puissance DC", nombre(r.puissanceDcKwc, 1) + " kWc"},
             {"Ratio DC/AC", nombre(r.ratioDcAc, 2)}}));
    }
    return joindrePv(l);
}

std::string briqueVerifications(const Entree& e) {
    std::vector<std::vector<std::string>> lignes;
    // Rows keep the order of the evaluation. The margin is a fraction, hence the factor of 100:
    // 0.12 prints as 12 %. Values and limits share one decimal, whether they are volts, amps or a
    // ratio.
    for (const auto& v : e.resultat.verifications)
        lignes.push_back({echapperTypst(libelle(libellesVerifications, v.cle)), echapperTypst(nombre(v.valeur, 1)),
                          echapperTypst(nombre(v.limite, 1)), echapperTypst(pourCent(v.marge * 100, 0)), verdict(v.respecte)});
    return joindrePv({"= Vérifications électriques",
                      "Les tensions du module corrigées en température sont confrontées aux limites de",
                      "l'onduleur (IEC 62548 côté champ DC). Chaque ligne indique la valeur obtenue, la",
                      "limite applicable et la marge restante.",
                      tableauTypstPvEcrit("(1fr, auto, auto, auto, auto)",
                                          {"Vérification", "Valeur", "Limite", "Marge", "Conclusion"}, lignes)});
}

std::string briqueTemperature(const Entree& e) {
    const auto& r = e.resultat;
    // These are values for one module, not for a string: at 50 V cold, 18 modules in series reach
    // 900 V. Module voltage rises as cells cool, so Voc matters at the cold extreme, while Vmp is
    // given at both ends because the MPPT range has to hold it cold and hot.
    return joindrePv({"= Comportement en température",
                      "Les tensions du module sont corrigées par ses coefficients de température, aux",
                      "deux extrêmes retenus pour la conception.",
                      tableauTypstPv("(1fr, auto)", {"Grandeur", "Valeur"},
                                     {{"Température cellule maximale", nombre(r.tCellMaxC, 1) + " °C"},
                                      {"Voc à froid", nombre(r.vocFroidV, 1) + " V"},
                                      {"Vmp à froid", nombre(r.vmpFroidV, 1) + " V"},
                                      {"Vmp à chaud", nombre(r.vmpChaudV, 1) + " V"}})});
}

// Le productible sans pertes, puis l'énergie restante après chaque poste ;
// la production annuelle et le PR sont ceux du bilan des pertes.
std::string briqueRendement(const Entree& e) {
    // DC power in kWc, used both as the divisor of the specific yield and as the base of the
    // monthly production. It can be zero, which is why the division below is guarded and prints 0
    // instead of an infinity or NaN.
    const double P = e.resultat.puissanceDcKwc;
    // Annual energy once losses are taken off, not to be confused with productionSansPertesKwh,
    // which is the starting point of the table. With 100 kWc, 150,000 kWh before losses and a PR
    // of 0.8, this is 120,000 kWh, or 1,200 kWh per kWc.
    const double productible = e.pertes.productibleAnnuelKwh;
    std::vector<std::vector<std::string>> postes;
    // The order must be kept, because apresKwh is a running balance: from 100,000 kWh, losses of 3
    // % then 2 % leave 97,000 then 95,060. Sorting the rows would make that column meaningless.
    // The fraction is scaled to a percentage, and the factor is printed as supplied.
    for (const auto& d : e.pertes.detail)
        postes.push_back({libelle(libellesPertes, d.cle), pourCent(d.fraction * 100, 1), nombre(d.facteur, 3),
                          nombre(d.apresKwh, 0) + " kWh"});
    std::vector<std::string> l{
        "= Rendement et production",
        "Chaque poste de perte est un facteur ; leur produit donne le ratio de performance",
        "réel, appliqué à l'ensoleillement pour obtenir la production annuelle. La colonne",
        "kWh donne l'énergie restante après chaque poste, depuis le productible sans",
        "pertes (" + nombre(e.pertes.productionSansPertesKwh, 0) + " kWh/an).",
        // Une valeur qui va à la ligne : sans gouttière elle touche la
        // suivante, et justifiée, sa ligne écartelée sépare les chiffres d'un
        // nombre (« 198   569 »).
        "#block[#set par(justify: false)",
        "#grid(",
        "  columns: (1fr, 1fr, 1fr),",
        "  column-gutter: 1em,",
        "  [PR réel : *" + nombre(e.pertes.prReel, 3) + "*],",
        "  align(center)[Production annuelle : *" + nombre(productible, 0) + " kWh/an*],",
        "  align(right)[Productible spécifique : *" + nombre(P > 0 ? productible / P : 0, 0) + " kWh/kWc/an*],",
        ")]",
        "#v(0.4em)",
        tableauTypstPv("(1fr, auto, auto, auto)", {"Poste", "Perte", "Facteur", "Après le poste"}, postes)};
    // Presence is tested before size, so an absent series is never dereferenced. Exactly twelve
    // values are required because the loop below pairs them with twelve initials and the table has
    // twelve columns.
    if (e.hseParMoisPlan && e.hseParMoisPlan->size() == 12) {
        // Chaque mois compte ses jours (février 28) : la somme des douze
        // s'écarte un peu de la production annuelle, tirée de la moyenne.
        const auto mois = pv::calculerProductionMensuelle(P, *e.hseParMoisPlan, e.pertes.prReel);
        // Each entry is a complete Typst table argument with its own comma, such as "[*J* 7440],",
        // so joining them with a space yields the argument list; Typst accepts the trailing comma.
        // That January figure would come from 100 kWc × 3 h per day × 0.8 × 31 days.
        std::vector<std::string> cellules;
        for (std::size_t m = 0; m < 12; ++m)
            cellules.push_back("[*" + std::string(initialesMois[m]) + "* " + nombre(mois[m], 0) + "],");
        // Douze colonnes sur la largeur du texte : en 10 pt et avec l'entourage
        // des autres tableaux, un mois à cinq chiffres déborde sur le suivant.
        // En 8 pt et resserré, sept chiffres tiennent encore dans leur colonne.
        l.insert(l.end(), {"", "Production mensuelle au plan des modules (kWh) : puissance × HSE du mois ×",
                           "PR × jours du mois.", "",
                           "#text(size: 8pt)[#table(columns: 12, inset: (x: 3pt, y: 5pt), " + joindrePv(cellules, " ") + ")]"});
    } else {
        // The leading empty element leaves a blank line after the loss table, so the sentence
        // starts a paragraph of its own.
        l.insert(l.end(), {"", "La production mensuelle n'est pas détaillée : l'ensoleillement est une moyenne",
                           "annuelle saisie, non les douze mois servis au point."});
    }
    return joindrePv(l);
}

std::string briqueCables(const Entree& e) {
    std::vector<std::vector<std::string>> cables;
    // The voltage drop is already a percentage, so unlike the loss fractions and the check margins
    // it is not multiplied by 100: 1.25 prints as 1.25 %. One decimal on the section keeps sizes
    // such as 2.5 mm² exact. Any constraint other than "chute" is shown as ampacity.
    for (const auto& c : e.nomen.cables)
        cables.push_back({libelle(libellesCables, c.cle), nombre(c.sectionMm2, 1) + " mm²", nombre(c.courantConceptionA, 1) + " A",
                          nombre(c.longueurM, 0) + " m", pourCent(c.chuteReellePct, 2),
                          c.contrainte == "chute" ? "chute" : "ampacité"});
    return joindrePv({"= Câblage", "Chaque section est retenue au plus contraignant des deux critères, ampacité et",
                      "chute de tension. L'ampacité est indicative (table cuivre pose à l'air, dératage",
                      "saisi) : le dimensionnement normatif exact — méthode de pose, isolant,",
                      "température, tables IEC 60364-5-52 — reste à confirmer par le bureau d'études.",
                      "Conducteur " + materiau(e) + ", réseau " + phase(e) + " " + nombre(e.reseau.tensionAcV, 0) + " V.",
                      tableauTypstPv("(1fr, auto, auto, auto, auto, auto)",
                                     {"Liaison", "Section", "Courant", "Longueur", "Chute", "Contrainte"}, cables)});
}

std::string briqueProtections(const Entree& e) {
    std::vector<std::vector<std::string>> lignes;
    // Filled in the same loop as the rows, so the explanations under the table follow the order of
    // the protections.
    std::vector<std::string> motifs;
    for (const auto& p : e.nomen.protections) {
        // Kept unescaped because it is used twice, in the table cell and in the explanation, and
        // each use escapes it once. Escaping it here as well would print stray backslashes.
        const auto nom = libelle(libellesProtections, p.cle);
        // The verdict has three states: conforming, non-conforming, and absent. The dash stands
        // for the last, meaning that no judgement was given, which must not be read as a failure.
        lignes.push_back({echapperTypst(nom), echapperTypst(entier(p.quantite)), echapperTypst(p.calibre),
                          p.conforme ? verdict(*p.conforme) : "—"});
        // The "- " stays outside the escaping so that Typst reads it as a list marker. The decimal
        // comma is applied to the raw text and the escaping comes last, so it covers the final
        // wording.
        if (p.motif) motifs.push_back("- " + echapperTypst(nom) + " : " + echapperTypst(virguleDecimale(*p.motif)));
    }
    // The bounds are a fixed sentence, while the rating shown comes from p.calibre: changing one
    // does not change the other. For an Isc of 14 A, the quoted range runs from 21 A to 33.6 A.
    std::vector<std::string> l{"= Protections",
                               "Appareillage de coupure et de protection, côté DC et côté AC. Le calibre des",
                               "fusibles de string est borné par l'IEC 62548 (1,5 à 2,4 fois Isc) et par le",
                               "fusible série maximal admis par le module quand la fiche le donne.",
                               tableauTypstPvEcrit("(1fr, auto, auto, auto)", {"Protection", "Quantité", "Calibre", "Verdict"},
                                                   lignes)};
    if (!motifs.empty()) {
        // The blank line separates the list from the table; it is added only when there is an
        // explanation to print.
        l.push_back("");
        l.insert(l.end(), motifs.begin(), motifs.end());
    }
    return joindrePv(l);
}

std::string briqueStructure(const Entree& e) {
    std::vector<std::vector<std::string>> lignes;
    // Each item carries its own unit, so lengths and piece counts can share the column. The single
    // decimal applies to both.
    for (const auto& x : e.nomen.structure)
        lignes.push_back({libelle(libellesStructure, x.cle), nombre(x.quantite, 1) + " " + x.unite});
    return joindrePv({"= Structure", "Quantités de rails et de pinces estimées à raison d'une rangée par string. Elles",
                      "valent pour un chiffrage d'ordre de grandeur, à confirmer par le plan de calepinage.",
                      tableauTypstPv("(1fr, auto)", {"Poste", "Quantité"}, lignes)});
}

// Données et hypothèses : l'origine de l'ensoleillement et ce qui est déclaré.
std::string briqueDonnees(const Entree& e) {
    std::string statut;
    // The missing point is tested first, so it takes precedence over a sous-préfecture. After
    // that, the sous-préfecture decides the wording, and calibration picks between the two
    // variants of each.
    if (!e.point)
        statut = "déclaré, aucun point posé";
    else if (e.sousPrefecture)
        statut = e.donneesCalees ? "base des sous-préfectures, calé (" + e.sousPrefecture->base + ")"
                                 : "base des sous-préfectures, données brutes (sans calage)";
    else
        statut = e.donneesCalees ? "servi au point calé" : "servi au point, données brutes (sans calage)";
    // The sentence form of the origin, where statut is the short form for the table. The
    // sous-préfecture is dereferenced only in the branch that has found one.
    const std::string origine =
        e.sousPrefecture ? origineSousPrefecture(*e.sousPrefecture, e.donneesCalees)
        : e.donneesCalees ? "L'ensoleillement provient du référentiel MERIVO-3, calé sur mesures au sol."
                          : "L'ensoleillement provient du référentiel MERIVO-3 en données brutes, sans calage au sol "
                            "(site hors du domaine calé, ou accès sans clé de calage).";
    // The origin sentence is followed by " Les", which begins the next sentence, continued in the
    // next element; both edits have to agree if the text changes. The date is escaped because it
    // lands in running text that Typst reads directly.
    return joindrePv(
        {"= Données et hypothèses", origine + " Les",
         "autres entrées sont déclarées : elles engagent le bureau d'études et se vérifient",
         "sur les fiches constructeur et le relevé de site.",
         tableauTypstPv("(1fr, auto, auto)", {"Entrée", "Valeur", "Statut"},
                        {{"Ensoleillement au plan", nombre(e.hseMoyenne, 2) + " kWh/m²/j", statut},
                         {"Températures de conception", nombre(e.tMinC, 1) + " / " + nombre(e.tMaxC, 1) + " °C",
                          e.temperaturesServies ? sourceTemperatures(e) : "déclarées"},
                         {"Plan des modules", nombre(e.plan.inclinaisonDeg, 0) + "° / " + nombre(e.plan.orientationDeg, 0) + "°",
                          "déclaré"},
                         {"Module", nombre(e.module.puissanceCreteW, 0) + " Wc", "fiche constructeur déclarée"},
                         {"Onduleur", nombre(e.onduleur.puissanceAcNomW / 1000, 1) + " kW", "fiche constructeur déclarée"},
                         {"Réseau", phase(e) + " " + nombre(e.reseau.tensionAcV, 0) + " V, conducteur " + materiau(e), "déclaré"}}),
         "Dossier établi le " + echapperTypst(e.dateEtablie) + ". Dimensionnement électrique du champ :",
         "étude de structure, génie civil, raccordement et exploitation hors périmètre."});
}

// Each row ties an identifier and a title to the function that writes the chapter. Apart from the
// cover, the title repeats the heading written inside that function, so renaming a chapter means
// changing both. A new chapter needs a function taking a const Entree& and returning a string,
// plus a row here.
constexpr GabaritBriquePv<Entree> gabarits[] = {
    {"be-couverture", "Page de garde", briqueCouverture},
    {"be-site", "Site et ressource", briqueSite},
    {"be-configuration", "Configuration du champ", briqueConfiguration},
    {"be-verifications", "Vérifications électriques", briqueVerifications},
    {"be-temperature", "Comportement en température", briqueTemperature},
    {"be-rendement", "Rendement et production", briqueRendement},
    {"be-cables", "Câblage", briqueCables},
    {"be-protections", "Protections", briqueProtections},
    {"be-structure", "Structure", briqueStructure},
    {"be-donnees", "Données et hypothèses", briqueDonnees},
};

}  // namespace

// The one function visible outside this source; the rest sits in the unnamed namespace. The
// chapters only read the shared input and keep no state between them, so none depends on another
// having run first.
std::vector<BriquePv> briquesRapportPvChamp(const EntreeRapportPvChamp& e) { return ecrireBriques(gabarits, e); }

}  // namespace merivo::rapports
