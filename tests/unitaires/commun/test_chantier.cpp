// Chantier : les tâches ajoutées par d'autres tâches sont jouées, la
// priorité décide de ce qu'un fil libre prend, l'erreur relevée est celle de
// plus petit rang, après que tout a été joué.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "commun/chantier.h"

using merivo::Chantier;
using merivo::PoolTravail;

namespace {

// Un arbre de tâches : chacune en ajoute deux jusqu'à la profondeur 10.
TEST(Chantier, TachesAjouteesParDesTaches) {
    for (unsigned fils : {1u, 4u}) {
        PoolTravail pool(fils);
        Chantier chantier;
        std::atomic<int> jouees{0};
        std::function<void(int)> noeud = [&](int profondeur) {
            ++jouees;
            if (profondeur == 10) return;
            for (int k = 0; k < 2; ++k) chantier.ajouter(0, 0, [&, profondeur] { noeud(profondeur + 1); });
        };
        chantier.ajouter(0, 0, [&] { noeud(0); });
        chantier.jouer(&pool);
        EXPECT_EQ(jouees.load(), 2047) << fils << " fil(s)";
    }
}

// Sur un seul fil, l'ordre est celui des priorités, puis des ajouts.
TEST(Chantier, PrioritesSurUnFil) {
    Chantier chantier;
    std::vector<int> ordre;
    chantier.ajouter(2, 0, [&] { ordre.push_back(20); });
    chantier.ajouter(1, 0, [&] {
        ordre.push_back(10);
        chantier.ajouter(0, 0, [&] { ordre.push_back(0); });
    });
    chantier.ajouter(2, 0, [&] { ordre.push_back(21); });
    chantier.ajouter(1, 0, [&] { ordre.push_back(11); });
    chantier.jouer(nullptr);
    EXPECT_EQ(ordre, (std::vector<int>{10, 0, 11, 20, 21}));
}

TEST(Chantier, ErreurDePlusPetitRangApresToutes) {
    PoolTravail pool(3);
    Chantier chantier;
    std::atomic<int> jouees{0};
    for (std::size_t rang : {7u, 3u, 9u, 5u})
        chantier.ajouter(0, rang, [&, rang] {
            ++jouees;
            // Le rang 2 naît d'une tâche : c'est lui que relève le chantier.
            if (rang == 9) chantier.ajouter(1, 2, [&] {
                ++jouees;
                throw std::runtime_error("rang 2");
            });
            if (rang != 3) throw std::runtime_error("rang " + std::to_string(rang));
        });
    try {
        chantier.jouer(&pool);
        ADD_FAILURE() << "aucune erreur relevée";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "rang 2");
    }
    EXPECT_EQ(jouees.load(), 5);
}

}  // namespace
