#include "images/decodage.h"

// jpeglib.h suppose FILE déjà déclaré.
#include <cstdio>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace merivo::images {

namespace {

using Octets = std::span<const std::uint8_t>;

bool rendPixels(const Destination& d) {
    const auto v = d.voulue();
    return v.largeur > 0 && v.hauteur > 0;
}

// ---------------------------------------------------------------------------
// PNG : libpng, ligne à ligne. Ses erreurs reviennent par longjmp : tout ce
// qui doit survivre au saut vit dans LecturePng, hors de la fonction qui
// appelle setjmp, et aucun objet C++ n'y est créé après setjmp.

struct LecturePng {
    Octets octets;
    std::size_t position = 0;
    std::vector<std::uint8_t> ligne;
};

void lirePng(png_structp p, png_bytep destination, png_size_t n) {
    auto* l = static_cast<LecturePng*>(png_get_io_ptr(p));
    if (n > l->octets.size() - l->position) png_error(p, "fin des données");
    if (n == 0) return;
    std::memcpy(destination, l->octets.data() + l->position, n);
    l->position += n;
}

[[noreturn]] void erreurPng(png_structp p, png_const_charp) { png_longjmp(p, 1); }
void avertissementPng(png_structp, png_const_charp) {}

IssueDecodage decoderPng(LecturePng& l, Destination& d) {
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, erreurPng, avertissementPng);
    if (!p) return IssueDecodage::illisible;
    png_infop info = png_create_info_struct(p);
    if (!info) {
        png_destroy_read_struct(&p, nullptr, nullptr);
        return IssueDecodage::illisible;
    }
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_read_struct(&p, &info, nullptr);
        return IssueDecodage::illisible;
    }
    png_set_read_fn(p, &l, lirePng);
    // Les dimensions sont jugées par la destination, et non par la limite
    // d'un million par côté de libpng.
    png_set_user_limits(p, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(p, info);
    const std::uint32_t largeur = png_get_image_width(p, info), hauteur = png_get_image_height(p, info);
    if (!d.admettre(largeur, hauteur, PartieImage::image)) {
        png_destroy_read_struct(&p, &info, nullptr);
        return IssueDecodage::refusee;
    }
    const bool rendre = rendPixels(d);
    if (rendre) {
        // Tout type de PNG rendu en RGBA 8 bits : palette et gris étendus,
        // transparence tRNS en alpha, 16 bits ramenés à 8.
        const auto type = png_get_color_type(p, info);
        png_set_expand(p);
        png_set_strip_16(p);
        if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(p);
        if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(p, info, PNG_INFO_tRNS))
            png_set_add_alpha(p, 0xff, PNG_FILLER_AFTER);
    }
    // Un PNG entrelacé se lit passe par passe, chacune une petite image dont
    // les pixels se placent d'eux-mêmes : libpng ne le désentrelace qu'en
    // tenant l'image entière.
    const bool entrelace = png_get_interlace_type(p, info) == PNG_INTERLACE_ADAM7;
    png_read_update_info(p, info);
    l.ligne.resize(png_get_rowbytes(p, info));
    if (rendre) d.grille({largeur, hauteur}, !entrelace);
    if (!entrelace) {
        for (std::uint32_t y = 0; y < hauteur; ++y) {
            png_read_row(p, l.ligne.data(), nullptr);
            if (rendre) d.pixels(y, 0, 1, l.ligne.data(), largeur);
        }
    } else {
        for (int passe = 0; passe < PNG_INTERLACE_ADAM7_PASSES; ++passe) {
            const std::uint32_t colonnes = PNG_PASS_COLS(largeur, passe), lignes = PNG_PASS_ROWS(hauteur, passe);
            // libpng saute d'elle-même les passes vides.
            if (colonnes == 0 || lignes == 0) continue;
            for (std::uint32_t r = 0; r < lignes; ++r) {
                png_read_row(p, l.ligne.data(), nullptr);
                if (rendre)
                    d.pixels(PNG_ROW_FROM_PASS_ROW(r, passe), PNG_PASS_START_COL(passe), 1u << PNG_PASS_COL_SHIFT(passe),
                             l.ligne.data(), colonnes);
            }
        }
    }
    png_read_end(p, nullptr);
    png_destroy_read_struct(&p, &info, nullptr);
    return IssueDecodage::lisible;
}

// ---------------------------------------------------------------------------
// JPEG : libjpeg. Un avertissement (données corrompues, fin prématurée) est
// traité comme une erreur : libjpeg complète alors l'image en gris, le
// compilateur la refuserait ou dessinerait une image fausse.

