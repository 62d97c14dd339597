#pragma once
// Balayage champ × stockage en stockage seul : la LPSP et la part bridée par
// la puissance de chaque cellule.
//
// La boucle horaire est liée par la latence (l'énergie stockée passe d'heure
// en heure) : la vitesse vient de cellules jouées côte à côte. Les voies SIMD
// portent des stockages différents sur les mêmes séries PV et charge, les fils
// se partagent les tailles de champ et les échelles de charge. Chaque voie
// fait exactement les opérations IEEE du pas horaire scalaire (`PasDispatch`),
// dans le même ordre : le résultat est identique au bit près.
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "minireseau/balayage_noyau.h"

namespace merivo {

struct NappeBalayage {
    std::vector<std::vector<double>> lpsp;           // [champ][stockage]
    std::vector<std::vector<double>> partPuissance;  // nonServiePuissance / demande
};

struct StockageBalayage {
    double etaCharge = 1;
    double etaDecharge = 1;
    std::optional<double> puissanceChargeMaxKw;
    std::optional<double> puissanceDechargeMaxKw;
};

enum class JeuSimd { Sse2, Avx2, Avx512 };

// Le jeu le plus large que la machine exécute.
JeuSimd jeuSimdDisponible();
bool jeuSimdExecutable(JeuSimd jeu);
const char* nomJeuSimd(JeuSimd jeu);

struct OptionsBalayage {
    std::optional<JeuSimd> jeu;                       // imposé (tests) ; sinon le plus large disponible
    unsigned fils = 0;                                // 0 : un par cœur
    std::stop_token annulation;                       // arrêt demandé : le balayage s'arrête au plus tôt
};

// La recherche de l'optimum n'a besoin, d'une cellule inadmissible, que de
// la savoir inadmissible. Une passe dont chaque cellule a déjà dépassé la
// cible (ou la cible de puissance) en cours de route la dépassera à la fin :
// elle s'arrête là, et ses cellules rendent +∞ pour la LPSP et pour la part
// bridée. Une cellule qui pourrait encore être admissible garde la passe en
// marche : ses valeurs sont toujours exactes.
struct ArretInadmissible {
    double demandeTotale = 0;  // `demandeTotale` de la charge de la passe
    double lpspCible = 0;
    std::optional<double> lpspPuissance;
};

// La demande totale d'une série de charge, sommée comme la somme le noyau
// (même ordre, mêmes additions) : mêmes bits que la sienne.
double demandeTotale(std::span<const double> chargeKw);

// Le noyau SIMD prêt à jouer : jeu d'instructions choisi, constantes du pas
// converties une fois. Une passe joue un champ sur une liste quelconque de
// capacités ; chaque voie étant indépendante des autres, une cellule rend les
// mêmes bits qu'elle soit jouée seule, dans une ligne entière ou dans un bloc.
class NoyauBalayage {
public:
    NoyauBalayage(const StockageBalayage& stockage, std::optional<JeuSimd> jeu = std::nullopt);

    // Écrit la LPSP et la part bridée par la puissance de chaque capacité ;
    // avec `arret`, +∞ pour les deux quand la passe s'est arrêtée.
    void jouer(std::span<const double> pvParKwc, double champKwc, std::span<const double> chargeKw,
               std::span<const double> capacitesKwh, double* lpsp, double* partPuissance,
               const ArretInadmissible* arret = nullptr) const;

    JeuSimd jeu() const { return jeu_; }

    // Au plus ce nombre de voies, une passe est étroite (voir `etroite_`).
    static constexpr std::size_t voiesEtroites = 24;

private:
    JeuSimd jeu_;
    noyau::FonctionLigne fonction_;
    // Le jeu des passes étroites. Liée par la latence de l'état de charge, une
    // passe de quelques vecteurs AVX-512 coûte plus qu'en AVX2 sur la machine
    // des mesures (bench : BM_PasseBalayage) ; au-delà, l'AVX-512 joue deux
    // fois plus de voies par vecteur et reprend l'avantage. Sans jeu imposé
    // seulement : les jeux rendent les mêmes bits, le choix ne change que la
    // vitesse.
    noyau::FonctionLigne etroite_;
    noyau::Constantes k_;
};

// Référence : chaque cellule par `simulerStockage`, sur un seul fil.
NappeBalayage balayerScalaire(std::span<const double> pvParKwc, std::span<const double> chargeKw,
                              const std::vector<double>& champsKwc, const std::vector<double>& capacitesKwh,
                              const StockageBalayage& stockage);

// Rapide : une nappe par série de charge, toutes calculées ensemble.
// Lève CalculAnnule quand l'annulation a été demandée.
std::vector<NappeBalayage> balayerRapide(std::span<const double> pvParKwc,
                                         const std::vector<std::span<const double>>& charges,
                                         const std::vector<double>& champsKwc, const std::vector<double>& capacitesKwh,
                                         const StockageBalayage& stockage, const OptionsBalayage& options = {});

}  // namespace merivo
