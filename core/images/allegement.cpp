#include "images/allegement.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "images/donnees.h"
#include "images/octets.h"
#include "images/orientation.h"
#include "images/reduction.h"

namespace merivo::images {

namespace {

// libxml2 refuse, sans ses limites levées, une valeur d'attribut ou un texte
// de plus de 10 000 000 caractères ; un peu en deçà, la page les lève.
constexpr std::size_t longueurLibxmlMax = 9'000'000;

// Au plus ce nombre de pixels pour un remplaçant (48 Mo en RGBA) : une page
// tramée à 2 880 pixels de large en compte 12 millions ; une image qui en
// couvrirait davantage, agrandie au-delà de la page, y perd un peu de
// netteté plutôt que de coûter des centaines de Mo.
constexpr std::uint64_t pixelsRemplacantMax = 12'000'000;

// Une image SVG dans une image SVG dans la page : au-delà, ce n'est plus
// une image que le contrôle des images laisse entrer.
constexpr int profondeurMax = 3;

// Ce que l'arbre de librsvg coûte par octet de SVG, à peu près.
constexpr std::uint64_t octetsArbreParOctet = 10;

// La partie linéaire d'une transformation SVG (la translation ne change
// aucune taille) : x' = a x + c y, y' = b x + d y.
struct Matrice {
    double a = 1, b = 0, c = 0, d = 1;
};

Matrice composer(const Matrice& p, const Matrice& q) {
    return {p.a * q.a + p.c * q.b, p.b * q.a + p.d * q.b, p.a * q.c + p.c * q.d, p.b * q.c + p.d * q.d};
}

using octets::estBlanc;

void passerSeparateurs(std::string_view& t) {
    while (!t.empty() && (estBlanc(t.front()) || t.front() == ',')) t.remove_prefix(1);
}

std::optional<double> lireNombre(std::string_view& t) {
    passerSeparateurs(t);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    double v = 0;
    const auto [fin, erreur] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (erreur != std::errc() || !std::isfinite(v)) return std::nullopt;
    t.remove_prefix(static_cast<std::size_t>(fin - t.data()));
    return v;
}

// Une liste de transformations SVG ; nulle quand elle ne se lit pas.
std::optional<Matrice> lireTransformation(std::string_view t) {
    Matrice m;
    for (;;) {
        passerSeparateurs(t);
        if (t.empty()) return m;
        std::size_t n = 0;
        while (n < t.size() && std::isalpha(static_cast<unsigned char>(t[n]))) ++n;
        const auto nom = t.substr(0, n);
        t.remove_prefix(n);
        while (!t.empty() && estBlanc(t.front())) t.remove_prefix(1);
        if (t.empty() || t.front() != '(') return std::nullopt;
        t.remove_prefix(1);
        std::vector<double> v;
        for (;;) {
            passerSeparateurs(t);
            if (!t.empty() && t.front() == ')') {
                t.remove_prefix(1);
                break;
            }
            const auto x = lireNombre(t);
            if (!x || v.size() == 6) return std::nullopt;
            v.push_back(*x);
        }
        Matrice q;
        const auto angle = [&] { return v[0] * std::numbers::pi / 180; };
        if (nom == "matrix" && v.size() == 6)
            q = {v[0], v[1], v[2], v[3]};
        else if (nom == "translate" && (v.size() == 1 || v.size() == 2))
            q = {};
        else if (nom == "scale" && (v.size() == 1 || v.size() == 2))
            q = {v[0], 0, 0, v.size() == 2 ? v[1] : v[0]};
        else if (nom == "rotate" && (v.size() == 1 || v.size() == 3))
            q = {std::cos(angle()), std::sin(angle()), -std::sin(angle()), std::cos(angle())};
        else if (nom == "skewX" && v.size() == 1)
            q = {1, 0, std::tan(angle()), 1};
        else if (nom == "skewY" && v.size() == 1)
            q = {1, std::tan(angle()), 0, 1};
        else
            return std::nullopt;
        m = composer(m, q);
    }
}

// Une longueur SVG en unités de l'utilisateur (px) ; nulle pour un
// pourcentage ou une unité relative, qui dépendent de ce qui l'entoure.
std::optional<double> lireLongueur(std::string_view t) {
    auto v = lireNombre(t);
    if (!v) return std::nullopt;
    while (!t.empty() && estBlanc(t.back())) t.remove_suffix(1);
    static const std::pair<std::string_view, double> unites[] = {
        {"", 1}, {"px", 1}, {"pt", 4.0 / 3}, {"pc", 16}, {"mm", 96 / 25.4}, {"cm", 96 / 2.54}, {"in", 96}};
    for (const auto& [unite, facteur] : unites)
        if (t == unite) return *v * facteur;
    return std::nullopt;
}

struct Attribut {
    std::string_view nom, valeur;
    std::size_t debutValeur = 0;  // position de la valeur dans le texte
};

struct Balise {
    std::string_view nom;
    std::vector<Attribut> attributs;
    bool fermante = false, autoFermante = false;
    std::size_t fin = 0;  // position qui suit le « > »
};

std::string_view nomLocal(std::string_view nom) {
    const auto deuxPoints = nom.rfind(':');
    return deuxPoints == std::string_view::npos ? nom : nom.substr(deuxPoints + 1);
}

bool estCaractereNom(char c) { return !estBlanc(c) && c != '=' && c != '/' && c != '>' && c != '<'; }

// La balise qui commence au « < » en `debut` ; nulle quand elle est mal
// formée.
std::optional<Balise> lireBalise(std::string_view t, std::size_t debut) {
    Balise b;
    std::size_t i = debut + 1;
    if (i < t.size() && t[i] == '/') {
        b.fermante = true;
        ++i;
    }
    const auto debutNom = i;
    while (i < t.size() && estCaractereNom(t[i])) ++i;
    b.nom = t.substr(debutNom, i - debutNom);
    if (b.nom.empty()) return std::nullopt;
    for (;;) {
        while (i < t.size() && estBlanc(t[i])) ++i;
        if (i >= t.size()) return std::nullopt;
        if (t[i] == '>') {
            b.fin = i + 1;
            return b;
        }
        if (t[i] == '/') {
            if (i + 1 >= t.size() || t[i + 1] != '>' || b.fermante) return std::nullopt;
            b.autoFermante = true;
            b.fin = i + 2;
            return b;
        }
        if (b.fermante) return std::nullopt;
        const auto debutAttribut = i;
        while (i < t.size() && estCaractereNom(t[i])) ++i;
        Attribut a;
        a.nom = t.substr(debutAttribut, i - debutAttribut);
        while (i < t.size() && estBlanc(t[i])) ++i;
        if (a.nom.empty() || i >= t.size() || t[i] != '=') return std::nullopt;
        ++i;
        while (i < t.size() && estBlanc(t[i])) ++i;
        if (i >= t.size() || (t[i] != '"' && t[i] != '\'')) return std::nullopt;
        const auto fin = t.find(t[i], i + 1);
        if (fin == std::string_view::npos) return std::nullopt;
        a.debutValeur = i + 1;
        a.valeur = t.substr(i + 1, fin - i - 1);
        b.attributs.push_back(a);
        i = fin + 1;
    }
}

const Attribut* attribut(const Balise& b, std::string_view nom) {
    for (const auto& a : b.attributs)
        if (nomLocal(a.nom) == nom) return &a;
    return nullptr;
}

// Une valeur d'attribut telle que libxml2 la lira : entités et références
// de caractères remplacées. Nulle quand une référence est mal formée.
std::optional<std::string> valeurLue(std::string_view v) {
    std::string r;
    r.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '&') {
            r.push_back(v[i]);
            continue;
        }
        const auto fin = v.find(';', i);
        if (fin == std::string_view::npos) return std::nullopt;
        const auto nom = v.substr(i + 1, fin - i - 1);
        static const std::pair<std::string_view, char> predefinies[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        bool trouvee = false;
        for (const auto& [n, c] : predefinies)
            if (nom == n) {
                r.push_back(c);
                trouvee = true;
            }
        if (!trouvee) {
            if (nom.size() < 2 || nom[0] != '#') return std::nullopt;
            const bool hexa = nom[1] == 'x';
            std::uint32_t code = 0;
            const auto chiffres = nom.substr(hexa ? 2 : 1);
            const auto [p, e] = std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), code, hexa ? 16 : 10);
            if (e != std::errc() || p != chiffres.data() + chiffres.size() || code == 0 || code > 0x10FFFF) return std::nullopt;
            // En UTF-8 : un data: URI n'en a que d'ASCII, le reste ne sert
            // qu'à ne pas le lire de travers.
            if (code < 0x80) {
                r.push_back(static_cast<char>(code));
            } else if (code < 0x800) {
                r.push_back(static_cast<char>(0xC0 | (code >> 6)));
                r.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            } else if (code < 0x10000) {
                r.push_back(static_cast<char>(0xE0 | (code >> 12)));
                r.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                r.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            } else {
                r.push_back(static_cast<char>(0xF0 | (code >> 18)));
                r.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
                r.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                r.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            }
        }
        i = fin;
    }
    return r;
}

