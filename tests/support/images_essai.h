#pragma once
// Petites images écrites par les essais avec les encodeurs de Debian, et les
// altérations qui en font des images dont l'en-tête est valide mais le
// contenu non : ce que le contrôle des images du rapport doit refuser.
// jpeglib.h suppose FILE déjà déclaré.
#include <cstdio>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace essai {

using Octets = std::vector<std::uint8_t>;

inline Octets octetsDe(std::string_view t) { return Octets(t.begin(), t.end()); }

// Pixels qui ne se compressent pas tout à fait : une altération des données
// tombe au milieu de vraies valeurs.
inline Octets pixelsRgb(int largeur, int hauteur) {
    Octets p(static_cast<std::size_t>(largeur) * hauteur * 3);
    std::uint32_t x = 12345;
    for (auto& o : p) o = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    return p;
}

inline void ecrirePng(png_structp p, png_bytep d, png_size_t n) {
    auto* o = static_cast<Octets*>(png_get_io_ptr(p));
    o->insert(o->end(), d, d + n);
}

inline Octets png(int largeur, int hauteur, bool entrelace = false) {
    Octets sortie;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    if (setjmp(png_jmpbuf(p))) throw std::runtime_error("écriture PNG");
    png_set_write_fn(p, &sortie, ecrirePng, nullptr);
    png_set_IHDR(p, info, largeur, hauteur, 8, PNG_COLOR_TYPE_RGB,
                 entrelace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    auto pixels = pixelsRgb(largeur, hauteur);
    std::vector<png_bytep> lignes;
    for (int y = 0; y < hauteur; ++y) lignes.push_back(pixels.data() + static_cast<std::size_t>(y) * largeur * 3);
    png_write_image(p, lignes.data());
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    return sortie;
}

inline void ajouterBloc(Octets& o, const char* type, const Octets& donnees) {
    const auto n = static_cast<std::uint32_t>(donnees.size());
    for (int d = 24; d >= 0; d -= 8) o.push_back(static_cast<std::uint8_t>(n >> d));
    const auto debut = o.size();
    o.insert(o.end(), type, type + 4);
    o.insert(o.end(), donnees.begin(), donnees.end());
    const auto crc = static_cast<std::uint32_t>(crc32(0, o.data() + debut, static_cast<uInt>(o.size() - debut)));
    for (int d = 24; d >= 0; d -= 8) o.push_back(static_cast<std::uint8_t>(crc >> d));
}

// Un PNG dont l'en-tête annonce `largeur` × `hauteur` pixels en gris, suivi
// de lignes nulles compressées (toutes, jusqu'à 4 Mo décompressés) : ce que
// pèse une bombe de décompression avant qu'on ne la décode, ou un vrai PNG
// uni de taille moyenne.
inline Octets pngEnTete(std::uint32_t largeur, std::uint32_t hauteur) {
    Octets o = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Octets ihdr;
    for (auto v : {largeur, hauteur})
        for (int d = 24; d >= 0; d -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> d));
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    ajouterBloc(o, "IHDR", ihdr);
    const Octets zeros(std::min<std::uint64_t>((std::uint64_t{largeur} + 1) * hauteur, 4u << 20), 0);
    Octets z(compressBound(zeros.size()));
    uLongf n = z.size();
    compress(z.data(), &n, zeros.data(), zeros.size());
    z.resize(n);
    ajouterBloc(o, "IDAT", z);
    ajouterBloc(o, "IEND", {});
    return o;
}

// Le même PNG dont les données compressées sont brouillées, le CRC de leur
// bloc recalculé : l'en-tête et les blocs sont valides, le contenu non.
inline Octets pngIdatCorrompu(int largeur, int hauteur) {
    const auto valide = png(largeur, hauteur);
    Octets o(valide.begin(), valide.begin() + 8);
    for (std::size_t i = 8; i + 12 <= valide.size();) {
        const std::uint32_t n = (std::uint32_t{valide[i]} << 24) | (std::uint32_t{valide[i + 1]} << 16) |
                                (std::uint32_t{valide[i + 2]} << 8) | valide[i + 3];
        const std::string type(valide.begin() + i + 4, valide.begin() + i + 8);
        Octets donnees(valide.begin() + i + 8, valide.begin() + i + 8 + n);
        if (type == "IDAT")
            for (std::size_t k = 10; k < donnees.size(); k += 7) donnees[k] ^= 0x5a;
        ajouterBloc(o, type.c_str(), donnees);
        i += 12 + n;
    }
    return o;
}

