// Le rapport complet d'une étude de référence calculée (Boffa Centre calée,
// avec groupe) : assemblage en mémoire, aperçu (pages SVG tramées) et PDF par
// le compilateur livré ; puis l'aperçu d'un rapport qui pose une image de
// 50 millions de pixels sur 16 et 64 pages. Référence dans la même exécution : le compilateur lancé sur une page
// vide, ce que coûte le seul lancement du programme annexe. Le résumé final
// donne les temps et ce que le rapport ajoute à ce lancement.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>

#include "commandes/services.h"
#include "images_essai.h"
#include "rapports/compilation.h"
#include "rapports/minireseau.h"
#include "rapports/trame_page.h"

using namespace merivo;
namespace fs = std::filesystem;

namespace {

struct Etude {
    fs::path dossier = fs::temp_directory_path() / ("merivo-bench-rapport-" + std::to_string(::getpid()));
    std::unique_ptr<Services> services;
    MemoireMinireseau memoire;
    rapports::RapportTypst rapport;
    Etude() {
        services = std::make_unique<Services>(dossier / "com.tavik.quenal");
        std::ifstream f(fs::path(MERIVO_SOURCE_DIR) / "tests" / "etudes-reference" / "boffa-centre-calee-groupe.json");
        const auto cas = nlohmann::json::parse(f);
        auto& session = services->etudes.minireseau();
        session.ouvrir(etudeMinireseauDepuisJson(cas["etude"], "etude"), std::nullopt);
        session.attendreRepos();
        session.calculer();
        session.attendreRepos();
        memoire = session.lireMemoireMinireseau();
        rapport = rapports::genererRapportTypst(rapports::briquesParDefaut(), &*memoire.surface, &*memoire.resultatRange);
    }
    ~Etude() {
        services.reset();
        std::error_code ec;
        fs::remove_all(dossier, ec);
    }
};

Etude& etude() {
    static Etude e;
    return e;
}

std::mutex verrou;
std::map<std::string, double> moyennes;

template <class Travail>
void mesurer(benchmark::State& etat, const std::string& nom, Travail travail) {
    etude();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : etat) travail();
    std::lock_guard v(verrou);
    moyennes[nom] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                    static_cast<double>(etat.iterations());
}

void BM_Rapport_Assemblage(benchmark::State& etat) {
    mesurer(etat, "assemblage", [] {
        auto& e = etude();
        benchmark::DoNotOptimize(
            rapports::genererRapportTypst(rapports::briquesParDefaut(), &*e.memoire.surface, &*e.memoire.resultatRange));
    });
}
BENCHMARK(BM_Rapport_Assemblage)->Unit(benchmark::kMillisecond);

// Chaque tour change le texte (un numéro en fin de document) : des fichiers
// identiques à ceux de la compilation précédente ne seraient pas recompilés.
int tour = 0;

void BM_Rapport_CompilateurAVide(benchmark::State& etat) {
    mesurer(etat, "vide", [] {
        benchmark::DoNotOptimize(etude().services->rapports.compilerApercu({"#page[" + std::to_string(++tour) + "]", {}}, {}));
    });
}
BENCHMARK(BM_Rapport_CompilateurAVide)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Rapport_Apercu(benchmark::State& etat) {
    std::size_t pages = 0;
    mesurer(etat, "apercu", [&] {
        auto rapport = etude().rapport;
        rapport.typ += "\n" + std::to_string(++tour);
        const auto r = etude().services->rapports.compilerApercu(rapport, {});
        if (r.erreur) etat.SkipWithError(r.erreur->c_str());
        pages = r.publiees.size();
    });
    etat.SetLabel(std::to_string(pages) + " pages");
}
BENCHMARK(BM_Rapport_Apercu)->Unit(benchmark::kMillisecond)->Iterations(3);

// Le tramage en PNG de toutes les pages de l'aperçu, comme l'aperçu le
// demande : un lancement du programme de tramage, qui les trame en
// parallèle. Ce que des pages toutes nouvelles coûtent avant que la vue les
// reçoive, démarrage du programme compris.
void BM_Rapport_TramagePages(benchmark::State& etat) {
    static const auto svg = [] { return etude().services->rapports.compilerApercu(etude().rapport, {}).pagesSvg; }();
    if (svg.empty()) return etat.SkipWithError("aperçu sans pages");
    std::vector<std::string_view> pages;
    for (const auto& page : svg) pages.push_back(*page);
    std::size_t octets = 0;
    mesurer(etat, "tramage", [&] {
        octets = 0;
        for (const auto& png : rapports::tramerPages(pages, rapports::largeurPageTrameePx, std::chrono::minutes(1)))
            octets += png.value_or("").size();
    });
    etat.SetLabel(std::to_string(pages.size()) + " pages, " + std::to_string(octets / 1024) + " Kio de PNG");
}
BENCHMARK(BM_Rapport_TramagePages)->Unit(benchmark::kMillisecond)->Iterations(5);

// Une image de 50 millions de pixels (7 071 × 7 071, unie) posée comme
// l'atelier l'insère sur autant de pages que l'argument : compilation par la
// veille et tramage de toutes les pages. Chaque tour change la légende de
// chaque page, pour que toutes se retrament.
void BM_Rapport_ApercuImage(benchmark::State& etat) {
    static const auto image = rapports::octetsVersBase64(essai::pngGrand(7071, 7071, false));
    const auto pages = etat.range(0);
    std::size_t publiees = 0;
    for (auto _ : etat) {
        ++tour;
        const rapports::RapportTypst rapport{essai::typPagesImage(static_cast<int>(pages), "Legende " + std::to_string(tour)), {}};
        const auto r = etude().services->rapports.compilerApercu(rapport, {{"image-1.png", image}});
        if (r.erreur) etat.SkipWithError(r.erreur->c_str());
        publiees = r.publiees.size();
    }
    etat.SetLabel(std::to_string(publiees) + " pages");
}
BENCHMARK(BM_Rapport_ApercuImage)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Rapport_Pdf(benchmark::State& etat) {
    mesurer(etat, "pdf", [] {
        auto& e = etude();
        e.services->rapports.exporterRapportPdf(e.rapport, {}, "boffa-centre", e.dossier / "boffa-centre.pdf");
    });
}
BENCHMARK(BM_Rapport_Pdf)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Resume {
    ~Resume() {
        std::lock_guard v(verrou);
        const double vide = moyennes["vide"], apercu = moyennes["apercu"], pdf = moyennes["pdf"];
        if (vide <= 0 || apercu <= 0) return;
        std::printf("\nRapport de Boffa Centre (calé, groupe) : assemblage %.1f ms, aperçu %.0f ms, PDF %.0f ms ; "
                    "compilateur sur une page vide %.0f ms (aperçu / vide %.2f, PDF / vide %.2f)\n",
                    moyennes["assemblage"] * 1e3, apercu * 1e3, pdf * 1e3, vide * 1e3, apercu / vide, pdf / vide);
    }
} resume;

}  // namespace
