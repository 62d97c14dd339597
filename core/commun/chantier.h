#pragma once
// Un chantier : des tâches à priorités jouées par les fils d'un pool, dont
// chacune peut en ajouter d'autres (une étape qui en ouvre de nouvelles dès
// qu'elle a fini). Un fil libre prend toujours la tâche de plus petite
// priorité, à égalité la plus ancienne : le chemin critique passe devant le
// remplissage.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "commun/pool_travail.h"

namespace merivo {

class Chantier {
public:
    // `rang` : la place de la tâche dans le déroulement à la suite ; l'erreur
    // relevée à la fin est celle de la tâche en échec de plus petit rang,
    // comme l'aurait relevée une boucle.
    void ajouter(int priorite, std::size_t rang, std::function<void()> tache);

    // Joue les tâches, et celles qu'elles ajoutent, sur `fils` fils du pool
    // dont l'appelant (sans pool : sur l'appelant seul, par priorités), puis
    // relève l'erreur de plus petit rang.
    void jouer(PoolTravail* pool);

private:
    struct Tache {
        int priorite;
        std::size_t ordre, rang;
        std::function<void()> faire;
    };
    void travailler();

    std::mutex verrou_;
    std::condition_variable signal_;
    std::vector<Tache> enAttente_;
    std::size_t ajoutees_ = 0, enCours_ = 0;
    std::optional<std::pair<std::size_t, std::exception_ptr>> erreur_;
};

}  // namespace merivo
