#include "commun/pool_travail.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

namespace merivo {

PoolTravail::PoolTravail(unsigned nombreFils) {
    if (nombreFils == 0) nombreFils = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    for (unsigned i = 0; i < nombreFils; ++i)
        fils_.emplace_back([this] {
            for (;;) {
                std::function<void()> tache;
                {
                    std::unique_lock l(verrou_);
                    signal_.wait(l, [this] { return arret_ || !taches_.empty(); });
                    if (taches_.empty()) return;
                    tache = std::move(taches_.front());
                    taches_.pop_front();
                }
                tache();
            }
        });
}

PoolTravail::~PoolTravail() {
    {
        std::lock_guard l(verrou_);
        arret_ = true;
    }
    signal_.notify_all();
    for (auto& f : fils_) f.join();
}

void PoolTravail::soumettre(std::function<void()> tache) {
    {
        std::lock_guard l(verrou_);
        taches_.push_back(std::move(tache));
    }
    signal_.notify_one();
}

void PoolTravail::pourChaque(std::size_t n, const std::function<void(std::size_t)>& tache) {
    if (n == 0) return;
    // L'état est partagé avec les aides soumises : une aide qui ne démarre
    // qu'après la fin de la boucle n'y trouve plus rien à prendre, mais le
    // lit encore.
    struct Etat {
        const std::function<void(std::size_t)>* tache;
        std::size_t n;
        std::atomic<std::size_t> suivante{0};
        std::mutex verrou;
        std::condition_variable finie;
        std::size_t faites = 0;
        std::vector<std::exception_ptr> erreurs;
    };
    auto etat = std::make_shared<Etat>();
    etat->tache = &tache;
    etat->n = n;
    etat->erreurs.resize(n);
    auto travailler = [etat] {
        for (;;) {
            const std::size_t i = etat->suivante.fetch_add(1);
            if (i >= etat->n) return;
            try {
                (*etat->tache)(i);
            } catch (...) {
                etat->erreurs[i] = std::current_exception();
            }
            std::lock_guard l(etat->verrou);
            if (++etat->faites == etat->n) etat->finie.notify_all();
        }
    };
    const std::size_t aides = std::min<std::size_t>(n - 1, fils_.size());
    try {
        for (std::size_t k = 0; k < aides; ++k) soumettre(travailler);
    } catch (...) {
        // Une aide non soumise n'est qu'un fil de moins : l'appelant fait sa
        // part. Sortir ici laisserait les aides déjà soumises sur `tache`
        // détruite.
    }
    travailler();
    {
        std::unique_lock l(etat->verrou);
        etat->finie.wait(l, [&] { return etat->faites == etat->n; });
    }
    for (const std::exception_ptr& e : etat->erreurs)
        if (e) std::rethrow_exception(e);
}

}  // namespace merivo
