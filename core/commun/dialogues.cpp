#include "commun/dialogues.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "commun/erreur_fichier.h"
#include "commun/erreurs.h"
#include "commun/fichiers.h"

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
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& f : filtres)
        for (const auto& e : f.extensions)
            if (e == extension) return chemin;
    chemin += "." + filtres.front().extensions.front();
    return chemin;
}

std::optional<std::filesystem::path> enregistrerParDialogue(Dialogues* dialogues, const DemandeDialogue& demande,
                                                            std::string_view contenu) {
    if (!dialogues) throw ErreurSimple("DIALOGUE_INDISPONIBLE", "Aucun dialogue de fichiers n'est disponible.");
    auto choisi = dialogues->demander(demande);
    if (!choisi) return std::nullopt;
    const auto chemin = completerExtension(*choisi, demande.filtres);
    try {
        ecrireFichierAtomique(chemin, contenu);
    } catch (const std::system_error& e) {
        // Déjà la phrase française qui nomme le fichier et la cause ; le type
        // ErreurSimple la fait passer telle quelle par le pont.
        throw ErreurSimple("ECRITURE_IMPOSSIBLE", phraseErreurSysteme(e).value_or(e.what()));
    }
    return chemin;
}

}  // namespace merivo
