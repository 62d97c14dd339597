// Le document d'une étude de mini-réseau : défauts, absent distinct de null,
// axes comptés avant d'allouer, partage, monnaie, durée, signature du suivi.
#include <gtest/gtest.h>

#include <chrono>

#include "commun/erreurs.h"
#include "commun/schema.h"
#include "commun/uuid.h"
#include "etudes/etude_minireseau.h"
#include "etudes/suivi_modifications.h"

using namespace merivo;
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {
// Comparaison sans égard à l'ordre des membres.
json sansOrdre(const ojson& o) { return json::parse(o.dump()); }
}  // namespace

// A default study is written without its three optional blocks, and normaliser is what adds
// partage with a fresh uid. Later calls must keep that uid.
TEST(EtudeMinireseau, DefautsSansMembresFacultatifsPuisPartageNormalise) {
    const auto j = versJson(etudeMinireseauParDefaut());
    for (const char* absent : {"groupe", "economie", "partage"}) EXPECT_FALSE(j.contains(absent)) << absent;
    // The keys are gathered in written order, so this also fixes the layout of the saved document.
    // Sorting them by name would put "champ" first and fail here.
    std::vector<std::string> ordre;
    for (auto& [cle, _] : j.items()) ordre.push_back(cle);
    EXPECT_EQ(ordre, (std::vector<std::string>{"site", "ressource", "horizon", "champ", "plan", "charge", "stockage",
                                               "grille", "cible", "selection", "monnaie", "echellesCharge"}));
    EXPECT_EQ(sansOrdre(j["site"]), json::parse(R"({"nom":"","latitudeDeg":null,"longitudeDeg":null})"));
    EXPECT_EQ(sansOrdre(j["selection"]), json::parse(R"({"coutParKwc":5160000,"coutParKwhUtile":2150000,"margeCransRecommandation":1})"));
    EXPECT_EQ(sansOrdre(j["grille"]), json::parse(R"({"champ":{"min":70,"max":150,"pas":10},"stockage":{"min":150,"max":550,"pas":50},"auto":true})"));
    EXPECT_EQ(j["monnaie"], "GNF");

    const auto e = normaliser(etudeMinireseauParDefaut());
    ASSERT_TRUE(e.partage);
    EXPECT_TRUE(estUuid(e.partage->uid));
    // In a UUID's text, index 14 follows eight digits, a dash, four digits and a dash. It holds
    // the version, and 4 means randomly drawn.
    EXPECT_EQ(e.partage->uid[14], '4');
    EXPECT_FALSE(e.partage->confidentielle);
    // Calling it again on a study that already has partage must not draw another uid, or the same
    // study would change identity.
    EXPECT_EQ(assurerPartage(e).partage->uid, e.partage->uid);
    const auto c = fixerConfidentialite(e, true);
    EXPECT_EQ(c.partage->uid, e.partage->uid);
    EXPECT_TRUE(c.partage->confidentielle);
    // This study has no partage yet, so setting the confidentiality has to create the block and
    // its uid, even when the value is false.
    EXPECT_TRUE(estUuid(fixerConfidentialite(etudeMinireseauParDefaut(), false).partage->uid));
    EXPECT_NE(nouvelUuid(), nouvelUuid());
}

TEST(EtudeMinireseau, ValeursAxe) {
    struct Cas {
        PlageGrille plage;
        std::vector<double> attendu;
    };
    // The upper bound is included only when a step lands on it: from 70 by 10, a maximum of 155
    // still ends at 150. A zero step, reversed bounds or a missing bound give an empty axis rather
    // than an error, and equal bounds give one value.
    const std::vector<Cas> cas{
        {{70, 150, 10}, {70, 80, 90, 100, 110, 120, 130, 140, 150}},
        {{70, 155, 10}, {70, 80, 90, 100, 110, 120, 130, 140, 150}},
        {{70, 150, 0}, {}},
        {{150, 70, 10}, {}},
        {{std::nullopt, 150, 10}, {}},
        {{5, 5, 1}, {5}},
    };
    for (const auto& c : cas) EXPECT_EQ(valeursAxe(c.plage), c.attendu);
    // Un axe démesuré est refusé avant d'allouer quoi que ce soit.
    const auto debut = std::chrono::steady_clock::now();
    try {
        // These bounds ask for about 1e18 values, so the count has to come from the bounds and the
        // step, not from filling a vector and measuring it.
        valeursAxe({0, 1e15, 1e-3});
        ADD_FAILURE() << "axe démesuré accepté";
    } catch (const ErreurMinireseau& e) {
        EXPECT_EQ(e.code(), "GRILLE_INVALIDE");
        EXPECT_NE(std::string(e.what()).find("au plus 200"), std::string::npos) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - debut, std::chrono::seconds(1));
    // Both ends count, so 0 to 199 by 1 makes exactly 200 values: the limit itself is still
    // accepted.
    EXPECT_EQ(valeursAxe({0, 199, 1}).size(), 200u);
}

