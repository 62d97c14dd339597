#include "minireseau/recherche_optimum.h"

#include <cassert>
#include <limits>

namespace merivo {

RechercheOptimum::RechercheOptimum(const GrilleMoteur& axes, const CritereOptimum& critere,
                                   std::optional<double> lpspPuissance, std::size_t tailleBloc, bool nappeEntiere)
    : axes_(axes),
      critere_(critere),
      lpspPuissance_(lpspPuissance),
      tailleBloc_(tailleBloc > 0 ? tailleBloc : 1),
      nappeEntiere_(nappeEntiere),
      faits_(axes.champsKwc.size(), 0),
      enCours_(axes.champsKwc.size(), false) {
    conclureSiPossible();
}

// Le coût s'écrit comme dans `chercherOptimum` : mêmes opérations, mêmes bits.
RechercheOptimum::Cle RechercheOptimum::cle(std::size_t i, std::size_t j) const {
    return {axes_.champsKwc[i] * critere_.coutParKwc + axes_.stockagesKwh[j] * critere_.coutParKwhUtile, i, j};
}

// Les coûts sont finis ou +∞, jamais NaN (axes et poids contrôlés finis et
// positifs) : l'ordre est total. À coût égal, le champ le plus petit est la
// ligne de plus petit indice (axe strictement croissant).
bool RechercheOptimum::avant(const Cle& a, const Cle& b) {
    if (a.cout != b.cout) return a.cout < b.cout;
    if (a.i != b.i) return a.i < b.i;
    return a.j < b.j;
}

std::optional<BlocNappe> RechercheOptimum::prochainBloc() {
    const std::size_t nCap = axes_.stockagesKwh.size();
    if (nappeEntiere_) {
        if (prochaineLigne_ >= faits_.size()) return std::nullopt;
        const std::size_t i = prochaineLigne_++;
        enCours_[i] = true;
        ++blocsEnCours_;
        return BlocNappe{i, 0, nCap};
    }
    if (conclue_) return std::nullopt;
    std::optional<Cle> choisie;
    for (std::size_t i = 0; i < faits_.size(); ++i) {
        if (enCours_[i] || faits_[i] >= nCap) continue;
        const Cle c = cle(i, faits_[i]);
        // Une cellule qui vient après la meilleure admissible ne peut plus
        // être l'optimum, ni rien après elle dans sa ligne.
        if (meilleure_ && !avant(c, *meilleure_)) continue;
        if (!choisie || avant(c, *choisie)) choisie = c;
    }
    if (!choisie) return std::nullopt;
    // Le bloc s'arrête avant la première cellule qui ne peut plus être
    // l'optimum (pas avant la meilleure admissible) ou qui dépasse la borne
    // indicative ; la première cellule est toujours jouée.
    const std::size_t maxi = std::min(choisie->j + tailleBloc_, nCap);
    std::size_t fin = choisie->j + 1;
    while (fin < maxi) {
        const Cle c = cle(choisie->i, fin);
        if (meilleure_ && !avant(c, *meilleure_)) break;
        if (borne_ && c.cout > *borne_) break;
        ++fin;
    }
    enCours_[choisie->i] = true;
    ++blocsEnCours_;
    return BlocNappe{choisie->i, choisie->j, fin};
}

void RechercheOptimum::noter(const BlocNappe& b, std::span<const double> lpsp, std::span<const double> part) {
    assert(enCours_[b.champ] && faits_[b.champ] == b.debut);
    for (std::size_t j = b.debut; j < b.fin; ++j) {
        const std::size_t k = j - b.debut;
        // Le filtre de puissance et l'admissibilité de `chercherOptimum`,
        // écrits de même : une LPSP NaN n'est jamais admissible.
        const bool bridee = lpspPuissance_ && part[k] > *lpspPuissance_;
        const double l = bridee ? std::numeric_limits<double>::infinity() : lpsp[k];
        if (!(l <= critere_.lpspCible)) continue;
        const Cle c = cle(b.champ, j);
        if (!meilleure_ || avant(c, *meilleure_)) {
            meilleure_ = c;
            candidat_ = OptimumGrille{axes_.champsKwc[b.champ], axes_.stockagesKwh[j], l, c.cout};
        }
    }
    faits_[b.champ] = b.fin;
    enCours_[b.champ] = false;
    --blocsEnCours_;
    calculees_ += b.fin - b.debut;
    conclureSiPossible();
}

void RechercheOptimum::conclureSiPossible() {
    if (conclue_) return;
    const std::size_t nCap = axes_.stockagesKwh.size();
    for (std::size_t i = 0; i < faits_.size(); ++i) {
        if (faits_[i] >= nCap) continue;
        // Reste à calculer dans cette ligne une cellule qui pourrait passer
        // devant la meilleure connue (ou il n'en est encore aucune).
        if (!meilleure_ || avant(cle(i, faits_[i]), *meilleure_)) return;
    }
    conclue_ = true;
    optimum_ = candidat_;
}

bool RechercheOptimum::terminee() const {
    if (blocsEnCours_ > 0) return false;
    return nappeEntiere_ ? prochaineLigne_ >= faits_.size() : conclue_;
}

}  // namespace merivo
