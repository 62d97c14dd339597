#pragma once
// Les derniers textes de capsule servis, par poignée. Un texte pèse plusieurs
// mégaoctets : seuls quelques-uns sont gardés, le moins récemment servi part
// le premier, et chaque route sait le régénérer ou le retélécharger.
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace merivo {

class CacheTextes {
public:
    explicit CacheTextes(std::size_t textesGardes) : textesGardes_(textesGardes == 0 ? 1 : textesGardes) {}

    // Le texte d'une poignée s'il est encore gardé ; il devient le plus récent.
    std::shared_ptr<const std::string> trouver(std::string_view poignee);
    void garder(std::string poignee, std::shared_ptr<const std::string> texte);
    // Oublie les textes dont la poignée commence par `prefixe` (tous si vide).
    void oublier(std::string_view prefixe = {});

private:
    std::size_t textesGardes_;
    std::mutex verrou_;
    std::list<std::pair<std::string, std::shared_ptr<const std::string>>> textes_;  // le plus récent devant
};

}  // namespace merivo
