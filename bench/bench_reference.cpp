// Recherches dans la base de référence. Chaque mesure a sa référence dans la même
// exécution : la recherche par pcode face à un parcours de la liste, la recherche
// par nom face à un simple filtre de sous-chaîne sur les noms déjà normalisés
// (borne basse d'un passage unique sur les 340 entrées).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "reference/base.h"
#include "reference/libelles.h"

static void BM_TrouverSousPrefecture(benchmark::State& etat) {
    merivo::trouverSousPrefecture("GN00100101");
    for (auto _ : etat) benchmark::DoNotOptimize(merivo::trouverSousPrefecture("GN00800607"));
}
BENCHMARK(BM_TrouverSousPrefecture);

static void BM_ReferenceParcoursListe(benchmark::State& etat) {
    const auto& sps = merivo::baseSousPrefectures().sousPrefectures;
    for (auto _ : etat) {
        const auto it = std::find_if(sps.begin(), sps.end(), [](const merivo::SousPrefecture& s) { return s.pcode == "GN00800607"; });
        benchmark::DoNotOptimize(&*it);
    }
}
BENCHMARK(BM_ReferenceParcoursListe);

static void BM_RechercherSousPrefectures(benchmark::State& etat) {
    merivo::indexRecherche();
    for (auto _ : etat) benchmark::DoNotOptimize(merivo::rechercherSousPrefectures("kan", 340));
}
BENCHMARK(BM_RechercherSousPrefectures);

static void BM_ReferenceFiltreSousChaine(benchmark::State& etat) {
    const auto& index = merivo::indexRecherche();
    for (auto _ : etat) {
        const std::string q = merivo::normaliserRecherche("kan");
        std::size_t n = 0;
        for (const auto& e : index) n += e.nom.find(q) != std::string::npos;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ReferenceFiltreSousChaine);
