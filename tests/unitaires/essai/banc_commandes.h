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

// Une commande envoyée comme la vue l'envoie : par la fenêtre principale,
// depuis l'origine du programme. Les bancs qui montent leurs propres services
// appellent par ici plutôt que de recopier la requête.
inline nlohmann::json appelerCommande(const merivo::TableCommandes& table, merivo::Services& services,
                                      const std::string& commande, const nlohmann::json& args) {
    return table.appeler(nlohmann::json{{"commande", commande}, {"args", args}}.dump(),
                         {"main", merivo::origineApplication}, services);
}

// La même, qui doit réussir : un refus est noté avec le début de la réponse.
inline nlohmann::json okCommande(const merivo::TableCommandes& table, merivo::Services& services,
                                 const std::string& commande, const nlohmann::json& args) {
    auto r = appelerCommande(table, services, commande, args);
    EXPECT_TRUE(r.contains("ok")) << commande << " : " << r.dump().substr(0, 400);
    return r["ok"];
}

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
        return appelerCommande(table, services, commande, args);
    }
    json ok(const std::string& commande, const json& args = json::object()) {
        return okCommande(table, services, commande, args);
    }

    DossierEssai donnees;
    std::shared_ptr<merivo::ReponsesPreparees> reponses =
        std::make_shared<merivo::ReponsesPreparees>(std::chrono::milliseconds(300));
    merivo::Services services;
    merivo::TableCommandes table;
    std::filesystem::path etudes;
};

}  // namespace essai
