// Panneaux de la ressource d'un site : carte de ressource, inspecteur,
// couverture du calage et sa fiche ; commandes des figures ; extension que
// les dialogues d'enregistrement donnent au chemin choisi.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string_view>

#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/dialogues.h"
#include "etudes/ressource_site.h"
#include "ressource/capsule.h"
#include "essai/dossier_essai.h"

using namespace merivo;
using ojson = nlohmann::ordered_json;
using njson = nlohmann::json;

namespace {

// Twelve equal months, point set, mode "brut": a complete input, so each test changes just the
// field it is about. The vector needs its twelve entries because a test below writes directly to
// indices 6 and 10.
EntreeResumeRessource carteDouze(double valeur) {
    EntreeResumeRessource e;
    e.valeurs = std::vector<double>(12, valeur);
    e.pointPose = true;
    e.mode = "brut";
    return e;
}

// Reads the "valeur" of row i, not its "libelle". The tests rely on the row order: 0 is the daily
// mean, 1 the yearly total, 2 the weakest month.
std::string libelleLigne(const ojson& carte, std::size_t i) { return carte["corps"]["lignes"][i]["valeur"]; }

}  // namespace

// One input is changed step by step, so the order of the assertions is the order of priority: no
// point, then error, then work in progress, then values still absent. Moving a step changes what
// the later ones check.
TEST(ResumeRessource, EtatsDuCorpsDansLOrdre) {
    EntreeResumeRessource e;
    EXPECT_EQ(resumeRessource(e)["corps"]["texte"], "Posez le point du site pour établir sa ressource solaire.");
    e.pointPose = true;
    // In-progress flag and error are set together on purpose: the error must win, otherwise a
    // failed build would keep showing the waiting text.
    e.enCours = true;
    e.erreur = "serveur muet";
    EXPECT_EQ(resumeRessource(e)["corps"]["etat"], "erreur");
    EXPECT_EQ(resumeRessource(e)["corps"]["texte"], "La ressource n'a pas pu être établie\u00a0: serveur muet");
    e.erreur.reset();
    EXPECT_EQ(resumeRessource(e)["corps"]["texte"], "Établissement de la ressource…");
    e.enCours = false;
    // No error and nothing running, but "valeurs" is still unset: the card stays in the waiting
    // state rather than drawing empty figures.
    EXPECT_EQ(resumeRessource(e)["corps"]["etat"], "etablissement");  // pas encore de valeurs
}

// With twelve equal values the weakest month is a tie, which must resolve to the first month so
// that the card does not vary.
TEST(ResumeRessource, DouzeValeursEgalesNommentJanvier) {
    const auto c = resumeRessource(carteDouze(5));
    EXPECT_EQ(c["corps"]["etat"], "figures");
    EXPECT_EQ(libelleLigne(c, 0), "5,00\u00a0kWh/m²/j");
    // 5 kWh/m²/day over 365 days gives 1 825; a 365.25-day year would round to 1 826. The
    // thousands separator and the space before the unit are both U+00A0, so an ordinary space
    // fails the comparison.
    EXPECT_EQ(libelleLigne(c, 1), "1\u00a0825\u00a0kWh/m²/an");
    EXPECT_EQ(libelleLigne(c, 2), "janvier (5,00)");
    EXPECT_EQ(c["corps"]["provenance"], "Données brutes, sans calage au sol");
    EXPECT_TRUE(c["corps"]["residu"].is_null());
    EXPECT_EQ(c["corps"]["note"], "Moyennes mensuelles brutes, en kWh/m²/j.");
    EXPECT_TRUE(c["corps"]["detail"].is_null());
    EXPECT_TRUE(c["avis"].is_null());
    // Le plus faible est le premier des plus petits : juillet, pas novembre.
    auto e = carteDouze(5);
    (*e.valeurs)[6] = 4;
    (*e.valeurs)[10] = 4;
    // Indices start at zero: 6 is July and 10 is November, both lowered to 4. A search using "less
    // than or equal" would move on to November and fail here.
    EXPECT_EQ(libelleLigne(resumeRessource(e), 2), "juillet (4,00)");
}

