// Recherche de l'optimum au fil du calcul de la nappe : sur des nappes tirées
// au hasard (coûts égaux nombreux, LPSP à la cible, NaN, filtre de
// puissance), avec des blocs rendus dans un ordre quelconque comme par des
// fils concurrents, elle rend exactement l'optimum de `chercherOptimum` sur
// la nappe entière, et la recherche seule s'arrête sans tout calculer.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "minireseau/recherche_optimum.h"

using namespace merivo;

namespace {

const double nonNombre = std::numeric_limits<double>::quiet_NaN();

bool memesBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Nappe {
    GrilleMoteur axes;
    std::vector<std::vector<double>> lpsp, part;
};

// La nappe filtrée telle que le dimensionnement la passe à `chercherOptimum`.
std::optional<OptimumGrille> optimumComplet(const Nappe& n, const CritereOptimum& c, std::optional<double> puissance) {
    std::vector<std::vector<double>> m = n.lpsp;
    if (puissance)
        for (std::size_t i = 0; i < m.size(); ++i)
            for (std::size_t j = 0; j < m[i].size(); ++j)
                if (n.part[i][j] > *puissance) m[i][j] = std::numeric_limits<double>::infinity();
    return chercherOptimum(m, n.axes, c);
}

// Joue la recherche jusqu'au bout : lance ce qui peut l'être, rend un bloc en
// cours tiré au hasard, et ainsi de suite.
RechercheOptimum jouer(const Nappe& n, const CritereOptimum& c, std::optional<double> puissance, std::size_t bloc,
                       bool entiere, std::mt19937& alea, std::optional<double> borne = std::nullopt,
                       std::size_t* blocsJoues = nullptr, std::size_t enVol = 0) {
    RechercheOptimum r(n.axes, c, puissance, bloc, entiere);
    if (borne) r.borner(*borne);
    std::vector<BlocNappe> enCours;
    const std::size_t enVolMax = enVol ? enVol : 1 + alea() % 4;
    for (int garde = 0; garde < 100000 && !r.terminee(); ++garde) {
        while (enCours.size() < enVolMax)
            if (auto b = r.prochainBloc()) enCours.push_back(*b);
            else break;
        if (enCours.empty()) break;
        const std::size_t k = alea() % enCours.size();
        const BlocNappe b = enCours[k];
        enCours.erase(enCours.begin() + static_cast<std::ptrdiff_t>(k));
        if (blocsJoues) ++*blocsJoues;
        const auto& l = n.lpsp[b.champ];
        const auto& p = n.part[b.champ];
        r.noter(b, std::span(l).subspan(b.debut, b.fin - b.debut), std::span(p).subspan(b.debut, b.fin - b.debut));
    }
    return r;
}

std::vector<double> axeCroissant(std::mt19937& alea, std::size_t n) {
    std::vector<double> v;
    double x = 5.0 * (alea() % 3);
    for (std::size_t i = 0; i < n; ++i) v.push_back(x += 5.0 * (1 + alea() % 3));
    return v;
}

// Axes réguliers de 20 × 20 ; la part et le LPSP restent à remplir.
Nappe nappeVingtSurVingt() {
    Nappe n;
    for (int k = 0; k < 20; ++k) {
        n.axes.champsKwc.push_back(10 + 10 * k);
        n.axes.stockagesKwh.push_back(50 + 50 * k);
    }
    return n;
}

}  // namespace

TEST(RechercheOptimum, EgaleAuBalayageCompletSurDesNappesAuHasard) {
    std::mt19937 alea(31);
    const double valeurs[] = {0, 0.01, 0.02, 0.02, 0.05, 0.1, 0.3, 1, nonNombre};
    const double parts[] = {0, 0, 0.005, 0.01, 0.2};
    const double poids[] = {0, 1, 2, 10, 0.1, 350};
    const double cibles[] = {0, 0.01, 0.02, 0.05};
    int avecOptimum = 0, sansOptimum = 0, arreteesTot = 0;
    for (int cas = 0; cas < 4000; ++cas) {
        Nappe n;
        n.axes.champsKwc = axeCroissant(alea, 1 + alea() % 12);
        n.axes.stockagesKwh = axeCroissant(alea, 1 + alea() % 12);
        for (std::size_t i = 0; i < n.axes.champsKwc.size(); ++i) {
            n.lpsp.emplace_back();
            n.part.emplace_back();
            for (std::size_t j = 0; j < n.axes.stockagesKwh.size(); ++j) {
                n.lpsp[i].push_back(valeurs[alea() % std::size(valeurs)]);
                n.part[i].push_back(parts[alea() % std::size(parts)]);
            }
        }
        const CritereOptimum c{cibles[alea() % std::size(cibles)], poids[alea() % std::size(poids)],
                               poids[alea() % std::size(poids)]};
        const std::optional<double> puissance =
            alea() % 3 == 0 ? std::nullopt : std::optional<double>(parts[alea() % std::size(parts)]);
        const std::optional<OptimumGrille> attendu = optimumComplet(n, c, puissance);
        const std::size_t cellules = n.axes.champsKwc.size() * n.axes.stockagesKwh.size();
        for (bool entiere : {true, false}) {
            const RechercheOptimum r = jouer(n, c, puissance, 1 + alea() % 6, entiere, alea);
            ASSERT_TRUE(r.conclue()) << "cas " << cas;
            const auto& o = r.optimum();
            ASSERT_EQ(o.has_value(), attendu.has_value()) << "cas " << cas;
            if (o) {
                EXPECT_TRUE(memesBits(o->champKwc, attendu->champKwc) && memesBits(o->stockageKwh, attendu->stockageKwh) &&
                            memesBits(o->lpsp, attendu->lpsp) && memesBits(o->coutProxy, attendu->coutProxy))
                    << "cas " << cas << (entiere ? ", nappe entière" : ", recherche");
            }
            if (entiere) EXPECT_EQ(r.cellulesCalculees(), cellules) << "cas " << cas;
            else if (r.cellulesCalculees() < cellules) ++arreteesTot;
        }
        // Une borne indicative quelconque (trop basse, juste, trop haute,
        // infinie, NaN) ne change que le découpage, jamais l'optimum.
        const double coutJuste = attendu ? attendu->coutProxy : 0;
        const double bornes[] = {0, -1, coutJuste * 0.5, coutJuste, coutJuste * 1.1, coutJuste * 3,
                                 std::numeric_limits<double>::infinity(), nonNombre};
        const double borne = bornes[alea() % std::size(bornes)];
        const RechercheOptimum r = jouer(n, c, puissance, 1 + alea() % 14, false, alea, borne);
        ASSERT_TRUE(r.conclue()) << "cas " << cas << ", borne " << borne;
        ASSERT_EQ(r.optimum().has_value(), attendu.has_value()) << "cas " << cas << ", borne " << borne;
        if (attendu) {
            EXPECT_TRUE(memesBits(r.optimum()->champKwc, attendu->champKwc) &&
                        memesBits(r.optimum()->stockageKwh, attendu->stockageKwh) &&
                        memesBits(r.optimum()->lpsp, attendu->lpsp) && memesBits(r.optimum()->coutProxy, attendu->coutProxy))
                << "cas " << cas << ", borne " << borne;
        }
        ++(attendu ? avecOptimum : sansOptimum);
    }
    // Le tirage couvre les deux issues, et la recherche s'arrête souvent avant
    // la dernière cellule.
    EXPECT_GT(avecOptimum, 1000);
    EXPECT_GT(sansOptimum, 200);
    EXPECT_GT(arreteesTot, 1000);
}