inline Octets jpegPeint(int largeur, int hauteur, const std::function<std::array<std::uint8_t, 4>(int, int)>& peintre,
                        bool gris = false, bool progressif = false,
                        const std::function<void(jpeg_compress_struct&)>& regler = {});

inline Octets jpeg(int largeur, int hauteur) {
    const auto pixels = pixelsRgb(largeur, hauteur);
    return jpegPeint(largeur, hauteur, [&](int x, int y) {
        const auto* p = pixels.data() + (static_cast<std::size_t>(y) * largeur + x) * 3;
        return std::array<std::uint8_t, 4>{p[0], p[1], p[2], 255};
    });
}

// L'en-tête de trame (SOF0) réécrit : l'image annonce d'autres dimensions
// que celles de ses données.
inline Octets jpegDimensions(Octets o, std::uint16_t largeur, std::uint16_t hauteur) {
    for (std::size_t i = 2; i + 9 < o.size(); ++i)
        if (o[i] == 0xFF && o[i + 1] == 0xC0) {
            o[i + 5] = static_cast<std::uint8_t>(hauteur >> 8);
            o[i + 6] = static_cast<std::uint8_t>(hauteur);
            o[i + 7] = static_cast<std::uint8_t>(largeur >> 8);
            o[i + 8] = static_cast<std::uint8_t>(largeur);
            break;
        }
    return o;
}

inline int ecrireGif(GifFileType* g, const GifByteType* d, int n) {
    auto* o = static_cast<Octets*>(g->UserData);
    o->insert(o->end(), d, d + n);
    return n;
}