std::string_view rogner(std::string_view t) {
    while (!t.empty() && estBlanc(t.front())) t.remove_prefix(1);
    while (!t.empty() && estBlanc(t.back())) t.remove_suffix(1);
    return t;
}

// Le contenu d'un data: URI (Base64, blancs permis, ou encodage %) et son
// type en minuscules ; nul quand il ne se décode pas.
std::optional<std::pair<std::string, std::vector<std::uint8_t>>> contenuDonnees(std::string_view uri) {
    const auto virgule = uri.find(',');
    if (virgule == std::string_view::npos || virgule < 5) return std::nullopt;
    const auto entete = enMinuscules(uri.substr(5, virgule - 5));
    auto octets = decoderDonnees(entete, uri.substr(virgule + 1));
    if (!octets) return std::nullopt;
    return std::pair{entete.substr(0, entete.find(';')), std::move(*octets)};
}

std::optional<FormatImage> formatDuType(std::string_view type) {
    if (type == "image/png") return FormatImage::png;
    if (type == "image/jpeg" || type == "image/jpg") return FormatImage::jpeg;
    if (type == "image/gif") return FormatImage::gif;
    if (type == "image/webp") return FormatImage::webp;
    return std::nullopt;
}

PageAllegee alleger(std::string_view svg, Taille cadrePx, ImagesReduites& images, int profondeur);

