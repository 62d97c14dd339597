#pragma once
// Fils de travail des commandes : les calculs longs ne bloquent jamais le fil
// de l'interface.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace merivo {

class PoolTravail {
public:
    explicit PoolTravail(unsigned nombreFils = 0);
    ~PoolTravail();
    PoolTravail(const PoolTravail&) = delete;
    PoolTravail& operator=(const PoolTravail&) = delete;

    void soumettre(std::function<void()> tache);

    // Joue `tache(i)` pour chaque i de [0, n) sur les fils du pool et sur le
    // fil appelant, qui prend sa part au lieu d'attendre : appelée depuis une
    // tâche du pool, elle finit donc toujours, au pire sur le seul appelant.
    // Rend la main quand toutes sont faites, puis relève l'exception de la
    // plus petite tâche en échec, comme l'aurait fait une boucle.
    void pourChaque(std::size_t n, const std::function<void(std::size_t)>& tache);

    unsigned nombreFils() const { return static_cast<unsigned>(fils_.size()); }

private:
    std::mutex verrou_;
    std::condition_variable signal_;
    std::deque<std::function<void()>> taches_;
    std::vector<std::thread> fils_;
    bool arret_ = false;
};

}  // namespace merivo
