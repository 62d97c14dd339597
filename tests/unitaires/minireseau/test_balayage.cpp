// Le balayage rapide (voies SIMD, fils) rend exactement, au bit près, ce que
// rend la répartition scalaire cellule par cellule, sur un enregistrement
// réel de 25 ans, pour chaque jeu d'instructions que la machine exécute.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "commun/annulation.h"
#include "minireseau/balayage.h"
#include "minireseau/seuils_place.h"
#include "minireseau/charge.h"
#include "minireseau/production.h"
#include "fixture_moteur.h"

using namespace merivo;

namespace {

bool memesBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void comparer(const NappeBalayage& rapide, const NappeBalayage& ref, const std::string& contexte) {
    ASSERT_EQ(rapide.lpsp.size(), ref.lpsp.size());
    int differences = 0;
    for (std::size_t i = 0; i < ref.lpsp.size(); ++i)
        for (std::size_t j = 0; j < ref.lpsp[i].size(); ++j) {
            if (!memesBits(rapide.lpsp[i][j], ref.lpsp[i][j]) ||
                !memesBits(rapide.partPuissance[i][j], ref.partPuissance[i][j]))
                ++differences;
        }
    EXPECT_EQ(differences, 0) << contexte;
}

}  // namespace

TEST(Balayage, IdentiqueAuScalaireSurVingtCinqAns) {
    const SerieHorairePartagee serie = essais::enregistrementVingtCinqAns();
    ASSERT_EQ(serie->ghi.size(), 219144u);
    const EntreesMoteur e = essais::entreesVillage(serie);
    const std::vector<double> pvKwc = productionParKwc(e.champ, e.corrections, serie->ghi, serie->mois, 20, 20);
    const SerieCharge charge = serieChargeAnnee(e.charge, serie->mois, serie->heures, 20, 1.3);
    // Axes irréguliers et de tailles qui ne remplissent pas les vecteurs ;
    // une capacité nulle parmi elles.
    const std::vector<double> champs{55, 97.5, 140, 210};
    const std::vector<double> capacites{0, 37.3, 120, 333.3, 480, 640, 801.7, 1000, 1200, 1500, 2100};
    struct Cas {
        const char* nom;
        StockageBalayage stockage;
    };
    const Cas cas[] = {
        {"sans limite", {0.95, 0.93, std::nullopt, std::nullopt}},
        {"limites de puissance", {0.92, 0.9, 40.0, 35.0}},
        {"rendements 1", {1, 1, std::nullopt, 60.0}},
    };
    for (const Cas& c : cas) {
        const NappeBalayage ref = balayerScalaire(pvKwc, charge.serieKw, champs, capacites, c.stockage);
        // Le cas a du non-servi des deux causes : la comparaison n'est pas triviale.
        double total = 0;
        for (const auto& l : ref.lpsp)
            for (double v : l) total += v;
        EXPECT_GT(total, 0) << c.nom;
        for (JeuSimd jeu : {JeuSimd::Sse2, JeuSimd::Avx2, JeuSimd::Avx512}) {
            if (!jeuSimdExecutable(jeu)) continue;
            OptionsBalayage o;
            o.jeu = jeu;
            const auto nappes = balayerRapide(pvKwc, {charge.serieKw}, champs, capacites, c.stockage, o);
            ASSERT_EQ(nappes.size(), 1u);
            comparer(nappes[0], ref, std::string(c.nom) + ", " + nomJeuSimd(jeu));
        }
    }
}

// Sans jeu imposé, le noyau change de jeu selon la largeur de la passe
// (passes étroites, larges, et ce qui déborde sur une seconde passe) : chaque
// largeur rend les bits de la répartition scalaire.
TEST(Balayage, ChoixDuJeuParLargeurIdentiqueAuScalaire) {
    const SerieHorairePartagee serie = essais::enregistrementVingtCinqAns();
    const EntreesMoteur e = essais::entreesVillage(serie);
    const std::vector<double> pvKwc = productionParKwc(e.champ, e.corrections, serie->ghi, serie->mois, 20, 20);
    const SerieCharge charge = serieChargeAnnee(e.charge, serie->mois, serie->heures, 20, 1.3);
    const StockageBalayage s{0.95, 0.93, 40.0, std::nullopt};
    std::vector<double> capacites;
    for (int j = 0; j < 70; ++j) capacites.push_back(12.5 * j * j + 3 * j);
    const NappeBalayage ref = balayerScalaire(pvKwc, charge.serieKw, {140}, capacites, s);
    const NoyauBalayage noyau(s);
    const std::size_t n = NoyauBalayage::voiesEtroites;
    for (std::size_t voies : {std::size_t{1}, std::size_t{5}, n - 1, n, n + 1, std::size_t{48}, std::size_t{70}}) {
        std::vector<double> lpsp(voies), part(voies);
        noyau.jouer(pvKwc, 140, charge.serieKw, std::span(capacites).first(voies), lpsp.data(), part.data());
        int differences = 0;
        for (std::size_t j = 0; j < voies; ++j)
            differences += !memesBits(lpsp[j], ref.lpsp[0][j]) || !memesBits(part[j], ref.partPuissance[0][j]);
        EXPECT_EQ(differences, 0) << voies << " voies";
    }
}

