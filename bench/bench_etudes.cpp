// Une modification d'étude par le pont (« parcours.modifier ») sur une étude
// qui tient la ressource de 25 ans de Boffa Centre : temps du cœur par
// modification (table des commandes, relecture du document, grille
// automatique, registre, porte, fraîcheur, projection) et taille de la
// réponse. Référence dans la même exécution : la même modification suivie de
// ce que ferait une fraîcheur qui relit le fichier de ressource et resérialise
// toute l'entrée du moteur, séries horaires comprises, à chaque modification.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

#include "commandes/services.h"
#include "commandes/table.h"
#include "etudes/analyse_ressource.h"
#include "etudes/entrees_etude.h"
#include "ressource/fichier_ressource.h"

using namespace merivo;

namespace {

struct Banc {
    std::filesystem::path dossier;
    std::unique_ptr<Services> services;
    TableCommandes table;

    Banc() {
        std::random_device alea;
        dossier = std::filesystem::temp_directory_path() / ("merivo-banc-etudes-" + std::to_string(alea()));
        services = std::make_unique<Services>(dossier);
        enregistrerToutesLesCommandes(table, *services);
        appeler(R"({"commande":"parcours.modifier","args":{"chemin":"ressource.sousPrefecture","valeur":{"pcode":"GN00100101","calee":true}}})");
        appeler(R"({"commande":"parcours.modifier","args":{"chemin":"site","valeur":{"nom":"Boffa Centre","latitudeDeg":10.1941,"longitudeDeg":-14.1287}}})");
        appeler(R"({"commande":"parcours.modifier","args":{"chemin":"charge.postes","valeur":[
            {"nom":"Ménages","energieJourKwh":150,"profil24":[1,1,1,1,1,2,5,4,2,2,2,2,2,2,2,2,3,6,14,16,15,12,8,4]},
            {"nom":"Usages productifs","energieJourKwh":40,"profil24":[0,0,0,0,0,0,0,2,8,12,13,13,11,12,12,10,5,2,0,0,0,0,0,0]}]}})");
        services->etudes.minireseau().attendreRepos();
        if (!texteSertLeSite(*services->etudes.minireseau().lireMemoireMinireseau().surface))
            throw std::runtime_error("ressource de Boffa Centre non résolue");
    }
    ~Banc() {
        services.reset();
        std::error_code ec;
        std::filesystem::remove_all(dossier, ec);
    }
    std::string appeler(const std::string& requete) {
        return table.appeler(requete, {"main", origineApplication}, *services).dump();
    }
};

Banc& banc() {
    static Banc b;
    return b;
}

const std::string requetes[2] = {
    R"({"commande":"parcours.modifier","args":{"chemin":"charge.postes[0].profil24[3]","valeur":1.5}})",
    R"({"commande":"parcours.modifier","args":{"chemin":"charge.postes[0].profil24[3]","valeur":1}})",
};

void BM_ModifierParcours(benchmark::State& etat) {
    auto& b = banc();
    std::size_t octets = 0, i = 0;
    for (auto _ : etat) {
        const auto reponse = b.appeler(requetes[i++ % 2]);
        octets = reponse.size();
        benchmark::DoNotOptimize(reponse.data());
    }
    etat.counters["octets_reponse"] = static_cast<double>(octets);
}
BENCHMARK(BM_ModifierParcours)->Unit(benchmark::kMicrosecond);

// La même modification sur une étude calculée : la projection établit alors
// la fraîcheur du résultat (une fois) et en tire les avertissements du rail,
// les montants de l'investissement et le coût actualisé de l'énergie.
void BM_ModifierParcoursCalculee(benchmark::State& etat) {
    static Banc b;
    static const bool calculee = [] {
        b.appeler(R"({"commande":"parcours.intention","args":{"nom":"modifierEconomie","args":{"membre":"tauxActualisation","valeur":0.08}}})");
        b.appeler(R"({"commande":"parcours.calculer","args":{}})");
        b.services->etudes.minireseau().attendreRepos();
        return b.services->etudes.minireseau().lireMemoireMinireseau().resultatRange.has_value();
    }();
    if (!calculee) throw std::runtime_error("calcul de Boffa Centre sans résultat");
    std::size_t octets = 0, i = 0;
    for (auto _ : etat) {
        const auto reponse = b.appeler(requetes[i++ % 2]);
        octets = reponse.size();
        benchmark::DoNotOptimize(reponse.data());
    }
    etat.counters["octets_reponse"] = static_cast<double>(octets);
}
BENCHMARK(BM_ModifierParcoursCalculee)->Unit(benchmark::kMicrosecond);

// Référence : la même modification, puis la relecture du texte de ressource
// et l'empreinte de toute l'entrée, séries comprises, à chaque fois.
void BM_ModifierParcoursReference(benchmark::State& etat) {
    auto& b = banc();
    const auto texte = b.services->etudes.minireseau().lireMemoireMinireseau().surface->fichierTavik.texte();
    std::size_t i = 0;
    for (auto _ : etat) {
        const auto reponse = b.appeler(requetes[i++ % 2]);
        const auto fichier = lireFichierRessource(*texte);
        const auto etude = *b.services->etudes.minireseau().lireMemoireMinireseau().surface;
        const auto entrees = assemblerEntrees(etude, fichier).entrees;
        benchmark::DoNotOptimize(empreinteEntrees(entrees, empreinteRessource(fichier.ressource, fichier.corrections)));
        benchmark::DoNotOptimize(reponse.data());
    }
}
BENCHMARK(BM_ModifierParcoursReference)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
