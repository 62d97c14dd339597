// Les dix-sept sections du rapport de mini-réseau sur un résultat calculé
// (village avec groupe), et sans configuration retenue.
#include <gtest/gtest.h>

#include <tuple>

#include "../etudes/fixture_etude.h"
#include "../figures/outils_figures.h"
#include "rapports/briques_typst.h"
#include "rapports/minireseau.h"
#include "reference/base.h"

using namespace merivo;
using namespace merivo::rapports;

namespace {

// Gives each test its own copy of the village study, free to edit. Its LPSP target is taken from
// the shared result, so a study and a result passed together to typstSection state the same
// target.
EtudeMinireseau etude() {
    auto e = essais::etudeVillage(nullptr);
    e.cible.lpsp = essais::resultatVillage().cible.lpsp;
    return e;
}

// Taking the shared result by value matters: resultatVillage() hands out one object for the whole
// program, and resetting its optionals in place would empty it for the other tests. Everything
// except the two configurations is kept, which is why some figures can still be drawn.
ResultatRange sansConfiguration() {
    auto r = essais::resultatVillage();
    r.resultat.retenue.reset();
    r.resultat.optimumStrict.reset();
    return r;
}

std::size_t compter(const std::string& texte, const std::string& motif) { return essais::compter(texte, motif); }

}  // namespace

TEST(SectionsRapport, ChaqueSectionCommenceParSonTitre) {
    const auto e = etude();
    const auto& range = essais::resultatVillage();
    // Stops the test at once if the fixture has no retained configuration, since the figure count
    // checked at the end depends on it.
    ASSERT_TRUE(range.resultat.retenue);
    for (const auto& s : sectionsRapport) {
        const auto t = typstSection(s.cle, e, range);
        if (std::string_view(s.cle) == "titre") {
            // The title section has no "= " heading but a centred block, so it is compared apart
            // and the loop moves on. The apostrophe of the site name is expected in its escaped
            // form.
            EXPECT_EQ(t.rfind("#align(center)[\n  #text(size: 16pt, weight: \"bold\")[Préfaisabilité de mini-réseau : "
                              "Village d\\'essai]",
                              0),
                      0u)
                << t;
            continue;
        }
        // Le village est en données brutes : sa ressource n'est pas « calée ».
        const std::string titre = std::string_view(s.cle) == "ressource" ? "Ressource brute" : s.titre;
        // rfind with position 0 can match only at index 0, so this is a prefix test: a heading
        // found further down the text would fail it.
        EXPECT_EQ(t.rfind("= " + titre, 0), 0u) << s.cle << " : " << t.substr(0, 80);
    }
    EXPECT_EQ(figuresRapport(e, range).size(), 9u);
}

TEST(SectionsRapport, SansConfigurationRetenue) {
    const auto e = etude();
    const auto range = sansConfiguration();
    // These sections keep their heading and then give the standard message as a paragraph of its
    // own, hence the blank line in the searched text. The synthesis is checked apart because its
    // message is in bold and nothing may follow it.
    for (const char* cle : {"mensuel", "defaillances", "batterie", "groupe", "economie"}) {
        const auto t = typstSection(cle, e, range);
        EXPECT_NE(t.find("\n\n" + std::string(texteSansConfiguration)), std::string::npos) << cle << " : " << t;
    }
    EXPECT_EQ(typstSection("synthese", e, range), "= Synthèse\n\n*" + std::string(texteSansConfiguration) + "*");
    std::vector<std::string> noms;
    for (const auto& f : figuresRapport(e, range)) noms.push_back(f.nom);
    // The comparison covers the order as well as the names. Two figures remain out of the nine
    // drawn with a retained configuration.
    EXPECT_EQ(noms, (std::vector<std::string>{"nappe.svg", "frontiere.svg"}));
}