inline Octets gif(int largeur, int hauteur) {
    Octets sortie;
    int erreur = 0;
    GifFileType* g = EGifOpen(&sortie, ecrireGif, &erreur);
    GifColorType couleurs[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* palette = GifMakeMapObject(4, couleurs);
    EGifPutScreenDesc(g, largeur, hauteur, 2, 0, palette);
    EGifPutImageDesc(g, 0, 0, largeur, hauteur, false, nullptr);
    std::vector<GifPixelType> ligne(static_cast<std::size_t>(largeur));
    for (int y = 0; y < hauteur; ++y) {
        for (int x = 0; x < largeur; ++x) ligne[static_cast<std::size_t>(x)] = static_cast<GifPixelType>((x * 7 + y * 3) % 4);
        EGifPutLine(g, ligne.data(), largeur);
    }
    EGifCloseFile(g, &erreur);
    GifFreeMapObject(palette);
    return sortie;
}

// La description de la première vue réécrite : elle annonce plus de lignes
// que n'en portent ses données.
inline Octets gifHauteurVue(Octets o, std::uint16_t hauteur) {
    for (std::size_t i = 13 + 12; i + 9 < o.size(); ++i)
        if (o[i] == 0x2C) {
            o[i + 7] = static_cast<std::uint8_t>(hauteur);
            o[i + 8] = static_cast<std::uint8_t>(hauteur >> 8);
            break;
        }
    return o;
}

inline Octets webp(int largeur, int hauteur) {
    auto pixels = pixelsRgb(largeur, hauteur);
    std::uint8_t* sortie = nullptr;
    const auto n = WebPEncodeRGB(pixels.data(), largeur, hauteur, largeur * 3, 80, &sortie);
    Octets o(sortie, sortie + n);
    WebPFree(sortie);
    return o;
}

// L'en-tête étendu d'un WebP animé, sans ses vues.
inline Octets webpAnime() {
    Octets o = octetsDe("RIFF");
    o.insert(o.end(), {22, 0, 0, 0});
    for (char c : std::string("WEBPVP8X")) o.push_back(static_cast<std::uint8_t>(c));
    o.insert(o.end(), {10, 0, 0, 0, 0x02, 0, 0, 0, 15, 0, 0, 15, 0, 0});
    return o;
}

// ---------------------------------------------------------------------------
// Images dessinées pixel par pixel, pour voir ce que chaque décodeur rend.

using Rgba = std::array<std::uint8_t, 4>;
using Peintre = std::function<Rgba(int x, int y)>;

// Un PNG ligne à ligne, sans jamais tenir l'image entière : de quoi écrire
// une image de 50 millions de pixels. `ligne` remplit les octets de la
// ligne y, au format que disent `typeCouleur` et `bits`.
inline Octets pngLignes(int largeur, int hauteur, int typeCouleur, int bits, bool entrelace,
                        const std::function<void(int y, std::uint8_t* ligne)>& ligne, int compression = 6,
                        const std::vector<png_color>& palette = {}, const std::vector<png_byte>& alphas = {}) {
    Octets sortie;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    if (setjmp(png_jmpbuf(p))) throw std::runtime_error("écriture PNG");
    png_set_write_fn(p, &sortie, ecrirePng, nullptr);
    png_set_compression_level(p, compression);
    png_set_filter(p, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(p, info, largeur, hauteur, bits, typeCouleur, entrelace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(p, info, palette.data(), static_cast<int>(palette.size()));
    if (!alphas.empty()) png_set_tRNS(p, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    png_write_info(p, info);
    std::vector<std::uint8_t> tampon(png_get_rowbytes(p, info));
    if (entrelace) {
        // libpng n'entrelace qu'une image entière.
        std::vector<std::uint8_t> image(tampon.size() * static_cast<std::size_t>(hauteur));
        std::vector<png_bytep> lignes;
        for (int y = 0; y < hauteur; ++y) {
            lignes.push_back(image.data() + tampon.size() * static_cast<std::size_t>(y));
            ligne(y, lignes.back());
        }
        png_write_image(p, lignes.data());
    } else {
        for (int y = 0; y < hauteur; ++y) {
            ligne(y, tampon.data());
            png_write_row(p, tampon.data());
        }
    }
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    return sortie;
}

// Un PNG de ce type de couleur : RGB, RGBA, gris (8 ou 16 bits, tiré du
// rouge) ou palette (les couleurs rencontrées, leur alpha en tRNS).
inline Octets pngPeint(int largeur, int hauteur, const Peintre& peintre, int typeCouleur = PNG_COLOR_TYPE_RGB_ALPHA,
                       bool entrelace = false, int bits = 8) {
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    std::map<Rgba, int> indices;
    if (typeCouleur == PNG_COLOR_TYPE_PALETTE)
        for (int y = 0; y < hauteur; ++y)
            for (int x = 0; x < largeur; ++x) {
                const auto c = peintre(x, y);
                if (indices.emplace(c, static_cast<int>(palette.size())).second) {
                    palette.push_back({c[0], c[1], c[2]});
                    alphas.push_back(c[3]);
                }
            }
    return pngLignes(largeur, hauteur, typeCouleur, bits, entrelace, [&](int y, std::uint8_t* o) {
        for (int x = 0; x < largeur; ++x) {
            const auto c = peintre(x, y);
            switch (typeCouleur) {
            case PNG_COLOR_TYPE_RGB: o = std::copy(c.begin(), c.begin() + 3, o); break;
            case PNG_COLOR_TYPE_RGB_ALPHA: o = std::copy(c.begin(), c.end(), o); break;
            case PNG_COLOR_TYPE_PALETTE: *o++ = static_cast<std::uint8_t>(indices.at(c)); break;
            default:
                *o++ = c[0];
                if (bits == 16) *o++ = c[0];
            }
        }
    }, 6, palette, alphas);
}

// Un PNG uni de 3 octets par pixel ; `bruit` : des pixels qui ne se
// compressent pas (un tirage par octet), comme une photo bruitée.
inline Octets pngGrand(int largeur, int hauteur, bool bruit, Rgba couleur = {40, 120, 200, 255}) {
    std::uint32_t tirage = 12345;
    return pngLignes(largeur, hauteur, PNG_COLOR_TYPE_RGB, 8, false, [&](int, std::uint8_t* o) {
        for (int x = 0; x < largeur * 3; ++x)
            o[x] = bruit ? static_cast<std::uint8_t>((tirage = tirage * 1103515245u + 12345u) >> 24) : couleur[x % 3];
    }, bruit ? 1 : 6);
}

// `regler` change les paramètres de l'encodeur après ses réglages par défaut
// (codage, échantillonnage des couleurs).
inline Octets jpegPeint(int largeur, int hauteur, const Peintre& peintre, bool gris, bool progressif,
                        const std::function<void(jpeg_compress_struct&)>& regler) {
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* tampon = nullptr;
    unsigned long taille = 0;
    jpeg_mem_dest(&c, &tampon, &taille);
    c.image_width = static_cast<JDIMENSION>(largeur);
    c.image_height = static_cast<JDIMENSION>(hauteur);
    c.input_components = gris ? 1 : 3;
    c.in_color_space = gris ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    if (progressif) jpeg_simple_progression(&c);
    if (regler) regler(c);
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> ligne(static_cast<std::size_t>(largeur) * c.input_components);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < largeur; ++x) {
            const auto p = peintre(x, static_cast<int>(c.next_scanline));
            for (int k = 0; k < c.input_components; ++k) ligne[static_cast<std::size_t>(x * c.input_components + k)] = p[k];
        }
        JSAMPROW l = ligne.data();
        jpeg_write_scanlines(&c, &l, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Octets o(tampon, tampon + taille);
    std::free(tampon);
    return o;
}

// Un GIF d'écran `ecranL` × `ecranH` dont la seule vue, posée en
// (gauche, haut), est peinte en coordonnées de l'écran ; un pixel d'alpha
// nul prend l'indice transparent.
inline Octets gifPeint(int ecranL, int ecranH, int gauche, int haut, int largeur, int hauteur, const Peintre& peintre,
                       bool entrelace = false) {
    std::vector<GifColorType> couleurs;
    std::map<Rgba, int> indices;
    int transparent = -1;
    std::vector<GifPixelType> pixels;
    for (int y = 0; y < hauteur; ++y)
        for (int x = 0; x < largeur; ++x) {
            auto c = peintre(gauche + x, haut + y);
            if (c[3] == 0) c = {0, 0, 0, 0};
            const auto [i, neuf] = indices.emplace(c, static_cast<int>(couleurs.size()));
            if (neuf) {
                couleurs.push_back({c[0], c[1], c[2]});
                if (c[3] == 0) transparent = i->second;
            }
            pixels.push_back(static_cast<GifPixelType>(i->second));
        }
    while (couleurs.size() < 2 || (couleurs.size() & (couleurs.size() - 1))) couleurs.push_back({0, 0, 0});
    Octets sortie;
    int erreur = 0;
    GifFileType* g = EGifOpen(&sortie, ecrireGif, &erreur);
    ColorMapObject* palette = GifMakeMapObject(static_cast<int>(couleurs.size()), couleurs.data());
    EGifPutScreenDesc(g, ecranL, ecranH, 8, 0, palette);
    if (transparent >= 0) {
        GraphicsControlBlock controle{};
        controle.TransparentColor = transparent;
        GifByteType bloc[4];
        const auto n = EGifGCBToExtension(&controle, bloc);
        EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), bloc);
    }
    EGifPutImageDesc(g, gauche, haut, largeur, hauteur, entrelace, nullptr);
    // Une vue entrelacée s'écrit dans l'ordre de ses passes.
    std::vector<int> ordre;
    for (const auto& [debut, pas] : entrelace ? std::vector<std::pair<int, int>>{{0, 8}, {4, 8}, {2, 4}, {1, 2}}
                                               : std::vector<std::pair<int, int>>{{0, 1}})
        for (int y = debut; y < hauteur; y += pas) ordre.push_back(y);
    for (const int y : ordre) EGifPutLine(g, pixels.data() + static_cast<std::size_t>(y) * largeur, largeur);
    EGifCloseFile(g, &erreur);
    GifFreeMapObject(palette);
    return sortie;
}

inline Octets webpPeint(int largeur, int hauteur, const Peintre& peintre) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < hauteur; ++y)
        for (int x = 0; x < largeur; ++x) {
            const auto c = peintre(x, y);
            pixels.insert(pixels.end(), c.begin(), c.end());
        }
    std::uint8_t* sortie = nullptr;
    const auto n = WebPEncodeLosslessRGBA(pixels.data(), largeur, hauteur, largeur * 4, &sortie);
    Octets o(sortie, sortie + n);
    WebPFree(sortie);
    return o;
}

