#pragma once
// Images insérées dans un rapport. Typst choisit le décodeur d'après
// l'extension du nom : un fichier texte nommé « .png », ou un JPEG renommé,
// fait échouer toute la compilation, donc tout aperçu et tout export, tant
// que l'image reste dans l'état du rapport.
//
// motifImageIllisible lit l'en-tête des octets selon l'extension (PNG :
// signature et bloc IHDR ; JPEG : marqueurs jusqu'au premier SOF ; GIF :
// signature et écran logique ; WebP : conteneur RIFF et bloc VP8 ; SVG :
// document XML bien formé dont la racine est <svg>) et rend la phrase qui dit
// pourquoi l'image n'est pas lisible, ou rien quand elle l'est. L'atelier
// refuse une telle image à l'insertion ; à la compilation, une image venue
// d'un fichier d'étude qui ne passe pas est remplacée par un cadre « Image
// illisible » : une image ne bloque jamais le rapport.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merivo::rapports {

std::optional<std::string> motifImageIllisible(std::string_view nom, const std::vector<std::uint8_t>& octets);

// Le SVG qui tient la place d'une image illisible, nommé d'après elle.
std::string svgImageIllisible(std::string_view nom);

}  // namespace merivo::rapports
