/*
 * Remaps a decoded image's pixels into a second buffer, looking up the source of each destination
 * pixel, then updates the dimensions to match.
 */
#include "images/orientation.h"

#include <cstring>
#include <utility>

namespace merivo::images {

void orienter(ImageRgba& image, int orientation) {
    // 1 is the identity; it and out-of-range values leave the image untouched.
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
            // Quarter turn clockwise: with l = 3, h = 2, output (0, 0) reads source (0, 1), the
            // bottom-left pixel.
            case 6: x = Y; y = h - 1 - X; break;
            case 7: x = l - 1 - Y; y = h - 1 - X; break;
            case 8: x = l - 1 - Y; y = X; break;
            }
            std::memcpy(pixels.data() + (Y * lo + X) * 4, image.pixels.data() + (y * l + x) * 4, 4);
        }
    image.pixels = std::move(pixels);
    // Rows are now lo pixels wide, so largeur must follow or later row offsets would be wrong.
    if (echange) {
        std::swap(image.largeur, image.hauteur);
        std::swap(image.source.largeur, image.source.hauteur);
    }
}

}  // namespace merivo::images