TEST(SectionsRapport, NombresDuRapport) {
    // The hemisphere letter carries the sign, so the number itself is printed without one: -13.25
    // gives 13,2500° O.
    EXPECT_EQ(coordonneesRapport(9.5, -13.25), "9,5000° N, 13,2500° O");
    // Negative zero must read as plain zero on the north side; formatted directly, its sign bit
    // would print as a minus.
    EXPECT_EQ(coordonneesRapport(-0.0, 0), "0,0000° N, 0,0000° E");
    EXPECT_EQ(coordonneesRapport(9.5, std::nullopt), "9,5000° N, s.o.");
    EXPECT_EQ(libelleStationRapport("guinea-kankan"), "Kankan (Guinée)");
    // The country prefix goes, the underscore becomes a space, the hyphen stays and each word gets
    // a capital. On the last line below, a label supplied by the caller wins over the identifier.
    EXPECT_EQ(libelleStationRapport("GIN_conakry-gbessia_ville"), "Conakry-Gbessia Ville");
    EXPECT_EQ(libelleStationRapport("xyz", std::string("Ancre")), "Ancre");
}

TEST(SectionsRapport, EchelleDesCiblesDeLArbitrage) {
    auto e = etude();
    auto range = essais::resultatVillage();
    // Changes the target in the result only, while the study keeps its own, so the row counts show
    // that the section reads the result's target. The captured range keeps the last value tried
    // once the call returns.
    const auto lignes = [&](double cible) {
        range.cible.lpsp = cible;
        const auto t = typstSection("arbitrage", e, range);
        // One row exactly bears the study's mark, whether its target is already on the scale or
        // has to be added to it.
        EXPECT_EQ(compter(t, "(étude)"), 1u);
        const auto debut = t.find("#table(");
        // The table is cut at the first closing parenthesis that ends a line, then its rows are
        // counted by their indented opening bracket. A cell ending a line with a parenthesis would
        // shorten the count.
        const auto fin = t.find(")\n", debut);
        // Les lignes de la table, en-tête déduit.
        return compter(t.substr(debut, fin - debut), "\n  [") - 1;
    };
    EXPECT_EQ(lignes(0.05), 6u);
    // 5 % is already one of the six rows, whereas 3 % is not and adds a seventh.
    EXPECT_EQ(lignes(0.03), 7u);
    // Puts back the target that the previous call left at 0.03, otherwise the row searched below
    // would not be the marked one.
    range.cible.lpsp = 0.05;
    EXPECT_NE(typstSection("arbitrage", e, range).find("[*5,0\u00a0% (étude)*]"), std::string::npos);
}

// Le moteur applique un cran quand l'étude n'en précise aucun : le rapport
// imprime la marge appliquée, pas un zéro.
TEST(SectionsRapport, MargeDeRecommandationAppliquee) {
    auto e = etude();
    const auto& range = essais::resultatVillage();
    e.selection.margeCransRecommandation.reset();
    EXPECT_NE(typstSection("hypotheses", e, range).find("[1 cran(s) de grille]"), std::string::npos);
    e.selection.margeCransRecommandation = 2;
    EXPECT_NE(typstSection("hypotheses", e, range).find("[2 cran(s) de grille]"), std::string::npos);
}