TEST(ResumeRessource, ProvenanceResiduEtAvis) {
    const auto* boffa = trouverSousPrefecture("GN00100101");
    const auto* incertaine = trouverSousPrefecture("GN00100102");
    ASSERT_TRUE(boffa && incertaine);
    // Pins the reference data the test depends on: if this sub-prefecture lost its
    // high-uncertainty mark, the notice assertions below would fail for a reason unrelated to the
    // card.
    ASSERT_EQ(incertaine->confianceGhi, "incertitude_elevee");

    auto e = carteDouze(5);
    // The monthly values remain the twelve fives from the helper; the sub-prefecture is what
    // supplies the station count, the p80 residual and the note.
    e.mode = "cale";
    e.sousPrefecture = boffa;
    e.avecDetail = true;
    auto c = resumeRessource(e);
    EXPECT_EQ(c["corps"]["provenance"], "Données calées sur 5 stations au sol");
    EXPECT_EQ(c["corps"]["residu"], "Écart attendu sur le GHI\u00a0: p80 3,0\u00a0%");
    // Les valeurs de la base sont modélisées, pas une normale mesurée.
    EXPECT_EQ(c["corps"]["note"], "Climatologie modélisée de la sous-préfecture\u00a0: moyennes mensuelles en kWh/m²/j.");
    EXPECT_EQ(c["corps"]["detail"], "Détail de la ressource");

    // Calage incertain : avis d'erreur en calé, aucun en brut.
    e.sousPrefecture = incertaine;
    // Site and values stay the same while the mode flips from "cale" to "brut" below: the notice
    // needs both an uncertain calibration and a card that uses it.
    EXPECT_EQ(resumeRessource(e)["avis"]["ton"], "erreur");
    EXPECT_EQ(resumeRessource(e)["avis"]["titre"], "Calage incertain sur ce site.");
    e.mode = "brut";
    EXPECT_TRUE(resumeRessource(e)["avis"].is_null());

    // Point calé par le serveur : station d'ancrage et résidus de la couverture.
    auto p = carteDouze(5);
    // No sub-prefecture is set on this input, so the provenance has to come from the coverage:
    // anchor label and country, "Kankan, Guinée", not the identifier "gin_kankan".
    p.mode = "cale";
    p.climatologieCorrigee = true;
    p.couverture = {{"couvert", true}, {"ancreCalage", "gin_kankan"}, {"ancreLibelle", "Kankan"}, {"ancrePays", "Guinée"},
                    {"residuGhiMedianPct", 1.234}, {"residuGhiP80Pct", 2.5}};
    c = resumeRessource(p);
    EXPECT_EQ(c["corps"]["provenance"], "Données calées sur la station de Kankan, Guinée");
    // The card rounds residuals to one decimal, 1.234 becoming 1,2. The coverage sheet tested
    // further down shows two decimals, so the two formats are not interchangeable.
    EXPECT_EQ(c["corps"]["residu"], "Écart attendu sur le GHI\u00a0: médiane 1,2\u00a0%, p80 2,5\u00a0%");
    EXPECT_EQ(c["corps"]["note"], "Moyennes mensuelles après correction saisonnière, en kWh/m²/j.");
    // Assigning a new object drops the anchor and the residuals along with the old coverage. That
    // is why the last assertion, back in "cale" mode, gets the bare "Données calées" with no
    // station named.
    p.couverture = {{"couvert", false}};
    p.mode = "brut";
    c = resumeRessource(p);
    // Being outside the domain has the tone "vigilance", whereas an uncertain calibration has
    // "erreur"; the two notices must stay distinguishable.
    EXPECT_EQ(c["avis"]["ton"], "vigilance");
    EXPECT_EQ(c["avis"]["titre"], "Site hors du domaine calé.");
    p.mode = "cale";
    EXPECT_EQ(resumeRessource(p)["corps"]["provenance"], "Données calées");
}

