#include <gtest/gtest.h>

#include <cmath>

#include "pv/evaluation.h"
#include "ressource/transposition.h"

namespace {

using namespace merivo::pv;
using nlohmann::json;

// Aucun nombre non fini ne doit atteindre le JSON envoyé à la vue.
bool toutFini(const json& j) {
    if (j.is_number_float()) return std::isfinite(j.get<double>());
    if (j.is_structured())
        for (auto& v : j)
            if (!toutFini(v)) return false;
    return true;
}

RessourcePv ressource(double hep, std::optional<TemperaturesSite> t = std::nullopt) {
    RessourcePv r;
    r.hepParMois = std::vector<double>(12, hep);
    r.temperatures = t;
    r.mode = "cale";
    return r;
}

TEST(EvaluationPvChamp, SansRessourceLesSaisiesSontEnVigueur) {
    auto s = saisiePvChampParDefaut();
    auto e = evaluerPvChamp(s);
    EXPECT_FALSE(e.hseParMoisPlan.has_value());
    EXPECT_EQ(e.hseMoyenne, 5.2);
    EXPECT_EQ(e.tMinC, 15);
    EXPECT_EQ(e.tMaxC, 40);
    const auto& c = std::get<ConfigurationStrings>(e.conception);
    EXPECT_EQ(c.nombreStrings, 5);
    EXPECT_EQ(c.modulesParString, 21);
    EXPECT_EQ(c.nombreOnduleurs, 2);
    EXPECT_EQ(std::get<std::int64_t>(e.modulesPourCible), 91);
    EXPECT_DOUBLE_EQ(e.pertes.productibleAnnuelKwh, 57.75 * 5.2 * 365 * e.pertes.prReel);
    ASSERT_TRUE(e.nomenclature.has_value());
    EXPECT_EQ(e.nomenclature->protections[0].calibre, "20 A / 1066 V");

    auto j = json(versJson(e, s));
    EXPECT_TRUE(j["rendement"]["productionMensuelleKwh"].is_null());
    EXPECT_DOUBLE_EQ(j["rendement"]["productionSansPertesKwh"].get<double>(), 57.75 * 5.2 * 365);
    EXPECT_NEAR(j["rendement"]["cascade"][9]["apresKwh"].get<double>(), e.pertes.productibleAnnuelKwh, 1e-6);
    EXPECT_FALSE(j.contains("indisponible"));
    EXPECT_TRUE(toutFini(j));
}

TEST(EvaluationPvChamp, RessourceServieAuPoint) {
    auto s = saisiePvChampParDefaut();
    s.site.latitudeDeg = 10;
    s.site.longitudeDeg = -12;
    s.ressource = ressource(5, TemperaturesSite{12.5, 42});
    s.module.gammaPmaxPctParC = -0.35;
    auto e = evaluerPvChamp(s);
    merivo::PlanPoaPv plan{10, 10, 0, std::nullopt, std::nullopt};
    const auto attendu = merivo::hseAuPlan(std::vector<double>(12, 5), plan);
    EXPECT_EQ(*e.hseParMoisPlan, attendu);
    // Moyenne simple des douze mois, sans poids des jours (février pèse
    // autant que janvier) ; la production annuelle en sort, × 365.
    double somme = 0;
    for (double v : attendu) somme += v;
    EXPECT_DOUBLE_EQ(e.hseMoyenne, somme / 12);
    const auto& conception = std::get<ConfigurationStrings>(e.conception);
    EXPECT_DOUBLE_EQ(e.pertes.productibleAnnuelKwh, conception.puissanceDcKwc * (somme / 12) * e.pertes.prReel * 365);
    EXPECT_EQ(e.tMinC, 12.5);
    EXPECT_EQ(e.tMaxC, 42);
    EXPECT_TRUE(e.temperaturesServies);
    // Les saisies restent dans le document, inchangées.
    EXPECT_EQ(s.temperaturesSaisies.tMinC, 15);
    EXPECT_EQ(s.hseMoyenneSaisie, 5.2);
    const auto& c = std::get<ConfigurationStrings>(e.conception);
    EXPECT_DOUBLE_EQ(*e.borneTemperature, 0.35 / 100 * (c.tCellMaxC - 25));
    auto j = json(versJson(e, s));
    EXPECT_EQ(j["rendement"]["productionMensuelleKwh"].size(), 12u);

    // Latitude australe : transposition refusée, valeurs horizontales gardées.
    s.site.latitudeDeg = -5;
    EXPECT_EQ(*evaluerPvChamp(s).hseParMoisPlan, std::vector<double>(12, 5));
}

// Module de 0 Wc ou données qui rendent un compte non fini : la conception est
// indisponible avec son motif, le document garde la valeur saisie.
TEST(EvaluationPvChamp, ConceptionIndisponible) {
    struct Cas {
        void (*modifier)(SaisiePvChamp&);
        const char* motif;
    } cas[] = {
        {[](SaisiePvChamp& s) { s.module.puissanceCreteW = 0; }, "puissance de module invalide (Wc <= 0)"},
        {[](SaisiePvChamp& s) { s.module.iscA = 0; }, "nombre de strings par MPPT non calculable (résultat infini)"},
        {[](SaisiePvChamp& s) { s.onduleur.nombreMppt = 0; }, "nombre d'onduleurs non calculable (résultat infini)"},
    };
    for (auto& k : cas) {
        auto s = saisiePvChampParDefaut();
        s.module.gammaPmaxPctParC = -0.4;
        k.modifier(s);
        auto e = evaluerPvChamp(s);
        ASSERT_TRUE(std::holds_alternative<Indisponible>(e.conception)) << k.motif;
        EXPECT_EQ(std::get<Indisponible>(e.conception).motif, k.motif);
        EXPECT_FALSE(e.nomenclature.has_value());
        EXPECT_TRUE(e.borneTemperature.has_value());
        auto j = json(versJson(e, s));
        EXPECT_TRUE(j["conception"].is_null());
        EXPECT_EQ(j["indisponible"]["motif"], k.motif);
        EXPECT_TRUE(j["nomenclature"].is_null());
        EXPECT_TRUE(j["pertes"]["productibleAnnuelKwh"].is_null());
        EXPECT_EQ(j["comportementTemperature"]["tCellMaxC"], 71.25);
        EXPECT_NEAR(j["pertes"]["prReel"].get<double>(), 0.7866, 5e-5);
        EXPECT_TRUE(toutFini(j));
    }
    auto s = saisiePvChampParDefaut();
    s.module.puissanceCreteW = 0;
    EXPECT_EQ(json(versJson(s))["module"]["puissanceCreteW"], 0);
    EXPECT_TRUE(std::holds_alternative<Indisponible>(evaluerPvChamp(s).modulesPourCible));
}

TEST(EvaluationPvAutonome, ValeursEtDimensionnement) {
    auto s = saisiePvAutonomeParDefaut();
    auto e = evaluerPvAutonome(s);
    EXPECT_FALSE(e.dimensionnement.has_value());  // pas encore de ressource
    EXPECT_DOUBLE_EQ(e.bilan.energieJourKwh, 1.8);

    s.ressource = ressource(4.5);
    s.ressource->hepParMois[2] = 4.6;
    e = evaluerPvAutonome(s);
    const auto& r = std::get<ResultatDimensionnementPvAutonome>(*e.dimensionnement);
    EXPECT_EQ(r.nombreModules, 2);
    EXPECT_DOUBLE_EQ(r.puissanceChampKwc, 1.1);
    EXPECT_EQ(*e.facteursPlan, std::vector<double>(12, 1.0));  // pas de point : horizontale
    auto j = json(versJson(e, s));
    EXPECT_EQ(j["synthese"]["moisDeficit"].size(), 0u);
    EXPECT_EQ(j["synthese"]["moisSerre"], 0);  // le premier des mois les plus faibles
    EXPECT_NEAR(j["synthese"]["margeMoisSerre"].get<double>(), 1.1 * 4.5 * 0.75 / (1.8 + 1.1125 / 9) - 1, 1e-12);
    EXPECT_NEAR(j["synthese"]["consommationAnnuelleKwh"].get<double>(), 1.8 * 365, 1e-9);
    EXPECT_TRUE(toutFini(j));

    // Point posé : facteurs du plan L / H.
    s.site.latitudeDeg = 10;
    s.site.longitudeDeg = -12;
    e = evaluerPvAutonome(s);
    EXPECT_EQ((*e.facteursPlan)[0], (*e.hseParMoisPlan)[0] / 4.5);
    EXPECT_GT((*e.facteursPlan)[0], 1);

    s.appareils.clear();
    EXPECT_FALSE(evaluerPvAutonome(s).dimensionnement.has_value());
}

TEST(EvaluationPvAutonome, EnsoleillementNulDonneUnRefusMotive) {
    auto s = saisiePvAutonomeParDefaut();
    s.ressource = ressource(4.5);
    s.ressource->hepParMois[6] = 0;
    auto e = evaluerPvAutonome(s);
    ASSERT_TRUE(e.dimensionnement.has_value());
    EXPECT_EQ(std::get<Indisponible>(*e.dimensionnement).motif, "nombre de modules non calculable (résultat infini)");
    auto j = json(versJson(e, s));
    EXPECT_TRUE(j["dimensionnement"].is_null());
    EXPECT_EQ(j["indisponible"]["motif"], "nombre de modules non calculable (résultat infini)");
    EXPECT_TRUE(toutFini(j));

    s.ressource->hepParMois[6] = 4.5;
    s.moduleWc = 0;
    EXPECT_EQ(std::get<Indisponible>(*evaluerPvAutonome(s).dimensionnement).motif,
              "puissance de module invalide (Wc <= 0)");
}

}  // namespace
