#include "images/remplacant.h"

#include <sodium.h>
#include <zlib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "images/decodage.h"
#include "images/octets.h"

namespace merivo::images {

namespace {

using Octets = std::vector<std::uint8_t>;
using Vue = std::span<const std::uint8_t>;

using octets::estBlanc;

void ajouter(Octets& o, std::string_view texte) { o.insert(o.end(), texte.begin(), texte.end()); }
void ajouter(Octets& o, Vue v) { o.insert(o.end(), v.begin(), v.end()); }
void ajouter32Be(Octets& o, std::uint32_t v) {
    for (int d = 24; d >= 0; d -= 8) o.push_back(static_cast<std::uint8_t>(v >> d));
}
void ajouter16Be(Octets& o, std::uint32_t v) {
    o.push_back(static_cast<std::uint8_t>(v >> 8));
    o.push_back(static_cast<std::uint8_t>(v));
}
void ajouterLe(Octets& o, std::uint32_t v, int octets) {
    for (int k = 0; k < octets; ++k) o.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// Une image de plus de pixels qu'aucune image de rapport n'en a le droit
// n'a pas de remplaçant : elle n'est pas dessinée, et ses données nulles
// se compteraient en Go.
bool pixelsAdmis(std::uint32_t largeur, std::uint32_t hauteur) {
    return std::uint64_t{largeur} * hauteur <= pixelsImageMax;
}

// Ce que porte le commentaire d'un remplaçant : l'empreinte de son image.
std::string marque(Vue octets) {
    std::array<unsigned char, 16> h{};
    crypto_generichash(h.data(), h.size(), octets.data(), octets.size(), nullptr, 0);
    std::string hex(h.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), h.data(), h.size());
    hex.pop_back();
    return "merivo:" + hex;
}

// ---------------------------------------------------------------------------
// Densité : un EXIF (TIFF petit-boutiste) dont le seul répertoire porte la
// résolution sur les deux axes, en points par pouce.

// La fraction n / d (n, d < 2³²) la plus proche de x, par fractions
// continues ; nulle quand x n'en a pas d'assez proche (un millionième près).
std::optional<std::pair<std::uint32_t, std::uint32_t>> fraction(double x) {
    constexpr double max = 4294967295.0;
    if (!(x > 0) || x >= max) return std::nullopt;
    double h0 = 0, h1 = 1, k0 = 1, k1 = 0, r = x;
    for (int pas = 0; pas < 64; ++pas) {
        const double a = std::floor(r);
        const double h = a * h1 + h0, k = a * k1 + k0;
        if (h > max || k > max) break;
        h0 = h1, h1 = h, k0 = k1, k1 = k;
        if (r - a < 1e-12 || std::abs(h1 / k1 - x) <= x * 1e-12) break;
        r = 1 / (r - a);
    }
    if (h1 < 1 || k1 < 1 || std::abs(h1 / k1 - x) > x * 1e-6) return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(h1), static_cast<std::uint32_t>(k1)};
}

// L'EXIF qui fait poser `pixels` sur `largeurPt` × `hauteurPt` : le
// compilateur compte une image à 72 points par pouce de densité.
std::optional<Octets> exifDensite(Taille pixels, const MesureImage& mesure) {
    const auto x = fraction(72.0 * pixels.largeur / mesure.largeurPt);
    const auto y = fraction(72.0 * pixels.hauteur / mesure.hauteurPt);
    if (!x || !y) return std::nullopt;
    Octets t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // Trois entrées ; les deux fractions suivent le répertoire et son lien
    // (nul) vers le suivant, à l'octet 8 + 2 + 3 × 12 + 4 = 50.
    ajouterLe(t, 3, 2);
    const auto entree = [&](std::uint32_t etiquette, std::uint32_t type, std::uint32_t valeur) {
        ajouterLe(t, etiquette, 2);
        ajouterLe(t, type, 2);
        ajouterLe(t, 1, 4);
        ajouterLe(t, valeur, 4);
    };
    entree(0x011A, 5, 50);  // XResolution, RATIONAL
    entree(0x011B, 5, 58);  // YResolution
    entree(0x0128, 3, 2);   // ResolutionUnit : le pouce
    ajouterLe(t, 0, 4);
    for (const auto& [n, d] : {*x, *y}) {
        ajouterLe(t, n, 4);
        ajouterLe(t, d, 4);
    }
    return t;
}

// ---------------------------------------------------------------------------
// PNG : l'en-tête d'une image de même taille en gris sur un bit, la densité
// (eXIf) juste après, le commentaire, des données toutes à zéro.

void ajouterBlocPng(Octets& o, const char* type, Vue donnees) {
    ajouter32Be(o, static_cast<std::uint32_t>(donnees.size()));
    const auto debut = o.size();
    ajouter(o, std::string_view(type, 4));
    ajouter(o, donnees);
    ajouter32Be(o, static_cast<std::uint32_t>(crc32(0, o.data() + debut, static_cast<uInt>(o.size() - debut))));
}

// `n` octets nuls compressés par zlib, sans jamais les tenir tous.
std::optional<Octets> zerosCompresses(std::uint64_t n) {
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) return std::nullopt;
    static const std::array<std::uint8_t, 1 << 16> zeros{};
    std::array<std::uint8_t, 1 << 14> sortie{};
    Octets r;
    int etat = Z_OK;
    do {
        const bool fin = n <= zeros.size();
        const auto morceau = static_cast<uInt>(fin ? n : zeros.size());
        n -= morceau;
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = morceau;
        do {
            z.next_out = sortie.data();
            z.avail_out = static_cast<uInt>(sortie.size());
            etat = deflate(&z, fin ? Z_FINISH : Z_NO_FLUSH);
            r.insert(r.end(), sortie.data(), sortie.data() + (sortie.size() - z.avail_out));
        } while (z.avail_out == 0);
    } while (n > 0 || etat != Z_STREAM_END);
    deflateEnd(&z);
    return r;
}