TEST(InspecteurClimatologie, SaisonsEtSequence) {
    // The month 13 is invalid on purpose, and the zero bias tests the sign. The hour count matches
    // the period: 25 years of 365 days plus 6 leap days make 9 131 days, times 24 gives 219 144.
    const njson resume{{"climatologieHep", std::vector<double>(12, 5.0)},
                       {"saisons", {{{"nom", "mousson"}, {"mois", {6, 7, 8, 13}}, {"biais", -0.0423}},
                                    {{"nom", "seche_claire"}, {"mois", {12, 1}}, {"biais", 0}}}},
                       {"heures", {{"type", 219144}}},
                       {"periodes", {{"type", {{"debut", "2001-01"}, {"fin", "2025-12"}}}}}};
    const auto r = inspecteurClimatologie(resume, "p1");
    EXPECT_EQ(r["climatologie"], ojson({{"type", "climatologie"}, {"poignee", "p1"}}));
    // Months become their initials, and 13 becomes "?" instead of being dropped or making the
    // whole inspector fail. The bias is a fraction shown in percent with one decimal: -0.0423
    // gives -4,2. Both sides are ordered JSON, so the order of the keys counts too.
    EXPECT_EQ(r["saisons"][0], ojson({{"libelle", "Mousson"}, {"mois", "J J A ?"}, {"biais", "-4,2\u00a0%"}}));
    // Zero carries an explicit plus sign, so a season without bias lines up with the signed ones.
    EXPECT_EQ(r["saisons"][1]["biais"], "+0,0\u00a0%");
    EXPECT_EQ(r["sequence"]["faits"], "Séquence du 2001-01 au 2025-12, 219\u00a0144 mesures horaires.");
    // An empty climatology array gives a null figure, and the missing season and period keys give
    // an empty list and a null sequence: a partial summary must not throw.
    const auto vide = inspecteurClimatologie(njson{{"climatologieHep", njson::array()}}, "p2");
    EXPECT_TRUE(vide["climatologie"].is_null());
    EXPECT_TRUE(vide["sequence"].is_null());
    EXPECT_TRUE(vide["saisons"].empty());
}

namespace {

// Shared by the sheet and coverage tests. Two nulls are deliberate: the median DNI residual is
// missing while its p80 is present, and the DNI latitude gap is missing while its anchor is
// present. Filling either one removes an edge case checked below.
const njson couvertureKankan{{"localiteNom", "Kankan"},   {"distanceKm", 3.26},        {"celluleLatMin", 10},
                             {"celluleLonMin", -10},      {"memeCellule", true},       {"couvert", true},
                             {"ancreCalage", "gin_kankan"}, {"ancreLibelle", "Kankan"}, {"ancrePays", "Guinée"},
                             {"versionCalage", "calage-v3"}, {"residuGhiMedianPct", 1.5}, {"residuGhiP80Pct", 3.25},
                             {"residuDniMedianPct", nullptr}, {"residuDniP80Pct", 7},  {"dphiGhi", 0.1234},
                             {"ancreDni", "gin_labe"},    {"dphiDni", nullptr}};

}  // namespace

TEST(FicheCouverture, LignesCorrectionEtLimites) {
    const njson saisons{{{"nom", "mousson"}, {"mois", {6, 7, 8, 9}}, {"biais", 0.08}}};
    const njson reserves{{"documentees", true},
                         {"reserves", {{{"cle", "a"}, {"titre", "Relief"}, {"texte", "Pas en altitude."}}}},
                         {"orlenne_version", "o-2"},
                         {"correction_ghi", "Correction du serveur."}};
    const auto f = ficheCouverture(10.38912, -9.30551, couvertureKankan, saisons, reserves);
    // Collecting the labels checks the order of the rows and the absence of unwanted ones at once;
    // the indices used afterwards depend on this list.
    std::vector<std::string> libelles;
    for (const auto& l : f["lignes"]) libelles.push_back(l["libelle"]);
    // Pas de résidus DNI : l'un des deux manque.
    EXPECT_EQ(libelles, (std::vector<std::string>{"Point", "Station de référence (GHI)", "Résidu GHI attendu",
                                                  "Station de référence (DNI)", "Maille de calage"}));
    // Coordinates are cut to four decimals with a decimal comma, 10.38912 giving 10,3891; the
    // comma followed by a space separates latitude from longitude.
    EXPECT_EQ(f["lignes"][0]["valeur"], "10,3891, -9,3055");
    EXPECT_EQ(f["lignes"][0]["note"], "calage-v3");
    EXPECT_EQ(f["lignes"][1]["valeur"], "Kankan, Guinée");
    EXPECT_EQ(f["lignes"][1]["note"], "écart de latitude 0,123°");
    EXPECT_EQ(f["lignes"][2]["valeur"], "médian 1,50 %, p80 3,25 %");
    // With a null latitude gap the "note" key is left out rather than set to null, hence the test
    // with contains.
    EXPECT_FALSE(f["lignes"][3].contains("note"));
    // The sign turns into a letter: a minimum longitude of -10 reads 10° O, without the minus.
    EXPECT_EQ(f["lignes"][4]["valeur"], "10° N, 10° O");
    EXPECT_EQ(f["correction"]["texte"], "Correction du serveur.");
    // The bias of 0.08 is shown as +8,00 %, and k is the factor that undoes it: 1 / (1 + 0.08) =
    // 0.92593, shown as 0,9259. The two must change together.
    EXPECT_EQ(f["correction"]["saisons"][0], ojson({{"libelle", "Mousson"}, {"mois", "J J A S"}, {"biais", "+8,00\u00a0%"},
                                                     {"k", "0,9259"}}));
    EXPECT_EQ(f["serie"]["lignes"][0]["note"], "calée sur Kankan, Guinée");
    EXPECT_EQ(f["limites"]["items"][0]["titre"], "Relief");
    // The trailing space belongs to the expected text. The reference version comes from the
    // reserves and the calibration version from the coverage, so both inputs are needed for this
    // sentence.
    EXPECT_EQ(f["limites"]["sources"], "Sources : référentiel solaire de Guinée o-2, calage calage-v3. ");
    // Réserves non documentées ou absentes : pas de limites ; sans saison, pas de correction.
    const auto g = ficheCouverture(10, -9, couvertureKankan, njson::array(), njson());
    // Whole sections become null, not empty objects, which lets the caller tell "nothing to show"
    // from a section without rows.
    EXPECT_TRUE(g["limites"].is_null());
    EXPECT_TRUE(g["correction"].is_null());
}

