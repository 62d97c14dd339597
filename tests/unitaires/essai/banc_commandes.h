#pragma once
// Banc des essais qui passent par le pont : toutes les commandes sur un
// dossier de données jetable, un dossier « Mes études » à côté, et les
// dialogues natifs remplacés par des réponses préparées.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "commandes/services.h"
#include "commandes/table.h"
#include "essai/dossier_essai.h"

namespace essai {

class BancCommandes : public ::testing::Test {
protected:
    using json = nlohmann::json;

    BancCommandes() : services(donnees.chemin()) {
        services.dialogues = reponses;
        merivo::enregistrerToutesLesCommandes(table, services);
        etudes = donnees.chemin().parent_path() / "Mes études";
        std::filesystem::create_directories(etudes);
    }
    json appeler(const std::string& commande, const json& args = json::object()) {
        return table.appeler(json{{"commande", commande}, {"args", args}}.dump(), {"main", merivo::origineApplication},
                             services);
    }
    json ok(const std::string& commande, const json& args = json::object()) {
        auto r = appeler(commande, args);
        EXPECT_TRUE(r.contains("ok")) << commande << " : " << r.dump().substr(0, 400);
        return r["ok"];
    }

    DossierEssai donnees;
    std::shared_ptr<merivo::ReponsesPreparees> reponses =
        std::make_shared<merivo::ReponsesPreparees>(std::chrono::milliseconds(300));
    merivo::Services services;
    merivo::TableCommandes table;
    std::filesystem::path etudes;
};

}  // namespace essai
