// Ouvrir et enregistrer une étude de mini-réseau de ~30 Mo (Boffa Centre
// calée, 25 ans de ressource horaire). Référence dans la même exécution :
// la façon directe, qui bâtit l'arbre JSON complet du fichier (séries
// comprises) puis son texte entier avant de l'écrire, et qui relit tout en
// arbre avant de contrôler.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <filesystem>
#include <memory>
#include <random>

#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/fichiers.h"
#include "etudes/analyse_ressource.h"
#include "etudes/fichiers_etude.h"

using namespace merivo;

namespace {

struct BancFichiers {
    std::filesystem::path dossier;
    std::unique_ptr<Services> services;
    TableCommandes table;
    EtudeMinireseau etude;
    std::filesystem::path chemin;

    BancFichiers() {
        std::random_device alea;
        dossier = std::filesystem::temp_directory_path() / ("merivo-banc-fichiers-" + std::to_string(alea()));
        std::filesystem::create_directories(dossier);
        services = std::make_unique<Services>(dossier / "donnees");
        enregistrerToutesLesCommandes(table, *services);
        appeler(R"({"commande":"parcours.modifier","args":{"chemin":"ressource.sousPrefecture","valeur":{"pcode":"GN00100101","calee":true}}})");
        appeler(R"({"commande":"parcours.modifier","args":{"chemin":"site","valeur":{"nom":"Boffa Centre","latitudeDeg":10.1941,"longitudeDeg":-14.1287}}})");
        services->etudes.minireseau().attendreRepos();
        etude = *services->etudes.minireseau().memoire().surface;
        if (!texteSertLeSite(etude)) throw std::runtime_error("ressource de Boffa Centre non résolue");
        chemin = dossier / "boffa-centre.etude-v2.tavik.json";
        ecrireFichierEtudeMinireseau(chemin, etude, std::nullopt, "2026-01-01T00:00:00.000Z");
    }
    ~BancFichiers() {
        services.reset();
        std::error_code ec;
        std::filesystem::remove_all(dossier, ec);
    }
    void appeler(const std::string& requete) { table.appeler(requete, {"main", origineApplication}, *services); }
};

BancFichiers& banc() {
    static BancFichiers b;
    return b;
}

double octetsFichier() { return static_cast<double>(std::filesystem::file_size(banc().chemin)); }

void BM_EnregistrerEtude30Mo(benchmark::State& etat) {
    auto& b = banc();
    for (auto _ : etat) ecrireFichierEtudeMinireseau(b.chemin, b.etude, std::nullopt, "2026-01-01T00:00:00.000Z");
    etat.counters["Mo"] = octetsFichier() / 1e6;
}
BENCHMARK(BM_EnregistrerEtude30Mo)->Unit(benchmark::kMillisecond)->UseRealTime();

// Référence : arbre complet, texte complet, puis écriture atomique.
void BM_EnregistrerEtude30MoReference(benchmark::State& etat) {
    auto& b = banc();
    for (auto _ : etat) {
        std::string texte;
        ecrireTexteEtudeMinireseau([&](std::string_view m) { texte += m; }, b.etude, std::nullopt, "2026-01-01T00:00:00.000Z");
        const auto arbre = nlohmann::ordered_json::parse(texte);
        const auto sortie = arbre.dump(2);
        ecrireFichierAtomique(b.chemin.string() + ".reference", sortie);
    }
}
BENCHMARK(BM_EnregistrerEtude30MoReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OuvrirEtude30Mo(benchmark::State& etat) {
    auto& b = banc();
    for (auto _ : etat) benchmark::DoNotOptimize(lireEtudeMinireseau(b.chemin));
    etat.counters["Mo"] = octetsFichier() / 1e6;
}
BENCHMARK(BM_OuvrirEtude30Mo)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ligne de la liste du dossier : tout est contrôlé, rien n'est gardé.
void BM_LireLigneEtude30Mo(benchmark::State& etat) {
    auto& b = banc();
    for (auto _ : etat) benchmark::DoNotOptimize(lireEtudeMinireseau(b.chemin, {.garderRessource = false}));
}
BENCHMARK(BM_LireLigneEtude30Mo)->Unit(benchmark::kMillisecond)->UseRealTime();

// Référence : l'arbre JSON complet du fichier, séries comprises, puis le
// contrôle du document et l'analyse du texte de ressource.
void BM_OuvrirEtude30MoReference(benchmark::State& etat) {
    auto& b = banc();
    for (auto _ : etat) {
        const auto arbre = nlohmann::json::parse(*lireFichierTexte(b.chemin));
        auto e = etudeMinireseauDepuisJson(arbre["surface"]);
        e.fichierTavik = fichierTavik(std::make_shared<const std::string>(arbre["surface"]["fichierTavik"].get<std::string>()));
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_OuvrirEtude30MoReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
