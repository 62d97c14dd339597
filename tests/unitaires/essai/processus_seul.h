#pragma once
// Un essai qui lit la plus grande mémoire de son propre processus ne mesure
// que lui-même s'il y tourne seul, comme ctest le lance. Lancé avec toute la
// suite, ce pic serait celui des essais passés avant lui : l'essai se relance
// alors seul, dans un processus neuf du même exécutable.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "rapports/compilation.h"

namespace essai {

// Vrai dans le processus neuf : l'essai y fait son travail. Ailleurs, lance
// ce processus, attend sa fin, reprend ses échecs à son compte et rend faux :
// l'essai s'arrête là. Le processus neuf est lancé même quand l'essai tourne
// déjà seul, pour que ce chemin-ci soit celui que ctest éprouve aussi.
inline bool seulDansSonProcessus(std::chrono::milliseconds delai) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string nom = std::string(info->test_suite_name()) + "." + info->name();
    if (const char* seul = std::getenv("MERIVO_ESSAI_SEUL"); seul && nom == seul) return true;

    merivo::rapports::EchangesProgramme echanges;
    echanges.nom = "l'essai " + nom;
    echanges.sortieMax = std::size_t{1} << 20;
    // Un découpage hérité de l'appelant pourrait écarter l'unique essai
    // retenu par le filtre, et le processus neuf réussirait sans rien faire.
    echanges.environnement = {"MERIVO_ESSAI_SEUL=" + nom, "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0"};
    const auto issue = merivo::rapports::executerProgramme(std::filesystem::read_symlink("/proc/self/exe"),
                                                           {"--gtest_filter=" + nom}, delai, echanges);
    const bool passe = issue.sortie.find("[       OK ] " + nom) != std::string::npos;
    if (issue.code != 0 || !passe)
        ADD_FAILURE() << nom << ", relancé seul : code " << issue.code << (issue.horsDelai ? " (hors délai)" : "") << "\n"
                      << issue.sortie << issue.erreurs;
    return false;
}

}  // namespace essai
