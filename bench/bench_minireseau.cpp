// Vitesse du moteur du mini-réseau : le calcul par défaut (grille 20 × 20,
// échelles de charge [0,7 ; 1 ; 1,3], enregistrement de 219 144 heures) et le
// balayage seul, chacun mesuré dans la même exécution contre
//   a) la répartition scalaire C++ sur un seul fil, cellule par cellule ;
//   b) un portage JavaScript direct de la même boucle, exécuté par Node sur
//      le même enregistrement (bench/reference/balayage_stockage.mjs) ;
//   c) pour le calcul, le déroulement d'avant (mode complet : chaque échelle
//      balayée en entier, la configuration retenue ensuite, séries neuves à
//      chaque calcul).
// Les rapports s'affichent en compteurs (x_vs_js, x_vs_scalaire,
// x_vs_precedent) et en résumé à la fin ; chaque calcul compte aussi ses
// défauts de page et son temps système (tout le processus, fils compris).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <sys/resource.h>

#include "calcul_defaut.h"
#include "minireseau/balayage.h"
#include "minireseau/dimensionnement.h"
#include "minireseau/grille_auto.h"
#include "minireseau/production.h"
#include "minireseau/releve.h"
#include "minireseau/tampons_calcul.h"

using namespace merivo;

namespace {

struct Donnees {
    EntreesMoteur entrees;
    std::vector<double> pvParKwc;
    std::vector<SerieCharge> charges;  // 1, 0,7, 1,3 : comme le calcul par défaut
    std::vector<double> capacites;
    StockageBalayage stockage;
    SerieHorairePartagee serie;
    std::filesystem::path fichierJs;
};

std::string fichierJsCree;  // retiré par le résumé final

const Donnees& donnees() {
    static const Donnees d = [] {
        Donnees d;
        const auto serie = essais::enregistrementVingtCinqAns();
        d.entrees = mesures::entreesCalculDefaut(serie);
        d.serie = serie;
        EntreesMoteur& e = d.entrees;
        const int N = static_cast<int>(e.horizon.annees);
        d.pvParKwc = productionParKwc(e.champ, e.corrections, serie->ghi, serie->mois, N, N);
        for (double s : {1.0, 0.7, 1.3}) d.charges.push_back(serieChargeAnnee(e.charge, serie->mois, serie->heures, N, s));
        for (double s : e.grille.stockagesKwh) d.capacites.push_back(capaciteVieillie(s, e.stockage.vieillissementAnnuel, N));
        d.stockage = {e.stockage.etaCharge, e.stockage.etaDecharge, e.stockage.puissanceChargeMaxKw,
                      e.stockage.puissanceDechargeMaxKw};
        // Le même enregistrement pour le portage JavaScript.
        d.fichierJs = std::filesystem::temp_directory_path() / ("merivo_balayage_" + std::to_string(::getpid()) + ".bin");
        fichierJsCree = d.fichierJs.string();
        std::ofstream f(d.fichierJs, std::ios::binary);
        auto ecrire = [&](double v) { f.write(reinterpret_cast<const char*>(&v), sizeof v); };
        ecrire(static_cast<double>(d.pvParKwc.size()));
        ecrire(static_cast<double>(e.grille.champsKwc.size()));
        ecrire(static_cast<double>(d.capacites.size()));
        ecrire(static_cast<double>(d.charges.size()));
        ecrire(d.stockage.etaCharge);
        ecrire(d.stockage.etaDecharge);
        ecrire(d.stockage.puissanceChargeMaxKw ? 1 : 0);
        ecrire(d.stockage.puissanceChargeMaxKw.value_or(0));
        ecrire(d.stockage.puissanceDechargeMaxKw ? 1 : 0);
        ecrire(d.stockage.puissanceDechargeMaxKw.value_or(0));
        for (double v : d.pvParKwc) ecrire(v);
        for (double v : e.grille.champsKwc) ecrire(v);
        for (double v : d.capacites) ecrire(v);
        for (const SerieCharge& c : d.charges)
            for (double v : c.serieKw) ecrire(v);
        return d;
    }();
    return d;
}

std::mutex verrouTemps;
std::map<std::string, double> tempsMoyens;  // secondes par itération

void noter(const std::string& nom, double secondes) {
    std::lock_guard v(verrouTemps);
    tempsMoyens[nom] = secondes;
}

double temps(const std::string& nom) {
    std::lock_guard v(verrouTemps);
    auto it = tempsMoyens.find(nom);
    return it == tempsMoyens.end() ? 0 : it->second;
}

// Lance le portage JavaScript ; rend son temps de calcul (s) mesuré dans Node,
// lecture du fichier exclue, et vérifie qu'il rend les mêmes LPSP.
double lancerNode(std::vector<double>* lpsp) {
    const auto sortie = std::filesystem::path(donnees().fichierJs).replace_extension(".lpsp");
    const std::string commande = "node \"" MERIVO_SOURCE_DIR "/bench/reference/balayage_stockage.mjs\" \"" +
                                 donnees().fichierJs.string() + "\" \"" + sortie.string() + "\"";
    FILE* p = ::popen(commande.c_str(), "r");
    if (!p) return -1;
    char ligne[128] = {};
    const bool lu = std::fgets(ligne, sizeof ligne, p) != nullptr;
    if (::pclose(p) != 0 || !lu) return -1;
    if (lpsp) {
        std::ifstream f(sortie, std::ios::binary);
        double v;
        while (f.read(reinterpret_cast<char*>(&v), sizeof v)) lpsp->push_back(v);
    }
    std::filesystem::remove(sortie);
    return std::atof(ligne) / 1000;
}

void rapports(benchmark::State& etat, const std::string& js, const std::string& scalaire, double secondes) {
    if (temps(js) > 0) etat.counters["x_vs_js"] = temps(js) / secondes;
    if (temps(scalaire) > 0) etat.counters["x_vs_scalaire"] = temps(scalaire) / secondes;
}

std::vector<std::span<const double>> charges() {
    std::vector<std::span<const double>> c;
    for (const SerieCharge& s : donnees().charges) c.push_back(s.serieKw);
    return c;
}

// --- Balayage seul (3 échelles × 20 × 20 cellules) ---

void BM_Balayage_JsNode(benchmark::State& etat) {
    double total = 0;
    for (auto _ : etat) {
        std::vector<double> lpsp;
        const double s = lancerNode(&lpsp);
        if (s < 0) {
            etat.SkipWithError("node introuvable ou en échec");
            return;
        }
        // Le portage rend exactement les LPSP du balayage C++.
        const auto nappes = balayerRapide(donnees().pvParKwc, charges(), donnees().entrees.grille.champsKwc,
                                          donnees().capacites, donnees().stockage);
        std::size_t k = 0, ecarts = 0;
        for (const auto& n : nappes)
            for (const auto& l : n.lpsp)
                for (double v : l) ecarts += k < lpsp.size() && std::memcmp(&v, &lpsp[k++], sizeof v) == 0 ? 0 : 1;
        etat.counters["ecarts_js"] = static_cast<double>(ecarts);
        etat.SetIterationTime(s);
        total += s;
    }
    noter("balayage_js", total / static_cast<double>(etat.iterations()));
}
BENCHMARK(BM_Balayage_JsNode)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_Balayage_ScalaireCpp(benchmark::State& etat) {
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : etat)
        for (const auto& c : charges())
            benchmark::DoNotOptimize(balayerScalaire(donnees().pvParKwc, c, donnees().entrees.grille.champsKwc,
                                                     donnees().capacites, donnees().stockage));
    noter("balayage_scalaire", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                                   static_cast<double>(etat.iterations()));
}
BENCHMARK(BM_Balayage_ScalaireCpp)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_Balayage_Rapide(benchmark::State& etat) {
    OptionsBalayage o;
    o.fils = static_cast<unsigned>(etat.range(0));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : etat)
        benchmark::DoNotOptimize(balayerRapide(donnees().pvParKwc, charges(), donnees().entrees.grille.champsKwc,
                                               donnees().capacites, donnees().stockage, o));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                     static_cast<double>(etat.iterations());
    rapports(etat, "balayage_js", "balayage_scalaire", s);
    etat.SetLabel(std::string(nomJeuSimd(jeuSimdDisponible())) + ", " + std::to_string(o.fils) + " fil(s)");
    if (o.fils == std::thread::hardware_concurrency()) noter("balayage_rapide", s);
}
BENCHMARK(BM_Balayage_Rapide)
    ->Arg(1)
    ->Arg(static_cast<int>(std::thread::hardware_concurrency()))
    ->MinTime(1.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// --- Une passe du noyau, par jeu et par nombre de voies ---
// Un champ, une charge (1,3), 219 144 heures, un fil : ce qui fixe le jeu des
// passes étroites (`NoyauBalayage::voiesEtroites`). Jeu 0 : le choix
// automatique ; 2 : AVX2 ; 5 : AVX-512.

void BM_PasseBalayage(benchmark::State& etat) {
    std::optional<JeuSimd> jeu;
    if (etat.range(0) == 2) jeu = JeuSimd::Avx2;
    if (etat.range(0) == 5) jeu = JeuSimd::Avx512;
    if (jeu && !jeuSimdExecutable(*jeu)) {
        etat.SkipWithError("jeu non exécutable ici");
        return;
    }
    const std::size_t voies = static_cast<std::size_t>(etat.range(1));
    const Donnees& d = donnees();
    std::vector<double> capacites;
    for (std::size_t j = 0; j < voies; ++j) capacites.push_back(d.capacites[j % d.capacites.size()] * (1 + 0.01 * static_cast<double>(j / d.capacites.size())));
    const NoyauBalayage noyau(d.stockage, jeu);
    std::vector<double> lpsp(voies), part(voies);
    const double champ = d.entrees.grille.champsKwc[d.entrees.grille.champsKwc.size() / 2];
    for (auto _ : etat) {
        noyau.jouer(d.pvParKwc, champ, d.charges[2].serieKw, capacites, lpsp.data(), part.data());
        benchmark::DoNotOptimize(lpsp.data());
    }
}
BENCHMARK(BM_PasseBalayage)
    ->ArgsProduct({{0, 2, 5}, {4, 8, 12, 16, 20, 24, 32, 48}})
    ->ArgNames({"jeu", "voies"})
    ->MinTime(0.5)
    ->Unit(benchmark::kMillisecond);

// --- Relevé de la configuration retenue ---
// Une configuration du milieu de la grille (échelle 1, groupe de 40 kW) :
// la répartition heure par heure, seule sur le chemin critique du calcul par
// défaut une fois l'optimum connu, puis ses cumuls joués à la suite.

EntreeReleve entreeReleveMilieu(std::vector<double>& pv) {
    const Donnees& d = donnees();
    const EntreesMoteur& e = d.entrees;
    const double champ = e.grille.champsKwc[e.grille.champsKwc.size() / 2];
    pv.resize(d.pvParKwc.size());
    for (std::size_t s = 0; s < pv.size(); ++s) pv[s] = d.pvParKwc[s] * champ;
    EntreeReleve er;
    er.pvKw = pv;
    er.chargeKw = d.charges[0].serieKw;
    er.mois = d.serie->mois;
    er.heures = d.serie->heures;
    er.capaciteUtileKwh = d.capacites[d.capacites.size() / 2];
    er.etaCharge = d.stockage.etaCharge;
    er.etaDecharge = d.stockage.etaDecharge;
    er.puissanceChargeMaxKw = d.stockage.puissanceChargeMaxKw;
    er.puissanceDechargeMaxKw = d.stockage.puissanceDechargeMaxKw;
    er.groupe = e.groupe;
    return er;
}

void BM_ReleveRepartir(benchmark::State& etat) {
    std::vector<double> pv;
    const EntreeReleve er = entreeReleveMilieu(pv);
    FluxReleve flux;
    for (auto _ : etat) {
        ReleveEnEtapes releve(er, flux);
        releve.repartir();
        benchmark::DoNotOptimize(flux.soc.data());
    }
}
BENCHMARK(BM_ReleveRepartir)->MinTime(1.0)->Unit(benchmark::kMillisecond);

void BM_ReleveCumul(benchmark::State& etat) {
    std::vector<double> pv;
    const EntreeReleve er = entreeReleveMilieu(pv);
    FluxReleve flux;
    ReleveEnEtapes releve(er, flux);
    releve.repartir();
    const std::size_t k = static_cast<std::size_t>(etat.range(0));
    for (auto _ : etat) {
        releve.cumuler(k);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReleveCumul)->DenseRange(0, ReleveEnEtapes::nombreCumuls - 1)->MinTime(0.5)->Unit(benchmark::kMillisecond);

// --- Calcul par défaut complet ---

// Défauts de page et temps système du processus entre deux instants.
struct CompteurSysteme {
    long defauts = 0;
    double systeme = 0, utilisateur = 0;
    static CompteurSysteme lire() {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        auto secondes = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
        return {u.ru_minflt + u.ru_majflt, secondes(u.ru_stime), secondes(u.ru_utime)};
    }
    // Par calcul : défauts de page, temps système et temps de calcul de tous
    // les fils (le travail fait, que la charge de la machine ne change guère).
    void noter(benchmark::State& etat, const CompteurSysteme& debut) const {
        const double n = static_cast<double>(etat.iterations());
        etat.counters["defauts_page"] = static_cast<double>(defauts - debut.defauts) / n;
        etat.counters["ms_systeme"] = (systeme - debut.systeme) * 1e3 / n;
        etat.counters["ms_cpu"] = (systeme + utilisateur - debut.systeme - debut.utilisateur) * 1e3 / n;
    }
};

void BM_CalculDefaut_JsNode(benchmark::State& etat) {
    // La part du calcul que le portage JavaScript reproduit : le balayage des
    // trois échelles, soit l'essentiel du calcul ; le reste (transposition,
    // relevé, bilans) n'est compté qu'au C++, ce qui avantage la référence.
    double total = 0;
    for (auto _ : etat) {
        const double s = lancerNode(nullptr);
        if (s < 0) {
            etat.SkipWithError("node introuvable ou en échec");
            return;
        }
        etat.SetIterationTime(s);
        total += s;
    }
    noter("calcul_js", total / static_cast<double>(etat.iterations()));
}
BENCHMARK(BM_CalculDefaut_JsNode)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_CalculDefaut_ScalaireCpp(benchmark::State& etat) {
    OptionsCalcul o;
    o.mode = ModeBalayage::Scalaire;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : etat) benchmark::DoNotOptimize(dimensionnerMinireseau(donnees().entrees, o));
    noter("calcul_scalaire", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                                 static_cast<double>(etat.iterations()));
}
BENCHMARK(BM_CalculDefaut_ScalaireCpp)->Iterations(2)->Unit(benchmark::kMillisecond);

// Comme dans l'application, où la session de l'étude garde son pool (et,
// en mode rapide, ses séries) d'un calcul à l'autre.
PoolTravail& poolGarde() {
    static PoolTravail pool;
    return pool;
}

// Temps moyen d'un calcul (s), avec ses compteurs système.
double mesurerCalcul(benchmark::State& etat, const OptionsCalcul& o) {
    const CompteurSysteme debut = CompteurSysteme::lire();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : etat) benchmark::DoNotOptimize(dimensionnerMinireseau(donnees().entrees, o));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                     static_cast<double>(etat.iterations());
    CompteurSysteme::lire().noter(etat, debut);
    return s;
}