std::optional<Octets> remplacantPng(Taille p, const Octets& exif, const std::string& m) {
    if (p.largeur > 0x7fffffff || p.hauteur > 0x7fffffff) return std::nullopt;
    // Chaque ligne : son octet de filtre, puis un bit par pixel.
    const auto zeros = zerosCompresses(std::uint64_t{p.hauteur} * (1 + (std::uint64_t{p.largeur} + 7) / 8));
    if (!zeros) return std::nullopt;
    Octets r;
    ajouter(r, "\x89PNG\r\n\x1a\n");
    Octets entete;
    ajouter32Be(entete, p.largeur);
    ajouter32Be(entete, p.hauteur);
    entete.insert(entete.end(), {1, 0, 0, 0, 0});
    ajouterBlocPng(r, "IHDR", entete);
    ajouterBlocPng(r, "eXIf", exif);
    Octets commentaire;
    ajouter(commentaire, std::string_view("Comment\0", 8));
    ajouter(commentaire, m);
    ajouterBlocPng(r, "tEXt", commentaire);
    ajouterBlocPng(r, "IDAT", *zeros);
    ajouterBlocPng(r, "IEND", {});
    return r;
}

// ---------------------------------------------------------------------------
// JPEG : la densité (APP1 Exif) juste après le début, le commentaire, puis
// une trame en gris de même taille dont chaque bloc ne coûte que deux bits :
// des tables de Huffman d'un seul symbole, la différence nulle du
// coefficient continu et la fin de bloc.

void ajouterSegment(Octets& o, std::uint8_t marqueur, Vue donnees) {
    o.push_back(0xFF);
    o.push_back(marqueur);
    ajouter16Be(o, static_cast<std::uint32_t>(donnees.size() + 2));
    ajouter(o, donnees);
}

std::optional<Octets> remplacantJpeg(Taille p, const Octets& exif, const std::string& m) {
    if (p.largeur > 0xFFFF || p.hauteur > 0xFFFF) return std::nullopt;
    Octets r{0xFF, 0xD8};
    Octets app1;
    ajouter(app1, std::string_view("Exif\0\0", 6));
    ajouter(app1, exif);
    ajouterSegment(r, 0xE1, app1);
    ajouterSegment(r, 0xFE, Vue(reinterpret_cast<const std::uint8_t*>(m.data()), m.size()));
    Octets dqt{0x00};
    dqt.resize(65, 1);
    ajouterSegment(r, 0xDB, dqt);
    Octets sof{8};
    ajouter16Be(sof, p.hauteur);
    ajouter16Be(sof, p.largeur);
    sof.insert(sof.end(), {1, 1, 0x11, 0});
    ajouterSegment(r, 0xC0, sof);
    // Une table pour le continu (symbole 0 : différence nulle), une pour les
    // alternatifs (symbole 0 : fin de bloc), chacune d'un code « 0 ».
    for (const std::uint8_t classe : {0x00, 0x10}) {
        Octets dht{classe, 1};
        dht.resize(17, 0);
        dht.push_back(0);
        ajouterSegment(r, 0xC4, dht);
    }
    ajouterSegment(r, 0xDA, Octets{1, 1, 0x00, 0, 63, 0});
    const std::uint64_t bits = 2 * ((std::uint64_t{p.largeur} + 7) / 8) * ((std::uint64_t{p.hauteur} + 7) / 8);
    r.resize(r.size() + bits / 8, 0);
    // Le dernier octet se complète de bits à un.
    if (bits % 8 != 0) r.push_back(static_cast<std::uint8_t>(0xFF >> (bits % 8)));
    r.insert(r.end(), {0xFF, 0xD9});
    return r;
}

