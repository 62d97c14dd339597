#pragma once
// Base64 et data: URI, tels que les images des rapports les portent : dans le
// fichier d'étude, dans les SVG qu'on insère et dans les pages de l'aperçu.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace merivo::images {

std::string versBase64(std::span<const std::uint8_t> octets);
inline std::string versBase64(std::string_view octets) {
    return versBase64(std::span(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size()));
}

// Les octets d'un texte Base64, les caractères de `ignores` sautés ; nul
// quand le texte n'en est pas.
std::optional<std::vector<std::uint8_t>> depuisBase64(std::string_view texte, const char* ignores);

// Le texte, ses lettres ASCII en minuscules.
std::string enMinuscules(std::string_view t);

// Le contenu d'un data: URI d'après son en-tête en minuscules (entre
// « data: » et la virgule) et ce qui suit la virgule : Base64, blancs permis,
// ou encodage %. Nul quand il ne se décode pas.
std::optional<std::vector<std::uint8_t>> decoderDonnees(std::string_view entete, std::string_view donnees);

}  // namespace merivo::images
