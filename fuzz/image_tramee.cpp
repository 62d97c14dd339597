// Ce que le programme de tramage lit avant librsvg : les pages SVG du
// compilateur, dont il remplace les images, et les images qu'elles
// embarquent, qu'il décode réduites. Le premier octet choisit une page (pair)
// ou une image (impair, le format selon les bits suivants) ; les deux
// suivants, la taille que l'image doit couvrir. Une page sans data: ressort
// telle quelle ; une image réduite ne passe ni sa taille ni la borne donnée,
// et porte exactement ses pixels.
#include "images/allegement.h"
#include "images/reduction.h"
#include "outils_fuzz.h"

#include <algorithm>
#include <cctype>
#include <string>

using namespace merivo::images;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille < 3) return 0;
    const auto choix = donnees[0];
    const Taille couverte{donnees[1] + 1u, donnees[2] + 1u};
    const std::span<const std::uint8_t> reste(donnees + 3, taille - 3);
    if (choix % 2 == 0) {
        const auto texte = fuzz::texte(reste.data(), reste.size());
        ImagesReduites images;
        const auto page = allegerPage(texte, {couverte.largeur * 4, couverte.hauteur * 64}, images);
        std::string bas(texte);
        std::transform(bas.begin(), bas.end(), bas.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Un data: écrit en entités ne se voit qu'une fois lues ; sans « & »
        // ni « data: », rien ne change.
        if (bas.find("data:") == std::string::npos && bas.find('&') == std::string::npos && page.svg != texte)
            fuzz::echec("page sans image modifiée");
        return 0;
    }
    constexpr FormatImage formats[] = {FormatImage::png, FormatImage::jpeg, FormatImage::gif, FormatImage::webp};
    constexpr std::uint64_t pixelsMax = 1u << 16;
    const auto image = decoderReduite(formats[(choix >> 1) % 4], reste, couverte, pixelsMax, 1u << 22);
    if (!image) return 0;
    const auto pixels = static_cast<std::uint64_t>(image->largeur) * image->hauteur;
    if (image->largeur == 0 || image->hauteur == 0 || pixels > pixelsMax || image->largeur > image->source.largeur ||
        image->hauteur > image->source.hauteur)
        fuzz::echec("taille réduite hors de ses bornes");
    if (image->pixels.size() != pixels * 4) fuzz::echec("pixels en nombre faux");
    return 0;
}