TEST(Balayage, PlusieursChargesEtAnnulation) {
    const SerieHorairePartagee serie = essais::enregistrementVingtCinqAns();
    const EntreesMoteur e = essais::entreesVillage(serie);
    // Un an suffit ici : on vérifie l'appariement charges ↔ nappes.
    const std::size_t n = 8760;
    const std::vector<double> pvKwc = productionParKwc(e.champ, e.corrections, std::span(serie->ghi).first(n),
                                                       std::span(serie->mois).first(n), 1, 20);
    const auto mois = std::span<const std::int32_t>(serie->mois).first(n);
    const auto heures = std::span<const std::int32_t>(serie->heures).first(n);
    const SerieCharge a = serieChargeAnnee(e.charge, mois, heures, 1, 0.7);
    const SerieCharge b = serieChargeAnnee(e.charge, mois, heures, 1, 1.3);
    const StockageBalayage s{0.9, 0.9, std::nullopt, std::nullopt};
    const auto nappes = balayerRapide(pvKwc, {a.serieKw, b.serieKw}, e.grille.champsKwc, e.grille.stockagesKwh, s);
    ASSERT_EQ(nappes.size(), 2u);
    comparer(nappes[0], balayerScalaire(pvKwc, a.serieKw, e.grille.champsKwc, e.grille.stockagesKwh, s), "0,7");
    comparer(nappes[1], balayerScalaire(pvKwc, b.serieKw, e.grille.champsKwc, e.grille.stockagesKwh, s), "1,3");
    std::stop_source arret;
    arret.request_stop();
    OptionsBalayage o;
    o.annulation = arret.get_token();
    EXPECT_THROW(balayerRapide(pvKwc, {a.serieKw}, e.grille.champsKwc, e.grille.stockagesKwh, s, o), CalculAnnule);
}

// Les seuils de place rendent, pour tout d, la décision même de la division :
// `d >= seuilPlaceSuffisante(b, eta)` ⇔ `b <= d / eta`, et
// `d <= seuilPlaceBornee(l, eta)` ⇔ `d / eta <= l`. Vérifié sur les doubles
// voisins du seuil (là où une erreur d'un ulp se verrait), pour des
// rendements et des excédents tirés au hasard et des cas aux bornes (zéros,
// sous-normaux, très grands, infinis).
TEST(Balayage, SeuilsDePlaceRendentLaDecisionDeLaDivision) {
    using noyau::precedent;
    using noyau::suivant;
    const double inf = std::numeric_limits<double>::infinity();
    const double max = std::numeric_limits<double>::max();
    const double sousNormal = std::numeric_limits<double>::denorm_min();
    std::vector<double> rendements{1, 0.95, 0.9, 0.93, 0.8, 0.5, 0.3333333333333333, 0.999999999, 1e-3, sousNormal * 7};
    std::vector<double> valeurs{0, -0.0, sousNormal, 3 * sousNormal, 1e-310, 1e-300, 1, 0.1, 12.5, 40, 1e15, max / 2, max, inf, -1, -max, -inf};
    std::mt19937_64 alea(31);
    std::uniform_real_distribution<double> u(0.05, 1), v(0, 500);
    for (int k = 0; k < 300; ++k) rendements.push_back(u(alea));
    for (int k = 0; k < 300; ++k) valeurs.push_back(v(alea));
    int ecarts = 0;
    for (double eta : rendements)
        for (double b : valeurs) {
            const double s = noyau::seuilPlaceSuffisante(b, eta);
            const double l = noyau::seuilPlaceBornee(b, eta);
            // Autour des deux seuils et du produit b × eta, quelques ulps de part et d'autre.
            for (double centre : {s, l, b * eta}) {
                if (centre != centre) continue;
                double d = centre;
                for (int p = 0; p < 4 && d != -inf; ++p) d = precedent(d);
                for (int p = 0; p < 9; ++p) {
                    if (d != d) break;
                    if ((d >= s) != (b <= d / eta)) ++ecarts;
                    if ((d <= l) != (d / eta <= b)) ++ecarts;
                    if (d == inf) break;
                    d = suivant(d);
                }
            }
        }
    EXPECT_EQ(ecarts, 0);
    // Un excédent NaN ne tient jamais ; une limite NaN ne borne rien.
    EXPECT_FALSE(5.0 >= noyau::seuilPlaceSuffisante(std::nan(""), 0.9));
    EXPECT_TRUE(5.0 > noyau::seuilPlaceBornee(std::nan(""), 0.9));
}