TEST(CouvertureCalage, BrutCouvertEtHorsDomaine) {
    const njson resolution{{"localiteNom", "Kankan"}, {"distanceKm", 3.26}, {"celluleLatMin", 10}, {"celluleLonMin", -10}};
    // Le domaine reçu par l'écran : ses mailles vont au schéma avec une
    // couverture, jamais en brut ; la maille du site vient de la résolution.
    const njson domaine{{"cellules", {{{"latMin", 10}, {"lonMin", -10}, {"ancre", "kankan"}}, {{"latMin", 9}, {"lonMin", -10}}}}};
    // The resolution is known but the coverage is null: that combination means "brut", not outside
    // the domain, which requires a coverage saying "couvert" false.
    auto brut = couvertureCalage(10.3, -9.3, njson{{"resolution", resolution}, {"couverture", nullptr}}, njson(), domaine);
    EXPECT_EQ(brut["etat"], "brut");
    EXPECT_EQ(brut["badge"], "Brut");
    EXPECT_NE(brut["lignes"][0]["texte"].get<std::string>().find("Kankan (3,3 km du site)"), std::string::npos);
    // The domain passed in has two cells, yet "cellules" is empty here because the state is raw;
    // the site's own cell is still drawn.
    EXPECT_EQ(brut["schema"], ojson::parse(R"({"type":"schemaCouverture","latitudeDeg":10.3,"longitudeDeg":-9.3,
        "cellules":[],"celluleSite":{"latMin":10,"lonMin":-10}})"));
    EXPECT_TRUE(brut["fiche"].is_null());

    const auto couvert =
        couvertureCalage(10.3, -9.3, njson{{"resolution", resolution}, {"couverture", couvertureKankan}}, njson(), domaine);
    EXPECT_EQ(couvert["etat"], "couvert");
    EXPECT_EQ(couvert["badge"], "Couvert");
    EXPECT_EQ(couvert["sources"], "Résolution et correction servies par le référentiel MERIVO-3 ; version de calage calage-v3.");
    EXPECT_FALSE(couvert["fiche"].is_null());
    // The second cell has no anchor, and it comes out without the key rather than with a null one.
    EXPECT_EQ(couvert["schema"]["cellules"], ojson::parse(R"([{"latMin":10,"lonMin":-10,"ancre":"kankan"},{"latMin":9,"lonMin":-10}])"));
    // Domaine encore en chargement : le schéma se dessine sans ses mailles.
    EXPECT_EQ(couvertureCalage(10.3, -9.3, njson{{"resolution", resolution}, {"couverture", couvertureKankan}}, njson(), njson())
                  ["schema"]["cellules"],
              ojson::array());

    // Starts from the covered fixture and flips one flag, so the change of state can come from
    // nothing else. "memeCellule" is still true here, which selects the first wording; it is set
    // to false further down to reach the second.
    njson hors = couvertureKankan;
    hors["couvert"] = false;
    auto r = couvertureCalage(10.3, -9.3, njson{{"resolution", resolution}, {"couverture", hors}}, njson(), domaine);
    EXPECT_EQ(r["etat"], "hors_domaine");
    EXPECT_EQ(r["lignes"].size(), 3u);
    EXPECT_NE(r["lignes"][0]["texte"].get<std::string>().find("n'appartient pas au domaine"), std::string::npos);
    EXPECT_TRUE(r["lignes"][1]["fort"]);
    EXPECT_TRUE(r["fiche"].is_null());
    hors["memeCellule"] = false;
    hors.erase("versionCalage");
    r = couvertureCalage(10.3, -9.3, njson{{"resolution", resolution}, {"couverture", hors}}, njson(), njson());
    EXPECT_NE(r["lignes"][0]["texte"].get<std::string>().find("Aucun point du référentiel"), std::string::npos);
    // Without a calibration version the sentence keeps its shape and shows "?", rather than
    // failing on the erased key.
    EXPECT_NE(r["sources"].get<std::string>().find("version de calage ?."), std::string::npos);
}

