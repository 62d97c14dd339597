#include "ressource/cache_textes.h"

namespace merivo {

std::shared_ptr<const std::string> CacheTextes::trouver(std::string_view poignee) {
    std::lock_guard verrou(verrou_);
    for (auto it = textes_.begin(); it != textes_.end(); ++it)
        if (it->first == poignee) {
            textes_.splice(textes_.begin(), textes_, it);
            return it->second;
        }
    return nullptr;
}

void CacheTextes::garder(std::string poignee, std::shared_ptr<const std::string> texte) {
    std::lock_guard verrou(verrou_);
    textes_.remove_if([&](const auto& e) { return e.first == poignee; });
    textes_.emplace_front(std::move(poignee), std::move(texte));
    while (textes_.size() > textesGardes_) textes_.pop_back();
}

void CacheTextes::oublier(std::string_view prefixe) {
    std::lock_guard verrou(verrou_);
    textes_.remove_if([&](const auto& e) { return std::string_view(e.first).starts_with(prefixe); });
}

}  // namespace merivo