void BM_CalculDefaut_Precedent(benchmark::State& etat) {
    OptionsCalcul o;
    o.mode = ModeBalayage::Complet;
    o.pool = &poolGarde();
    noter("calcul_precedent", mesurerCalcul(etat, o));
}
BENCHMARK(BM_CalculDefaut_Precedent)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CalculDefaut_Rapide(benchmark::State& etat) {
    static TamponsCalcul tampons;
    OptionsCalcul o;
    o.pool = &poolGarde();
    o.tampons = &tampons;
    dimensionnerMinireseau(donnees().entrees, o);  // les tampons prennent leur taille
    const double s = mesurerCalcul(etat, o);
    rapports(etat, "calcul_js", "calcul_scalaire", s);
    if (temps("calcul_precedent") > 0) etat.counters["x_vs_precedent"] = temps("calcul_precedent") / s;
    noter("calcul_rapide", s);
}
BENCHMARK(BM_CalculDefaut_Rapide)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);

// Résumé des rapports à la fin de l'exécution.
struct Resume {
    ~Resume() {
        auto ligne = [](const char* quoi, const std::string& rapide, const std::string& js, const std::string& scalaire) {
            const double r = temps(rapide);
            if (r <= 0) return;
            std::printf("%s : rapide %.1f ms ; JavaScript (Node) %.1f ms, rapport %.1f ; scalaire C++ %.1f ms, rapport %.1f\n",
                        quoi, r * 1e3, temps(js) * 1e3, temps(js) / r, temps(scalaire) * 1e3, temps(scalaire) / r);
        };
        std::printf("\n");
        ligne("Calcul par défaut", "calcul_rapide", "calcul_js", "calcul_scalaire");
        if (temps("calcul_rapide") > 0 && temps("calcul_precedent") > 0)
            std::printf("Calcul par défaut : déroulement précédent %.1f ms, rapport %.1f\n",
                        temps("calcul_precedent") * 1e3, temps("calcul_precedent") / temps("calcul_rapide"));
        ligne("Balayage seul    ", "balayage_rapide", "balayage_js", "balayage_scalaire");
        std::error_code ec;
        if (!fichierJsCree.empty()) std::filesystem::remove(fichierJsCree, ec);
    }
} resume;

}  // namespace