namespace {

class CommandesFigures : public ::testing::Test {
protected:
    // Goes through the real command table, with the arguments serialized to text, so that argument
    // checks and error paths are tested along with the drawing.
    CommandesFigures() : services(dossier.chemin()) { enregistrerToutesLesCommandes(table, services); }
    // Returns the whole envelope, holding "ok" or "erreur", because the refusal tests need the
    // error. Callers that index "ok" on a refused command get a null, and the failure then shows
    // up at their next access.
    njson appeler(const std::string& commande, const njson& args) {
        return table.appeler(njson{{"commande", commande}, {"args", args}}.dump(), {"main", origineApplication}, services);
    }
    // Declaration order matters: the services are built from the folder's path, so the folder must
    // come first, and it is destroyed after them.
    essai::DossierEssai dossier;
    Services services;
    TableCommandes table;
};

}  // namespace

// The handle returned by the capsule command is the link between the calls: it is passed to the
// drawing command and to the inspector, which find the data from it.
TEST_F(CommandesFigures, DessinerLesFiguresDUneCapsuleDeLaBase) {
    const auto c = appeler("ressource.capsuleSousPrefecture", {{"pcode", "GN00100101"}, {"mode", "cale"}})["ok"];
    const auto climatologie = appeler("figures.dessiner", {{"figure", {{"type", "climatologie"}, {"poignee", c["poignee"]}}}, {"largeur", 400}})["ok"];
    EXPECT_EQ(climatologie["svg"].size(), 1u);
    EXPECT_NE(climatologie["svg"][0].get<std::string>().find("width=\"400\""), std::string::npos);
    // No width is given here, so the 600 expected below is the default.
    const auto profil = appeler("figures.dessiner", {{"figure", {{"type", "moisHeure"}, {"poignee", c["poignee"]}}}})["ok"];
    EXPECT_NE(profil["svg"][0].get<std::string>().find("width=\"600\""), std::string::npos);
    const auto carte = appeler("ressource.carte", {{"pcode", "GN00100101"}, {"calee", true}, {"avecDetail", true}})["ok"];
    EXPECT_EQ(carte["corps"]["provenance"], "Données calées sur 5 stations au sol");
    // The card's "barres" is itself a figure description and is sent back unchanged, so its shape
    // must remain one that the drawing command accepts.
    const auto barres = appeler("figures.dessiner", {{"figure", carte["corps"]["barres"]}, {"largeur", 300}})["ok"];
    EXPECT_NE(barres["svg"][0].get<std::string>().find("<title>août : 4,20 kWh/m²/j</title>"), std::string::npos);
    const auto inspecteur = appeler("ressource.inspecteur", {{"poignee", c["poignee"]}})["ok"];
    EXPECT_EQ(inspecteur["saisons"].size(), 12u);
    EXPECT_EQ(inspecteur["sequence"]["figure"]["type"], "moisHeure");

    // La carte d'un point s'écrit de ce que l'écran lui donne : ses valeurs
    // (barres comprises), son mode et la couverture de son verdict.
    const njson kankan{{"couvert", false}};
    const auto point = appeler("ressource.carte", {{"latitudeDeg", 9.5}, {"longitudeDeg", -13.25}, {"valeurs", njson(std::vector<double>(12, 5.5))},
                                                  {"mode", "brut"}, {"couverture", kankan}})["ok"];
    EXPECT_EQ(point["avis"]["titre"], "Site hors du domaine calé.");
    EXPECT_EQ(point["corps"]["lignes"][2]["valeur"], "janvier (5,50)");
    // This point has no capsule behind it: the bars must carry their own values, or the drawing
    // would have nothing to read the 5,50 from.
    const auto barresPoint = appeler("figures.dessiner", {{"figure", point["corps"]["barres"]}, {"largeur", 300}})["ok"];
    EXPECT_NE(barresPoint["svg"][0].get<std::string>().find("<title>mars : 5,50 kWh/m²/j</title>"), std::string::npos);
    EXPECT_EQ(appeler("ressource.carte", {{"latitudeDeg", 9.5}, {"longitudeDeg", -13.25}, {"enCours", true}})["ok"]["corps"]["etat"],
              "etablissement");
    // La section de couverture et son schéma, de même, sans serveur.
    const auto couverture =
        appeler("ressource.couverture", {{"latitudeDeg", 9.5}, {"longitudeDeg", -13.25},
                                         {"verdict", {{"resolution", {{"localiteNom", "Boffa"}, {"celluleLatMin", 9}, {"celluleLonMin", -14}}},
                                                      {"couverture", nullptr}}}})["ok"];
    EXPECT_EQ(couverture["etat"], "brut");
    const auto schema = appeler("figures.dessiner", {{"figure", couverture["schema"]}})["ok"];
    EXPECT_EQ(schema["svg"].size(), 1u);
    // A null coverage inside the verdict was accepted above, but a missing verdict is refused, and
    // the error names the argument at fault.
    EXPECT_EQ(appeler("ressource.couverture", {{"latitudeDeg", 9.5}, {"longitudeDeg", -13.25}})["erreur"]["chemin"], "args.verdict");

    // Une source mal formée est refusée par la table ; une poignée jamais servie aussi.
    EXPECT_EQ(appeler("figures.dessiner", {{"figure", {{"type", "inconnue"}}}})["erreur"]["chemin"], "args.figure.type");
    EXPECT_EQ(appeler("figures.dessiner", {{"figure", {{"type", "climatologie"}}}})["erreur"]["chemin"], "args.figure.poignee");
    // This source is well formed, with type and handle present, so it gets past the shape check
    // and fails on the lookup: the test reads a code, not an argument path.
    EXPECT_EQ(appeler("figures.dessiner", {{"figure", {{"type", "climatologie"}, {"poignee", "point|true|1|2"}}}})["erreur"]["code"],
              "CAPSULE_INCONNUE");
    EXPECT_TRUE(appeler("ressource.inspecteur", {{"poignee", "n'importe quoi"}}).contains("erreur"));
}