struct ErreurJpeg {
    jpeg_error_mgr pub;
    std::jmp_buf saut;
};

struct LectureJpeg {
    jpeg_decompress_struct info;
    ErreurJpeg erreur;
    jpeg_progress_mgr progression;
    std::vector<std::uint8_t> ligne, rgba;
};

[[noreturn]] void sortieJpeg(j_common_ptr c) { std::longjmp(reinterpret_cast<ErreurJpeg*>(c->err)->saut, 1); }
void messageJpeg(j_common_ptr c, int niveau) {
    if (niveau < 0) sortieJpeg(c);
}
// Un JPEG progressif de quelques Ko peut annoncer des milliers de passes,
// chacune reprenant toute l'image : au-delà de 200, aucun encodeur courant
// n'en écrit autant.
void progressionJpeg(j_common_ptr c) {
    if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > 200) sortieJpeg(c);
}

// Un JPEG CMJN en RGBA. Ceux qu'écrivent les logiciels d'Adobe (marqueur
// Adobe) stockent les encres inversées.
void cmjnVersRgba(const std::uint8_t* cmjn, std::uint8_t* rgba, std::uint32_t n, bool inverse) {
    for (std::uint32_t i = 0; i < n; ++i, cmjn += 4, rgba += 4) {
        const auto encre = [&](int k) { return inverse ? cmjn[k] : 255 - cmjn[k]; };
        const int noir = encre(3);
        for (int k = 0; k < 3; ++k) rgba[k] = static_cast<std::uint8_t>((encre(k) * noir + 127) / 255);
        rgba[3] = 255;
    }
}

IssueDecodage decoderJpeg(LectureJpeg& l, Octets o, Destination& d) {
    l.info.err = jpeg_std_error(&l.erreur.pub);
    l.erreur.pub.error_exit = sortieJpeg;
    l.erreur.pub.emit_message = messageJpeg;
    if (setjmp(l.erreur.saut)) {
        jpeg_destroy_decompress(&l.info);
        return IssueDecodage::illisible;
    }
    jpeg_create_decompress(&l.info);
    l.progression.progress_monitor = progressionJpeg;
    l.info.progress = &l.progression;
    jpeg_mem_src(&l.info, o.data(), static_cast<unsigned long>(o.size()));
    jpeg_read_header(&l.info, TRUE);
    if (!d.admettre(l.info.image_width, l.info.image_height, PartieImage::image)) {
        jpeg_destroy_decompress(&l.info);
        return IssueDecodage::refusee;
    }
    const bool rendre = rendPixels(d);
    const bool cmjn = l.info.jpeg_color_space == JCS_CMYK || l.info.jpeg_color_space == JCS_YCCK;
    if (!rendre) {
        // Toutes les données sont décodées, mais rendues au huitième : une
        // image corrompue se voit tout autant, pour bien moins de calcul.
        l.info.scale_num = 1;
        l.info.scale_denom = 8;
        l.info.dct_method = JDCT_IFAST;
    } else {
        // La plus petite échelle en huitièmes qui rende au moins la taille
        // voulue : libjpeg réduit en décodant, bien moins cher qu'après.
        const auto v = d.voulue();
        const double f = std::max(static_cast<double>(v.largeur) / l.info.image_width,
                                  static_cast<double>(v.hauteur) / l.info.image_height);
        l.info.scale_num = static_cast<unsigned>(std::clamp(std::ceil(8 * f), 1.0, 8.0));
        l.info.scale_denom = 8;
        l.info.out_color_space = cmjn ? JCS_CMYK : JCS_EXT_RGBA;
    }
    jpeg_start_decompress(&l.info);
    const std::uint32_t largeur = l.info.output_width;
    l.ligne.resize(static_cast<std::size_t>(largeur) * static_cast<std::size_t>(l.info.output_components));
    if (rendre) {
        d.grille({largeur, l.info.output_height}, true);
        if (cmjn) l.rgba.resize(static_cast<std::size_t>(largeur) * 4);
    }
    JSAMPROW ligne = l.ligne.data();
    while (l.info.output_scanline < l.info.output_height) {
        const auto y = l.info.output_scanline;
        jpeg_read_scanlines(&l.info, &ligne, 1);
        if (!rendre) continue;
        if (cmjn) cmjnVersRgba(l.ligne.data(), l.rgba.data(), largeur, l.info.saw_Adobe_marker);
        d.pixels(y, 0, 1, cmjn ? l.rgba.data() : l.ligne.data(), largeur);
    }
    jpeg_finish_decompress(&l.info);
    jpeg_destroy_decompress(&l.info);
    return IssueDecodage::lisible;
}

