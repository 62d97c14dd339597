#pragma once
// Recherche de l'optimum d'une nappe au fil de son calcul, par blocs d'une
// ligne (un champ, des stockages consécutifs).
//
// L'optimum de `chercherOptimum` est la cellule admissible de plus petite
// clé (coût, champ, rang de visite) : le parcours champ d'abord ne garde une
// cellule que si elle coûte strictement moins, ou autant avec un champ
// strictement plus petit. Les axes croissent strictement et les poids sont
// positifs ou nuls : dans une ligne la clé croît avec le stockage, et entre
// deux lignes le champ départage les coûts égaux. Une cellule admissible dont
// la clé est plus petite que celle de toute cellule encore à calculer est donc
// l'optimum de la nappe entière, sans supposer quoi que ce soit de la forme
// de la nappe : les cellules plus chères n'ont pas à être calculées.
//
// Deux usages : la nappe entière (échelle 1, affichée), dont l'optimum se
// connaît souvent avant la dernière ligne ; la recherche seule (autres
// échelles), qui visite les cellules par clé croissante et s'arrête à la
// première admissible. Sans verrou : l'appelant sérialise les appels.
//
// Une passe du noyau coûte surtout son parcours des heures, peu ses voies :
// la recherche gagne à jouer d'un coup, dans chaque ligne, toutes les
// cellules qui précèdent l'optimum, sans plus. Un coût indicatif (`borner`),
// estimé par l'appelant, arrête chaque bloc au dernier stockage qui ne le
// dépasse pas ; une estimation fausse ne coûte qu'un bloc de plus ou quelques
// voies inutiles, jamais l'exactitude, qui ne dépend que des clés.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "minireseau/dimensionnement.h"

namespace merivo {

struct BlocNappe {
    std::size_t champ = 0;                 // indice de ligne
    std::size_t debut = 0, fin = 0;        // stockages [debut, fin)
};

class RechercheOptimum {
public:
    // `tailleBloc` : stockages par bloc ; `nappeEntiere` : chaque cellule est
    // à calculer (lignes entières, dans l'ordre des champs).
    RechercheOptimum(const GrilleMoteur& axes, const CritereOptimum& critere, std::optional<double> lpspPuissance,
                     std::size_t tailleBloc, bool nappeEntiere);

    // Le prochain bloc à jouer, s'il en est un à lancer maintenant (aucun tant
    // que les seules lignes utiles ont déjà un bloc en cours).
    std::optional<BlocNappe> prochainBloc();
    // Coût jusqu'où les prochains blocs s'étendent d'emblée (recherche seule).
    void borner(double coutIndicatif) { borne_ = coutIndicatif; }
    // Coût de la meilleure cellule admissible calculée, s'il en est une.
    std::optional<double> meilleurCout() const {
        return meilleure_ ? std::optional<double>(meilleure_->cout) : std::nullopt;
    }

    // Les valeurs calculées d'un bloc rendu par `prochainBloc`.
    void noter(const BlocNappe& bloc, std::span<const double> lpsp, std::span<const double> partPuissance);

    // L'optimum est certain (éventuellement absent).
    bool conclue() const { return conclue_; }
    // Plus rien à lancer ni en cours.
    bool terminee() const;
    const std::optional<OptimumGrille>& optimum() const { return optimum_; }

    std::size_t cellulesCalculees() const { return calculees_; }

private:
    struct Cle {
        double cout;
        std::size_t i, j;
    };
    static bool avant(const Cle& a, const Cle& b);
    Cle cle(std::size_t i, std::size_t j) const;
    void conclureSiPossible();

    const GrilleMoteur& axes_;
    CritereOptimum critere_;
    std::optional<double> lpspPuissance_;
    std::size_t tailleBloc_;
    bool nappeEntiere_;
    std::vector<std::size_t> faits_;     // par ligne : stockages calculés [0, faits)
    std::vector<bool> enCours_;          // par ligne : un bloc lancé, pas encore noté
    std::size_t prochaineLigne_ = 0;     // nappe entière : prochaine ligne à lancer
    std::size_t blocsEnCours_ = 0;
    std::size_t calculees_ = 0;
    std::optional<double> borne_;
    std::optional<Cle> meilleure_;
    std::optional<OptimumGrille> candidat_;  // la meilleure admissible calculée
    std::optional<OptimumGrille> optimum_;   // posé quand la recherche conclut
    bool conclue_ = false;
};

}  // namespace merivo
