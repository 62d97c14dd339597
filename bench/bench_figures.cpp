// Toutes les figures d'un calcul par défaut (calcul_defaut.h), dessinées à
// la largeur de l'écran puis exportées en SVG autonome comme pour le rapport.
// Référence dans la même exécution : écrire en JSON le résultat du moteur,
// ce que la vue aurait à recevoir pour dessiner elle-même ces figures (borne
// basse : sans aucun dessin). Le résumé final donne les temps et le rapport.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "calcul_defaut.h"
#include "figures/kit.h"
#include "minireseau/json_moteur.h"

using namespace merivo;

namespace {

const ResultatRange& range() {
    static const ResultatRange r = [] {
        const EntreesMoteur e = mesures::entreesCalculDefaut(essais::enregistrementVingtCinqAns());
        ResultatRange r;
        r.resultat = dimensionnerMinireseau(e);
        r.cible = e.cible;
        r.grille = e.grille;
        return r;
    }();
    return r;
}

const figures::EtudeFigures etude{900, 350, "GNF"};

std::mutex verrou;
std::map<std::string, double> moyennes;  // secondes par itération

void noter(const std::string& nom, double s) {
    std::lock_guard v(verrou);
    moyennes[nom] = s;
}

template <class Travail>
void mesurer(benchmark::State& etat, const std::string& nom, Travail travail) {
    range();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : etat) travail();
    noter(nom, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                   static_cast<double>(etat.iterations()));
}

void BM_Figures_JsonResultat(benchmark::State& etat) {
    mesurer(etat, "json", [] { benchmark::DoNotOptimize(versJson(range().resultat).dump()); });
}
BENCHMARK(BM_Figures_JsonResultat)->Unit(benchmark::kMillisecond);

void BM_Figures_Ecran(benchmark::State& etat) {
    const auto noms = figures::nomsFiguresResultat(range());
    etat.SetLabel(std::to_string(noms.size()) + " figures");
    noter("nombre", static_cast<double>(noms.size()));
    mesurer(etat, "ecran", [&] {
        for (const auto& nom : noms) benchmark::DoNotOptimize(figures::figureResultat(nom, range(), etude, 700));
    });
}
BENCHMARK(BM_Figures_Ecran)->Unit(benchmark::kMillisecond);

void BM_Figures_Export(benchmark::State& etat) {
    const auto noms = figures::nomsFiguresResultat(range());
    mesurer(etat, "export", [&] {
        for (const auto& nom : noms) benchmark::DoNotOptimize(figures::empilerSvg(*figures::figureResultat(nom, range(), etude)));
    });
}
BENCHMARK(BM_Figures_Export)->Unit(benchmark::kMillisecond);

struct Resume {
    ~Resume() {
        std::lock_guard v(verrou);
        const double json = moyennes["json"], ecran = moyennes["ecran"], exp = moyennes["export"];
        if (ecran <= 0 || json <= 0) return;
        // Le résultat statique n'existe plus ici : le nombre a été noté pendant la mesure.
        std::printf("\nFigures d'un calcul par défaut (%.0f) : écran %.2f ms, export %.2f ms ; "
                    "JSON du résultat seul %.2f ms, rapport écran / JSON %.2f\n",
                    moyennes["nombre"], ecran * 1e3, exp * 1e3, json * 1e3, ecran / json);
    }
} resume;

}  // namespace