// ---------------------------------------------------------------------------
// GIF : giflib, chaque vue ligne à ligne ; le fichier doit aller jusqu'à sa
// fin. Seule la première vue se dessine (ce que font le compilateur et
// librsvg), posée sur l'écran transparent.

struct LectureMemoire {
    Octets octets;
    std::size_t position = 0;
};

int lireGif(GifFileType* g, GifByteType* destination, int n) {
    auto* l = static_cast<LectureMemoire*>(g->UserData);
    const auto k = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), l->octets.size() - l->position);
    // Un contenu vide n'a pas de données : memcpy n'en reçoit pas l'adresse.
    if (k == 0) return 0;
    std::memcpy(destination, l->octets.data() + l->position, k);
    l->position += k;
    return static_cast<int>(k);
}

struct FermerGif {
    void operator()(GifFileType* g) const {
        int erreur = 0;
        DGifCloseFile(g, &erreur);
    }
};

// La ligne de l'image que porte la k-ième ligne lue d'une vue entrelacée :
// les lignes 0, 8, 16… d'abord, puis 4, 12…, puis 2, 6…, enfin 1, 3….
std::uint32_t ligneEntrelacee(std::uint32_t k, std::uint32_t hauteur) {
    constexpr std::uint32_t debut[] = {0, 4, 2, 1}, pas[] = {8, 8, 4, 2};
    for (int passe = 0; passe < 4; ++passe) {
        const std::uint32_t n = hauteur > debut[passe] ? (hauteur - debut[passe] + pas[passe] - 1) / pas[passe] : 0;
        if (k < n) return debut[passe] + k * pas[passe];
        k -= n;
    }
    return hauteur;
}

IssueDecodage decoderGif(Octets o, Destination& d) {
    LectureMemoire l{o};
    int erreur = 0;
    std::unique_ptr<GifFileType, FermerGif> g(DGifOpen(&l, lireGif, &erreur));
    if (!g || g->SWidth <= 0 || g->SHeight <= 0) return IssueDecodage::illisible;
    const auto ecranL = static_cast<std::uint32_t>(g->SWidth), ecranH = static_cast<std::uint32_t>(g->SHeight);
    if (!d.admettre(ecranL, ecranH, PartieImage::ecranGif)) return IssueDecodage::refusee;
    const bool rendre = rendPixels(d);
    GraphicsControlBlock controle{};
    controle.TransparentColor = NO_TRANSPARENT_COLOR;
    int vues = 0;
    std::vector<GifPixelType> ligne;
    std::vector<std::uint8_t> rgba;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(g.get(), &type) == GIF_ERROR) return IssueDecodage::illisible;
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* bloc = nullptr;
            if (DGifGetExtension(g.get(), &code, &bloc) == GIF_ERROR) return IssueDecodage::illisible;
            // La transparence de la première vue est dite avant elle.
            if (vues == 0 && code == GRAPHICS_EXT_FUNC_CODE && bloc && bloc[0] >= 4)
                DGifExtensionToGCB(bloc[0], bloc + 1, &controle);
            while (bloc)
                if (DGifGetExtensionNext(g.get(), &bloc) == GIF_ERROR) return IssueDecodage::illisible;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(g.get()) == GIF_ERROR) return IssueDecodage::illisible;
        const int largeur = g->Image.Width, hauteur = g->Image.Height;
        if (largeur <= 0 || hauteur <= 0) return IssueDecodage::illisible;
        if (!d.admettre(static_cast<std::uint32_t>(largeur), static_cast<std::uint32_t>(hauteur), PartieImage::vueGif))
            return IssueDecodage::refusee;
        const bool premiere = rendre && vues == 0;
        const ColorMapObject* palette = g->Image.ColorMap ? g->Image.ColorMap : g->SColorMap;
        const auto gauche = static_cast<std::uint32_t>(std::max(g->Image.Left, 0));
        const auto haut = static_cast<std::uint32_t>(std::max(g->Image.Top, 0));
        const bool entrelacee = g->Image.Interlace;
        // Les pixels visibles d'une ligne : ceux qui tombent sur l'écran.
        const std::uint32_t visibles =
            gauche < ecranL ? std::min(static_cast<std::uint32_t>(largeur), ecranL - gauche) : 0;
        if (premiere) {
            d.grille({ecranL, ecranH}, !entrelacee && gauche == 0 && haut == 0 &&
                                           visibles == ecranL && static_cast<std::uint32_t>(hauteur) == ecranH);
            rgba.resize(static_cast<std::size_t>(visibles) * 4);
        }
        ligne.resize(static_cast<std::size_t>(largeur));
        for (int k = 0; k < hauteur; ++k) {
            if (DGifGetLine(g.get(), ligne.data(), largeur) == GIF_ERROR) return IssueDecodage::illisible;
            if (!premiere || visibles == 0) continue;
            const auto r = entrelacee ? ligneEntrelacee(static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(hauteur))
                                      : static_cast<std::uint32_t>(k);
            if (haut + r >= ecranH) continue;
            for (std::uint32_t x = 0; x < visibles; ++x) {
                const int indice = ligne[x];
                auto* px = rgba.data() + static_cast<std::size_t>(x) * 4;
                if (indice == controle.TransparentColor) {
                    std::fill(px, px + 4, std::uint8_t{0});
                } else if (palette && indice < palette->ColorCount) {
                    const auto& c = palette->Colors[indice];
                    px[0] = c.Red;
                    px[1] = c.Green;
                    px[2] = c.Blue;
                    px[3] = 255;
                } else {
                    // Sans palette, ou hors d'elle : noir, comme les lecteurs
                    // courants.
                    px[0] = px[1] = px[2] = 0;
                    px[3] = 255;
                }
            }
            d.pixels(haut + r, gauche, 1, rgba.data(), visibles);
        }
        // giflib garde la description de chaque vue lue : rendue à chaque
        // fois, un GIF de milliers de vues ne la fait pas grandir.
        GifFreeSavedImages(g.get());
        g->ImageCount = 0;
        ++vues;
    }
    if (vues == 0) return IssueDecodage::illisible;
    return IssueDecodage::lisible;
}

