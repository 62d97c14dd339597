// Coût d'une dérivation de clé du coffre, comparé à un hachage SHA-256 du même
// mot de passe : l'écart montre la dureté voulue de la dérivation.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include "derivation_cle.h"

static void BM_DerivationCoffre(benchmark::State& etat) {
    for (auto _ : etat) benchmark::DoNotOptimize(merivo::derive_vault_key("motdepasse"));
}
BENCHMARK(BM_DerivationCoffre)->Unit(benchmark::kMillisecond);

static void BM_ReferenceSha256(benchmark::State& etat) {
    unsigned char h[crypto_hash_sha256_BYTES];
    for (auto _ : etat) {
        crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>("motdepasse"), 10);
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_ReferenceSha256);
