#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "rendu.h"

namespace fs = std::filesystem;

namespace {

// Sans nœud de rendu, ou GL logiciel demandé, la vue passe par le processeur ;
// un réglage déjà posé par l'utilisateur l'emporte dans les deux sens et
// n'est jamais réécrit. La composition n'est coupée que lorsque la vue dessine
// par le processeur et que le GL serait logiciel : jamais avec un processeur
// graphique utilisable.
TEST(Rendu, ChoixSelonLeMaterielEtLEnvironnement) {
    const auto racine = fs::temp_directory_path() / ("merivo-rendu-" + std::to_string(::getpid()));
    fs::create_directories(racine / "carte-seule");
    std::ofstream(racine / "carte-seule" / "card0");
    fs::create_directories(racine / "gpu");
    std::ofstream(racine / "gpu" / "card0");
    std::ofstream(racine / "gpu" / "renderD128");
    struct Cas {
        const char* nom;
        std::map<std::string, std::string> env;
        fs::path dri;
        bool processeur;
        bool impose;
        bool sansComposition;
    };
    const Cas cas[] = {
        {"pas de /dev/dri", {}, racine / "absent", true, false, true},
        {"carte d'affichage sans nœud de rendu", {}, racine / "carte-seule", true, false, true},
        {"nœud de rendu", {}, racine / "gpu", false, false, false},
        {"GL logiciel demandé", {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, racine / "gpu", true, false, true},
        {"GL logiciel à 0", {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, racine / "gpu", false, false, false},
        {"utilisateur : processeur", {{merivo::variableRenduProcesseur, "1"}}, racine / "gpu", true, true, false},
        {"utilisateur : processeur, sans GPU", {{merivo::variableRenduProcesseur, "1"}}, racine / "absent", true, true, true},
        {"utilisateur : processeur, GL logiciel",
         {{merivo::variableRenduProcesseur, "1"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}, racine / "gpu", true, true, true},
        {"utilisateur : pas de processeur", {{merivo::variableRenduProcesseur, "0"}}, racine / "absent", false, true, false},
    };
    for (const auto& c : cas) {
        const auto choix = merivo::choisirRendu(
            [&](const char* nom) -> const char* {
                const auto it = c.env.find(nom);
                return it == c.env.end() ? nullptr : it->second.c_str();
            },
            c.dri);
        EXPECT_EQ(choix.processeur, c.processeur) << c.nom;
        EXPECT_EQ(choix.impose, c.impose) << c.nom;
        EXPECT_EQ(choix.sansComposition, c.sansComposition) << c.nom;
        EXPECT_FALSE(merivo::messageRendu(choix).empty()) << c.nom;
    }
    fs::remove_all(racine);
}

// Le choix n'écrase pas une valeur de l'utilisateur et pose « 1 » sinon.
TEST(Rendu, ApplicationDuChoix) {
    ::unsetenv(merivo::variableRenduProcesseur);
    merivo::appliquerChoixRendu({false, false, ""});
    EXPECT_EQ(::getenv(merivo::variableRenduProcesseur), nullptr);
    merivo::appliquerChoixRendu({true, false, ""});
    EXPECT_STREQ(::getenv(merivo::variableRenduProcesseur), "1");
    ::setenv(merivo::variableRenduProcesseur, "0", 1);
    merivo::appliquerChoixRendu({false, true, ""});
    EXPECT_STREQ(::getenv(merivo::variableRenduProcesseur), "0");
    ::unsetenv(merivo::variableRenduProcesseur);
}

// Les scripts de la vue sont interprétés sauf si l'environnement en décide ;
// sa valeur n'est jamais réécrite.
TEST(Rendu, ScriptsDeLaVue) {
    struct Cas {
        const char* valeur;  // nullptr : variable absente
        bool compilation, impose;
        const char* apres;
    };
    const Cas cas[] = {{nullptr, false, false, "0"}, {"1", true, true, "1"},   {"0", false, true, "0"},
                        {"FALSE", false, true, "FALSE"}, {"no", false, true, "no"}, {"", true, true, ""}};
    for (const auto& c : cas) {
        if (c.valeur) ::setenv(merivo::variableCompilationScripts, c.valeur, 1);
        else ::unsetenv(merivo::variableCompilationScripts);
        const auto choix = merivo::choisirScripts([](const char* nom) { return ::getenv(nom); });
        EXPECT_EQ(choix.compilation, c.compilation) << (c.valeur ? c.valeur : "absente");
        EXPECT_EQ(choix.impose, c.impose) << (c.valeur ? c.valeur : "absente");
        merivo::appliquerChoixScripts(choix);
        EXPECT_STREQ(::getenv(merivo::variableCompilationScripts), c.apres) << (c.valeur ? c.valeur : "absente");
        EXPECT_NE(merivo::messageScripts(choix).find(c.compilation ? "compilés" : "interprétés"), std::string::npos);
    }
    ::unsetenv(merivo::variableCompilationScripts);
}

// Les réglages de l'allocateur posés pour la vue ne remplacent jamais ceux de
// l'environnement.
TEST(Rendu, ReglagesAllocationDeLaVue) {
    const auto lire = [](const char* nom) { return ::getenv(nom); };
    const char* avant = ::getenv(merivo::variableReglagesAllocation);
    const std::string sauve = avant ? avant : "";
    ::unsetenv(merivo::variableReglagesAllocation);
    merivo::appliquerReglagesAllocation(lire);
    EXPECT_STREQ(::getenv(merivo::variableReglagesAllocation), merivo::reglagesAllocationVue);
    ::setenv(merivo::variableReglagesAllocation, "glibc.malloc.arena_max=1", 1);
    merivo::appliquerReglagesAllocation(lire);
    EXPECT_STREQ(::getenv(merivo::variableReglagesAllocation), "glibc.malloc.arena_max=1");
    if (avant) ::setenv(merivo::variableReglagesAllocation, sauve.c_str(), 1);
    else ::unsetenv(merivo::variableReglagesAllocation);
}

}  // namespace
