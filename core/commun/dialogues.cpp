/*
 * Holds the queue of prepared answers that stands in for a person at a file dialog, and the rule
 * that completes a chosen path. One thread prepares answers while another waits for them, under a
 * shared mutex.
 */
#include "commun/dialogues.h"

#include <algorithm>
#include <cctype>

namespace merivo {

void ReponsesPreparees::preparer(ReponseDialogue reponse) {
    {
        std::lock_guard v(verrou_);
        reponses_.push_back(std::move(reponse));
    }
    signal_.notify_all();
}

ReponseDialogue ReponsesPreparees::demander(const DemandeDialogue& demande) {
    std::unique_lock v(verrou_);
    derniere_ = demande;
    // The wait releases the mutex, so preparer can add an answer meanwhile. The caller gets the
    // same empty result from a timeout as from a prepared refusal.
    if (!signal_.wait_for(v, attente_, [&] { return !reponses_.empty(); })) return std::nullopt;
    auto r = std::move(reponses_.front());
    reponses_.pop_front();
    return r;
}

std::optional<DemandeDialogue> ReponsesPreparees::derniereDemande() const {
    std::lock_guard v(verrou_);
    return derniere_;
}

std::filesystem::path completerExtension(std::filesystem::path chemin, const std::vector<FiltreDialogue>& filtres) {
    if (filtres.empty() || filtres.front().extensions.empty()) return chemin;
    std::string extension = chemin.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    // Only the path's extension is lowercased, so filters must list theirs in lowercase. With the
    // filter "svg", "Plan.SVG" is kept and "plan.v2" becomes "plan.v2.svg".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& f : filtres)
        for (const auto& e : f.extensions)
            if (e == extension) return chemin;
    chemin += "." + filtres.front().extensions.front();
    return chemin;
}

}  // namespace merivo
