#pragma once
// Outils partagés par les cibles de fuzzing.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzz {

// Une propriété violée sans exception : abort() fait garder l'entrée par
// libFuzzer et échouer le rejeu du corpus.
[[noreturn]] inline void echec(const std::string& raison) {
    std::fprintf(stderr, "propriété violée : %s\n", raison.c_str());
    std::abort();
}

inline std::string_view texte(const std::uint8_t* donnees, std::size_t taille) {
    return {reinterpret_cast<const char*>(donnees), taille};
}

// Dossier propre au processus pour les lecteurs de fichiers, effacé à la
// sortie normale (libFuzzer et le rejeu finissent par exit). Le chemin vit
// dans un tampon jamais détruit : le nettoyage de sortie passe après les
// destructeurs des objets statiques.
inline const std::filesystem::path& dossierJetable() {
    static char modele[4096];
    static const std::filesystem::path dossier = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(modele, sizeof modele, "%s/merivo-fuzz-XXXXXX", tmp && *tmp ? tmp : "/tmp");
        if (!::mkdtemp(modele)) echec("dossier temporaire impossible");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::path(modele), ec);
        });
        return std::filesystem::path(modele);
    }();
    return dossier;
}

// Vide le dossier entre deux entrées : aucune n'hérite de l'état d'une autre.
inline void viderDossierJetable() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dossierJetable(), ec))
        std::filesystem::remove_all(e.path(), ec);
}

}  // namespace fuzz
