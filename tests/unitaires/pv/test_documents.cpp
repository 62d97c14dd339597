#include <gtest/gtest.h>

#include "commun/erreurs.h"
#include "pv/documents.h"

namespace {

using namespace merivo::pv;
using nlohmann::json;

TEST(DocumentsPv, AutonomeParDefaut) {
    auto j = versJson(saisiePvAutonomeParDefaut());
    const auto attendu = json::parse(R"({
      "site": {"nom": "", "latitudeDeg": null, "longitudeDeg": null},
      "plan": {"inclinaisonDeg": 10, "orientationDeg": 0},
      "ressource": null,
      "appareils": [
        {"nom": "Éclairage", "puissanceW": 15, "heuresParJour": 5, "quantite": 4, "moment": "soir"},
        {"nom": "Réfrigérateur", "puissanceW": 150, "heuresParJour": 10, "quantite": 1, "moment": "jour_nuit"}],
      "joursAutonomie": 1, "batterie": "lithium", "moduleWc": 550, "monnaie": "GNF",
      "couts": {"kwcInstalle": 7740000, "kwhBatterie": 3440000, "onduleurParKw": 2580000, "kwhEvite": 3440}
    })");
    EXPECT_EQ(json(j), attendu);
    // Ordre des membres du document.
    std::vector<std::string> cles;
    for (auto& [k, v] : j.items()) cles.push_back(k);
    EXPECT_EQ(cles, (std::vector<std::string>{"site", "plan", "ressource", "appareils", "joursAutonomie", "batterie",
                                              "moduleWc", "monnaie", "couts"}));
    EXPECT_EQ(json(versJson(saisiePvAutonomeDepuisJson(json(j)))), attendu);
}

TEST(DocumentsPv, PrixParMonnaie) {
    auto eur = *prixPvAutonomeParMonnaie("EUR");
    EXPECT_EQ(eur.kwcInstalle, 830);
    EXPECT_EQ(eur.kwhEvite, 0.37);
    EXPECT_EQ(prixPvAutonomeParMonnaie("XOF")->kwhBatterie, 240000);
    EXPECT_EQ(prixPvAutonomeParMonnaie("USD")->onduleurParKw, 300);
    EXPECT_FALSE(prixPvAutonomeParMonnaie("JPY").has_value());
}

TEST(DocumentsPv, ChampParDefautEtFacultatifsAbsents) {
    auto s = saisiePvChampParDefaut();
    auto j = json(versJson(s));
    EXPECT_EQ(j["module"], json::parse(R"({"puissanceCreteW": 550, "vocV": 49.5, "iscA": 14, "vmpV": 41.7,
        "impA": 13.2, "betaVocPctParC": -0.25, "betaVmpPctParC": -0.3, "noctC": 45})"));
    EXPECT_EQ(j["onduleur"]["puissanceDcMaxW"], 55000);
    EXPECT_EQ(j["pertes"].size(), 10u);
    EXPECT_EQ(j["pertes"][3], json::parse(R"({"cle": "cablage_dc", "fraction": 0.015})"));
    EXPECT_EQ(j["nomenclature"]["materiau"], "cuivre");
    EXPECT_EQ(j["nomenclature"]["largeurModuleM"], 1.13);
    EXPECT_FALSE(j.contains("partage"));

    // Sans noctC ni les deux autres facultatifs : absents à la relecture, pas 0.
    j["module"].erase("noctC");
    auto relu = saisiePvChampDepuisJson(j);
    EXPECT_FALSE(relu.module.noctC.has_value());
    EXPECT_FALSE(relu.module.fusibleMaxA.has_value());
    EXPECT_FALSE(relu.module.gammaPmaxPctParC.has_value());
    EXPECT_FALSE(json(versJson(relu))["module"].contains("noctC"));
    // Valeurs saisies gardées telles quelles, même aberrantes.
    j["module"]["puissanceCreteW"] = 0;
    j["module"]["fusibleMaxA"] = 15;
    relu = saisiePvChampDepuisJson(j);
    EXPECT_EQ(relu.module.puissanceCreteW, 0);
    EXPECT_EQ(relu.module.fusibleMaxA, 15);
}

TEST(DocumentsPv, SiteRessourceEtRefus) {
    auto j = json(versJson(saisiePvAutonomeParDefaut()));
    j["site"]["sousPrefecture"] = nullptr;
    j["ressource"] = json::parse(R"({"hepParMois": [5,5,5,5,5,5,5,5,5,5,5,5], "temperatures": null, "mode": "brut"})");
    j["appareils"][0].erase("moment");
    j["appareils"][0]["partNuit"] = 0.5;
    j["partage"] = {{"uid", "0b8f6c1e-5d3c-4c57-9e0b-7c0a1d2e3f40"}, {"confidentielle", true}};
    auto s = saisiePvAutonomeDepuisJson(j);
    ASSERT_TRUE(s.site.sousPrefecture.has_value());
    EXPECT_FALSE(s.site.sousPrefecture->has_value());
    EXPECT_FALSE(s.ressource->temperatures.has_value());
    EXPECT_FALSE(s.ressource->fractionDiffuse.has_value());
    EXPECT_EQ(s.appareils[0].moment, "jour_nuit");
    EXPECT_EQ(s.appareils[0].partNuit, 0.5);
    EXPECT_TRUE(s.partage->confidentielle);
    auto r = json(versJson(s));
    EXPECT_TRUE(r["site"]["sousPrefecture"].is_null());
    EXPECT_TRUE(r["ressource"]["temperatures"].is_null());
    EXPECT_FALSE(r["ressource"].contains("base"));

    struct Cas {
        const char* pointeur;
        json valeur;
    } cas[] = {{"/ressource/hepParMois", json::array({1, 2})},
               {"/batterie", "nickel"},
               {"/moduleWc", "550"},
               {"/appareils/1/moment", "matin"}};
    for (auto& k : cas) {
        auto x = j;
        x[json::json_pointer(k.pointeur)] = k.valeur;
        EXPECT_THROW(saisiePvAutonomeDepuisJson(x), merivo::ErreurEtude) << k.pointeur;
    }
}

}  // namespace