// La recherche seule ne calcule que les cellules moins chères que l'optimum
// (au bloc près) : une nappe 20 × 20 dont la cellule la moins chère tient la
// cible se conclut sur son premier bloc.
TEST(RechercheOptimum, ArretAuPremierBlocAdmissible) {
    Nappe n = nappeVingtSurVingt();
    n.lpsp.assign(20, std::vector<double>(20, 0.5));
    n.part.assign(20, std::vector<double>(20, 0.0));
    n.lpsp[0][0] = 0.01;
    std::mt19937 alea(1);
    const RechercheOptimum premiere = jouer(n, {0.02, 900, 350}, std::nullopt, 4, false, alea);
    ASSERT_TRUE(premiere.optimum());
    EXPECT_EQ(premiere.optimum()->champKwc, 10);
    EXPECT_EQ(premiere.optimum()->stockageKwh, 50);
    EXPECT_LE(premiere.cellulesCalculees(), 4u * 4);
    // Le même optimum, caché au coût 900 × 60 + 350 × 300 : toutes les
    // cellules plus chères sont laissées.
    n.lpsp[0][0] = 0.5;
    n.lpsp[5][5] = 0.02;
    const RechercheOptimum r = jouer(n, {0.02, 900, 350}, std::nullopt, 4, false, alea);
    ASSERT_TRUE(r.optimum());
    EXPECT_EQ(r.optimum()->coutProxy, 900 * 60 + 350 * 300);
    EXPECT_LT(r.cellulesCalculees(), 200u);
}

// Bornée au coût de l'optimum et jouée bloc après bloc, la recherche joue
// chaque ligne utile en un seul bloc et ne calcule que les cellules qui ne
// coûtent pas plus que l'optimum : c'est ce qui la rend moins chère que la
// nappe. (Avec des blocs en vol, s'y ajoutent ceux lancés avant que le bloc
// de l'optimum soit rendu.)
TEST(RechercheOptimum, BorneJusteUnBlocParLigneUtile) {
    Nappe n = nappeVingtSurVingt();
    n.part.assign(20, std::vector<double>(20, 0.0));
    const CritereOptimum c{0.02, 900, 350};
    // Admissibles au-delà d'une diagonale, comme dans une vraie nappe.
    for (std::size_t diagonale : {3u, 12u, 18u, 30u}) {
        n.lpsp.assign(20, std::vector<double>(20, 0.5));
        for (std::size_t i = 0; i < 20; ++i)
            for (std::size_t j = 0; j < 20; ++j)
                if (i + j >= diagonale) n.lpsp[i][j] = 0.01;
        const std::optional<OptimumGrille> attendu = optimumComplet(n, c, std::nullopt);
        ASSERT_TRUE(attendu);
        std::size_t utiles = 0, lignesUtiles = 0;
        for (std::size_t i = 0; i < 20; ++i) {
            std::size_t m = 0;
            for (std::size_t j = 0; j < 20; ++j)
                m += n.axes.champsKwc[i] * 900 + n.axes.stockagesKwh[j] * 350 <= attendu->coutProxy;
            utiles += m;
            lignesUtiles += m > 0;
        }
        std::mt19937 alea(diagonale);
        std::size_t blocs = 0;
        const RechercheOptimum r = jouer(n, c, std::nullopt, 24, false, alea, attendu->coutProxy, &blocs, 1);
        ASSERT_TRUE(r.optimum());
        EXPECT_EQ(r.optimum()->coutProxy, attendu->coutProxy);
        EXPECT_EQ(blocs, lignesUtiles) << "diagonale " << diagonale;
        EXPECT_LE(r.cellulesCalculees(), utiles) << "diagonale " << diagonale;
    }
}
