#pragma once
// Écritures atomiques : un fichier est soit l'ancien, soit le nouveau, jamais
// un mélange, même si le programme s'arrête au milieu.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace merivo {

// Écrit dans un fichier temporaire du même dossier, le force sur disque puis
// le renomme. Lève std::system_error en cas d'échec ; le fichier d'origine est
// alors intact.
// `mode` fixe les droits dès la création du fichier temporaire : un fichier
// secret n'est jamais lisible par d'autres, même un instant.
void ecrireFichierAtomique(const std::filesystem::path& chemin, std::span<const std::uint8_t> octets,
                           unsigned mode = 0644);
void ecrireFichierAtomique(const std::filesystem::path& chemin, std::string_view texte, unsigned mode = 0644);

// Lit tout le fichier ; std::nullopt s'il n'existe pas. Toute autre erreur de
// lecture lève une exception : un fichier illisible n'est jamais pris pour un
// fichier vide que l'enregistrement suivant écraserait.
std::optional<std::string> lireFichierTexte(const std::filesystem::path& chemin);

}  // namespace merivo