// L'échelle, en pixels par unité, à laquelle la racine `racine` est tramée
// pour tenir dans `cadre` ; `surface` reçoit sa taille tramée. Une page se
// trame entière dans le cadre (la plus petite échelle) ; une image SVG
// embarquée peut remplir le sien sans garder ses proportions (la plus
// grande, qui ne sous-estime rien). Nulle quand sa taille ne se lit pas.
double echelleRacine(const Balise& racine, Taille cadre, bool page, Taille& surface) {
    double largeur = 0, hauteur = 0;
    if (const auto* v = attribut(racine, "viewBox")) {
        std::string_view t = v->valeur;
        std::array<double, 4> boite{};
        bool lue = true;
        for (auto& x : boite) {
            const auto n = lireNombre(t);
            lue = lue && n;
            x = n.value_or(0);
        }
        if (lue) {
            largeur = boite[2];
            hauteur = boite[3];
        }
    }
    if (!(largeur > 0) || !(hauteur > 0)) {
        const auto* l = attribut(racine, "width");
        const auto* h = attribut(racine, "height");
        largeur = l ? lireLongueur(l->valeur).value_or(0) : 0;
        hauteur = h ? lireLongueur(h->valeur).value_or(0) : 0;
    }
    if (!(largeur > 0) || !(hauteur > 0)) return 0;
    const double sx = cadre.largeur / largeur, sy = cadre.hauteur / hauteur;
    const double s = page ? std::min(sx, sy) : std::max(sx, sy);
    surface = {static_cast<std::uint32_t>(std::min(std::ceil(largeur * s), 1e9)),
               static_cast<std::uint32_t>(std::min(std::ceil(hauteur * s), 1e9))};
    return s;
}

std::uint32_t pixelsEntiers(double v) { return static_cast<std::uint32_t>(std::clamp(std::ceil(v - 1e-6), 1.0, 1e9)); }