// A price is replaced only while it equals the default of the current currency, and it then takes
// the default listed for the new one: 5160000 GNF becomes 552 EUR and comes back as 5160000. No
// exchange rate is applied to a typed price.
TEST(EtudeMinireseau, ChangementDeMonnaieNeConvertitQueLesDefauts) {
    auto e = changerMonnaie(etudeMinireseauParDefaut(), "EUR");
    EXPECT_EQ(e.selection.coutParKwc, 552);
    EXPECT_EQ(e.selection.coutParKwhUtile, 230);
    e.selection.coutParKwhUtile = 231;
    e = changerMonnaie(e, "GNF");
    EXPECT_EQ(e.selection.coutParKwc, 5160000);
    EXPECT_EQ(e.selection.coutParKwhUtile, 231);  // saisi : gardé tel quel
    EXPECT_EQ(e.monnaie, "GNF");
    auto f = etudeMinireseauParDefaut();
    f.monnaie = "EUR";
    // One unit away from the default of 552 is enough to count as typed, so 553 keeps its number
    // although the currency changes.
    f.selection.coutParKwc = 553;
    EXPECT_EQ(changerMonnaie(f, "GNF").selection.coutParKwc, 553);
    EXPECT_THROW(changerMonnaie(f, "JPY"), ErreurEntree);
    // Les prix de l'installation autonome sortent de la même table.
    EXPECT_EQ(pv::convertirPrixDefaut(830, pv::ClePrix::kwcInstalle, "EUR", "XOF"), 540000);
}

// Lengthening repeats the last growth factor and shortening cuts the tail, which keeps one factor
// per year of the horizon.
TEST(EtudeMinireseau, NouvelleDureeBorneeAvantAllocation) {
    auto e = etudeMinireseauParDefaut();
    e.charge.croissance.facteurParAnnee = {1, 1.1};
    e = changerDuree(e, 4);
    EXPECT_EQ(e.charge.croissance.facteurParAnnee, (std::vector<double>{1, 1.1, 1.1, 1.1}));
    EXPECT_EQ(e.horizon.annees, 4);
    // Each call from here on starts again from the four-year study, as the result is not stored
    // back in e. Rounding half to even would give 2 here.
    EXPECT_EQ(changerDuree(e, 2.5).horizon.annees, 3);  // arrondi comme Math.round
    // A negative duration is brought up to one year, so the list of factors keeps its first value
    // and is never left empty.
    EXPECT_EQ(changerDuree(e, -3).charge.croissance.facteurParAnnee, (std::vector<double>{1}));
    EXPECT_EQ(changerDuree(e, 2).charge.croissance.facteurParAnnee, (std::vector<double>{1, 1.1}));
    try {
        // One factor per year would mean 1e12 doubles, about 8 TB, hence a refusal before the list
        // is resized.
        changerDuree(e, 1e12);
        ADD_FAILURE() << "durée démesurée acceptée";
    } catch (const ErreurMinireseau& x) {
        EXPECT_EQ(x.code(), "HYPOTHESES_INVALIDES");
        EXPECT_NE(std::string(x.what()).find("borne de 100"), std::string::npos) << x.what();
    }
}