// La convention du PR s'imprime en mots, jamais par son code ; une saison de
// calage s'imprime dans les hypothèses par sa clé, « _ » devenu espace, et
// par son libellé dans la section du site.
TEST(SectionsRapport, HypothesesSansCode) {
    auto e = etude();
    auto range = essais::resultatVillage();
    // The order given here is the order expected in print, and factors are padded to four
    // decimals: 0.95 becomes 0,9500.
    range.resultat.kParSaison = {{"seche_claire", 1.0234}, {"mousson", 0.95}};
    const std::pair<const char*, const char*> conventions[] = {{"tout_compris", "(tout compris)"},
                                                               {"hors_corrections", "(hors corrections)"}};
    for (const auto& [code, libelle] : conventions) {
        e.champ.conventionPr = code;
        const auto t = typstSection("hypotheses", e, range);
        EXPECT_NE(t.find(libelle), std::string::npos) << t;
        // The code is searched in its escaped form, the one it would have if it leaked into the
        // section; a search for the raw code could miss it.
        EXPECT_EQ(t.find(echapperTypst(code)), std::string::npos) << t;
        EXPECT_NE(t.find("[Calage saisonnier], [seche claire 1,0234, mousson 0,9500], "), std::string::npos) << t;
        EXPECT_EQ(t.find("Saison sèche"), std::string::npos) << t;
    }
    EXPECT_NE(typstSection("site", e, range).find("saisons Saison sèche, ciel clair, Mousson."), std::string::npos);
}

// « calée » ne se dit que de données recalées : une étude en données brutes
// (aucun facteur de saison rendu par le calcul) lit « brute » dans la section
// de la ressource et dans le bilan mensuel.
TEST(SectionsRapport, IrradiationCaleeSeulementQuandElleLEst) {
    const auto e = etude();
    auto range = essais::resultatVillage();
    const std::tuple<std::vector<std::pair<std::string, double>>, const char*, const char*> cas[] = {
        {{}, "brute", "calée"},
        {{{"janvier", 1.02}}, "calée", "brute"},
    };
    for (const auto& [saisons, dit, taire] : cas) {
        // The season factors are the only thing that changes between the two cases. An empty list
        // means raw data, and a single factor is enough for the wording to switch in both
        // sections.
        range.resultat.kParSaison = saisons;
        const auto ressource = typstSection("ressource", e, range);
        const auto mensuel = typstSection("mensuel", e, range);
        SCOPED_TRACE(dit);
        EXPECT_EQ(ressource.rfind("= Ressource " + std::string(dit) + "\n\nIrradiation mensuelle " + dit +
                                      " (kWh/m²/j) ; valeur annuelle reconstituée depuis la\n",
                                  0),
                  0u)
            << ressource;
        EXPECT_NE(mensuel.find("\nmoyenne par an ; irradiation " + std::string(dit) + " en kWh/m²/j."),
                  std::string::npos);
        // The opposite word must be absent from the whole section, not just from its opening, so
        // no sentence can contradict the heading.
        EXPECT_EQ(ressource.find(taire), std::string::npos);
        EXPECT_EQ(mensuel.find(taire), std::string::npos);
    }
}

TEST(SectionsRapport, TextesDEtudeNeutralises) {
    auto e = etude();
    const auto& range = essais::resultatVillage();
    // Gathers signs that Typst would act on: the bracket would close the content block, the
    // comment opening would swallow what follows, and the hash and dollar would start code and
    // mathematics.
    e.site.nom = "Kindia ] /* x #let $ *";
    e.charge.postes[0].nom = "Poste [a]";
    const auto titre = typstSection("titre", e, range);
    EXPECT_NE(titre.find("[Préfaisabilité de mini-réseau : Kindia \\] \\/\\* x \\#let \\$ \\*]"), std::string::npos)
        << titre;
    EXPECT_NE(typstSection("hypotheses", e, range).find("Poste \\[a\\]"), std::string::npos);
}