PageAllegee alleger(std::string_view svg, Taille cadrePx, ImagesReduites& images, int profondeur) {
    // Ce que l'allègement ne lit pas garde les limites de libxml2 : une page
    // qu'il ne comprend pas n'est pas de celles que le compilateur écrit.
    const auto telleQuelle = [&] {
        PageAllegee p;
        p.svg = std::string(svg);
        p.octetsDessin = static_cast<std::uint64_t>(cadrePx.largeur) * cadrePx.hauteur * 4 + svg.size() * octetsArbreParOctet;
        return p;
    };
    PageAllegee r;
    // Les éléments ouverts : la transformation qu'ils font subir à leur
    // contenu, et si elle est connue. Dans une définition (motif, symbole,
    // masque…) ou un <svg> imbriqué, la taille tramée d'une image dépend de
    // qui s'en sert : elle est prise au plus large.
    struct Ouvert {
        Matrice m;
        bool connue = true;
    };
    std::vector<Ouvert> ouverts;
    std::set<const ImagesReduites::Reduite*> portees;
    double echelle = 0;
    Taille surface = cadrePx;
    bool racineLue = false;
    std::size_t copie = 0, position = 0, texteMax = 0;
    for (;;) {
        const auto ouvrant = svg.find('<', position);
        texteMax = std::max(texteMax, (ouvrant == std::string_view::npos ? svg.size() : ouvrant) - position);
        if (ouvrant == std::string_view::npos) break;
        const auto reste = svg.substr(ouvrant);
        const auto passer = [&](std::string_view debut, std::string_view fin) {
            const auto f = svg.find(fin, ouvrant + debut.size());
            if (f == std::string_view::npos) return false;
            texteMax = std::max(texteMax, f - ouvrant);
            position = f + fin.size();
            return true;
        };
        if (reste.starts_with("<!--")) {
            if (!passer("<!--", "-->")) return telleQuelle();
            continue;
        }
        if (reste.starts_with("<![CDATA[")) {
            if (!passer("<![CDATA[", "]]>")) return telleQuelle();
            continue;
        }
        if (reste.starts_with("<?")) {
            if (!passer("<?", "?>")) return telleQuelle();
            continue;
        }
        // Un DOCTYPE peut déclarer des entités qui changent ce que librsvg
        // lira : rien n'est touché.
        if (reste.starts_with("<!")) return telleQuelle();
        const auto balise = lireBalise(svg, ouvrant);
        if (!balise) return telleQuelle();
        position = balise->fin;
        if (balise->fermante) {
            if (!ouverts.empty()) ouverts.pop_back();
            continue;
        }
        const auto nom = nomLocal(balise->nom);
        Ouvert courant = ouverts.empty() ? Ouvert{} : ouverts.back();
        if (!racineLue) {
            racineLue = true;
            if (nom != "svg") return telleQuelle();
            echelle = echelleRacine(*balise, cadrePx, profondeur == 0, surface);
        } else {
            static const std::set<std::string_view> definitions = {"defs", "pattern", "symbol", "mask", "clipPath",
                                                                    "marker", "svg", "foreignObject", "filter"};
            if (definitions.count(nom)) courant.connue = false;
        }
        if (const auto* t = attribut(*balise, "transform")) {
            if (const auto m = lireTransformation(t->valeur))
                courant.m = composer(courant.m, *m);
            else
                courant.connue = false;
        }
        for (const auto& a : balise->attributs) {
            // Le lien tel que libxml2 le lira, entités comprises.
            const auto lue = nomLocal(a.nom) == "href" ? valeurLue(a.valeur) : std::nullopt;
            const auto uri = lue ? rogner(*lue) : std::string_view();
            if (enMinuscules(uri.substr(0, 5)) != "data:") {
                texteMax = std::max(texteMax, a.valeur.size());
                continue;
            }
            // Les pixels que l'image couvre : sa largeur et sa hauteur
            // portées par les transformations qui l'entourent ; ailleurs
            // qu'en <image>, ou sans géométrie connue, deux fois la surface.
            Taille couverte{surface.largeur * 2, surface.hauteur * 2};
            const auto* l = attribut(*balise, "width");
            const auto* h = attribut(*balise, "height");
            const auto largeur = l ? lireLongueur(l->valeur) : std::nullopt;
            const auto hauteur = h ? lireLongueur(h->valeur) : std::nullopt;
            if (nom == "image" && courant.connue && echelle > 0 && largeur && hauteur) {
                const auto& m = courant.m;
                couverte = {pixelsEntiers(std::hypot(m.a, m.b) * *largeur * echelle),
                            pixelsEntiers(std::hypot(m.c, m.d) * *hauteur * echelle)};
            }
            const auto& remplacant = images.remplacant(uri, couverte, profondeur);
            r.svg.append(svg.substr(copie, a.debutValeur - copie));
            r.svg += remplacant.uri;
            copie = a.debutValeur + a.valeur.size();
            texteMax = std::max(texteMax, remplacant.uri.size());
            portees.insert(&remplacant);
        }
        if (!balise->autoFermante) ouverts.push_back(courant);
    }
    r.svg.append(svg.substr(copie));
    r.illimitee = texteMax > longueurLibxmlMax;
    r.octetsDessin = static_cast<std::uint64_t>(surface.largeur) * surface.hauteur * 4 + r.svg.size() * octetsArbreParOctet;
    for (const auto* p : portees) r.octetsDessin += p->octetsDessin;
    return r;
}

}  // namespace