// L'arrêt des passes inadmissibles : chaque cellule rend soit les bits exacts
// de la répartition scalaire, soit +∞ pour ses deux valeurs, et alors elle est
// vraiment inadmissible. Des cibles prises juste sur la LPSP d'une cellule et
// juste en dessous (la cellule se décide à la dernière heure, ou pas du
// tout), des cibles de puissance nulle ou petite, chaque jeu, des passes
// d'une voie, à deux groupes de voies, et bourrées.
TEST(Balayage, ArretDesPassesInadmissiblesRendExactOuInfini) {
    const SerieHorairePartagee serie = essais::enregistrementVingtCinqAns();
    const EntreesMoteur e = essais::entreesVillage(serie);
    const std::vector<double> pvKwc = productionParKwc(e.champ, e.corrections, serie->ghi, serie->mois, 20, 20);
    const SerieCharge charge = serieChargeAnnee(e.charge, serie->mois, serie->heures, 20, 1.3);
    const std::vector<double> champs{55, 140, 210};
    std::vector<double> capacites;
    for (int j = 0; j < 30; ++j) capacites.push_back(9.5 * j * j);
    const double inf = std::numeric_limits<double>::infinity();
    const StockageBalayage stockages[] = {{0.95, 0.93, std::nullopt, std::nullopt}, {0.92, 0.9, 40.0, 35.0}};
    int arretees = 0, exactesInadmissibles = 0, fausses = 0;
    for (const StockageBalayage& s : stockages) {
        const NappeBalayage ref = balayerScalaire(pvKwc, charge.serieKw, champs, capacites, s);
        std::vector<double> cibles{0, 0.01, 0.05, 0.3};
        for (const auto& [i, j] : {std::pair{0, 10}, std::pair{1, 4}, std::pair{2, 2}}) {
            cibles.push_back(ref.lpsp[i][j]);
            cibles.push_back(noyau::precedent(ref.lpsp[i][j]));
        }
        for (JeuSimd jeu : {JeuSimd::Sse2, JeuSimd::Avx2, JeuSimd::Avx512}) {
            if (!jeuSimdExecutable(jeu)) continue;
            const NoyauBalayage noyau(s, jeu);
            for (double cible : cibles)
                for (std::optional<double> puissance : {std::optional<double>{}, std::optional<double>{0.0},
                                                        std::optional<double>{0.002}}) {
                    const ArretInadmissible arret{demandeTotale(charge.serieKw), cible, puissance};
                    for (std::size_t i = 0; i < champs.size(); ++i)
                        for (const auto& [debut, voies] : {std::pair<std::size_t, std::size_t>{7, 1}, {0, 30}, {3, 13}}) {
                            std::vector<double> lpsp(voies), part(voies);
                            noyau.jouer(pvKwc, champs[i], charge.serieKw, std::span(capacites).subspan(debut, voies),
                                        lpsp.data(), part.data(), &arret);
                            for (std::size_t v = 0; v < voies; ++v) {
                                const double l = ref.lpsp[i][debut + v], p = ref.partPuissance[i][debut + v];
                                const bool inadmissible = (puissance && p > *puissance) || !(l <= cible);
                                if (memesBits(lpsp[v], l) && memesBits(part[v], p)) {
                                    exactesInadmissibles += inadmissible;
                                } else if (lpsp[v] == inf && part[v] == inf && inadmissible) {
                                    ++arretees;
                                } else {
                                    if (++fausses <= 5)
                                        ADD_FAILURE() << nomJeuSimd(jeu) << " cible " << cible << " champ " << champs[i]
                                                  << " capacité " << capacites[debut + v] << " : " << lpsp[v]
                                                  << " au lieu de " << l;
                                }
                            }
                        }
                }
        }
    }
    EXPECT_EQ(fausses, 0);
    // Les deux issues se présentent : des passes arrêtées, et des cellules
    // inadmissibles rendues exactes parce qu'une voisine gardait la passe.
    EXPECT_GT(arretees, 1000);
    EXPECT_GT(exactesInadmissibles, 100);
}