// ---------------------------------------------------------------------------
// WebP : libwebp, qui réduit l'image en la décodant. Pour le seul contrôle,
// toutes les données sont décodées mais rendues en vignette.

IssueDecodage decoderWebp(Octets o, Destination& d) {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(o.data(), o.size(), &f) != VP8_STATUS_OK || f.width <= 0 || f.height <= 0)
        return IssueDecodage::illisible;
    if (f.has_animation) return IssueDecodage::animee;
    const auto largeur = static_cast<std::uint32_t>(f.width), hauteur = static_cast<std::uint32_t>(f.height);
    if (!d.admettre(largeur, hauteur, PartieImage::image)) return IssueDecodage::refusee;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return IssueDecodage::illisible;
    const bool rendre = rendPixels(d);
    const auto v = rendre ? d.voulue() : Taille{64, 64};
    if (v.largeur < largeur || v.hauteur < hauteur) {
        config.options.use_scaling = 1;
        config.options.scaled_width = static_cast<int>(std::min(v.largeur, largeur));
        config.options.scaled_height = static_cast<int>(std::min(v.hauteur, hauteur));
    }
    config.output.colorspace = MODE_RGBA;
    const auto statut = WebPDecode(o.data(), o.size(), &config);
    if (statut == VP8_STATUS_OK && rendre) {
        const auto& rgba = config.output.u.RGBA;
        const auto l = static_cast<std::uint32_t>(config.output.width), h = static_cast<std::uint32_t>(config.output.height);
        d.grille({l, h}, true);
        for (std::uint32_t y = 0; y < h; ++y) d.pixels(y, 0, 1, rgba.rgba + static_cast<std::size_t>(y) * rgba.stride, l);
    }
    WebPFreeDecBuffer(&config.output);
    return statut == VP8_STATUS_OK ? IssueDecodage::lisible : IssueDecodage::illisible;
}

}  // namespace

IssueDecodage decoderImage(FormatImage format, std::span<const std::uint8_t> octets, Destination& destination) {
    switch (format) {
    case FormatImage::png: {
        LecturePng l;
        l.octets = octets;
        return decoderPng(l, destination);
    }
    case FormatImage::jpeg: {
        if (octets.size() > std::numeric_limits<unsigned long>::max()) return IssueDecodage::illisible;
        LectureJpeg l{};
        return decoderJpeg(l, octets, destination);
    }
    case FormatImage::gif: return decoderGif(octets, destination);
    case FormatImage::webp: return decoderWebp(octets, destination);
    }
    return IssueDecodage::illisible;
}

}  // namespace merivo::images
