// Un programme tué net pendant l'enregistrement d'une étude de 30 Mo laisse
// l'ancien fichier ou le nouveau, complet : jamais un fichier tronqué, vide ou
// mélangé. Un processus fils réécrit sans fin le même fichier en alternant
// deux versions ; le parent le tue (SIGKILL) à un instant tiré au hasard, puis
// compare le fichier, octet pour octet, aux deux versions possibles.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <random>
#include <thread>

#include "commun/fichiers.h"
#include "essai/dossier_essai.h"
#include "etudes/fichiers_etude.h"
#include "fixture_etude.h"

namespace merivo {
namespace {

namespace fs = std::filesystem;
using Horloge = std::chrono::steady_clock;

TEST(EcritureInterrompue, UnArretBrutalLaisseLAncienOuLeNouveauFichier) {
    const auto ressource = essais::texteRessourcePoint(essais::enregistrementVingtCinqAns());
    std::array<EtudeMinireseau, 2> versions{normaliser(essais::etudeVillage(ressource)),
                                            normaliser(essais::etudeVillage(ressource))};
    versions[1].cible.lpsp = 0.07;
    const std::array<const char*, 2> instants{"2026-01-01T00:00:00.000Z", "2026-01-02T00:00:00.000Z"};
    std::array<std::string, 2> attendus;
    for (std::size_t i = 0; i < 2; ++i)
        ecrireTexteEtudeMinireseau([&](std::string_view m) { attendus[i] += m; }, versions[i], std::nullopt, instants[i]);
    ASSERT_GT(attendus[0].size(), 25u << 20);

    essai::DossierEssai d;
    fs::create_directories(d.chemin());
    const auto chemin = d.chemin() / "village-d-essai.etude-v2.tavik.json";
    const auto debut = Horloge::now();
    ecrireFichierEtudeMinireseau(chemin, versions[0], std::nullopt, instants[0]);
    const auto dureeEcriture = std::max<std::int64_t>(
        1000, std::chrono::duration_cast<std::chrono::microseconds>(Horloge::now() - debut).count());

    std::mt19937 alea(20260314);
    // Tué au hasard pendant la première écriture du fils ou au début de la
    // deuxième : ouverture, milieu, fsync, renommage, fsync du dossier.
    // Sous une machine chargée, le fils écrit bien plus lentement que la
    // mesure faite à froid : tant qu'aucune écriture neuve n'a été surprise,
    // la plage des attentes s'élargit, pour que les deux versions le soient.
    const auto attente = [&](int essai, int nouveaux) {
        const std::int64_t facteur = nouveaux == 0 ? 1 + essai / 20 : 1;
        return std::uniform_int_distribution<std::int64_t>(0, facteur * 3 * dureeEcriture / 2)(alea);
    };
    const int essais = 200;
    int nouveaux = 0, restes = 0;
    for (int essai = 0; essai < essais; ++essai) {
        const pid_t fils = ::fork();
        ASSERT_GE(fils, 0);
        if (fils == 0) {
            // Le fils ne rend jamais la main à l'exécuteur des essais.
            try {
                for (std::size_t k = 1;; ++k)
                    ecrireFichierEtudeMinireseau(chemin, versions[k % 2], std::nullopt, instants[k % 2]);
            } catch (...) {
            }
            ::_exit(3);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(attente(essai, nouveaux)));
        ::kill(fils, SIGKILL);
        int etat = 0;
        ::waitpid(fils, &etat, 0);
        ASSERT_TRUE(WIFSIGNALED(etat));

        const auto texte = lireFichierTexte(chemin);
        ASSERT_TRUE(texte) << "fichier disparu à l'essai " << essai;
        const bool ancien = *texte == attendus[0], nouveau = *texte == attendus[1];
        ASSERT_TRUE(ancien || nouveau) << "fichier de " << texte->size() << " octets à l'essai " << essai;
        nouveaux += nouveau;
        // Lisible par le lecteur, pas seulement égal octet pour octet (une
        // fois sur cinquante : la lecture complète coûte autant qu'une écriture).
        if (essai % 50 == 0) {
            EXPECT_EQ(lireEtudeMinireseau(chemin, {.garderRessource = false}).surface.cible.lpsp, nouveau ? 0.07 : 0.05);
        }
        // Un temporaire ne peut rester que s'il a été tué entre son nommage
        // et le renommage ; le nettoyage du démarrage le reconnaît comme
        // nôtre et le retire : le dossier ne garde que l'étude.
        restes += static_cast<int>(std::distance(fs::directory_iterator(d.chemin()), fs::directory_iterator())) - 1;
        effacerTemporairesPerimes(d.chemin());
        ASSERT_EQ(std::distance(fs::directory_iterator(d.chemin()), fs::directory_iterator()), 1)
            << "temporaire non retiré à l'essai " << essai;
    }
    std::cout << "temporaires laissés par " << essais << " arrêts brutaux : " << restes << "\n";
    // Les tirages ont bien surpris des écritures des deux versions.
    EXPECT_GT(nouveaux, 0);
    EXPECT_LT(nouveaux, essais);
}

}  // namespace
}  // namespace merivo
