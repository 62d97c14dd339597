#include "rapports/images.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

#include "commun/erreurs.h"
#include "figures/svg.h"
#include "images/decodage.h"
#include "images/donnees.h"
#include "images/remplacant.h"
#include "rapports/operations.h"
#include "texte/format_fr.h"

namespace merivo::rapports {

namespace {

namespace fs = std::filesystem;
using Octets = std::vector<std::uint8_t>;
// Ce qui suit le nom cité dans la phrase de refus (« « x.png » pèse… ») ;
// rien quand l'image se dessinera. Sans le nom, un verdict se garde pour tout
// fichier au même contenu.
using Cause = std::optional<std::string>;

std::string causeIndecodable(std::string_view format) {
    return "n'est pas une image " + std::string(format) + " lisible : son contenu ne se décode pas.";
}

std::string causeTropLourde() { return "pèse plus de 20 Mo, la limite d'une image de rapport."; }

// Les pixels qu'une image peut encore compter : un SVG partage la borne
// entre toutes les images qu'il embarque.
struct Budget {
    std::uint64_t pixels = pixelsImageMax;
    int profondeur = 0;  // SVG embarqués les uns dans les autres
    // Les pixels de l'image elle-même quand elle est matricielle (l'écran
    // d'un GIF) ; rien pour un SVG.
    images::Taille taille;
};

// Vérifié sur les dimensions lues dans l'en-tête, avant d'allouer quoi que ce
// soit à leur mesure : un en-tête de 30 000 × 30 000 est refusé sans que ses
// 900 millions de pixels ne soient jamais décodés.
Cause causePixels(std::uint64_t largeur, std::uint64_t hauteur, Budget& budget) {
    if (largeur != 0 && hauteur > budget.pixels / largeur) {
        if (budget.pixels < pixelsImageMax)
            return std::string("compte plus de 50 millions de pixels en tout, la limite d'une image de rapport.");
        return "compte " + formaterNombre(static_cast<double>(largeur), 0) + " × " +
               formaterNombre(static_cast<double>(hauteur), 0) +
               " pixels, plus que les 50 millions permis pour une image de rapport.";
    }
    budget.pixels -= largeur * hauteur;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// PNG, JPEG, GIF et WebP : décodés en entier par le décodeur que le tramage
// de l'aperçu emploie aussi (images/decodage.h), sans rien garder ; leurs
// dimensions passent par la borne des pixels avant tout décodage.

class ControlePixels final : public images::Destination {
public:
    explicit ControlePixels(Budget& budget) : budget_(budget) {}
    bool admettre(std::uint32_t largeur, std::uint32_t hauteur, images::PartieImage partie) override {
        // Un GIF compte son écran : le compilateur y décode sa première vue,
        // si petite soit-elle (un GIF de 41 octets à l'écran de 7 000 × 7 000
        // lui coûte 200 Mo). Ses vues, que nos décodeurs lisent toutes,
        // tiennent ensemble sous la même borne, à part.
        if (partie == images::PartieImage::vueGif) {
            cause = causePixels(largeur, hauteur, vues_);
            return !cause;
        }
        if (budget_.profondeur == 0) budget_.taille = {largeur, hauteur};
        cause = causePixels(largeur, hauteur, budget_);
        return !cause;
    }
    Cause cause;

private:
    Budget& budget_;
    Budget vues_;
};

Cause causeMatricielle(images::FormatImage format, const char* nom, const Octets& o, Budget& budget) {
    ControlePixels controle(budget);
    switch (images::decoderImage(format, o, controle)) {
    case images::IssueDecodage::lisible: return std::nullopt;
    case images::IssueDecodage::refusee: return controle.cause;
    case images::IssueDecodage::animee: return std::string("est une image WebP animée, que le rapport ne sait pas dessiner.");
    case images::IssueDecodage::illisible: break;
    }
    return causeIndecodable(nom);
}

Cause causePng(const Octets& o, Budget& b) { return causeMatricielle(images::FormatImage::png, "PNG", o, b); }
Cause causeJpeg(const Octets& o, Budget& b) { return causeMatricielle(images::FormatImage::jpeg, "JPEG", o, b); }
Cause causeGif(const Octets& o, Budget& b) { return causeMatricielle(images::FormatImage::gif, "GIF", o, b); }
Cause causeWebp(const Octets& o, Budget& b) { return causeMatricielle(images::FormatImage::webp, "WebP", o, b); }

// ---------------------------------------------------------------------------
// SVG : libxml2 sans réseau, sans DTD chargée ni entité substituée.

Cause causeImageDe(std::string_view extension, const Octets& octets, Budget& budget);

std::string extrait(std::string_view texte) {
    constexpr std::size_t longueurMax = 60;
    if (texte.size() <= longueurMax) return std::string(texte);
    std::size_t n = longueurMax;
    // Coupé entre deux caractères UTF-8, jamais au milieu d'un.
    while (n > 0 && (static_cast<unsigned char>(texte[n]) & 0xC0) == 0x80) --n;
    return std::string(texte.substr(0, n)) + "…";
}

std::string_view rogner(std::string_view t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    return t;
}

using images::enMinuscules;

Cause causeRenvoi(std::string_view cible) {
    return "n'est pas une image SVG acceptée : elle renvoie à « " + extrait(cible) + " », hors d'elle-même.";
}

// Chaque url(…) d'une valeur ou d'une feuille de style vise un élément du
// document (#id), jamais un fichier ni une adresse.
Cause causeUrls(std::string_view texte) {
    const auto bas = enMinuscules(texte);
    if (bas.find("@import") != std::string::npos)
        return std::string("n'est pas une image SVG acceptée : elle appelle une feuille de style hors d'elle-même.");
    for (auto p = bas.find("url("); p != std::string::npos; p = bas.find("url(", p + 4)) {
        auto reste = rogner(std::string_view(texte).substr(p + 4));
        if (!reste.empty() && (reste.front() == '"' || reste.front() == '\'')) reste.remove_prefix(1);
        if (reste.empty() || reste.front() != '#') return causeRenvoi(reste.substr(0, reste.find(')')));
    }
    return std::nullopt;
}

// Une image embarquée en data: est contrôlée comme une image, sur ce qui
// reste de la borne des pixels.
Cause causeDonnees(std::string_view uri, Budget& budget) {
    const auto virgule = uri.find(',');
    if (virgule == std::string_view::npos) return causeRenvoi(uri);
    const auto entete = enMinuscules(uri.substr(5, virgule - 5));
    const auto donnees = uri.substr(virgule + 1);
    static const std::pair<const char*, const char*> types[] = {
        {"image/png", "png"}, {"image/jpeg", "jpg"}, {"image/jpg", "jpg"},
        {"image/gif", "gif"}, {"image/webp", "webp"}, {"image/svg+xml", "svg"}};
    const auto pointVirgule = entete.find(';');
    const auto type = entete.substr(0, pointVirgule);
    const char* extension = nullptr;
    for (const auto& [t, e] : types)
        if (type == t) extension = e;
    if (!extension) return causeRenvoi(uri);
    const auto octets = images::decoderDonnees(entete, donnees);
    if (!octets) return std::string("n'est pas une image SVG acceptée : une image qu'elle embarque ne se décode pas.");
    if (budget.profondeur >= 2)
        return std::string("n'est pas une image SVG acceptée : elle embarque des images sur trop de niveaux.");
    ++budget.profondeur;
    auto cause = causeImageDe(extension, *octets, budget);
    --budget.profondeur;
    if (cause) return "embarque une image qui " + *cause;
    return std::nullopt;
}

std::string texteXml(const xmlChar* t) { return t ? reinterpret_cast<const char*>(t) : ""; }

Cause causeNoeuds(xmlNodePtr noeud, Budget& budget) {
    for (; noeud; noeud = noeud->next) {
        switch (noeud->type) {
        case XML_ENTITY_REF_NODE:
        case XML_ENTITY_NODE:
        case XML_ENTITY_DECL:
        case XML_DTD_NODE:
            return std::string("n'est pas une image SVG acceptée : elle déclare un DOCTYPE ou des entités.");
        case XML_PI_NODE:
            if (texteXml(noeud->name) == "xml-stylesheet")
                return std::string("n'est pas une image SVG acceptée : elle appelle une feuille de style hors d'elle-même.");
            continue;
        case XML_ELEMENT_NODE: break;
        default: continue;
        }
        for (xmlAttrPtr a = noeud->properties; a; a = a->next) {
            xmlChar* brute = xmlNodeListGetString(noeud->doc, a->children, 1);
            const std::string valeur = texteXml(brute);
            xmlFree(brute);
            if (texteXml(a->name) == "href") {
                const auto cible = rogner(valeur);
                if (enMinuscules(cible.substr(0, 5)) == "data:") {
                    if (auto c = causeDonnees(cible, budget)) return c;
                } else if (cible.empty() || cible.front() != '#') {
                    return causeRenvoi(cible);
                }
            }
            if (auto c = causeUrls(valeur)) return c;
        }
        if (texteXml(noeud->name) == "style") {
            xmlChar* brute = xmlNodeGetContent(noeud);
            const std::string feuille = texteXml(brute);
            xmlFree(brute);
            if (auto c = causeUrls(feuille)) return c;
        }
        if (auto c = causeNoeuds(noeud->children, budget)) return c;
    }
    return std::nullopt;
}

struct LibererDoc {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};

Cause causeSvg(const Octets& o, Budget& budget) {
    const auto illisible = causeIndecodable("SVG");
    if (o.empty() || o.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return illisible;
    std::unique_ptr<xmlDoc, LibererDoc> doc(xmlReadMemory(reinterpret_cast<const char*>(o.data()), static_cast<int>(o.size()),
                                                         "image.svg", nullptr,
                                                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) return illisible;
    if (doc->intSubset || doc->extSubset)
        return std::string("n'est pas une image SVG acceptée : elle déclare un DOCTYPE ou des entités.");
    const xmlNode* racine = xmlDocGetRootElement(doc.get());
    if (!racine || texteXml(racine->name) != "svg" || !racine->ns ||
        texteXml(racine->ns->href) != "http://www.w3.org/2000/svg")
        return std::string("n'est pas une image SVG : sa racine n'est pas un élément <svg> de l'espace de noms SVG.");
    return causeNoeuds(doc->children, budget);
}

// ---------------------------------------------------------------------------

struct Format {
    const char* extension;
    Cause (*cause)(const Octets&, Budget&);
};
constexpr Format formats[] = {{"png", causePng}, {"jpg", causeJpeg}, {"jpeg", causeJpeg},
                              {"gif", causeGif}, {"webp", causeWebp}, {"svg", causeSvg}};

Cause causeImageDe(std::string_view extension, const Octets& octets, Budget& budget) {
    for (const auto& f : formats)
        if (extension == f.extension) {
            if (octets.size() > octetsImageMax) return causeTropLourde();
            return f.cause(octets, budget);
        }
    return std::string("n'est pas dans un format d'image pris en charge (PNG, JPEG, GIF, WebP ou SVG).");
}

std::string extensionDe(std::string_view nom) {
    const auto point = nom.rfind('.');
    return enMinuscules(point == std::string_view::npos ? std::string_view() : nom.substr(point + 1));
}

std::string empreinte(std::string_view sorte, std::string_view extension, const void* octets, std::size_t taille) {
    unsigned char h[crypto_generichash_BYTES];
    crypto_generichash_state etat;
    crypto_generichash_init(&etat, nullptr, 0, sizeof h);
    const std::string entete = std::string(sorte) + '\0' + std::string(extension) + '\0';
    crypto_generichash_update(&etat, reinterpret_cast<const unsigned char*>(entete.data()), entete.size());
    crypto_generichash_update(&etat, static_cast<const unsigned char*>(octets), taille);
    crypto_generichash_final(&etat, h, sizeof h);
    return std::string(reinterpret_cast<const char*>(h), sizeof h);
}

// Le verdict de nos décodeurs sur un contenu ; quand il est lisible, les
// pixels qu'il fait décoder au compilateur et ses dimensions.
struct Verdict {
    Cause cause;
    std::uint64_t pixels = 0;
    images::Taille taille;
};

// Verdicts gardés d'après l'empreinte du contenu. Bornés : au-delà, la
// mémoire repart de zéro plutôt que de grandir avec chaque image essayée.
class Memoire {
public:
    std::optional<Verdict> lire(const std::string& cle) {
        std::lock_guard l(verrou_);
        const auto i = verdicts_.find(cle);
        if (i == verdicts_.end()) return std::nullopt;
        return i->second;
    }
    void garder(const std::string& cle, const Verdict& verdict) {
        std::lock_guard l(verrou_);
        if (verdicts_.size() >= 256) verdicts_.clear();
        verdicts_[cle] = verdict;
    }

private:
    std::mutex verrou_;
    std::map<std::string, Verdict> verdicts_;
};

Memoire& memoireContenus() {
    static Memoire m;
    return m;
}

Verdict verdictImage(std::string_view nom, const Octets& octets) {
    const auto extension = extensionDe(nom);
    const auto cle = empreinte("contenu", extension, octets.data(), octets.size());
    if (auto connu = memoireContenus().lire(cle)) return *connu;
    Budget budget;
    Verdict v{causeImageDe(extension, octets, budget), 0, {}};
    if (!v.cause) {
        v.pixels = pixelsImageMax - budget.pixels;
        v.taille = budget.taille;
    }
    memoireContenus().garder(cle, v);
    return v;
}

Cause causeImage(std::string_view nom, const Octets& octets) { return verdictImage(nom, octets).cause; }

std::string citer(std::string_view nom, const std::string& cause) { return "« " + std::string(nom) + " » " + cause; }

}  // namespace

std::optional<std::string> motifImageIllisible(std::string_view nom, const std::vector<std::uint8_t>& octets) {
    if (auto cause = causeImage(nom, octets)) return citer(nom, *cause);
    return std::nullopt;
}

std::string motifImageTropLourde(std::string_view nom) { return citer(nom, causeTropLourde()); }

std::uint64_t pixelsImage(std::string_view nom, const std::vector<std::uint8_t>& octets) {
    return verdictImage(nom, octets).pixels;
}

std::optional<std::string> motifRapportTropLourd(std::string_view nom, std::uint64_t pixels, std::uint64_t pixelsDejaMontres) {
    if (pixels <= pixelsRapportMax && pixelsDejaMontres <= pixelsRapportMax - pixels) return std::nullopt;
    return citer(nom, "compte " + formaterNombre(static_cast<double>(pixels), 0) + " pixels : avec les " +
                          formaterNombre(static_cast<double>(pixelsDejaMontres), 0) +
                          " des images que le rapport montre déjà, c'est plus que les " +
                          std::to_string(pixelsRapportMax / 1'000'000) + " millions permis pour l'ensemble d'un rapport.");
}

namespace {

// Un cadre de 480 × 72 qui tient la place d'une image, son texte en rouge.
std::string svgCadre(const std::string& texte) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"480\" height=\"72\" viewBox=\"0 0 480 72\">"
           "<rect x=\"1\" y=\"1\" width=\"478\" height=\"70\" fill=\"#f8fafc\" stroke=\"#b91c1c\" stroke-width=\"1.5\"/>"
           "<text x=\"240\" y=\"42\" text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"16\" fill=\"#b91c1c\">" +
           figures::echapperXml(texte) + "</text></svg>";
}

}  // namespace

std::string svgImageIllisible(std::string_view nom) { return svgCadre("Image illisible : " + std::string(nom)); }

std::string svgImageEcartee(std::string_view nom) { return svgCadre("Image écartée (trop de pixels) : " + std::string(nom)); }

ControleImages::ControleImages(fs::path typst, std::chrono::milliseconds delai, fs::path mesureur)
    : typst_(std::move(typst)), mesureur_(std::move(mesureur)), delai_(delai) {}

namespace {

bool estCaractereIdentifiant(char c) {
    const auto o = static_cast<unsigned char>(c);
    // Un octet hors de l'ASCII appartient à une lettre : Typst en fait des
    // identifiants.
    return std::isalnum(o) || c == '_' || c == '-' || o >= 0x80;
}

// Où la source cite l'image `nom` dans un appel image(…) : la chaîne "nom"
// en premier argument, après la parenthèse et d'éventuels blancs (sauts de
// ligne compris), `image` étant un identifiant entier (`std.image` compris).
// Un texte tapé qui cite le nom n'y est pas : échappé, son guillemet suit
// une barre oblique inverse, et rien d'autre qu'une parenthèse ne précède le
// premier argument d'un appel.
std::vector<std::size_t> citations(const std::string& typ, std::string_view nom) {
    std::vector<std::size_t> r;
    const auto cite = "\"" + std::string(nom) + "\"";
    for (auto p = typ.find(cite); p != std::string::npos; p = typ.find(cite, p + 1)) {
        auto q = p;
        while (q > 0 && std::isspace(static_cast<unsigned char>(typ[q - 1]))) --q;
        constexpr std::string_view appel = "image(";
        if (q < appel.size() || typ.compare(q - appel.size(), appel.size(), appel) != 0) continue;
        q -= appel.size();
        if (q > 0 && estCaractereIdentifiant(typ[q - 1])) continue;
        r.push_back(p);
    }
    return r;
}

bool estCitee(const std::string& typ, std::string_view nom) { return !citations(typ, nom).empty(); }

}  // namespace

std::vector<ControleImages::Verdict> ControleImages::juger(
    const std::vector<std::pair<std::string_view, const std::vector<std::uint8_t>*>>& contenus) {
    std::vector<Verdict> r(contenus.size());
    std::vector<std::string> cles(contenus.size());
    // Les contenus à mesurer, chacun une fois, et où leur verdict va.
    std::vector<ImageAMesurer> aMesurer;
    std::map<std::string, std::vector<std::size_t>> destinations;
    std::vector<std::string> ordre;
    std::lock_guard l(verrou_);
    for (std::size_t i = 0; i < contenus.size(); ++i) {
        const auto& [nom, octets] = contenus[i];
        const auto extension = extensionDe(nom);
        cles[i] = empreinte("mesure", extension, octets->data(), octets->size());
        if (const auto connu = verdicts_.find(cles[i]); connu != verdicts_.end()) {
            r[i] = connu->second;
            continue;
        }
        // Nos décodeurs d'abord : ce qu'ils refusent ne va pas au
        // compilateur.
        const auto v = verdictImage(nom, *octets);
        if (v.cause) {
            r[i].cause = v.cause;
            continue;
        }
        r[i].pixels = v.pixels;
        auto& d = destinations[cles[i]];
        if (d.empty()) {
            aMesurer.push_back({extension, *octets, v.taille, v.pixels});
            ordre.push_back(cles[i]);
        }
        d.push_back(i);
    }
    if (aMesurer.empty()) return r;
    auto issues = mesurerImages(typst_, mesureur_, aMesurer, delai_);
    for (std::size_t k = 0; k < issues.size(); ++k) {
        Verdict v{std::nullopt, std::nullopt, r[destinations[ordre[k]].front()].pixels};
        if (auto* mesure = std::get_if<images::MesureImage>(&issues[k]))
            v.mesure = *mesure;
        else
            v = {std::get<std::string>(std::move(issues[k])), std::nullopt, 0};
        for (const auto i : destinations[ordre[k]]) r[i] = v;
        // Bornés : au-delà, la mémoire repart de zéro plutôt que de grandir
        // avec chaque image essayée.
        if (verdicts_.size() >= 256) verdicts_.clear();
        verdicts_[ordre[k]] = std::move(v);
    }
    return r;
}

std::optional<std::string> ControleImages::motif(std::string_view nom, const std::vector<std::uint8_t>& octets) {
    const auto v = juger({{nom, &octets}}).front();
    if (v.cause) return citer(nom, *v.cause);
    return std::nullopt;
}

std::vector<std::optional<ControleImages::Verdict>> ControleImages::jugerImages(const std::vector<ImageRapport>& images) {
    std::vector<std::optional<std::vector<std::uint8_t>>> octets(images.size());
    std::vector<std::pair<std::string_view, const std::vector<std::uint8_t>*>> contenus;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto& im = images[i];
        // Au-delà de la borne, inutile de décoder le Base64 pour la refuser.
        if (!estNomFichierSimple(im.nom) || im.base64.size() / 4 * 3 > octetsImageMax + 3) continue;
        try {
            octets[i] = base64VersOctets(im.base64);
        } catch (const ErreurSimple&) {
            continue;
        }
        contenus.emplace_back(im.nom, &*octets[i]);
    }
    const auto verdicts = juger(contenus);
    std::vector<std::optional<Verdict>> r(images.size());
    for (std::size_t i = 0, k = 0; i < images.size(); ++i)
        if (octets[i]) r[i] = verdicts[k++];
    return r;
}

std::vector<std::optional<images::MesureImage>> ControleImages::mesures(const std::vector<ImageRapport>& images) {
    std::vector<std::optional<images::MesureImage>> r;
    for (const auto& v : jugerImages(images)) r.push_back(v ? v->mesure : std::nullopt);
    return r;
}

std::uint64_t ControleImages::pixelsCites(const std::string& typ, const std::vector<ImageRapport>& images) {
    std::vector<ImageRapport> citees;
    for (const auto& im : images)
        if (estCitee(typ, im.nom)) citees.push_back(im);
    std::uint64_t pixels = 0;
    for (const auto& v : jugerImages(citees))
        if (v && !v->cause) pixels += v->pixels;
    return pixels;
}

ImagesPreparees ControleImages::preparer(const std::string& typ, const std::vector<ImageRapport>& images) {
    ImagesPreparees r{typ, {}};
    std::set<std::string> noms;
    for (const auto& im : images) noms.insert(im.nom);
    // Chaque image lisible compte ses pixels : celles que la source cite
    // d'abord, dans l'ordre du rapport, puis les autres, que seule une brique
    // Typst qui bâtit leur nom peut encore montrer. Une image qui ferait
    // passer le rapport au-delà de pixelsRapportMax cède sa place à un cadre,
    // comme une illisible : le compilateur ne tient jamais plus que cela.
    const auto verdicts = jugerImages(images);
    std::vector<std::optional<std::uint64_t>> pixels(images.size());
    for (std::size_t i = 0; i < images.size(); ++i)
        if (verdicts[i] && !verdicts[i]->cause) pixels[i] = verdicts[i]->pixels;
    std::vector<bool> admise(images.size(), false);
    std::uint64_t total = 0;
    for (const bool citees : {true, false})
        for (std::size_t i = 0; i < images.size(); ++i) {
            if (!pixels[i] || estCitee(typ, images[i].nom) != citees) continue;
            if (*pixels[i] > pixelsRapportMax - total) continue;
            total += *pixels[i];
            admise[i] = true;
        }
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto& im = images[i];
        if (admise[i]) {
            r.images.push_back(im);
            r.mesures.push_back(verdicts[i]->mesure);
            continue;
        }
        const bool illisible = !pixels[i];
        std::string cadre = (estNomFichierSimple(im.nom) ? im.nom : "image-" + std::to_string(i + 1)) +
                            (illisible ? ".illisible.svg" : ".ecartee.svg");
        while (noms.count(cadre)) cadre = "x" + cadre;
        noms.insert(cadre);
        const auto svg = illisible ? svgImageIllisible(im.nom) : svgImageEcartee(im.nom);
        r.images.push_back({cadre, octetsVersBase64(Octets(svg.begin(), svg.end()))});
        r.mesures.emplace_back();
        {
            // Un cadre va tel quel au compilateur : ni mesure ni remplaçant.
            std::lock_guard l(verrou_);
            if (verdicts_.size() >= 256) verdicts_.clear();
            verdicts_[empreinte("mesure", "svg", svg.data(), svg.size())] = Verdict{};
        }
        // Seuls les appels image(…) qui la citent citent le cadre à sa place,
        // du dernier au premier pour que les positions restent justes.
        const auto positions = citations(r.typ, im.nom);
        for (auto p = positions.rbegin(); p != positions.rend(); ++p)
            r.typ.replace(*p, im.nom.size() + 2, "\"" + cadre + "\"");
    }
    return r;
}

std::optional<std::vector<std::uint8_t>> remplacantApercu(std::string_view nom, const std::vector<std::uint8_t>& octets,
                                                          const images::MesureImage& mesure) {
    return images::remplacantImage(extensionDe(nom), octets, mesure);
}

std::vector<std::shared_ptr<const ImageRemplacee>> RemplacantsApercu::preparer(
    const std::vector<ImageRapport>& images, const std::vector<std::optional<images::MesureImage>>& mesures) {
    std::vector<std::shared_ptr<const ImageRemplacee>> r;
    std::map<std::string, std::shared_ptr<const ImageRemplacee>> gardees;
    std::lock_guard l(verrou_);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto& im = images[i];
        if (i >= mesures.size() || !mesures[i]) continue;
        const auto& mesure = *mesures[i];
        const auto cle = empreinte("apercu", im.nom, im.base64.data(), im.base64.size());
        auto remplacee = gardees_.count(cle) ? gardees_[cle] : nullptr;
        if (!remplacee) {
            std::optional<Octets> octets;
            try {
                octets = base64VersOctets(im.base64);
            } catch (const ErreurSimple&) {
            }
            const auto remplacant = octets ? remplacantApercu(im.nom, *octets, mesure) : std::nullopt;
            if (!remplacant) continue;
            auto n = std::make_shared<ImageRemplacee>();
            n->nom = im.nom;
            n->remplacant.assign(remplacant->begin(), remplacant->end());
            n->base64Remplacant = octetsVersBase64(*remplacant);
            n->empreinteRemplacant = images::empreinteContenu(n->remplacant);
            n->orientation = mesure.orientation;
            std::string origine(octets->begin(), octets->end());
            // Un SVG se dessine à la taille que le compilateur lui a
            // trouvée ; celui dont la racine ne se lirait pas n'a pas de
            // remplaçant, et va tel quel au compilateur.
            if (extensionDe(im.nom) == "svg") {
                auto mesuree = images::svgALaMesure(origine, mesure);
                if (!mesuree) continue;
                origine = std::move(*mesuree);
            }
            n->octets = std::make_shared<const std::string>(std::move(origine));
            remplacee = std::move(n);
        }
        gardees[cle] = remplacee;
        r.push_back(std::move(remplacee));
    }
    // Seules les images du dernier aperçu restent gardées.
    gardees_ = std::move(gardees);
    return r;
}

}  // namespace merivo::rapports