namespace {

// Le fichier de ressource d'une sous-préfecture, bâti en tâche de fond par
// l'étude tenue : ses fichiers horaires peuvent être dits absents, pour le
// voir échouer.
class CarteSousPrefecture : public ::testing::Test {
protected:
    // The reader consults "absents" at each call, so a test can make the files appear without
    // rebuilding the services. When the flag is set it answers nullopt; otherwise it passes the
    // path on to the embedded reader.
    CarteSousPrefecture()
        : services(dossier.chemin(), {}, [this, embarque = lecteurHoraireEmbarque()](std::string_view chemin) {
              return absents ? std::nullopt : embarque(chemin);
          }) {
        enregistrerToutesLesCommandes(table, services);
    }
    // The failure is not fatal: the test goes on with a null, and the message quotes the start of
    // the response, cut to 400 characters, to show the cause.
    njson ok(const std::string& commande, const njson& args) {
        auto r = table.appeler(njson{{"commande", commande}, {"args", args}}.dump(), {"main", origineApplication}, services);
        EXPECT_TRUE(r.contains("ok")) << commande << " : " << r.dump().substr(0, 400);
        return r["ok"];
    }
    njson choisir(bool calee) {
        return ok("parcours.modifier", {{"chemin", "ressource.sousPrefecture"}, {"valeur", {{"pcode", "GN00100102"}, {"calee", calee}}}});
    }
    // What "choisir" returns is a snapshot taken while the build may still be running. The state
    // must be read again after the wait to see the outcome.
    njson auRepos() {
        services.etudes.minireseau().attendreRepos();
        return ok("parcours.etat", njson::object());
    }
    // La carte telle que l'étape du site la demande : la sous-préfecture, et
    // de la projection de l'étude le mode et l'état de son fichier.
    njson carte(const njson& p) {
        const auto& r = p["ressource"];
        return ok("ressource.carte", {{"pcode", p["etude"]["ressource"]["sousPrefecture"]["pcode"]},
                                      {"calee", p["etude"]["ressource"]["sousPrefecture"]["calee"]},
                                      {"mode", r["mode"]},
                                      {"enCours", r["enCours"]},
                                      {"erreur", r["erreur"].is_null() ? njson() : r["erreur"]["message"]}});
    }
    // Atomic because the test thread writes it while the background build may read it. Declared
    // before the services, it also outlives them, so the reader's lambda never sees it destroyed.
    std::atomic<bool> absents{true};
    essai::DossierEssai dossier;
    Services services;
    TableCommandes table;
};

}  // namespace

