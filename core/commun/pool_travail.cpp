#include "commun/pool_travail.h"

#include <algorithm>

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

}  // namespace merivo