// Les réserves d'emploi viennent du serveur : neutralisées comme tout texte.
TEST(SectionsRapport, ReservesDuServeurNeutralisees) {
    auto e = etude();
    const auto& range = essais::resultatVillage();
    // Two units meet in this object: the residual is already a percentage (3.5 prints as 3,5 %),
    // while the bias is a fraction (-0.02 prints as -2,00 %). Months mix decimals and integers on
    // purpose of coverage: 12.0, 1.0 and 2 must all print, as D J F.
    e.ressource.couverture = nlohmann::ordered_json{
        {"couvert", true},
        {"ancreCalage", "guinea-kankan"},
        {"ancreLibelle", "Kankan"},
        {"versionCalage", "v9"},
        {"residuGhiP80Pct", 3.5},
        {"celluleLatMin", 9},
        {"celluleLonMin", -8},
        {"saisons", nlohmann::ordered_json::array({{{"nom", "seche_claire"}, {"mois", {12.0, 1.0, 2}}, {"biais", -0.02}}})},
        {"reserves",
         {{"documentees", true},
          {"orlenneVersion", "o1"},
          {"licence", "CC BY 4.0"},
          {"items", nlohmann::ordered_json::array({{{"cle", "a"}, {"titre", "Titre ]"}, {"texte", "#import \"x\": *"}}})}}}};
    const auto t = typstSection("fiche", e, range);
    EXPECT_NE(t.find("*Titre \\].* \\#import \\\"x\\\": \\*"), std::string::npos) << t;
    EXPECT_NE(t.find("[Saison sèche, ciel clair], [D J F], [-2,00\u00a0%]"), std::string::npos)
        << "le biais négatif garde son signe";
    EXPECT_NE(t.find("Sources : référentiel solaire de Guinée o1, calage v9. CC BY 4.0"), std::string::npos);
    const auto site = typstSection("site", e, range);
    EXPECT_NE(site.find("Station de référence : Kankan (v9). Résidu GHI attendu : 80e centile 3,5\u00a0%."),
              std::string::npos)
        << site;
}

// Une sous-préfecture de la base : le rapport cite les textes de la base sur
// l'origine de ses valeurs (modélisées), jamais un fournisseur qu'elle ne
// tient pas.
TEST(SectionsRapport, SourcesHonnetesDeLaBase) {
    auto e = etude();
    const auto& range = essais::resultatVillage();
    e.ressource.sousPrefecture = SousPrefectureChoisie{"GN00100101", true};
    e.ressource.editionId = "base";
    const auto& base = baseSousPrefectures();
    const auto site = typstSection("site", e, range);
    // The expected sentences are read from the base itself, so rewording them there does not break
    // the test, and they are escaped because the section prints them that way.
    EXPECT_NE(site.find(echapperTypst(base.source)), std::string::npos) << site;
    EXPECT_NE(site.find(echapperTypst(base.sourceHoraire)), std::string::npos);
    EXPECT_EQ(site.find("normale NASA POWER 1991-2020 du site"), std::string::npos);
    // The study holds just the code of the sub-prefecture; the three names come from looking it up
    // in the base.
    EXPECT_NE(site.find("Sous-préfecture : Boffa Centre, préfecture de Boffa, région de Boké."), std::string::npos);
    EXPECT_NE(typstSection("donnees", e, range).find(echapperTypst(base.sourceHoraire)), std::string::npos);
}

TEST(SectionsRapport, AssemblageSansResultatGardeLesBlocsFiges) {
    auto etat = etatRapportInitial();
    // A free block needs no computed result. It is in simple mode, so its dollar sign must come
    // out escaped.
    etat.briques.push_back({"libre-1", "libre", std::nullopt, true, "figee", "simple", "Bloc", "Note $1"});
    const auto e = etude();
    const auto sans = genererRapportTypst(etat.briques, &e, nullptr);
    EXPECT_TRUE(sans.figures.empty());
    // Strict equality shows that, without a result, the initial bricks leave nothing behind,
    // neither a heading nor a blank paragraph: just the preamble and the free block.
    EXPECT_EQ(sans.typ, preambuleRapport(miseEnPageParDefaut) + "\n\nNote \\$1\n");
    // Same bricks and same study; passing the result is enough to bring back the computed sections
    // and the nine figures.
    const auto avec = genererRapportTypst(etat.briques, &e, &essais::resultatVillage());
    EXPECT_EQ(avec.figures.size(), 9u);
    EXPECT_NE(avec.typ.find("= Défaillances"), std::string::npos);
}
