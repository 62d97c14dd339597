/*
 * Edits the bricks, images and page setup of a report on a copy of its state. Changes inside a
 * brick go through one helper that finds it by id; a drop is first turned into a list of ids, then
 * handed to the reordering, which checks it. Free blocks and images take the number after the
 * highest one in use, and both enter the list through the same insertion function.
 */
#include "rapports/operations.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace merivo::rapports {

namespace {

// f receives the brick of the copy, so it may change it freely. An id that matches nothing gives
// back an identical copy.
template <class F>
EtatRapport changerBrique(const EtatRapport& etat, std::string_view id, F&& f) {
    auto e = etat;
    for (auto& b : e.briques)
        if (b.id == id) f(b);
    return e;
}

// The empty text is refused explicitly because all_of is true on an empty range: "libre-" alone
// would otherwise pass for a number.
bool chiffres(std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
}

// n d'un texte fait de chiffres ; les très grands plafonnent au lieu de
// déborder.
unsigned long long valeur(std::string_view t) {
    unsigned long long n = 0;
    // Once n exceeds 10^12 the remaining digits are ignored. The largest result is therefore about
    // 10^13, which leaves room for the + 1 of the callers. The text must already have passed
    // chiffres, since c - '0' is not checked.
    for (char c : t) n = n > 1'000'000'000'000ULL ? n : n * 10 + static_cast<unsigned>(c - '0');
    return n;
}

}  // namespace

EtatRapport basculerBrique(const EtatRapport& etat, std::string_view id) {
    return changerBrique(etat, id, [](BriqueRapport& b) { b.actif = !b.actif; });
}

EtatRapport deplacerBrique(const EtatRapport& etat, std::string_view id, int pas) {
    const auto& bs = etat.briques;
    const auto it = std::find_if(bs.begin(), bs.end(), [&](const BriqueRapport& b) { return b.id == id; });
    if (it == bs.end()) return etat;
    // Signed indices let j fall to -1 when the first brick is moved up, which the test below then
    // rejects.
    const auto i = static_cast<long>(it - bs.begin());
    const long j = i + pas;
    if (j < 0 || j >= static_cast<long>(bs.size())) return etat;
    auto e = etat;
    // This is an exchange, not a shift: with a pas of 1 or -1 it amounts to a move, but a larger
    // one would leave the bricks in between where they are.
    std::swap(e.briques[static_cast<std::size_t>(i)], e.briques[static_cast<std::size_t>(j)]);
    return e;
}

// Equal sizes, plus a distinct brick found for each id, are what prove the permutation. For bricks
// a, b, c the list a, b, b is refused: b is already taken when it comes up again.
EtatRapport reordonnerBriques(const EtatRapport& etat, const std::vector<std::string>& ids) {
    if (ids.size() != etat.briques.size()) return etat;
    std::vector<BriqueRapport> ordre;
    std::vector<bool> pris(etat.briques.size(), false);
    for (const auto& id : ids) {
        std::size_t k = 0;
        while (k < etat.briques.size() && (pris[k] || etat.briques[k].id != id)) ++k;
        if (k == etat.briques.size()) return etat;
        pris[k] = true;
        ordre.push_back(etat.briques[k]);
    }
    auto e = etat;
    e.briques = std::move(ordre);
    return e;
}

// From a, b, c, dropping c on a gives c, a, b, and dropping a on c gives b, a, c. An unknown id
// makes the list one entry too long, so reordonnerBriques returns the state as it was.
EtatRapport deposerBrique(const EtatRapport& etat, std::string_view id, std::string_view cible) {
    if (id == cible) return etat;
    std::vector<std::string> ids;
    for (const auto& b : etat.briques)
        if (b.id != id) ids.push_back(b.id);
    const auto place = std::find(ids.begin(), ids.end(), cible);
    if (place == ids.end()) return etat;
    ids.insert(place, std::string(id));
    return reordonnerBriques(etat, ids);
}

EtatRapport renommerBrique(const EtatRapport& etat, std::string_view id, const std::string& titre) {
    return changerBrique(etat, id, [&](BriqueRapport& b) { b.titre = titre; });
}

EtatRapport figerBrique(const EtatRapport& etat, std::string_view id, const std::string& contenu,
                        const std::string& mode) {
    return changerBrique(etat, id, [&](BriqueRapport& b) {
        b.contenu = contenu;
        b.mode = mode;
        b.source = "figee";
    });
}

EtatRapport regenererBrique(const EtatRapport& etat, std::string_view id) {
    return changerBrique(etat, id, [](BriqueRapport& b) {
        // A free brick has no section to be rebuilt from: clearing it would lose its text.
        if (b.nature != "generee") return;
        b.source = "auto";
        b.contenu.clear();
    });
}

