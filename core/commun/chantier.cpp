/*
 * Runs prioritised tasks on several workers that share one queue, one running count and one
 * retained error, all guarded by the same mutex. Each worker loops, taking the best waiting task
 * and running it unlocked, until the queue is empty and nothing runs.
 */
#include "commun/chantier.h"

#include <algorithm>

namespace merivo {

void Chantier::ajouter(int priorite, std::size_t rang, std::function<void()> tache) {
    {
        std::lock_guard l(verrou_);
        enAttente_.push_back({priorite, ajoutees_++, rang, std::move(tache)});
    }
    signal_.notify_one();
}

void Chantier::travailler() {
    std::unique_lock l(verrou_);
    for (;;) {
        // Fini quand rien n'attend et que rien ne tourne : plus aucune tâche
        // ne peut en ajouter.
        signal_.wait(l, [this] { return !enAttente_.empty() || enCours_ == 0; });
        if (enAttente_.empty()) {
            signal_.notify_all();
            return;
        }
        // A linear scan under the lock; smaller values win, so priority 1 added last still goes
        // before priority 2.
        const auto premiere = std::min_element(enAttente_.begin(), enAttente_.end(), [](const Tache& a, const Tache& b) {
            return a.priorite != b.priorite ? a.priorite < b.priorite : a.ordre < b.ordre;
        });
        Tache t = std::move(*premiere);
        enAttente_.erase(premiere);
        ++enCours_;
        // The lock is released while the task runs, which lets it call ajouter without
        // deadlocking.
        l.unlock();
        std::exception_ptr echec;
        try {
            t.faire();
        } catch (...) {
            echec = std::current_exception();
        }
        l.lock();
        // A failure does not stop the other tasks. If ranks 5, 2 and 4 fail in that order, rank 2
        // is kept.
        if (echec && (!erreur_ || t.rang < erreur_->first)) erreur_.emplace(t.rang, echec);
        --enCours_;
        if (enCours_ == 0 && enAttente_.empty()) signal_.notify_all();
    }
}

void Chantier::jouer(PoolTravail* pool) {
    if (pool) pool->pourChaque(std::max(1u, pool->nombreFils()), [this](std::size_t) { travailler(); });
    else travailler();
    std::lock_guard l(verrou_);
    if (erreur_) std::rethrow_exception(erreur_->second);
}

}  // namespace merivo