// The signature is a text in two halves around a bar, with etatRapport in the second. Two memories
// with equal signatures count as unchanged.
TEST(EtudeMinireseau, SignatureIgnoreCeQueLaResolutionEcrit) {
    MemoireMinireseau m;
    EXPECT_EQ(signatureMemoire(m), "null|null");
    m.etatRapport = ojson{{"briques", ojson::array()}};
    EXPECT_EQ(signatureMemoire(m), "null|{\"briques\":[]}");
    m.etatRapport.reset();

    auto e = normaliser(etudeMinireseauParDefaut());
    e.ressource.sousPrefecture = SousPrefectureChoisie{"GN00100101", true};
    m.surface = e;
    const auto base = signatureMemoire(m);
    auto r = e;
    // These fields are filled while the resource is being resolved, and texteLu while a file is
    // read. If they entered the signature, merely opening a study would make it look modified.
    r.ressource.editionId = "edition";
    r.ressource.serieClimatologie = "serie";
    r.ressource.serieSol = "sol";
    r.ressource.couverture = ojson{{"couvert", true}};
    r.fichierTavik.texteLu = std::make_shared<const std::string>("texte");
    m.surface = r;
    EXPECT_EQ(signatureMemoire(m), base);
    // A stored result and the current step are left out of the signature too.
    m.resultatRange = ResultatRange{};
    m.etapeActive = "charge";
    EXPECT_EQ(signatureMemoire(m), base);
    // Unlike the resolved fields, calee is part of the user's choice, so flipping it must change
    // the signature.
    r.ressource.sousPrefecture->calee = false;
    m.surface = r;
    EXPECT_NE(signatureMemoire(m), base);
}

TEST(EtudeMinireseau, RelectureDuDocument) {
    auto e = normaliser(etudeMinireseauParDefaut());
    // Some members are an optional inside an optional. An empty inner one is written as null, as
    // consoDemiChargeLh shows, while {} leaves the member out of the JSON altogether.
    e.groupe = GroupeMinireseau{std::nullopt, 0, 1, std::optional<double>{}, {}, 1.5, {}, std::optional<std::string>{"x"}};
    e.economie = EconomieMinireseau{0.08, std::nullopt, std::nullopt, std::nullopt};
    e.stockage.puissanceChargeMaxKw = 40;
    const auto j = versJson(e);
    EXPECT_EQ(sansOrdre(j["groupe"]), json::parse(R"({"puissanceKw":null,"chargeMinimale":0,"disponibilite":1,
        "consoDemiChargeLh":null,"prixLitreCarburant":1.5,"facteurEmissionSource":"x"})"));
    EXPECT_EQ(versJson(etudeMinireseauDepuisJson(json::parse(j.dump()))), j);

    // Défauts de lecture d'un fichier ancien.
    json ancien = json::parse(j.dump());
    // The reading defaults are not those of a new study: a file without monnaie is read as USD,
    // whereas etudeMinireseauParDefaut gives GNF.
    for (const char* m : {"plan", "monnaie"}) ancien.erase(m);
    ancien["ressource"].erase("couverture");
    ancien["ressource"].erase("sousPrefecture");
    const auto lu = etudeMinireseauDepuisJson(ancien);
    EXPECT_EQ(lu.plan, (PlanCapteursMinireseau{false, 0, 0.35, 0.2}));
    EXPECT_EQ(lu.monnaie, "USD");
    EXPECT_FALSE(lu.ressource.sousPrefecture);

    // Un bloc économique mal formé disparaît ; le reste se lit.
    json eco = json::parse(j.dump());
    eco["economie"]["opexAnnuel"] = "beaucoup";
    EXPECT_FALSE(etudeMinireseauDepuisJson(eco).economie);

    struct Refus {
        const char* pointeur;
        json valeur;
        const char* chemin;
    };
    // Each case spoils one member: eleven months, a null where only absence is allowed, a number
    // given as text, an unknown convention, a malformed uid. Unlike the economic block, these stop
    // the reading.
    const std::vector<Refus> refus{
        {"/charge/facteurParMois", json(std::vector<double>(11, 1)), "surface.charge.facteurParMois"},
        {"/stockage/puissanceChargeMaxKw", nullptr, "surface.stockage.puissanceChargeMaxKw"},
        {"/cible/lpsp", "0.02", "surface.cible.lpsp"},
        {"/champ/conventionPr", "autre", "surface.champ.conventionPr"},
        {"/partage/uid", "pas un uuid", "surface.partage.uid"},
    };
    for (const auto& r : refus) {
        json k = json::parse(j.dump());
        // The block is rebuilt with its confidentielle so that the uid set just below is the only
        // thing wrong in it.
        if (std::string(r.pointeur) == "/partage/uid") k["partage"] = {{"uid", "x"}, {"confidentielle", false}};
        k[json::json_pointer(r.pointeur)] = r.valeur;
        try {
            etudeMinireseauDepuisJson(k);
            ADD_FAILURE() << r.pointeur;
        } catch (const JsonNonConforme& x) {
            // The path must name the exact member at fault, starting from "surface", the root used
            // when the caller passes none.
            EXPECT_EQ(x.chemin(), r.chemin) << x.attendu();
        }
    }
}
