#include "images/remplacant.h"

#include <sodium.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <string>

#include "images/decodage.h"
#include "images/octets.h"

namespace merivo::images {

namespace {

using Octets = std::vector<std::uint8_t>;
using Vue = std::span<const std::uint8_t>;

using octets::commencePar;
using octets::estBlanc;
using octets::lire32Be;
using octets::lireLe;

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
// PNG : l'en-tête d'une image de même taille en gris sur un bit, les blocs
// pHYs et eXIf de l'image chacun du même côté des données, des données toutes
// à zéro.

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

std::optional<Octets> remplacantPng(Vue o, const std::string& m) {
    if (!commencePar(o, 0, "\x89PNG\r\n\x1a\n")) return std::nullopt;
    std::uint32_t largeur = 0, hauteur = 0;
    bool donnees = false;
    std::vector<Vue> avant, apres;
    for (std::size_t i = 8;;) {
        if (o.size() - i < 12) return std::nullopt;
        const std::size_t n = lire32Be(o.data() + i);
        if (n > o.size() - i - 12) return std::nullopt;
        const std::string_view type(reinterpret_cast<const char*>(o.data() + i + 4), 4);
        if (i == 8) {
            if (type != "IHDR" || n != 13) return std::nullopt;
            largeur = lire32Be(o.data() + i + 8);
            hauteur = lire32Be(o.data() + i + 12);
        } else if (type == "IDAT") {
            donnees = true;
        } else if (type == "IEND") {
            break;
        } else if (type == "pHYs" || type == "eXIf") {
            (donnees ? apres : avant).push_back(o.subspan(i, 12 + n));
        }
        i += 12 + n;
    }
    if (!donnees || largeur == 0 || hauteur == 0 || largeur > 0x7fffffff || hauteur > 0x7fffffff) return std::nullopt;
    if (!pixelsAdmis(largeur, hauteur)) return std::nullopt;
    // Chaque ligne : son octet de filtre, puis un bit par pixel.
    const auto zeros = zerosCompresses(std::uint64_t{hauteur} * (1 + (std::uint64_t{largeur} + 7) / 8));
    if (!zeros) return std::nullopt;
    Octets r;
    ajouter(r, "\x89PNG\r\n\x1a\n");
    Octets entete;
    ajouter32Be(entete, largeur);
    ajouter32Be(entete, hauteur);
    entete.insert(entete.end(), {1, 0, 0, 0, 0});
    ajouterBlocPng(r, "IHDR", entete);
    for (const auto& b : avant) ajouter(r, b);
    Octets commentaire;
    ajouter(commentaire, std::string_view("Comment\0", 8));
    ajouter(commentaire, m);
    ajouterBlocPng(r, "tEXt", commentaire);
    ajouterBlocPng(r, "IDAT", *zeros);
    for (const auto& b : apres) ajouter(r, b);
    ajouterBlocPng(r, "IEND", {});
    return r;
}

// ---------------------------------------------------------------------------
// JPEG : les segments APPn et COM de l'image, chacun du même côté de l'en-tête
// de trame (hors profil ICC et segment Adobe, qui ne parlent que des
// couleurs), puis une trame en gris de même taille dont chaque bloc ne coûte
// que deux bits : des tables de Huffman d'un seul symbole, la différence nulle
// du coefficient continu et la fin de bloc. La densité JFIF n'est lue que dans
// un APP0 placé juste après le début : le commentaire du remplaçant passe
// devant quand l'image ne commence pas par un APP0.

void ajouterSegment(Octets& o, std::uint8_t marqueur, Vue donnees) {
    o.push_back(0xFF);
    o.push_back(marqueur);
    ajouter16Be(o, static_cast<std::uint32_t>(donnees.size() + 2));
    ajouter(o, donnees);
}

bool estTrame(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

std::optional<Octets> remplacantJpeg(Vue o, const std::string& m) {
    if (o.size() < 4 || o[0] != 0xFF || o[1] != 0xD8) return std::nullopt;
    std::uint32_t largeur = 0, hauteur = 0;
    bool trame = false, debutApp0 = false, premier = true;
    std::vector<Vue> avant, apres;
    for (std::size_t i = 2;;) {
        if (i + 1 >= o.size() || o[i] != 0xFF) return std::nullopt;
        const auto marqueur = o[i + 1];
        if (marqueur == 0xFF) {
            ++i;
            continue;
        }
        if (marqueur == 0x01 || (marqueur >= 0xD0 && marqueur <= 0xD7)) {
            i += 2;
            continue;
        }
        if (marqueur == 0xDA) break;
        if (marqueur == 0xD9 || o.size() - i < 4) return std::nullopt;
        const std::size_t longueur = std::size_t{o[i + 2]} << 8 | o[i + 3];
        if (longueur < 2 || longueur > o.size() - i - 2) return std::nullopt;
        if (premier) debutApp0 = marqueur == 0xE0;
        premier = false;
        if (estTrame(marqueur) && !trame) {
            if (longueur < 8) return std::nullopt;
            hauteur = std::uint32_t{o[i + 5]} << 8 | o[i + 6];
            largeur = std::uint32_t{o[i + 7]} << 8 | o[i + 8];
            trame = true;
        } else if ((marqueur >= 0xE0 && marqueur <= 0xEF && marqueur != 0xE2 && marqueur != 0xEE) || marqueur == 0xFE) {
            (trame ? apres : avant).push_back(o.subspan(i, 2 + longueur));
        }
        i += 2 + longueur;
    }
    if (!trame || largeur == 0 || hauteur == 0 || !pixelsAdmis(largeur, hauteur)) return std::nullopt;

    Octets r{0xFF, 0xD8};
    const auto commentaire = [&] { ajouterSegment(r, 0xFE, Vue(reinterpret_cast<const std::uint8_t*>(m.data()), m.size())); };
    if (!debutApp0) commentaire();
    for (const auto& s : avant) ajouter(r, s);
    if (debutApp0) commentaire();
    Octets dqt{0x00};
    dqt.resize(65, 1);
    ajouterSegment(r, 0xDB, dqt);
    Octets sof{8};
    ajouter16Be(sof, hauteur);
    ajouter16Be(sof, largeur);
    sof.insert(sof.end(), {1, 1, 0x11, 0});
    ajouterSegment(r, 0xC0, sof);
    for (const auto& s : apres) ajouter(r, s);
    // Une table pour le continu (symbole 0 : différence nulle), une pour les
    // alternatifs (symbole 0 : fin de bloc), chacune d'un code « 0 ».
    for (const std::uint8_t classe : {0x00, 0x10}) {
        Octets dht{classe, 1};
        dht.resize(17, 0);
        dht.push_back(0);
        ajouterSegment(r, 0xC4, dht);
    }
    ajouterSegment(r, 0xDA, Octets{1, 1, 0x00, 0, 63, 0});
    const std::uint64_t bits = 2 * ((std::uint64_t{largeur} + 7) / 8) * ((std::uint64_t{hauteur} + 7) / 8);
    r.resize(r.size() + bits / 8, 0);
    // Le dernier octet se complète de bits à un.
    if (bits % 8 != 0) r.push_back(static_cast<std::uint8_t>(0xFF >> (bits % 8)));
    r.insert(r.end(), {0xFF, 0xD9});
    return r;
}

// ---------------------------------------------------------------------------
// GIF : le même écran, une vue d'un pixel. Le compilateur ne lit de taille
// que celle de l'écran, et ni densité ni orientation.

std::optional<Octets> remplacantGif(Vue o, const std::string& m) {
    if (o.size() < 13 || !(commencePar(o, 0, "GIF87a") || commencePar(o, 0, "GIF89a"))) return std::nullopt;
    if (lireLe(o.data() + 6, 2) == 0 || lireLe(o.data() + 8, 2) == 0) return std::nullopt;
    // L'écran de l'image, une table globale de deux couleurs (noir et blanc),
    // puis le commentaire.
    Octets r{'G', 'I', 'F', '8', '9', 'a', o[6], o[7], o[8], o[9], 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
             0x21, 0xFE, static_cast<std::uint8_t>(m.size())};
    ajouter(r, m);
    r.push_back(0);
    // Une vue de 1 × 1 en (0, 0) : code d'effacement, pixel 0, fin.
    r.insert(r.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B});
    return r;
}

// ---------------------------------------------------------------------------
// WebP : un fichier étendu (VP8X) de la même toile, une image sans perte
// unie dont chaque code de Huffman n'a qu'un symbole (aucun bit par pixel),
// le bloc EXIF de l'image tel quel, et le commentaire en XMP.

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

std::optional<Octets> remplacantWebp(Vue o, const std::string& m) {
    if (o.size() < 20 || !commencePar(o, 0, "RIFF") || !commencePar(o, 8, "WEBP")) return std::nullopt;
    std::uint32_t largeur = 0, hauteur = 0;
    std::optional<Vue> exif;
    // Le bourrage d'un bloc impair peut manquer au bout du fichier : i peut
    // alors dépasser la fin d'un octet.
    for (std::size_t i = 12; i <= o.size() && o.size() - i >= 8;) {
        const std::size_t n = lireLe(o.data() + i + 4, 4);
        if (n > o.size() - i - 8) return std::nullopt;
        const auto d = o.data() + i + 8;
        if (i == 12) {
            if (commencePar(o, i, "VP8X") && n >= 10) {
                largeur = lireLe(d + 4, 3) + 1;
                hauteur = lireLe(d + 7, 3) + 1;
            } else if (commencePar(o, i, "VP8L") && n >= 5 && d[0] == 0x2F) {
                const auto v = lireLe(d + 1, 4);
                largeur = (v & 0x3FFF) + 1;
                hauteur = ((v >> 14) & 0x3FFF) + 1;
            } else if (commencePar(o, i, "VP8 ") && n >= 10 && d[3] == 0x9D && d[4] == 0x01 && d[5] == 0x2A) {
                largeur = lireLe(d + 6, 2) & 0x3FFF;
                hauteur = lireLe(d + 8, 2) & 0x3FFF;
            } else {
                return std::nullopt;
            }
        }
        if (!exif && commencePar(o, i, "EXIF")) exif = o.subspan(i + 8, n);
        i += 8 + n + (n & 1);
    }
    if (largeur == 0 || hauteur == 0 || largeur > 16384 || hauteur > 16384) return std::nullopt;

    EcritureBits vp8l;
    vp8l.ecrire(0x2F, 8);
    vp8l.ecrire(largeur - 1, 14);
    vp8l.ecrire(hauteur - 1, 14);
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
    Octets vp8x{static_cast<std::uint8_t>(0x04 | (exif ? 0x08 : 0)), 0, 0, 0};
    ajouterLe(vp8x, largeur - 1, 3);
    ajouterLe(vp8x, hauteur - 1, 3);
    ajouterBlocRiff(corps, "VP8X", vp8x);
    ajouterBlocRiff(corps, "VP8L", vp8l.octets);
    if (exif) ajouterBlocRiff(corps, "EXIF", *exif);
    ajouterBlocRiff(corps, "XMP ", Vue(reinterpret_cast<const std::uint8_t*>(m.data()), m.size()));
    Octets r;
    ajouter(r, "RIFF");
    ajouterLe(r, static_cast<std::uint32_t>(corps.size()), 4);
    ajouter(r, corps);
    return r;
}

// ---------------------------------------------------------------------------
// SVG : tout ce qui précède la racine (déclaration XML, commentaires), la
// balise ouvrante de la racine, les feuilles de style, et rien à dessiner.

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

std::string_view nomBalise(std::string_view t, std::size_t debut) {
    auto fin = debut;
    while (fin < t.size() && !estBlanc(t[fin]) && t[fin] != '>' && t[fin] != '/') ++fin;
    return t.substr(debut, fin - debut);
}

std::optional<Octets> remplacantSvg(Vue o, const std::string& m) {
    const std::string_view t(reinterpret_cast<const char*>(o.data()), o.size());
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
    const auto racine = nomBalise(t, i + 1);
    const auto deuxPoints = racine.find(':');
    const auto prefixe = deuxPoints == std::string_view::npos ? std::string_view() : racine.substr(0, deuxPoints + 1);
    if (racine.substr(prefixe.size()) != "svg") return std::nullopt;
    const auto finRacine = finBalise(t, i + 1 + racine.size());
    if (finRacine == std::string_view::npos) return std::nullopt;
    std::string r(t.substr(0, finRacine));
    if (r.size() >= 2 && r[r.size() - 2] == '/') {
        // Une racine vide, « <svg …/> », s'ouvre pour recevoir le commentaire.
        r.erase(r.size() - 2);
        r += '>';
    }
    r += "<!-- " + m + " -->";
    // Les feuilles de style, sans préfixe ou du préfixe de la racine (déclaré
    // sur elle) : un autre préfixe ne serait plus déclaré hors de son parent.
    const std::string style = std::string(prefixe) + "style";
    for (std::size_t p = finRacine; (p = t.find('<', p)) != std::string_view::npos;) {
        const auto reste = t.substr(p);
        std::size_t fin = std::string_view::npos;
        if (reste.starts_with("<!--"))
            fin = t.find("-->", p + 4);
        else if (reste.starts_with("<![CDATA["))
            fin = t.find("]]>", p + 9);
        else if (reste.starts_with("<?"))
            fin = t.find("?>", p + 2);
        if (reste.starts_with("<!") || reste.starts_with("<?")) {
            if (fin == std::string_view::npos) return std::nullopt;
            p = fin + 2;
            continue;
        }
        const bool fermante = reste.starts_with("</");
        const auto nom = nomBalise(t, p + (fermante ? 2 : 1));
        const auto finOuvrante = finBalise(t, p + 1);
        if (finOuvrante == std::string_view::npos) return std::nullopt;
        if (fermante || (nom != "style" && nom != style) || t[finOuvrante - 2] == '/') {
            p = finOuvrante;
            continue;
        }
        const auto fermeture = t.find("</" + std::string(nom), finOuvrante);
        const auto finElement = fermeture == std::string_view::npos ? fermeture : t.find('>', fermeture);
        if (finElement == std::string_view::npos) return std::nullopt;
        r += t.substr(p, finElement + 1 - p);
        p = finElement + 1;
    }
    r += "</" + std::string(racine) + ">";
    return Octets(r.begin(), r.end());
}

}  // namespace

std::optional<std::vector<std::uint8_t>> remplacantImage(std::string_view extension, std::span<const std::uint8_t> octets) {
    if (sodium_init() < 0) return std::nullopt;
    const auto m = marque(octets);
    if (extension == "png") return remplacantPng(octets, m);
    if (extension == "jpg" || extension == "jpeg") return remplacantJpeg(octets, m);
    if (extension == "gif") return remplacantGif(octets, m);
    if (extension == "webp") return remplacantWebp(octets, m);
    if (extension == "svg") return remplacantSvg(octets, m);
    return std::nullopt;
}

}  // namespace merivo::images
