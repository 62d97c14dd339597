#include "rapports/images.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

#include "figures/svg.h"

namespace merivo::rapports {

namespace {

using Octets = std::vector<std::uint8_t>;

bool commencePar(const Octets& o, std::size_t position, std::string_view motif) {
    return o.size() >= position + motif.size() &&
           std::equal(motif.begin(), motif.end(), o.begin() + static_cast<std::ptrdiff_t>(position),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::uint32_t grandBoutiste32(const Octets& o, std::size_t i) {
    return (std::uint32_t{o[i]} << 24) | (std::uint32_t{o[i + 1]} << 16) | (std::uint32_t{o[i + 2]} << 8) | o[i + 3];
}
std::uint32_t grandBoutiste16(const Octets& o, std::size_t i) { return (std::uint32_t{o[i]} << 8) | o[i + 1]; }
std::uint32_t petitBoutiste16(const Octets& o, std::size_t i) { return std::uint32_t{o[i]} | (std::uint32_t{o[i + 1]} << 8); }

bool pngLisible(const Octets& o) {
    return o.size() >= 24 && commencePar(o, 0, "\x89PNG\r\n\x1a\n") && commencePar(o, 12, "IHDR") &&
           grandBoutiste32(o, 16) > 0 && grandBoutiste32(o, 20) > 0;
}

// Les segments se suivent jusqu'à l'en-tête de trame (SOF), qui porte la
// hauteur et la largeur ; un début de données (SOS) ou une fin d'image (EOI)
// avant lui, ou un segment qui déborde, et l'image ne se décode pas.
bool jpegLisible(const Octets& o) {
    if (o.size() < 4 || o[0] != 0xFF || o[1] != 0xD8) return false;
    std::size_t i = 2;
    while (i + 1 < o.size()) {
        if (o[i] != 0xFF) return false;
        while (i + 1 < o.size() && o[i + 1] == 0xFF) ++i;  // octets de remplissage
        if (i + 1 >= o.size()) return false;
        const std::uint8_t marqueur = o[i + 1];
        i += 2;
        if ((marqueur >= 0xD0 && marqueur <= 0xD7) || marqueur == 0x01) continue;
        if (marqueur == 0xD9 || marqueur == 0xDA || i + 2 > o.size()) return false;
        const std::size_t longueur = grandBoutiste16(o, i);
        if (longueur < 2 || i + longueur > o.size()) return false;
        const bool trame = marqueur >= 0xC0 && marqueur <= 0xCF && marqueur != 0xC4 && marqueur != 0xC8 && marqueur != 0xCC;
        if (trame) return longueur >= 7 && grandBoutiste16(o, i + 3) > 0 && grandBoutiste16(o, i + 5) > 0;
        i += longueur;
    }
    return false;
}

bool gifLisible(const Octets& o) {
    return o.size() >= 10 && (commencePar(o, 0, "GIF87a") || commencePar(o, 0, "GIF89a")) && petitBoutiste16(o, 6) > 0 &&
           petitBoutiste16(o, 8) > 0;
}

bool webpLisible(const Octets& o) {
    return o.size() >= 20 && commencePar(o, 0, "RIFF") && commencePar(o, 8, "WEBP") &&
           (commencePar(o, 12, "VP8 ") || commencePar(o, 12, "VP8L") || commencePar(o, 12, "VP8X"));
}

// Lu par libxml2 sans réseau ni substitution d'entités : un SVG ne va rien
// chercher ailleurs et ne se démultiplie pas à la lecture.
bool svgLisible(const Octets& o) {
    if (o.empty() || o.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
    xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(o.data()), static_cast<int>(o.size()), "image.svg", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return false;
    const xmlNode* racine = xmlDocGetRootElement(doc);
    const bool svg = racine && racine->name && std::strcmp(reinterpret_cast<const char*>(racine->name), "svg") == 0;
    xmlFreeDoc(doc);
    return svg;
}

std::string extensionDe(std::string_view nom) {
    const auto point = nom.rfind('.');
    std::string e(point == std::string_view::npos ? std::string_view() : nom.substr(point + 1));
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

}  // namespace

std::optional<std::string> motifImageIllisible(std::string_view nom, const std::vector<std::uint8_t>& octets) {
    const auto extension = extensionDe(nom);
    const std::string cite = "« " + std::string(nom) + " »";
    struct Format {
        const char* extension;
        const char* libelle;
        bool (*lisible)(const Octets&);
    };
    static const Format formats[] = {{"png", "PNG", pngLisible},   {"jpg", "JPEG", jpegLisible}, {"jpeg", "JPEG", jpegLisible},
                                     {"gif", "GIF", gifLisible},   {"webp", "WebP", webpLisible}, {"svg", "SVG", svgLisible}};
    for (const auto& f : formats)
        if (extension == f.extension) {
            if (f.lisible(octets)) return std::nullopt;
            return cite + " n'est pas une image " + f.libelle + " lisible : son contenu ne se décode pas.";
        }
    return cite + " n'est pas dans un format d'image pris en charge (PNG, JPEG, GIF, WebP ou SVG).";
}

std::string svgImageIllisible(std::string_view nom) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"480\" height=\"72\" viewBox=\"0 0 480 72\">"
           "<rect x=\"1\" y=\"1\" width=\"478\" height=\"70\" fill=\"#f8fafc\" stroke=\"#b91c1c\" stroke-width=\"1.5\"/>"
           "<text x=\"240\" y=\"42\" text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"16\" fill=\"#b91c1c\">"
           "Image illisible : " +
           figures::echapperXml(nom) + "</text></svg>";
}

}  // namespace merivo::rapports
