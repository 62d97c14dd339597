/*
 * Turns a raw engine refusal into a sentence fit for display. phraseRefusMoteur first converts the
 * decimal marks, then has remplacerCodes swap field codes for their labels, and only then trims,
 * capitalises and closes the sentence. That order matters because a label may become the first
 * word and must then receive the capital.
 */
#include "minireseau/phrase_refus.h"

#include <utility>

#include "texte/format_fr.h"

namespace merivo {

namespace {

// Codes de champ que les refus citent, et leur libellé à l'écran. Les codes
// longs d'abord : « stockage.puissanceChargeMaxKw » avant
// « puissanceChargeMaxKw ».
constexpr std::pair<std::string_view, std::string_view> libellesCodes[] = {
    {"stockage.puissanceChargeMaxKw", "plafond de puissance de charge du stockage"},
    {"stockage.puissanceDechargeMaxKw", "plafond de puissance de décharge du stockage"},
    {"puissanceChargeMaxKw", "plafond de puissance de charge du stockage"},
    {"puissanceDechargeMaxKw", "plafond de puissance de décharge du stockage"},
    {"corrections.thermique", "correction thermique"},
    {"corrections.salissure", "correction de salissure"},
    {"champ.inclinaisonDeg", "inclinaison du champ"},
    {"groupe.puissanceKw", "puissance du groupe"},
    {"facteurParAnnee[0]", "le facteur de la première année"},
    {"echellesCharge", "échelles de charge"},
    {"stockagesKwh", "des capacités de stockage"},
    {"champsKwc", "des puissances de champ"},
    {"champ.pr", "PR du champ"},
    {"tout_compris", "« tout compris »"},
    {"hors_corrections", "« hors corrections »"},
};

// Minuscules accentuées du français et leur capitale, en UTF-8.
constexpr std::pair<std::string_view, std::string_view> capitales[] = {
    {"é", "É"}, {"è", "È"}, {"ê", "Ê"}, {"à", "À"}, {"â", "Â"}, {"ç", "Ç"}, {"î", "Î"}, {"ô", "Ô"}, {"û", "Û"},
};

// Bytes of accented UTF-8 letters fall outside these ranges, so they count as boundaries, as do
// dots and brackets.
bool estDeCode(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Un code n'est remplacé que entier : « champ.pr » ne touche pas
// « champ.prix ».
std::string remplacerCodes(std::string_view texte) {
    std::string r;
    r.reserve(texte.size() + 32);
    std::size_t i = 0;
    while (i < texte.size()) {
        bool remplace = false;
        // Refuses a start in the middle of a word: in « xpuissanceChargeMaxKw » nothing is
        // replaced.
        if (i == 0 || !estDeCode(texte[i - 1])) {
            for (const auto& [code, libelle] : libellesCodes) {
                const auto fin = i + code.size();
                if (texte.substr(i, code.size()) != code || (fin < texte.size() && estDeCode(texte[fin]))) continue;
                r += libelle;
                // Resumes after the code in the source text, so an inserted label is not searched
                // again.
                i = fin;
                remplace = true;
                break;
            }
        }
        if (!remplace) r += texte[i++];
    }
    return r;
}

}  // namespace

std::string phraseRefusMoteur(std::string_view message) {
    std::string t = remplacerCodes(virguleDecimale(message));
    while (!t.empty() && (t.back() == ' ' || t.back() == '\n')) t.pop_back();
    // Must come before the accesses to the first and last characters, which need a non-empty text.
    if (t.empty()) return t;
    if (t[0] >= 'a' && t[0] <= 'z') {
        t[0] = static_cast<char>(t[0] - 'a' + 'A');
    } else {
        // Accented letters take two bytes, so the whole prefix is compared and replaced: « é »
        // becomes « É ».
        for (const auto& [minuscule, capitale] : capitales)
            if (t.rfind(minuscule, 0) == 0) {
                t.replace(0, minuscule.size(), capitale);
                break;
            }
    }
    // The ellipsis is three bytes in UTF-8, hence the comparison on the tail rather than on the
    // last byte.
    const bool finie = t.back() == '.' || t.back() == '!' || t.back() == '?' ||
                       (t.size() >= 3 && t.compare(t.size() - 3, 3, "…") == 0);
    if (!finie) t += '.';
    return t;
}

}  // namespace merivo
