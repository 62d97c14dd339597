/*
 * Changes one member of a JSON document named by a path, and accepts the change only if it
 * survives a full reread. modifierJson splits the path, checks it against the writable members,
 * sets the value in a copy, has the caller's reader parse that copy, then compares what came back
 * at the same path. Each refusal here is thrown as an ErreurEntree, so the caller's document stays
 * as it was.
 */
#include "etudes/chemins.h"

#include <algorithm>
#include <charconv>

#include "commun/erreurs.h"
#include "commun/schema.h"

namespace merivo {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

[[noreturn]] void refuser(const std::string& message, std::string_view chemin = {}) {
    throw ErreurEntree("ARGUMENTS_INVALIDES", message, json{{"chemin", "args.chemin"}, {"membre", std::string(chemin)}});
}

}  // namespace

// Cuts at the dots, then separates an optional index: "charge.postes[2].energieJourKwh" gives
// charge, postes with index 2, and energieJourKwh. The result holds at least one segment, which
// poserAuChemin and modifierJson rely on when they call back() and front().
std::vector<SegmentChemin> decouperChemin(std::string_view chemin) {
    std::vector<SegmentChemin> r;
    const auto malforme = [&] { refuser("Chemin de membre mal formé : « " + std::string(chemin) + " »."); };
    if (chemin.empty() || chemin.size() > 200) malforme();
    std::size_t debut = 0;
    // The test is <= so that a trailing dot gets one more turn: "a." then yields an empty piece,
    // which is refused.
    while (debut <= chemin.size()) {
        auto fin = chemin.find('.', debut);
        if (fin == std::string_view::npos) fin = chemin.size();
        std::string_view morceau = chemin.substr(debut, fin - debut);
        SegmentChemin s;
        const auto crochet = morceau.find('[');
        s.membre = std::string(morceau.substr(0, crochet));
        if (s.membre.empty()) malforme();
        for (char c : s.membre)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) malforme();
        if (crochet != std::string_view::npos) {
            const auto ferme = morceau.find(']', crochet);
            // The first closing bracket must end the piece and enclose something, so "a[", "a[]",
            // "a[1]b" and "a[1][2]" are all refused.
            if (ferme != morceau.size() - 1 || ferme == crochet + 1) malforme();
            std::size_t i = 0;
            const auto* d = morceau.data() + crochet + 1;
            const auto* f = morceau.data() + ferme;
            const auto res = std::from_chars(d, f, i);
            // Stopping before the bracket catches "2x"; the error code catches a minus sign, since
            // the type is unsigned, and a number too large for it.
            if (res.ec != std::errc() || res.ptr != f) malforme();
            s.indice = i;
        }
        r.push_back(std::move(s));
        if (fin == chemin.size()) break;
        debut = fin + 1;
    }
    return r;
}

namespace {

// One step down the path, for const and mutable documents alike. A null pointer means the member
// is absent, the index is out of range, or the value has the wrong kind.
template <class J>
J* suivre(J& v, const SegmentChemin& s) {
    if (!v.is_object()) return nullptr;
    auto it = v.find(s.membre);
    if (it == v.end()) return nullptr;
    if (!s.indice) return &*it;
    if (!it->is_array() || *s.indice >= it->size()) return nullptr;
    return &(*it)[*s.indice];
}

}  // namespace

// Intermediate members are never created, but a missing last member is, so success does not prove
// that the member is known: the reread in modifierJson settles that.
bool poserAuChemin(ojson& document, const std::vector<SegmentChemin>& chemin, const std::optional<json>& valeur) {
    ojson* parent = &document;
    for (std::size_t i = 0; i + 1 < chemin.size(); ++i) {
        parent = suivre(*parent, chemin[i]);
        if (!parent) return false;
    }
    const auto& dernier = chemin.back();
    if (!parent->is_object()) return false;
    if (dernier.indice) {
        auto it = parent->find(dernier.membre);
        // An array element can be replaced, not removed or appended: with three elements, index 3
        // is refused.
        if (it == parent->end() || !it->is_array() || *dernier.indice >= it->size() || !valeur) return false;
        (*it)[*dernier.indice] = ojson(*valeur);
        return true;
    }
    if (!valeur) {
        parent->erase(dernier.membre);
        return true;
    }
    (*parent)[dernier.membre] = ojson(*valeur);
    return true;
}

std::optional<ojson> valeurAuChemin(const ojson& document, const std::vector<SegmentChemin>& chemin) {
    const ojson* v = &document;
    for (const auto& s : chemin) {
        v = suivre(*v, s);
        if (!v) return std::nullopt;
    }
    return *v;
}

namespace detail {

void modifierJson(const ojson& avant, std::string_view chemin, const std::optional<json>& valeur,
                  const std::vector<std::string_view>& modifiables,
                  const std::function<ojson(const json&)>& relire) {
    const auto segments = decouperChemin(chemin);
    const auto& premier = segments.front().membre;
    const bool permis = std::any_of(modifiables.begin(), modifiables.end(), [&](std::string_view m) {
        // « ressource.sousPrefecture » : seul ce sous-membre est permis.
        const auto point = m.find('.');
        // An entry without a dot opens the whole subtree: "charge" also permits
        // "charge.postes[2].energieJourKwh".
        if (point == std::string_view::npos) return m == premier;
        // A dotted entry permits its sub-member and what lies below it, but not the parent alone,
        // which would overwrite its other members.
        return m.substr(0, point) == premier && segments.size() >= 2 && !segments[0].indice &&
               m.substr(point + 1) == segments[1].membre;
    });
    if (!permis) refuser("Membre non modifiable par la vue : « " + std::string(chemin) + " ».", chemin);
    ojson document = avant;
    if (!poserAuChemin(document, segments, valeur))
        refuser("Chemin inconnu dans le document : « " + std::string(chemin) + " ».", chemin);
    ojson relu;
    try {
        relu = relire(json(document));
    } catch (const JsonNonConforme& e) {
        throw ErreurEntree("ARGUMENTS_INVALIDES",
                           "Valeur refusée pour « " + std::string(chemin) + " » : " + e.chemin() + ", " + e.attendu() + ".",
                           json{{"chemin", "args.valeur"}, {"membre", std::string(chemin)}});
    }
    // Le lecteur ignore un membre inconnu et remplit un membre retiré par son
    // défaut : la valeur relue doit être exactement celle envoyée.
    const auto garde = valeurAuChemin(relu, segments);
    // Converting to json sorts the members, so their order does not affect the comparison. For a
    // removal, the path must still be absent after the reread; a default written back there is a
    // refusal.
    const bool conforme = valeur ? garde && json(*garde) == *valeur : !garde;
    if (!conforme) refuser("Valeur non admise pour « " + std::string(chemin) + " ».", chemin);
}

}  // namespace detail

}  // namespace merivo