// ---------------------------------------------------------------------------
// GIF : le même écran, une vue d'un pixel. Le compilateur ne lit de taille
// que celle de l'écran, à 72 points par pouce, et ni densité ni orientation.

std::optional<Octets> remplacantGif(Taille p, const MesureImage& mesure, const std::string& m) {
    if (p.largeur > 0xFFFF || p.hauteur > 0xFFFF || std::abs(mesure.largeurPt - p.largeur) > 1e-3 ||
        std::abs(mesure.hauteurPt - p.hauteur) > 1e-3)
        return std::nullopt;
    // L'écran, une table globale de deux couleurs (noir et blanc), puis le
    // commentaire.
    Octets r{'G', 'I', 'F', '8', '9', 'a'};
    ajouterLe(r, p.largeur, 2);
    ajouterLe(r, p.hauteur, 2);
    r.insert(r.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x21, 0xFE, static_cast<std::uint8_t>(m.size())});
    ajouter(r, m);
    r.push_back(0);
    // Une vue de 1 × 1 en (0, 0) : code d'effacement, pixel 0, fin.
    r.insert(r.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B});
    return r;
}

// ---------------------------------------------------------------------------
// WebP : un fichier étendu (VP8X) de la même toile, une image sans perte
// unie dont chaque code de Huffman n'a qu'un symbole (aucun bit par pixel),
// la densité en EXIF et le commentaire en XMP.

class EcritureBits {
public:
    void ecrire(std::uint32_t valeur, int n) {
        for (int k = 0; k < n; ++k) {
            if (bits_ % 8 == 0) octets.push_back(0);
            octets.back() |= static_cast<std::uint8_t>(((valeur >> k) & 1) << (bits_ % 8));
            ++bits_;
        }
    }
    Octets octets;

private:
    std::size_t bits_ = 0;
};

void ajouterBlocRiff(Octets& o, const char* type, Vue donnees) {
    ajouter(o, std::string_view(type, 4));
    ajouterLe(o, static_cast<std::uint32_t>(donnees.size()), 4);
    ajouter(o, donnees);
    if (donnees.size() % 2) o.push_back(0);
}

std::optional<Octets> remplacantWebp(Taille p, const Octets& exif, const std::string& m) {
    if (p.largeur > 16384 || p.hauteur > 16384) return std::nullopt;
    EcritureBits vp8l;
    vp8l.ecrire(0x2F, 8);
    vp8l.ecrire(p.largeur - 1, 14);
    vp8l.ecrire(p.hauteur - 1, 14);
    vp8l.ecrire(0, 1);  // pas d'alpha
    vp8l.ecrire(0, 3);  // version 0
    vp8l.ecrire(0, 1);  // pas de transformation
    vp8l.ecrire(0, 1);  // pas de cache de couleurs
    vp8l.ecrire(0, 1);  // un seul groupe de codes
    // Vert, rouge, bleu : le symbole 0 ; alpha : 255 ; distance : 0. Chaque
    // code « simple » d'un symbole : 1, 0, puis le symbole sur 1 ou 8 bits.
    for (const std::uint32_t symbole : {0u, 0u, 0u, 255u, 0u}) {
        vp8l.ecrire(1, 1);
        vp8l.ecrire(0, 1);
        vp8l.ecrire(symbole > 1 ? 1 : 0, 1);
        vp8l.ecrire(symbole, symbole > 1 ? 8 : 1);
    }

    Octets corps;
    ajouter(corps, "WEBP");
    // Drapeaux : EXIF (0x08) et XMP (0x04).
    Octets vp8x{0x0C, 0, 0, 0};
    ajouterLe(vp8x, p.largeur - 1, 3);
    ajouterLe(vp8x, p.hauteur - 1, 3);
    ajouterBlocRiff(corps, "VP8X", vp8x);
    ajouterBlocRiff(corps, "VP8L", vp8l.octets);
    ajouterBlocRiff(corps, "EXIF", exif);
    ajouterBlocRiff(corps, "XMP ", Vue(reinterpret_cast<const std::uint8_t*>(m.data()), m.size()));
    Octets r;
    ajouter(r, "RIFF");
    ajouterLe(r, static_cast<std::uint32_t>(corps.size()), 4);
    ajouter(r, corps);
    return r;
}

// ---------------------------------------------------------------------------
// SVG : une racine vide, de la taille que le compilateur a mesurée. Il compte
// une unité de l'utilisateur pour 0,75 point (96 unités par pouce).

constexpr double pointsParUnite = 0.75;

// Le nombre le plus court qui se relit à l'identique.
std::string nombre(double v) {
    std::array<char, 32> t{};
    const auto [fin, erreur] = std::to_chars(t.data(), t.data() + t.size(), v);
    return erreur == std::errc() ? std::string(t.data(), fin) : std::string("0");
}