// La sous-préfecture calée au calage incertain : ni ses chiffres, ni son badge,
// ni l'avis du calage tant que son fichier n'est pas établi ; son échec se dit
// avec sa cause ; établi, le mode de l'étude fait la carte.
TEST_F(CarteSousPrefecture, EtablissementEchecPuisModeDeLEtude) {
    auto p = choisir(true);
    ASSERT_EQ(p["ressource"]["route"], "sous-prefecture");
    ASSERT_EQ(p["ressource"]["enCours"], true);
    // The choice asked for calibration, but the study still reports "brut": the mode follows the
    // established file, not the request.
    EXPECT_EQ(p["ressource"]["mode"], "brut");
    auto c = carte(p);
    // Comparing the whole body, not just its state, proves that no figure, badge or provenance
    // slips in beside the waiting text.
    EXPECT_EQ(c["corps"], njson::parse(R"({"etat":"etablissement","texte":"Établissement de la ressource…"})"));
    EXPECT_TRUE(c["avis"].is_null()) << c["avis"].dump();

    p = auRepos();
    ASSERT_EQ(p["ressource"]["enCours"], false);
    ASSERT_TRUE(p["ressource"]["erreur"].is_object()) << p["ressource"].dump();
    const auto cause = p["ressource"]["erreur"]["message"].get<std::string>();
    EXPECT_NE(cause.find("404"), std::string::npos) << cause;
    c = carte(p);
    EXPECT_EQ(c["corps"]["etat"], "erreur");
    EXPECT_EQ(c["corps"]["texte"], "La ressource n'a pas pu être établie\u00a0: " + cause);
    EXPECT_TRUE(c["avis"].is_null()) << c["avis"].dump();

    // Flipped after the wait, when the failed build is over, so that the following builds are the
    // ones that find their files.
    absents = false;
    // Raw comes first, calibrated second: the first pass really changes the choice left by the
    // failure, and the last one leaves in "c" the calibrated card that the final assertion reads.
    for (const bool calee : {false, true}) {
        choisir(calee);
        p = auRepos();
        ASSERT_TRUE(p["ressource"]["erreur"].is_null()) << p["ressource"].dump();
        ASSERT_EQ(p["ressource"]["mode"], calee ? "cale" : "brut");
        c = carte(p);
        EXPECT_EQ(c["corps"]["etat"], "figures");
        EXPECT_EQ(c["corps"]["mode"], p["ressource"]["mode"]);
        EXPECT_EQ(c["avis"].is_null(), !calee) << c["avis"].dump();
    }
    EXPECT_EQ(c["avis"]["titre"], "Calage incertain sur ce site.");
}

// The comparison ignores case, so ".SVG" is kept as typed. A different extension is completed, not
// replaced: "a.png" becomes "a.png.svg". Without a filter there is no extension to add and the
// path is returned unchanged.
TEST(Dialogues, ExtensionCompleteeSeulementSiAbsente) {
    const std::vector<FiltreDialogue> svg{{"Image SVG", {"svg"}}};
    EXPECT_EQ(completerExtension("/tmp/a", svg), "/tmp/a.svg");
    EXPECT_EQ(completerExtension("/tmp/a.SVG", svg), "/tmp/a.SVG");
    EXPECT_EQ(completerExtension("/tmp/a.png", svg), "/tmp/a.png.svg");
    EXPECT_EQ(completerExtension("/tmp/a", {}), "/tmp/a");
}
