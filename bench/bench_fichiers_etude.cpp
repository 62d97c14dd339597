// Ouvrir et enregistrer une étude de mini-réseau de ~30 Mo (Boffa Centre
// calée, 25 ans de ressource horaire). Référence dans la même exécution :
// la façon directe, qui bâtit l'arbre JSON complet du fichier (séries
// comprises) puis son texte entier avant de l'écrire, et qui relit tout en
// arbre avant de contrôler.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/fichiers.h"
#include "etudes/analyse_ressource.h"
#include "etudes/dossier_etudes.h"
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
        etude = *services->etudes.minireseau().lireMemoireMinireseau().surface;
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

// Point de comparaison : le lecteur d'avant, analyse par nlohmann filtrée
// (l'analyse qui tranche encore quand l'analyse rapide échoue) après une
// lecture du fichier caractère par caractère.
std::string lireParCaracteres(const std::filesystem::path& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void BM_OuvrirEtude30MoLecteurPrecedent(benchmark::State& etat) {
    auto& b = banc();
    for (auto _ : etat)
        benchmark::DoNotOptimize(lireTexteEtudeMinireseau(lireParCaracteres(b.chemin), b.chemin.string(), {.analyseRapide = false}));
}
BENCHMARK(BM_OuvrirEtude30MoLecteurPrecedent)->Unit(benchmark::kMillisecond)->UseRealTime();

// La lecture seule du fichier : une lecture de sa taille, contre la
// construction caractère par caractère d'avant.
void BM_LireFichier30Mo(benchmark::State& etat) {
    auto& b = banc();
    for (auto _ : etat) benchmark::DoNotOptimize(lireFichierTexte(b.chemin));
}
BENCHMARK(BM_LireFichier30Mo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LireFichier30MoParCaracteres(benchmark::State& etat) {
    auto& b = banc();
    for (auto _ : etat) benchmark::DoNotOptimize(lireParCaracteres(b.chemin));
}
BENCHMARK(BM_LireFichier30MoParCaracteres)->Unit(benchmark::kMillisecond)->UseRealTime();

// La liste d'un dossier de dix études de 30 Mo, la première fois (cache
// vide). Les dix noms sont des liens physiques du même fichier : la mesure
// lit bien dix chemins sans occuper 300 Mo de disque.
struct DossierDix {
    std::filesystem::path dossier;
    DossierDix() {
        dossier = banc().dossier / "dix";
        std::filesystem::create_directories(dossier);
        for (int i = 0; i < 10; ++i) {
            const auto lien = dossier / ("site-" + std::to_string(i) + ".etude-v2.tavik.json");
            std::error_code ec;
            std::filesystem::create_hard_link(banc().chemin, lien, ec);
            if (ec) std::filesystem::copy_file(banc().chemin, lien, std::filesystem::copy_options::overwrite_existing);
        }
    }
};

DossierDix& dossierDix() {
    static DossierDix d;
    return d;
}

void BM_ListerDixEtudes30Mo(benchmark::State& etat) {
    const auto& d = dossierDix();
    for (auto _ : etat) {
        DossierEtudes dossier;
        auto minireseau = dossier.listerEtudesMinireseau(d.dossier);
        auto pv = dossier.listerEtudesPv(d.dossier);
        const auto liste = fusionnerListesEtudes(std::move(minireseau), std::move(pv));
        if (liste.etudes.size() != 10) etat.SkipWithError("liste incomplète");
    }
}
BENCHMARK(BM_ListerDixEtudes30Mo)->Unit(benchmark::kMillisecond)->UseRealTime();

// Point de comparaison : chaque ligne par le lecteur d'avant, l'une après
// l'autre, comme la liste le faisait.
void BM_ListerDixEtudes30MoLecteurPrecedent(benchmark::State& etat) {
    const auto& d = dossierDix();
    for (auto _ : etat)
        for (const auto& e : std::filesystem::directory_iterator(d.dossier))
            benchmark::DoNotOptimize(lireTexteEtudeMinireseau(lireParCaracteres(e.path()), e.path().string(),
                                                              {.garderRessource = false, .analyseRapide = false}));
}
BENCHMARK(BM_ListerDixEtudes30MoLecteurPrecedent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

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