EmpreinteContenu empreinteContenu(std::string_view octets) {
    EmpreinteContenu h{};
    crypto_generichash(h.data(), h.size(), reinterpret_cast<const unsigned char*>(octets.data()), octets.size(), nullptr, 0);
    return h;
}

ImagesReduites::ImagesReduites(ImagesOrigine origines) : origines_(std::move(origines)) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium indisponible");
    // Ce qui tient la place d'une image qu'on ne dessine pas : un pixel
    // transparent.
    const std::array<std::uint8_t, 4> pixel{};
    transparent_ = "data:image/png;base64," + versBase64(encoderPng(pixel.data(), 1, 1, 4, DispositionPixels::rgba, false).value());
}

const ImagesReduites::Reduite& ImagesReduites::remplacant(std::string_view uri, Taille couverte, int profondeur) {
    auto& entree = entrees_[profondeur == 0 ? 0 : 1][empreinteContenu(uri)];
    // Déjà réduite assez grande pour ce qu'elle couvre ici : servie telle
    // quelle ; sinon refaite pour couvrir le plus grand des deux.
    if (!entree.reduite.uri.empty()) {
        const bool suffit = entree.source.largeur > 0
                                ? [&] {
                                      const auto avant = tailleReduite(entree.source, entree.couverte, pixelsRemplacantMax);
                                      const auto ici = tailleReduite(entree.source, couverte, pixelsRemplacantMax);
                                      return ici.largeur <= avant.largeur && ici.hauteur <= avant.hauteur;
                                  }()
                                : couverte.largeur <= entree.couverte.largeur && couverte.hauteur <= entree.couverte.hauteur;
        if (suffit) return entree.reduite;
        couverte = {std::max(couverte.largeur, entree.couverte.largeur), std::max(couverte.hauteur, entree.couverte.hauteur)};
    }
    entree.couverte = couverte;
    entree.reduite = {transparent_, 0};
    const auto contenu = contenuDonnees(uri);
    if (!contenu) return entree.reduite;
    const auto& type = contenu->first;
    // Le remplaçant d'une image, posé par le compilateur dans la page même,
    // cède la place à l'image, orientée comme le compilateur l'a orientée.
    // Dans une image SVG, le compilateur n'a rien posé : ni remplacement ni
    // orientation.
    std::span<const std::uint8_t> octets = contenu->second;
    int orientation = 1;
    const auto origine = profondeur == 0 ? origines_.find(empreinteContenu(
                                               std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size())))
                                         : origines_.end();
    if (origine != origines_.end()) {
        octets = {reinterpret_cast<const std::uint8_t*>(origine->second.octets.data()), origine->second.octets.size()};
        orientation = origine->second.orientation;
    }
    if (type == "image/svg+xml") {
        if (profondeur + 1 >= profondeurMax) return entree.reduite;
        auto interieure = alleger(std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()), couverte,
                                  *this, profondeur + 1);
        entree.reduite = {"data:image/svg+xml;base64," + versBase64(interieure.svg), interieure.octetsDessin};
        return entree.reduite;
    }
    const auto format = formatDuType(type);
    if (!format) return entree.reduite;
    // Tournée, l'image couvre la place de l'autre sens : elle se réduit à la
    // place échangée, puis se tourne.
    auto image = decoderReduite(*format, octets,
                                orientationEchange(orientation) ? Taille{couverte.hauteur, couverte.largeur} : couverte,
                                pixelsRemplacantMax);
    if (!image) return entree.reduite;
    orienter(*image, orientation);
    entree.source = image->source;
    const auto png = encoderPng(image->pixels.data(), image->largeur, image->hauteur, std::size_t{image->largeur} * 4,
                                DispositionPixels::rgba, image->opaque);
    if (!png) return entree.reduite;
    // Décodée par librsvg, puis recopiée en surface cairo.
    entree.reduite = {"data:image/png;base64," + versBase64(*png), std::uint64_t{image->largeur} * image->hauteur * 8};
    return entree.reduite;
}

PageAllegee allegerPage(std::string_view svg, Taille cadrePx, ImagesReduites& images) {
    return alleger(svg, cadrePx, images, 0);
}

}  // namespace merivo::images
