#pragma once
// Fils de travail des commandes : les calculs longs ne bloquent jamais le fil
// de l'interface.
#include <condition_variable>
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

private:
    std::mutex verrou_;
    std::condition_variable signal_;
    std::deque<std::function<void()>> taches_;
    std::vector<std::thread> fils_;
    bool arret_ = false;
};

}  // namespace merivo