// ---------------------------------------------------------------------------
// Métadonnées de mise en page : densité et orientation.

// Un EXIF (TIFF petit-boutiste) dont le premier répertoire porte
// l'orientation et, quand `dpi` n'est pas nul, la résolution en points par
// pouce sur les deux axes.
inline Octets tiffExif(int orientation, std::uint32_t dpi = 0) {
    Octets t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto e16 = [&](std::uint32_t v) { t.insert(t.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); };
    const auto e32 = [&](std::uint32_t v) {
        for (int k = 0; k < 4; ++k) t.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    const std::uint32_t n = dpi ? 4 : 1;
    e16(n);
    // Les entrées dans l'ordre de leurs étiquettes ; les valeurs rationnelles
    // suivent le répertoire et son lien vers le suivant.
    e16(0x0112), e16(3), e32(1), e16(static_cast<std::uint32_t>(orientation)), e16(0);
    if (dpi) {
        const std::uint32_t valeurs = 8 + 2 + 12 * n + 4;
        e16(0x011A), e16(5), e32(1), e32(valeurs);
        e16(0x011B), e16(5), e32(1), e32(valeurs + 8);
        e16(0x0128), e16(3), e32(1), e16(2), e16(0);  // unité : pouce
    }
    e32(0);
    if (dpi) e32(dpi), e32(1), e32(dpi), e32(1);
    return t;
}

// Le JPEG avec un segment APP1 « Exif » : après son APP0, ou à sa place
// (`sansJfif`).
inline Octets jpegAvecExif(Octets j, const Octets& tiff, bool sansJfif = false) {
    Octets segment = {0xFF, 0xE1};
    const auto n = 2 + 6 + tiff.size();
    segment.insert(segment.end(), {static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    for (char c : std::string("Exif\0\0", 6)) segment.push_back(static_cast<std::uint8_t>(c));
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    std::size_t debut = 2, fin = 2;
    if (j[2] == 0xFF && j[3] == 0xE0) fin = 4 + (std::size_t{j[4]} << 8 | j[5]);
    if (!sansJfif) debut = fin;
    j.erase(j.begin() + static_cast<std::ptrdiff_t>(debut), j.begin() + static_cast<std::ptrdiff_t>(fin));
    j.insert(j.begin() + static_cast<std::ptrdiff_t>(debut), segment.begin(), segment.end());
    return j;
}

// Le JPEG dont l'APP0 JFIF dit `densite` points par pouce (unité 1) ou par
// centimètre (unité 2).
inline Octets jpegDensite(Octets j, std::uint16_t densite, std::uint8_t unite = 1) {
    j[13] = unite;
    j[14] = j[16] = static_cast<std::uint8_t>(densite >> 8);
    j[15] = j[17] = static_cast<std::uint8_t>(densite);
    return j;
}

// Le PNG avec un bloc de plus, juste après l'en-tête ou juste avant la fin.
inline Octets pngAvecBloc(const Octets& p, const char* type, const Octets& donnees, bool aLaFin = false) {
    Octets bloc;
    ajouterBloc(bloc, type, donnees);
    Octets r(p);
    const auto position = aLaFin ? r.size() - 12 : std::size_t{8 + 25};
    r.insert(r.begin() + static_cast<std::ptrdiff_t>(position), bloc.begin(), bloc.end());
    return r;
}

// Le bloc pHYs de `ppm` pixels par mètre sur les deux axes.
inline Octets phys(std::uint32_t ppm) {
    Octets d;
    for (int k = 0; k < 2; ++k)
        for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<std::uint8_t>(ppm >> s));
    d.push_back(1);
    return d;
}

// Le WebP simple (un seul bloc d'image) mis en fichier étendu (VP8X) qui
// porte cet EXIF.
inline Octets webpAvecExif(const Octets& simple, std::uint32_t largeur, std::uint32_t hauteur, const Octets& tiff) {
    const auto bloc = [](Octets& o, const char* type, const Octets& d) {
        o.insert(o.end(), type, type + 4);
        for (int k = 0; k < 4; ++k) o.push_back(static_cast<std::uint8_t>(d.size() >> (8 * k)));
        o.insert(o.end(), d.begin(), d.end());
        if (d.size() % 2) o.push_back(0);
    };
    Octets vp8x = {0x08, 0, 0, 0};
    for (const auto v : {largeur - 1, hauteur - 1})
        for (int k = 0; k < 3; ++k) vp8x.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    Octets corps = {'W', 'E', 'B', 'P'};
    bloc(corps, "VP8X", vp8x);
    corps.insert(corps.end(), simple.begin() + 12, simple.end());
    bloc(corps, "EXIF", tiff);
    Octets r = {'R', 'I', 'F', 'F'};
    for (int k = 0; k < 4; ++k) r.push_back(static_cast<std::uint8_t>(corps.size() >> (8 * k)));
    r.insert(r.end(), corps.begin(), corps.end());
    return r;
}

inline Octets tronque(Octets o, double part) {
    o.resize(static_cast<std::size_t>(static_cast<double>(o.size()) * part));
    return o;
}

// La source d'un rapport qui pose l'image « image-1.png » comme l'atelier
// l'insère, une fois sur chacune de `pages` pages A4, sous `legende`.
inline std::string typPagesImage(int pages, std::string_view legende = "Legende") {
    std::string typ = "#set page(paper: \"a4\", margin: 2cm)\n";
    for (int i = 0; i < pages; ++i)
        typ += std::string(i ? "#pagebreak()\n" : "") + "#figure(\n  image(\"image-1.png\", width: 70%),\n  caption: [" +
               std::string(legende) + "],\n)\n";
    return typ;
}

}  // namespace essai
