#pragma once
// Décodage des images matricielles des rapports (PNG par libpng, JPEG par
// libjpeg, GIF par giflib, WebP par libwebp), pour trois usages qui doivent
// lire les mêmes octets de la même façon :
//
// - le contrôle d'une image avant qu'elle n'entre dans un rapport
//   (rapports/images.h) : tout se décode, rien n'est gardé ;
// - le tramage des pages d'aperçu (trame/trame_svg.cpp) : l'image se décode
//   réduite à ce que la page en montre (reduction.h) ;
// - la mesure de l'image (mesure.h) : réduite, elle se compare à la page que
//   le compilateur en a composée.
//
// Les dimensions lues dans l'en-tête sont soumises à la destination avant
// toute allocation à leur mesure : un en-tête de 30 000 × 30 000 s'arrête là,
// sans que ses pixels ne soient jamais décodés. Les lignes arrivent ensuite
// une à une : ni l'image entière ni sa taille en mémoire ne sont jamais
// demandées au décodeur, hors ce que libjpeg garde d'un JPEG progressif et
// libwebp d'un WebP sans perte.
#include <cstddef>
#include <cstdint>
#include <span>

namespace merivo::images {

// Bornes d'une image de rapport. 20 Mo : une photo d'appareil récent
// (5 à 12 Mo) passe, et l'image, gardée en Base64 dans le fichier d'étude et
// réécrite à chaque aperçu, ne le fait pas enfler de centaines de Mo.
// 50 millions de pixels : une photo de 48 Mpx passe ; le compilateur tient
// l'image décodée en mémoire (3 ou 4 octets par pixel, 200 Mo à la borne),
// au-delà de quoi chaque aperçu coûte des secondes et des Go.
inline constexpr std::size_t octetsImageMax = 20u * 1024u * 1024u;
inline constexpr std::uint64_t pixelsImageMax = 50'000'000;

enum class FormatImage { png, jpeg, gif, webp };

enum class IssueDecodage {
    lisible,
    illisible,  // le contenu ne se décode pas jusqu'au bout
    refusee,    // la destination a refusé des dimensions
    animee,     // WebP animé : ni le compilateur ni le tramage ne le dessinent
};

struct Taille {
    std::uint32_t largeur = 0, hauteur = 0;
    friend bool operator==(const Taille&, const Taille&) = default;
};

// Ce que des dimensions lues décrivent : l'image, l'écran d'un GIF (la toile
// où ses vues se posent, qui n'est pas décodée en elle-même) ou l'une de ses
// vues.
enum class PartieImage { image, ecranGif, vueGif };

// Qui reçoit l'image à mesure qu'elle se décode.
class Destination {
public:
    virtual ~Destination() = default;
    // Des dimensions lues dans un en-tête ; faux arrête le décodage
    // (IssueDecodage::refusee).
    virtual bool admettre(std::uint32_t largeur, std::uint32_t hauteur, PartieImage partie) = 0;
    // La taille en deçà de laquelle des pixels ne servent plus : le décodeur
    // peut en rendre moins que l'image n'en compte, jamais moins que cela. Une
    // taille nulle : aucun pixel n'est voulu, tout se lit et rien n'est rendu.
    virtual Taille voulue() const { return {}; }
    // La grille des pixels qui vont suivre (l'image, ou l'image déjà réduite
    // par le décodeur) ; `enOrdre` : ses lignes viendront de haut en bas,
    // chacune entière et une seule fois.
    virtual void grille(Taille, bool /*enOrdre*/) {}
    // `n` pixels RGBA (non prémultipliés) de la ligne `y`, aux colonnes `x`,
    // `x + pas`, `x + 2 pas`… Un pixel jamais rendu est transparent.
    virtual void pixels(std::uint32_t /*y*/, std::uint32_t /*x*/, std::uint32_t /*pas*/, const std::uint8_t* /*rgba*/,
                        std::uint32_t /*n*/) {}
};

IssueDecodage decoderImage(FormatImage format, std::span<const std::uint8_t> octets, Destination& destination);

}  // namespace merivo::images