std::vector<BriqueRapport> insererBriqueApres(const EtatRapport& etat, BriqueRapport brique,
                                              const std::optional<std::string>& apres) {
    auto bs = etat.briques;
    // Without apres, or when it matches no brick, the iterator stays at the end and the new brick
    // goes last. The end must not be incremented, hence the test before moving past the brick
    // found.
    auto it = bs.end();
    if (apres) {
        it = std::find_if(bs.begin(), bs.end(), [&](const BriqueRapport& b) { return b.id == *apres; });
        if (it != bs.end()) ++it;
    }
    bs.insert(it, std::move(brique));
    return bs;
}

// Gaps are not filled: libre-1 and libre-4 give libre-5. An id such as libre-2b is ignored.
std::string prochainIdLibre(const EtatRapport& etat) {
    unsigned long long plus = 0;
    for (const auto& b : etat.briques) {
        const std::string_view id = b.id;
        if (id.rfind("libre-", 0) == 0 && chiffres(id.substr(6))) plus = std::max(plus, valeur(id.substr(6)));
    }
    return "libre-" + std::to_string(plus + 1);
}

EtatRapport ajouterBlocLibre(const EtatRapport& etat, const std::string& titre, const std::optional<std::string>& apres) {
    auto e = etat;
    e.briques = insererBriqueApres(etat, {prochainIdLibre(etat), "libre", std::nullopt, true, "figee", "simple", titre, ""},
                                   apres);
    return e;
}

std::string nomImageSuivant(const EtatRapport& etat, std::string_view extension) {
    unsigned long long plus = 0;
    for (const auto& im : etat.images) {
        const std::string_view nom = im.nom;
        if (nom.rfind("image-", 0) != 0) continue;
        // 6 is the length of "image-". In image-3.png the dot is at 7, so the number is the one
        // character "3". Extensions do not count: after image-3.png an SVG becomes image-4.svg.
        const auto point = nom.find('.', 6);
        if (point == std::string_view::npos || !chiffres(nom.substr(6, point - 6))) continue;
        plus = std::max(plus, valeur(nom.substr(6, point - 6)));
    }
    // Letters and digits in ASCII are kept, in lower case: ".PNG" becomes "png", and an extension
    // left with nothing becomes "png".
    std::string ext;
    for (unsigned char c : extension)
        if (std::isalnum(c) && c < 128) ext += static_cast<char>(std::tolower(c));
    if (ext.empty()) ext = "png";
    return "image-" + std::to_string(plus + 1) + "." + ext;
}

EtatRapport insererImage(const EtatRapport& etat, const std::string& nom, std::string base64,
                         const std::optional<std::string>& apres) {
    auto e = etat;
    e.images.push_back({nom, std::move(base64)});
    const std::string bloc = "#figure(\n  image(\"" + nom + "\", width: 70%),\n  caption: [Legende],\n)";
    e.briques = insererBriqueApres(etat, {prochainIdLibre(etat), "libre", std::nullopt, true, "figee", "typst",
                                          "Image " + nom, bloc},
                                   apres);
    return e;
}

// The test on nature protects generated sections, which can be switched off but not removed here.
// An image the block used stays in the state.
EtatRapport supprimerBlocLibre(const EtatRapport& etat, std::string_view id) {
    auto e = etat;
    std::erase_if(e.briques, [&](const BriqueRapport& b) { return b.id == id && b.nature == "libre"; });
    return e;
}

EtatRapport modifierMiseEnPage(const EtatRapport& etat, const ChangementsMiseEnPage& c) {
    auto e = etat;
    auto& m = e.miseEnPage;
    if (c.format) m.format = *c.format;
    // The outer optional says whether the field is touched, the inner one whether it has a value.
    // Erased, 0, -1, NaN and infinity all give the default; 2.5 is kept.
    if (c.margeCm) m.margeCm = *c.margeCm && std::isfinite(**c.margeCm) && **c.margeCm > 0 ? **c.margeCm : miseEnPageParDefaut.margeCm;
    if (c.taillePt) m.taillePt = *c.taillePt && std::isfinite(**c.taillePt) && **c.taillePt > 0 ? **c.taillePt : miseEnPageParDefaut.taillePt;
    if (c.entete) m.entete = *c.entete;
    if (c.pied) m.pied = *c.pied;
    if (c.preambuleTypst) m.preambuleTypst = *c.preambuleTypst;
    return e;
}

// Testing c < 128 before isalnum keeps out accented letters that the current locale might accept.
bool estNomFichierSimple(std::string_view nom) {
    if (nom.empty() || nom == "." || nom == ".." || nom.size() > 255) return false;
    return std::all_of(nom.begin(), nom.end(), [](unsigned char c) {
        return (c < 128 && std::isalnum(c)) || c == '.' || c == '_' || c == '-';
    });
}

}  // namespace merivo::rapports
