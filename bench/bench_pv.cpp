// Simulation heure par heure d'une installation autonome sur les 25 ans d'une
// capsule. Sa référence dans la même exécution : la répartition stockage seul
// du moteur sur les mêmes séries déjà prêtes (borne basse : un passage du pas
// horaire, sans transposition, sans modèle de charge ni relevé détaillé).
#include <benchmark/benchmark.h>

#include <cmath>

#include "minireseau/dispatch.h"
#include "pv/evaluation.h"
#include "pv/simulation.h"
#include "caches_essai.h"
#include "ressource/capsule.h"

namespace {

using merivo::essais::capsulesEssai;
using merivo::essais::seriesEssai;


struct Cas {
    merivo::FichierRessource fichier;
    merivo::pv::EntreeSimulationPvAutonome entree;
};

const Cas& cas() {
    static const Cas c = [] {
        auto& cache = capsulesEssai();
        const auto& sp = merivo::baseSousPrefectures().sousPrefectures.front();
        Cas k{cache.fichier(cache.capsuleSousPrefecture(sp.pcode, true).poignee), {}};
        auto s = merivo::pv::saisiePvAutonomeParDefaut();
        s.ressource = merivo::pv::RessourcePv{k.fichier.ressource.climatologieHep, std::nullopt, "brut", std::nullopt,
                                              std::nullopt};
        const auto ev = merivo::pv::evaluerPvAutonome(s);
        const auto& r = std::get<merivo::pv::ResultatDimensionnementPvAutonome>(*ev.dimensionnement);
        k.entree.appareils = s.appareils;
        k.entree.puissanceChampKwc = r.puissanceChampKwc;
        k.entree.capaciteBatterieKwh = r.capaciteBatterieKwh;
        k.entree.batterie = *merivo::pv::presetBatterie("lithium");
        k.entree.facteursPlan = std::vector<double>(12, 1.0);
        return k;
    }();
    return c;
}

}  // namespace

static void BM_SimulerPvAutonome(benchmark::State& etat) {
    const auto& c = cas();
    for (auto _ : etat) benchmark::DoNotOptimize(merivo::pv::simulerPvAutonome(c.entree, c.fichier).totaux.lpsp);
}
BENCHMARK(BM_SimulerPvAutonome)->Unit(benchmark::kMillisecond);

static void BM_ReferenceStockageSeul(benchmark::State& etat) {
    const auto& c = cas();
    const auto& seq = *c.fichier.ressource.enregistrementContraignant.sequence;
    std::vector<double> pv(seq.taille()), charge(seq.taille(), 1.8 / 24 / 0.95);
    for (std::size_t i = 0; i < pv.size(); ++i) pv[i] = seq.ghi[i] / 1000 * 0.75 * c.entree.puissanceChampKwc;
    const double eta = std::sqrt(0.9);
    for (auto _ : etat)
        benchmark::DoNotOptimize(
            merivo::simulerStockage(pv, charge, c.entree.capaciteBatterieKwh * 0.8, eta, eta).lpsp);
}
BENCHMARK(BM_ReferenceStockageSeul)->Unit(benchmark::kMillisecond);
