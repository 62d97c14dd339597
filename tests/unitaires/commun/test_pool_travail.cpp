// Boucle parallèle du pool de travail : chaque tâche une fois, l'erreur de
// la première tâche en échec, et aucun blocage quand la boucle est lancée
// depuis une tâche du pool lui-même.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <vector>

#include "commun/pool_travail.h"

using merivo::PoolTravail;

namespace {

TEST(PoolTravail, ChaqueTacheUneFois) {
    PoolTravail pool(4);
    for (std::size_t n : {0u, 1u, 7u, 1000u}) {
        std::vector<std::atomic<int>> appels(n);
        pool.pourChaque(n, [&](std::size_t i) { appels[i]++; });
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(appels[i].load(), 1) << "n = " << n << ", i = " << i;
    }
}

TEST(PoolTravail, ErreurDeLaPremiereTacheEnEchecApresToutes) {
    PoolTravail pool(3);
    std::atomic<int> faites{0};
    try {
        pool.pourChaque(50, [&](std::size_t i) {
            faites++;
            if (i == 40 || i == 12 || i == 31) throw std::runtime_error("tâche " + std::to_string(i));
        });
        ADD_FAILURE() << "aucune erreur relevée";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "tâche 12");
    }
    // L'appelant ne reprend la main qu'une fois toutes les tâches jouées : les
    // données qu'elles partagent avec lui vivent encore.
    EXPECT_EQ(faites.load(), 50);
}

// Depuis une tâche d'un pool à un seul fil, ce fil est pris : une boucle qui
// attendrait les autres fils sans travailler elle-même ne finirait jamais.
TEST(PoolTravail, DepuisUneTacheDuPool) {
    auto* pool = new PoolTravail(1);
    std::promise<int> somme;
    auto resultat = somme.get_future();
    pool->soumettre([&] {
        std::atomic<int> s{0};
        pool->pourChaque(20, [&](std::size_t i) { s += static_cast<int>(i); });
        somme.set_value(s.load());
    });
    if (resultat.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Le fil du pool reste bloqué : le pool est abandonné plutôt que
        // détruit, sa destruction l'attendrait sans fin.
        ADD_FAILURE() << "boucle bloquée dans une tâche du pool";
        return;
    }
    EXPECT_EQ(resultat.get(), 190);
    delete pool;
}

}  // namespace
