#include "images/orientation.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "images/octets.h"

namespace merivo::images {

namespace {

using Octets = std::span<const std::uint8_t>;

using octets::commencePar;
using octets::lire32Be;
using octets::lireLe;

// Le TIFF de l'EXIF d'un JPEG : le premier segment APP1 qui commence par
// « Exif\0\0 », avant les données de l'image.
std::optional<Octets> exifJpeg(Octets o) {
    if (o.size() < 4 || o[0] != 0xFF || o[1] != 0xD8) return std::nullopt;
    std::size_t i = 2;
    while (i + 1 < o.size()) {
        if (o[i] != 0xFF) return std::nullopt;
        const auto marqueur = o[i + 1];
        if (marqueur == 0xFF) {  // octet de remplissage
            ++i;
            continue;
        }
        if (marqueur == 0x01 || (marqueur >= 0xD0 && marqueur <= 0xD7)) {
            i += 2;
            continue;
        }
        if (marqueur == 0xD9 || marqueur == 0xDA || i + 4 > o.size()) return std::nullopt;
        const std::size_t longueur = std::size_t{o[i + 2]} << 8 | o[i + 3];
        if (longueur < 2 || i + 2 + longueur > o.size()) return std::nullopt;
        if (marqueur == 0xE1 && longueur >= 8 && commencePar(o, i + 4, std::string_view("Exif\0\0", 6)))
            return o.subspan(i + 10, longueur - 8);
        i += 2 + longueur;
    }
    return std::nullopt;
}

// Le premier bloc eXIf d'un PNG, où qu'il soit.
std::optional<Octets> exifPng(Octets o) {
    if (!commencePar(o, 0, "\x89PNG\r\n\x1a\n")) return std::nullopt;
    for (std::size_t i = 8; i + 8 <= o.size();) {
        const std::size_t n = lire32Be(o.data() + i);
        if (n > o.size() - i - 8) return std::nullopt;
        if (commencePar(o, i + 4, "eXIf")) return o.subspan(i + 8, n);
        if (n > o.size() - i - 12) return std::nullopt;
        i += 12 + n;
    }
    return std::nullopt;
}

// Le premier bloc EXIF d'un WebP.
std::optional<Octets> exifWebp(Octets o) {
    if (o.size() < 12 || !commencePar(o, 0, "RIFF") || !commencePar(o, 8, "WEBP")) return std::nullopt;
    for (std::size_t i = 12; i + 8 <= o.size();) {
        const std::size_t n = lireLe(o.data() + i + 4, 4);
        if (n > o.size() - i - 8) return std::nullopt;
        if (commencePar(o, i, "EXIF")) return o.subspan(i + 8, n);
        i += 8 + n + (n & 1);
    }
    return std::nullopt;
}

// L'orientation dans le premier répertoire d'un TIFF ; 1 quand il ne se lit
// pas. Comme le lecteur du compilateur, un répertoire dont une entrée sort
// des données rend tout l'EXIF illisible.
int orientationTiff(Octets t) {
    if (t.size() < 8) return 1;
    bool petit;
    if (commencePar(t, 0, "II*\0"))
        petit = true;
    else if (commencePar(t, 0, "MM\0*"))
        petit = false;
    else
        return 1;
    const auto l16 = [&](std::size_t p) -> std::uint32_t {
        return petit ? t[p] | t[p + 1] << 8 : t[p] << 8 | t[p + 1];
    };
    const auto l32 = [&](std::size_t p) -> std::uint32_t {
        return petit ? l16(p) | l16(p + 2) << 16 : l16(p) << 16 | l16(p + 2);
    };
    const std::size_t ifd = l32(4);
    if (ifd < 8 || ifd > t.size() - 2) return 1;
    const std::size_t n = l16(ifd);
    if (n > (t.size() - ifd - 2) / 12) return 1;
    static constexpr std::uint32_t tailles[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    int orientation = 1;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t e = ifd + 2 + 12 * k;
        const auto etiquette = l16(e), type = l16(e + 2);
        const std::uint64_t compte = l32(e + 4);
        const std::uint64_t taille = type < std::size(tailles) ? tailles[type] * compte : 0;
        if (taille > 4 && (l32(e + 8) > t.size() || taille > t.size() - l32(e + 8))) return 1;
        if (etiquette != 0x0112 || compte == 0) continue;
        std::uint32_t v = 0;
        if (type == 1)
            v = t[e + 8];
        else if (type == 3)
            v = l16(e + 8);
        else if (type == 4)
            v = l32(e + 8);
        else
            continue;
        if (v >= 1 && v <= 8) orientation = static_cast<int>(v);
    }
    return orientation;
}

}  // namespace

int orientationExif(FormatImage format, std::span<const std::uint8_t> octets) {
    std::optional<Octets> exif;
    switch (format) {
    case FormatImage::jpeg: exif = exifJpeg(octets); break;
    case FormatImage::png: exif = exifPng(octets); break;
    case FormatImage::webp: exif = exifWebp(octets); break;
    case FormatImage::gif: break;
    }
    return exif ? orientationTiff(*exif) : 1;
}

void orienter(ImageRgba& image, int orientation) {
    if (orientation < 2 || orientation > 8) return;
    const std::size_t l = image.largeur, h = image.hauteur;
    const bool echange = orientationEchange(orientation);
    const std::size_t lo = echange ? h : l, ho = echange ? l : h;
    std::vector<std::uint8_t> pixels(image.pixels.size());
    // Pour chaque pixel (X, Y) de l'image tournée, celui de l'image lue.
    for (std::size_t Y = 0; Y < ho; ++Y)
        for (std::size_t X = 0; X < lo; ++X) {
            std::size_t x = X, y = Y;
            switch (orientation) {
            case 2: x = l - 1 - X; break;
            case 3: x = l - 1 - X; y = h - 1 - Y; break;
            case 4: y = h - 1 - Y; break;
            case 5: x = Y; y = X; break;
            case 6: x = Y; y = h - 1 - X; break;
            case 7: x = l - 1 - Y; y = h - 1 - X; break;
            case 8: x = l - 1 - Y; y = X; break;
            }
            std::memcpy(pixels.data() + (Y * lo + X) * 4, image.pixels.data() + (y * l + x) * 4, 4);
        }
    image.pixels = std::move(pixels);
    if (echange) {
        std::swap(image.largeur, image.hauteur);
        std::swap(image.source.largeur, image.source.hauteur);
    }
}

}  // namespace merivo::images
