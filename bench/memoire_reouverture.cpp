// Croissance de la mémoire du cœur quand on rouvre quinze fois la même étude
// de 30 Mo (Boffa Centre calée), chaque ouverture passant par la commande
// sur un fil du groupe de travail comme dans le programme. Imprime la PSS et
// la RSS du processus (smaps_rollup) après chaque ouverture.
//   memoire_reouverture             arènes plafonnées comme le programme
//   memoire_reouverture --sans-plafond   arènes par défaut de glibc
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <string>

#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/dialogues.h"
#include "commun/pool_travail.h"
#include "etudes/fichiers_etude.h"

using namespace merivo;

namespace {

// Ko de la ligne `nom` de /proc/self/smaps_rollup.
long champMemoire(const std::string& nom) {
    std::ifstream f("/proc/self/smaps_rollup");
    std::string ligne;
    while (std::getline(f, ligne))
        if (ligne.rfind(nom + ":", 0) == 0) return std::stol(ligne.substr(nom.size() + 1));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool plafond = !(argc > 1 && std::string(argv[1]) == "--sans-plafond");
    // Comme le programme : avant le premier fil.
    if (plafond) mallopt(M_ARENA_MAX, 2);
    std::random_device alea;
    const auto racine = std::filesystem::temp_directory_path() / ("merivo-memoire-" + std::to_string(alea()));
    const auto etudes = racine / "etudes";
    std::filesystem::create_directories(etudes);
    int code = 0;
    {
        Services services(racine / "donnees");
        auto reponses = std::make_shared<ReponsesPreparees>();
        services.dialogues = reponses;
        TableCommandes table;
        enregistrerToutesLesCommandes(table, services);
        PoolTravail pool;
        const auto appeler = [&](const std::string& requete) {
            std::promise<std::string> p;
            pool.soumettre([&] { p.set_value(table.appeler(requete, {"main", origineApplication}, services).dump()); });
            return p.get_future().get();
        };
        reponses->preparer(ReponseDialogue(etudes.string()));
        appeler(R"({"commande":"etudes.changerDossier","args":{}})");
        appeler(R"({"commande":"parcours.modifier","args":{"chemin":"ressource.sousPrefecture","valeur":{"pcode":"GN00100101","calee":true}}})");
        appeler(R"({"commande":"parcours.modifier","args":{"chemin":"site","valeur":{"nom":"Boffa Centre","latitudeDeg":10.1941,"longitudeDeg":-14.1287}}})");
        services.etudes.minireseau().attendreRepos();
        const auto etude = *services.etudes.minireseau().lireMemoireMinireseau().surface;
        const auto chemin = etudes / "boffa-centre.etude-v2.tavik.json";
        ecrireFichierEtudeMinireseau(chemin, etude, std::nullopt, "2026-01-01T00:00:00.000Z");
        std::printf("arènes %s, fichier %.1f Mo\n", plafond ? "plafonnées à 2" : "par défaut",
                    static_cast<double>(std::filesystem::file_size(chemin)) / 1e6);
        std::printf("ouverture  PSS Mo  RSS Mo  ms\n");
        std::printf("%9d  %6.0f  %6.0f\n", 0, champMemoire("Pss") / 1024.0, champMemoire("Rss") / 1024.0);
        const std::string ouvrir = R"({"commande":"etudes.ouvrir","args":{"chemin":")" + chemin.string() + R"("}})";
        for (int i = 1; i <= 15; ++i) {
            const auto debut = std::chrono::steady_clock::now();
            const auto r = appeler(ouvrir);
            const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - debut).count();
            if (r.find("\"ok\"") == std::string::npos) {
                std::printf("échec : %s\n", r.substr(0, 300).c_str());
                code = 1;
                break;
            }
            services.etudes.minireseau().attendreRepos();
            std::printf("%9d  %6.0f  %6.0f  %.0f\n", i, champMemoire("Pss") / 1024.0, champMemoire("Rss") / 1024.0, ms);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(racine, ec);
    return code;
}