std::optional<Octets> remplacantSvg(const MesureImage& mesure, const std::string& m) {
    if (!(mesure.largeurPt > 0) || !(mesure.hauteurPt > 0)) return std::nullopt;
    const auto r = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + nombre(mesure.largeurPt / pointsParUnite) +
                   "\" height=\"" + nombre(mesure.hauteurPt / pointsParUnite) + "\"><!-- " + m + " --></svg>";
    return Octets(r.begin(), r.end());
}

// La fin de la balise qui commence en `debut` (après son « > »), guillemets
// respectés ; npos quand elle ne se ferme pas.
std::size_t finBalise(std::string_view t, std::size_t debut) {
    for (std::size_t i = debut; i < t.size(); ++i) {
        if (t[i] == '"' || t[i] == '\'') {
            i = t.find(t[i], i + 1);
            if (i == std::string_view::npos) return i;
        } else if (t[i] == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> remplacantImage(std::string_view extension, std::span<const std::uint8_t> octets,
                                                         const MesureImage& mesure) {
    if (sodium_init() < 0) return std::nullopt;
    const auto m = marque(octets);
    if (extension == "svg") return remplacantSvg(mesure, m);
    const auto p = pixelsOrientes(mesure);
    if (p.largeur == 0 || p.hauteur == 0 || !pixelsAdmis(p.largeur, p.hauteur)) return std::nullopt;
    if (extension == "gif") return remplacantGif(p, mesure, m);
    const auto exif = exifDensite(p, mesure);
    if (!exif) return std::nullopt;
    if (extension == "png") return remplacantPng(p, *exif, m);
    if (extension == "jpg" || extension == "jpeg") return remplacantJpeg(p, *exif, m);
    if (extension == "webp") return remplacantWebp(p, *exif, m);
    return std::nullopt;
}

std::optional<std::string> svgALaMesure(std::string_view t, const MesureImage& mesure) {
    if (!(mesure.largeurPt > 0) || !(mesure.hauteurPt > 0)) return std::nullopt;
    std::size_t i = t.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    // Ce qui précède la racine : blancs, déclaration, commentaires.
    for (;;) {
        while (i < t.size() && estBlanc(t[i])) ++i;
        const auto passer = [&](std::string_view debut, std::string_view fin) {
            if (t.substr(i, debut.size()) != debut) return false;
            const auto f = t.find(fin, i + debut.size());
            if (f == std::string_view::npos) return false;
            i = f + fin.size();
            return true;
        };
        if (!passer("<?", "?>") && !passer("<!--", "-->")) break;
    }
    if (i >= t.size() || t[i] != '<') return std::nullopt;
    const auto finRacine = finBalise(t, i + 1);
    if (finRacine == std::string_view::npos) return std::nullopt;
    // La balise de la racine, attribut par attribut : la largeur et la
    // hauteur partent, remplacées par celles que le compilateur a mesurées ;
    // le reste (viewBox comprise) demeure tel quel.
    const bool vide = t[finRacine - 2] == '/';
    const auto balise = t.substr(i + 1, finRacine - i - 1 - (vide ? 2 : 1));
    std::size_t k = 0;
    while (k < balise.size() && !estBlanc(balise[k])) ++k;
    std::string r(t.substr(0, i + 1 + k));
    bool avecViewBox = false;
    while (k < balise.size()) {
        while (k < balise.size() && estBlanc(balise[k])) ++k;
        if (k >= balise.size()) break;
        const auto debut = k;
        const auto egal = balise.find('=', k);
        if (egal == std::string_view::npos) return std::nullopt;
        auto nom = balise.substr(k, egal - k);
        while (!nom.empty() && estBlanc(nom.back())) nom.remove_suffix(1);
        k = egal + 1;
        while (k < balise.size() && estBlanc(balise[k])) ++k;
        if (k >= balise.size() || (balise[k] != '"' && balise[k] != '\'')) return std::nullopt;
        const auto fin = balise.find(balise[k], k + 1);
        if (fin == std::string_view::npos) return std::nullopt;
        k = fin + 1;
        if (nom == "width" || nom == "height") continue;
        if (nom == "viewBox") avecViewBox = true;
        r += ' ';
        r += balise.substr(debut, k - debut);
    }
    const auto largeur = nombre(mesure.largeurPt / pointsParUnite), hauteur = nombre(mesure.hauteurPt / pointsParUnite);
    r += " width=\"" + largeur + "\" height=\"" + hauteur + "\"";
    if (!avecViewBox) r += " viewBox=\"0 0 " + largeur + " " + hauteur + "\"";
    r += vide ? "/>" : ">";
    r += t.substr(finRacine);
    return r;
}

}  // namespace merivo::images
