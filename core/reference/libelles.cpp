#include "reference/libelles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "commun/utf8.h"
#include "texte/nombre_js.h"

namespace merivo {

namespace {

bool estBlanc(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Le point de code qui commence en i, et i avancé ; un octet invalide donne
// U+FFFD, qui n'est ni une lettre latine ni un chiffre.
char32_t avancerPointCode(std::string_view s, std::size_t& i) {
    const auto p = lirePointCode(s, i);
    i += p.octets;
    return p.valeur;
}

void ecrireUtf8(std::string& s, char32_t cp) {
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Premier caractère en majuscule, le reste inchangé (lettres latines de base,
// Latin-1 et Latin étendu A ; ß devient « SS » comme en JavaScript).
std::string majusculeInitiale(std::string_view s) {
    if (s.empty()) return {};
    std::size_t i = 0;
    char32_t cp = avancerPointCode(s, i);
    std::string sortie;
    if (cp >= U'a' && cp <= U'z') {
        cp -= 0x20;
    } else if (cp == 0xDF) {
        sortie = "SS";
        sortie.append(s.substr(i));
        return sortie;
    } else if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) {
        cp -= 0x20;
    } else if (cp == 0xFF) {
        cp = 0x178;
    } else if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) {
        if (cp % 2 == 1) cp -= 1;
    } else if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
        if (cp % 2 == 0) cp -= 1;
    }
    ecrireUtf8(sortie, cp);
    sortie.append(s.substr(i));
    return sortie;
}

bool commencePar(std::string_view texte, std::string_view debut) {
    return texte.size() >= debut.size() && texte.compare(0, debut.size(), debut) == 0;
}

// Un des mots (séparés par une espace) commence par q. Le mot s'arrête à
// l'espace suivante : une requête de plusieurs mots ne se lit pas à cheval sur
// deux mots (elle reste trouvée par le nom entier, rangs 0 et 2).
bool unMotCommencePar(std::string_view texte, std::string_view q) {
    std::size_t debut = 0;
    while (true) {
        const auto espace = texte.find(' ', debut);
        const auto mot = texte.substr(debut, espace == std::string_view::npos ? std::string_view::npos : espace - debut);
        if (commencePar(mot, q)) return true;
        if (espace == std::string_view::npos) return false;
        debut = espace + 1;
    }
}

bool estChiffre(char c) { return c >= '0' && c <= '9'; }

std::string jjmmaaaa(std::string_view huitChiffres) {
    return std::string(huitChiffres.substr(6, 2)) + "/" + std::string(huitChiffres.substr(4, 2)) + "/" +
           std::string(huitChiffres.substr(0, 4));
}

}  // namespace

const std::set<std::string, std::less<>>& nomsEnDouble() {
    static const auto noms = [] {
        std::map<std::string_view, int> comptes;
        for (const auto& sp : baseSousPrefectures().sousPrefectures) ++comptes[sp.nom];
        std::set<std::string, std::less<>> s;
        for (const auto& [nom, n] : comptes)
            if (n > 1) s.emplace(nom);
        return s;
    }();
    return noms;
}

const std::vector<EntreeRecherche>& indexRecherche() {
    static const auto index = [] {
        std::vector<EntreeRecherche> v;
        const auto& base = baseSousPrefectures();
        v.reserve(base.sousPrefectures.size());
        for (const auto& sp : base.sousPrefectures)
            v.push_back({&sp, normaliserRecherche(sp.nom), normaliserRecherche(sp.prefecture + " " + sp.region)});
        return v;
    }();
    return index;
}

std::string normaliserRecherche(std::string_view texte) { return lettresLatines(texte, ' '); }

std::vector<const SousPrefecture*> rechercherSousPrefectures(std::string_view requete, std::size_t n) {
    const std::string q = normaliserRecherche(requete);
    if (q.empty()) return {};
    struct Classe {
        int rang;
        const EntreeRecherche* entree;
    };
    std::vector<Classe> classes;
    for (const auto& e : indexRecherche()) {
        int rang = -1;
        if (commencePar(e.nom, q))
            rang = 0;
        else if (unMotCommencePar(e.nom, q))
            rang = 1;
        else if (e.nom.find(q) != std::string::npos)
            rang = 2;
        else if (unMotCommencePar(e.lieu, q))
            rang = 3;
        if (rang >= 0) classes.push_back({rang, &e});
    }
    // Tri stable : deux homonymes restent dans l'ordre des pcodes.
    std::stable_sort(classes.begin(), classes.end(), [](const Classe& a, const Classe& b) {
        if (a.rang != b.rang) return a.rang < b.rang;
        return a.entree->nom < b.entree->nom;
    });
    std::vector<const SousPrefecture*> sortie;
    for (std::size_t k = 0; k < classes.size() && k < n; ++k) sortie.push_back(classes[k].entree->sp);
    return sortie;
}

std::string libelleSousPrefecture(const SousPrefecture& sp) {
    const auto& doubles = nomsEnDouble();
    if (doubles.find(sp.nom) != doubles.end()) return sp.nom + " (" + sp.prefecture + ")";
    return sp.nom;
}

std::string libelleStation(std::string_view id) {
    if (const auto* s = trouverStation(id)) return s->libelle + " (" + s->pays + ")";
    return std::string(id);
}

std::string humaniserCle(std::string_view cle) {
    std::string t(cle);
    std::replace(t.begin(), t.end(), '_', ' ');
    const auto r = rognerJs(t);
    if (r.empty()) return std::string(cle);
    return majusculeInitiale(r);
}

std::string libelleSaison(std::string_view cle) {
    static const std::map<std::string, std::string, std::less<>> libellesSaisons{
        {"mousson", "Mousson"},
        {"seche_haute_aod", "Saison sèche, aérosols"},
        {"seche_claire", "Saison sèche, ciel clair"},
    };
    const auto it = libellesSaisons.find(cle);
    return it != libellesSaisons.end() ? it->second : humaniserCle(cle);
}

std::string libelleAncre(std::string_view code) {
    auto minuscule = [](char c) { return c >= 'a' && c <= 'z'; };
    if (code.size() >= 4 && minuscule(code[0]) && minuscule(code[1]) && minuscule(code[2]) && code[3] == '_')
        code.remove_prefix(4);
    std::string sortie;
    std::size_t debut = 0;
    while (true) {
        const auto tiret = code.find('-', debut);
        const auto partie = code.substr(debut, tiret == std::string_view::npos ? std::string_view::npos : tiret - debut);
        std::string mots;
        std::size_t i = 0;
        while (i < partie.size()) {
            while (i < partie.size() && (estBlanc(partie[i]) || partie[i] == '_')) ++i;
            std::size_t j = i;
            while (j < partie.size() && !estBlanc(partie[j]) && partie[j] != '_') ++j;
            if (j > i) {
                if (!mots.empty()) mots += ' ';
                mots += majusculeInitiale(partie.substr(i, j - i));
            }
            i = j;
        }
        if (!mots.empty()) {
            if (!sortie.empty()) sortie += '-';
            sortie += mots;
        }
        if (tiret == std::string_view::npos) break;
        debut = tiret + 1;
    }
    return sortie;
}

std::string libelleCellule(double lat, double lon) {
    return texteNombreJs(std::fabs(lat)) + "° " + (lat < 0 ? "S" : "N") + ", " + texteNombreJs(std::fabs(lon)) + "° " +
           (lon < 0 ? "O" : "E");
}

std::optional<std::string> dateDepuisEdition(std::string_view id) {
    std::size_t suite = 0;
    for (std::size_t i = 0; i < id.size(); ++i) {
        suite = estChiffre(id[i]) ? suite + 1 : 0;
        if (suite == 8) return jjmmaaaa(id.substr(i - 7, 8));
    }
    return std::nullopt;
}

namespace {

struct EditionBase {
    std::string_view version;
    std::string_view date;  // AAAA-MM-JJ
};

// Forme de l'identifiant d'édition de la base embarquée :
// « base-sous-prefectures:<version sans deux-points>:AAAA-MM-JJ », rien d'autre.
std::optional<EditionBase> motifEditionBase(std::string_view id) {
    constexpr std::string_view prefixe = "base-sous-prefectures:";
    if (!commencePar(id, prefixe)) return std::nullopt;
    const auto reste = id.substr(prefixe.size());
    const auto deuxPoints = reste.find(':');
    if (deuxPoints == std::string_view::npos || deuxPoints == 0) return std::nullopt;
    const auto version = reste.substr(0, deuxPoints);
    const auto date = reste.substr(deuxPoints + 1);
    const bool forme = date.size() == 10 && date[4] == '-' && date[7] == '-' &&
                       std::all_of(date.begin(), date.end(), [](char c) { return estChiffre(c) || c == '-'; }) &&
                       std::count(date.begin(), date.end(), '-') == 2;
    if (!forme) return std::nullopt;
    return EditionBase{version, date};
}

}  // namespace

std::string libelleEdition(std::string_view id) {
    if (const auto base = motifEditionBase(id)) {
        const std::string chiffres = std::string(base->date.substr(0, 4)) + std::string(base->date.substr(5, 2)) +
                                     std::string(base->date.substr(8, 2));
        return "Base des sous-préfectures, " + std::string(base->version) + ", données du " + jjmmaaaa(chiffres);
    }
    if (auto d = dateDepuisEdition(id)) return "Données du " + *d;
    return std::string(id);
}

}  // namespace merivo
