#pragma once
// Reprises d'une lecture aux serveurs, à la règle du cache de requêtes de la
// vue : après un échec, deux nouvelles tentatives (trois au plus), séparées
// par un délai qui double. Le cœur lit ainsi la ressource d'un point comme
// la vue lit toute autre réponse des serveurs.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>

namespace merivo {

inline constexpr int reprisesLecture = 2;

// Délai avant la reprise `reprise` (0 pour la première) : base × 2^reprise,
// 30 s au plus.
inline std::chrono::milliseconds delaiReprise(std::chrono::milliseconds base, int reprise) {
    return std::min(base * (1 << reprise), std::chrono::milliseconds(30000));
}

// Appelle `lire` jusqu'à ce qu'il réussisse, au plus 1 + reprisesLecture
// fois. `attendre(reprise)` sépare deux tentatives et rend faux quand la
// demande a été abandonnée entre-temps (autre site, arrêt) : le dernier
// échec est alors relevé tel quel.
template <class Lire>
auto avecReprises(Lire&& lire, const std::function<bool(int reprise)>& attendre) -> decltype(lire()) {
    for (int reprise = 0;; ++reprise) {
        try {
            return lire();
        } catch (...) {
            if (reprise >= reprisesLecture || !attendre(reprise)) throw;
        }
    }
}

// L'attente entre deux tentatives de la lecture numéro `numero` d'une étude :
// le délai de la reprise (base donnée par le contexte, aucune sans elle),
// interrompu par une demande plus récente (`courant`, lu sous `verrou`, a
// changé) ou par l'arrêt. Vrai quand la lecture doit reprendre.
inline std::function<bool(int)> attenteReprise(std::mutex& verrou, std::condition_variable_any& signal,
                                              std::stop_token arret,
                                              const std::function<std::chrono::milliseconds()>& base,
                                              const std::uint64_t& courant, std::uint64_t numero) {
    return [&verrou, &signal, arret, &base, &courant, numero](int reprise) {
        const auto delai = base ? delaiReprise(base(), reprise) : std::chrono::milliseconds(0);
        std::unique_lock l(verrou);
        const bool abandonnee = signal.wait_for(l, arret, delai, [&] { return courant != numero; });
        return !abandonnee && !arret.stop_requested();
    };
}

}  // namespace merivo
