// Briques du rapport du champ PV, une fonction par brique. La configuration,
// les vérifications, le comportement en température, le rendement et la
// nomenclature s'impriment depuis les rubriques de l'écran (entrée.ecran) ;
// seules les saisies (site, fiches, réseau) sont mises en forme ici.
#include "rapports/sections_pv.h"
#include "texte/format_fr.h"

namespace merivo::rapports {

using namespace detail;

namespace {

using Entree = EntreeRapportPvChamp;

std::string nombre(double x, int d) { return formaterNombre(x, d); }

const Rubrique* configuration(const Entree& e, std::string_view cleTitre) {
    return rubriqueVue(e.ecran.configuration, cleTitre);
}
const Rubrique* nomenclature(const Entree& e, std::string_view cleTitre) {
    return rubriqueVue(e.ecran.nomenclature, cleTitre);
}

// La source des températures de conception. La base intégrée tient des
// valeurs de conception par maille, non des relevés : le rapport dit ce
// qu'elles sont, comme l'écran.
std::string sourceTemperatures(const Entree& e) {
    if (!e.temperaturesServies) return "déclarée";
    return *e.temperaturesServies == "base" ? "base des sous-préfectures, maille de la sous-préfecture" : "records NASA au point";
}

std::string briqueCouverture(const Entree& e) {
    return couverturePv("Étude de dimensionnement photovoltaïque", "Conception électrique du champ",
                        {"  #text(size: 12pt)[" +
                             (e.point ? echapperTypst(coordonneesTypst(e.point->lat, e.point->lon)) : std::string("Site non posé")) +
                             "]",
                         ""},
                        e.dateEtablie, e.donneesCalees ? "Ensoleillement calé au point" : "Ensoleillement au point, données brutes");
}

// Site et ressource : les conditions de conception telles que saisies ou servies.
std::string briqueSite(const Entree& e) {
    const auto source = sourceTemperatures(e);
    return joindrePv({"= Site et ressource", "", "L'ensoleillement est transposé sur le plan des modules. Avec les températures",
                      "extrêmes retenues, il fixe les conditions de conception du champ.", "",
                      tableauTypstPv("(1fr, auto)", {"Paramètre", "Valeur"},
                                     {{"Coordonnées", e.point ? coordonneesTypst(e.point->lat, e.point->lon) : "non posé"},
                                      {"Ensoleillement au plan des modules", nombre(e.hseMoyenne, 2) + " kWh/m²/j"},
                                      {"Inclinaison des modules", nombre(e.plan.inclinaisonDeg, 0) + "°"},
                                      {"Orientation", nombre(e.plan.orientationDeg, 0) + "°"},
                                      {"Température de conception, froid", nombre(e.tMinC, 1) + " °C, " + source},
                                      {"Température de conception, chaud", nombre(e.tMaxC, 1) + " °C, " + source}})});
}

// La configuration : les fiches déclarées, puis la rubrique « La
// configuration » de l'écran, ou son motif quand la fenêtre est vide.
std::string briqueConfiguration(const Entree& e) {
    std::vector<std::string> l{"= Configuration du champ", "",
                               "Module de " + nombre(e.module.puissanceCreteW, 0) + " Wc (Voc " + nombre(e.module.vocV, 1) +
                                   " V, Isc " + nombre(e.module.iscA, 1) + " A), onduleur de " +
                                   nombre(e.onduleur.puissanceAcNomW / 1000, 1) + " kW. Cible " + nombre(e.kWcCible, 0) + " kWc.",
                               ""};
    const auto* r = configuration(e, "be_res_config");
    if (const auto* d = blocVue<Definitions>(r))
        l.push_back(tableDefinitionsPv(*d, {"Paramètre", "Valeur", "Précision"}));
    else if (const auto* motif = blocVue<Ligne>(r))
        l.push_back(ligneVuePv(*motif) + " La configuration ne peut être arrêtée en l'état.");
    return joindrePv(l);
}

std::string briqueVerifications(const Entree& e) {
    std::vector<std::string> l{"= Vérifications électriques", "",
                               "Les tensions du module corrigées en température sont confrontées aux limites de",
                               "l'onduleur (IEC 62548 côté champ DC). Chaque ligne indique la valeur obtenue, la",
                               "limite applicable et la marge restante."};
    if (const auto* t = blocVue<Tableau>(configuration(e, "be_res_verif")))
        l.insert(l.end(), {"", tableauVuePv(*t, "(1fr, auto, auto, auto, auto)")});
    return joindrePv(l);
}

// Le titre, la phrase et le tableau tiennent ensemble : un bloc insécable
// pousse tout sur la page suivante plutôt que d'y laisser l'en-tête seul.
std::string briqueTemperature(const Entree& e) {
    std::vector<std::string> l{"#block(breakable: false)[", "= Comportement en température", "",
                               "Les tensions du module sont corrigées par ses coefficients de température, aux",
                               "deux extrêmes retenus pour la conception."};
    if (const auto* d = blocVue<Definitions>(rubriqueVue(e.ecran.comportement, "be_module_comportement")))
        l.insert(l.end(), {"", tableDefinitionsPv(*d, {"Grandeur", "Valeur", "Conditions"})});
    l.push_back("]");
    return joindrePv(l);
}

// Le rendement, la cascade des pertes et la production mois par mois : trois
// rubriques de l'écran. Le productible sans pertes de la phrase est la
// première ligne de la cascade.
std::string briqueRendement(const Entree& e) {
    const auto* pertes = blocVue<Tableau>(configuration(e, "be_res_pertes_titre"));
    std::string sansPertes;
    if (pertes && !pertes->lignes.empty() && !pertes->lignes[0].cellules.empty())
        sansPertes = " (" + echapperTypst(pertes->lignes[0].cellules.back().texte) + " kWh/an)";
    std::vector<std::string> l{"= Rendement et production", "",
                               "Chaque poste de perte est un facteur ; leur produit donne le ratio de performance",
                               "réel, appliqué à l'ensoleillement pour obtenir la production annuelle. La colonne",
                               "kWh donne l'énergie restante après chaque poste, depuis le productible sans",
                               "pertes" + sansPertes + "."};
    if (const auto* d = blocVue<Definitions>(configuration(e, "be_res_rendement")))
        l.insert(l.end(), {"", tableDefinitionsPv(*d, {"Grandeur", "Valeur", "Précision"})});
    if (pertes) l.insert(l.end(), {"#v(0.4em)", tableauVuePv(*pertes, "(1fr, auto, auto, auto)")});
    // Les douze mois et leur note tiennent sur une page.
    const auto* mois = configuration(e, "be_res_mois_titre");
    std::vector<std::string> m;
    if (const auto* t = blocVue<Tableau>(mois)) m.insert(m.end(), {"== " + echapperTypst(mois->titre), "", tableauVuePv(*t, "(1fr, auto, auto)"), ""});
    if (const auto* note = blocVue<Ligne>(mois)) m.push_back(ligneVuePv(*note));
    if (!m.empty()) l.insert(l.end(), {"", "#block(breakable: false)[", joindrePv(m), "]"});
    return joindrePv(l);
}

std::string briqueCables(const Entree& e) {
    std::vector<std::string> l{"= Câblage", "", "Chaque section est retenue au plus contraignant des deux critères, ampacité et",
                               "chute de tension. L'ampacité est indicative (table cuivre pose à l'air, dératage",
                               "saisi) : le dimensionnement normatif exact — méthode de pose, isolant,",
                               "température, tables IEC 60364-5-52 — reste à confirmer par le bureau d'études.",
                               std::string("Conducteur ") + (e.materiau == "cuivre" ? "cuivre" : "aluminium") + ", réseau " +
                                   (e.triphase ? "triphasé" : "monophasé") + " " + nombre(e.tensionAcV, 0) + " V."};
    // Des colonnes en fractions : en largeur naturelle, les en-têtes longs de
    // l'écran (« Courant de conception, A ») écrasaient la colonne des liaisons
    // jusqu'à faire chevaucher son titre.
    if (const auto* t = blocVue<Tableau>(nomenclature(e, "be_nomen_cables")))
        l.insert(l.end(), {"", tableauVuePv(*t, "(1.5fr, 1fr, 1.4fr, 1fr, 0.9fr, 1.4fr)")});
    return joindrePv(l);
}

// Les protections : le tableau de l'écran (le verdict n'y paraît que quand
// une protection en a un), puis les motifs en liste.
std::string briqueProtections(const Entree& e) {
    std::vector<std::string> l{"= Protections", "",
                               "Appareillage de coupure et de protection, côté DC et côté AC. Le calibre des",
                               "fusibles de string est borné par l'IEC 62548 (1,5 à 2,4 fois Isc) et par le",
                               "fusible série maximal admis par le module quand la fiche le donne."};
    const auto* r = nomenclature(e, "be_nomen_protections");
    if (const auto* t = blocVue<Tableau>(r))
        l.insert(l.end(), {"", tableauVuePv(*t, t->colonnes.size() > 3 ? "(1fr, auto, auto, auto)" : "(1fr, auto, auto)")});
    std::vector<std::string> motifs;
    if (r)
        for (const auto& b : r->blocs)
            if (const auto* m = std::get_if<Ligne>(&b)) motifs.push_back("- " + ligneVuePv(*m));
    if (!motifs.empty()) {
        l.push_back("");
        l.insert(l.end(), motifs.begin(), motifs.end());
    }
    return joindrePv(l);
}

// La structure, puis le matériel principal : la brique tient la nomenclature
// que l'écran montre après les câbles et les protections.
std::string briqueStructure(const Entree& e) {
    // Le titre, la phrase et le tableau tiennent ensemble, comme le
    // comportement en température : le tableau seul passait sur la page suivante.
    std::vector<std::string> l{"#block(breakable: false)[", "= Structure", "",
                               "Quantités de rails et de pinces estimées à raison d'une rangée par string. Elles",
                               "valent pour un chiffrage d'ordre de grandeur, à confirmer par le plan de calepinage."};
    if (const auto* d = blocVue<Definitions>(nomenclature(e, "be_nomen_structure")))
        l.insert(l.end(), {"", tableDefinitionsPv(*d, {"Poste", "Quantité"})});
    l.push_back("]");
    if (const auto* r = nomenclature(e, "be_nomen_materiel"))
        if (const auto* d = blocVue<Definitions>(r))
            l.insert(l.end(), {"", "== " + echapperTypst(r->titre), "", tableDefinitionsPv(*d, {"Poste", "Quantité", "Précision"})});
    return joindrePv(l);
}

// Données et hypothèses : l'origine de l'ensoleillement et ce qui est déclaré.
std::string briqueDonnees(const Entree& e) {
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
    return joindrePv(
        {"= Données et hypothèses", "", origine + " Les",
         "autres entrées sont déclarées : elles engagent le bureau d'études et se vérifient",
         "sur les fiches constructeur et le relevé de site.", "",
         tableauTypstPv("(auto, auto, 1fr)", {"Entrée", "Valeur", "Statut"},
                        {{"Ensoleillement au plan", nombre(e.hseMoyenne, 2) + " kWh/m²/j", statut},
                         {"Températures de conception", nombre(e.tMinC, 1) + " / " + nombre(e.tMaxC, 1) + " °C",
                          e.temperaturesServies ? sourceTemperatures(e) : "déclarées"},
                         {"Plan des modules", nombre(e.plan.inclinaisonDeg, 0) + "° / " + nombre(e.plan.orientationDeg, 0) + "°",
                          "déclaré"},
                         {"Module", nombre(e.module.puissanceCreteW, 0) + " Wc", "fiche constructeur déclarée"},
                         {"Onduleur", nombre(e.onduleur.puissanceAcNomW / 1000, 1) + " kW", "fiche constructeur déclarée"},
                         {"Réseau",
                          std::string(e.triphase ? "triphasé" : "monophasé") + " " + nombre(e.tensionAcV, 0) + " V, conducteur " +
                              materiau,
                          "déclaré"}}),
         "", "Dossier établi le " + echapperTypst(e.dateEtablie) + ". Dimensionnement électrique du champ :",
         "étude de structure, génie civil, raccordement et exploitation hors périmètre."});
}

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

std::vector<BriquePv> briquesRapportPvChamp(const EntreeRapportPvChamp& e) { return ecrireBriques(gabarits, e); }

}  // namespace merivo::rapports
