#include <gtest/gtest.h>

#include "commun/erreurs.h"
#include "commun/schema.h"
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
        EXPECT_THROW(saisiePvAutonomeDepuisJson(x), merivo::JsonNonConforme) << k.pointeur;
    }
}

// L'identifiant de partage d'un fichier relu doit être un UUID : c'est la clé
// sous laquelle le serveur remplace ou retire la fiche de l'étude.
TEST(DocumentsPv, IdentifiantDePartage) {
    struct Cas {
        const char* uid;
        bool admis;
    } cas[] = {
        {"0b8f6c1e-5d3c-4c57-9e0b-7c0a1d2e3f40", true},
        {"0B8F6C1E-5D3C-4C57-9E0B-7C0A1D2E3F40", true},   // majuscules
        {"0b8f6c1e-5d3c-1c57-ae0b-7c0a1d2e3f40", true},   // version 1, variante a
        {"0b8f6c1e-5d3c-8c57-bE0b-7c0a1d2e3f40", true},   // version 8, variante B
        {"00000000-0000-0000-0000-000000000000", true},   // nul
        {"ffffffff-ffff-ffff-ffff-ffffffffffff", true},   // tout f
        {"", false},
        {"etude-1", false},
        {"0b8f6c1e-5d3c-0c57-9e0b-7c0a1d2e3f40", false},  // version 0
        {"0b8f6c1e-5d3c-9c57-9e0b-7c0a1d2e3f40", false},  // version 9
        {"0b8f6c1e-5d3c-4c57-ce0b-7c0a1d2e3f40", false},  // variante c
        {"0b8f6c1e5d3c4c579e0b7c0a1d2e3f40", false},      // sans tirets
        {"0b8f6c1e-5d3c-4c57-9e0b-7c0a1d2e3f4", false},   // un chiffre de moins
        {"0b8f6c1e-5d3c-4c57-9e0b-7c0a1d2e3f40 ", false}, // blanc final
        {"0b8f6c1g-5d3c-4c57-9e0b-7c0a1d2e3f40", false},  // g
        {"0b8f6c1e_5d3c-4c57-9e0b-7c0a1d2e3f40", false},
    };
    const auto base = json(versJson(saisiePvAutonomeParDefaut()));
    const auto champ = json(versJson(saisiePvChampParDefaut()));
    for (auto& k : cas) {
        auto a = base;
        auto c = champ;
        a["partage"] = c["partage"] = {{"uid", k.uid}, {"confidentielle", false}};
        if (k.admis) {
            EXPECT_EQ(saisiePvAutonomeDepuisJson(a).partage->uid, k.uid);
            EXPECT_EQ(saisiePvChampDepuisJson(c).partage->uid, k.uid);
        } else {
            EXPECT_THROW(saisiePvAutonomeDepuisJson(a), merivo::JsonNonConforme) << k.uid;
            EXPECT_THROW(saisiePvChampDepuisJson(c), merivo::JsonNonConforme) << k.uid;
        }
    }
}

}  // namespace
