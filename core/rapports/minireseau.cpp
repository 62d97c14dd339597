/*
 * Turns a finished mini-grid calculation into the Typst source of its report and the figure files
 * that go with it. A table maps section keys to the functions that write them; for an assembly,
 * one context of references to the study and its result is built, and the assembler asks for
 * sections by key through a callback. The figures are computed apart, from the same study and
 * result. Small helpers join text and read optional fields of the resource coverage, where a
 * missing field and one of the wrong type both come back as absent.
 */
#include "rapports/minireseau.h"

#include <algorithm>

#include "figures/export.h"
#include "figures/resultat.h"
#include "rapports/sections_communes.h"

namespace merivo::rapports {

namespace detail {

// Empty blocks are skipped before the separator is added, so a part with nothing to say leaves no
// extra blank lines: "a", "", "b" gives a and b with a single blank line between them.
std::string joindreBlocs(const std::vector<std::string>& blocs) {
    std::string t;
    for (const auto& b : blocs) {
        if (b.empty()) continue;
        if (!t.empty()) t += "\n\n";
        t += b;
    }
    return t;
}

// Unlike joindreBlocs, an empty entry is kept and becomes a blank line.
std::string joindreLignes(const std::vector<std::string>& lignes) {
    std::string t;
    for (std::size_t i = 0; i < lignes.size(); ++i) t += (i ? "\n" : "") + lignes[i];
    return t;
}

// The pointer is borrowed from the study, so it must not outlive it. Null covers both an absent
// coverage and one that is not a JSON object; the three readers below accept that null as it is.
const nlohmann::ordered_json* couverture(const EtudeMinireseau& e) {
    const auto& c = e.ressource.couverture;
    return c && c->is_object() ? &*c : nullptr;
}

// An integer is accepted and converted (12 reads as 12.0), but a number written as a string counts
// as absent.
std::optional<double> nombreCouverture(const nlohmann::ordered_json* c, const char* nom) {
    if (!c) return std::nullopt;
    const auto it = c->find(nom);
    if (it == c->end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<std::string> texteCouverture(const nlohmann::ordered_json* c, const char* nom) {
    if (!c) return std::nullopt;
    const auto it = c->find(nom);
    if (it == c->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// 0, 1 or "true" count as absent, not as a boolean, so a caller can tell a real "false" from an
// unknown.
std::optional<bool> booleenCouverture(const nlohmann::ordered_json* c, const char* nom) {
    if (!c) return std::nullopt;
    const auto it = c->find(nom);
    if (it == c->end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::string monnaie(const ContexteRapport& c) { return echapperTypst(c.surface.monnaie); }

std::optional<DeriveEconomie> economieDerivee(const ContexteRapport& c) {
    if (!c.ret) return std::nullopt;
    return deriverEconomie(donneesEconomie(c.surface), *c.ret);
}

}  // namespace detail

namespace {

constexpr const char* svgVide = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>";

}  // namespace

// The fields are filled by position and must follow their order in ContexteRapport. The context
// holds references, and ret points inside range.resultat: the study and the result must both
// outlive it.
ContexteRapport contexteRapport(const EtudeMinireseau& surface, const ResultatRange& range) {
    const auto& r = range.resultat;
    return {surface, range, r, range.grille, range.cible.lpsp, r.retenue ? &*r.retenue : nullptr};
}

// Built on the first call, then shared. std::less<> lets find take a string_view without building
// a string.
const std::map<std::string, GabaritSection, std::less<>>& gabaritsSections() {
    static const std::map<std::string, GabaritSection, std::less<>> table{
        {"titre", sectionTitre},
        {"synthese", sectionSynthese},
        {"hypotheses", sectionHypotheses},
        {"site", sectionSite},
        {"ressource", sectionRessource},
        {"charge", sectionCharge},
        {"balayage", sectionBalayage},
        {"mensuel", sectionMensuel},
        {"defaillances", sectionDefaillances},
        {"batterie", sectionBatterie},
        {"groupe", sectionGroupe},
        {"arbitrage", sectionArbitrage},
        {"economie", sectionEconomie},
        {"avertissements", sectionAvertissements},
        {"donnees", sectionDonnees},
        {"cadre", sectionCadre},
        {"fiche", sectionFiche},
    };
    return table;
}

std::vector<BriqueRapport> briquesListees(std::vector<BriqueRapport> briques, const ResultatRange& range) {
    // The default title is read from sectionsRapport, so the comparison below follows a change
    // made there. That table must keep its "ressource" entry, since the search result is used
    // directly.
    const std::string_view parDefaut =
        std::find_if(std::begin(sectionsRapport), std::end(sectionsRapport), [](const SectionRapport& s) {
            return std::string_view(s.cle) == "ressource";
        })->titre;
    // The title is compared by its exact text, and source is not looked at: a frozen section still
    // under its default title is relabelled too.
    for (auto& b : briques)
        if (b.nature == "generee" && b.cle == "ressource" && b.titre == parDefaut)
            b.titre = "Ressource " + etatIrradiation(range.resultat);
    return briques;
}

// An unknown key gives empty text here, whereas the callback of genererRapportTypst answers
// nullopt, which keeps an unknown key distinct from a section that is empty.
std::string typstSection(std::string_view cle, const EtudeMinireseau& surface, const ResultatRange& range) {
    const auto& table = gabaritsSections();
    const auto it = table.find(cle);
    if (it == table.end()) return "";
    return it->second(contexteRapport(surface, range));
}

std::vector<FigureRapport> figuresRapport(const EtudeMinireseau& surface, const ResultatRange& range) {
    const figures::EtudeFigures etude{surface.selection.coutParKwc, surface.selection.coutParKwhUtile, surface.monnaie};
    std::vector<FigureRapport> liste;
    for (const auto& nom : figures::nomsFiguresResultat(range)) {
        const auto f = figures::figureResultat(nom, range, etude);
        if (!f) continue;
        // Une figure sans dessin (front sans point près de la cible) s'empile
        // en 0 × 0, que Typst refuse de lire : le fichier reste, vide mais
        // lisible, et la section ne l'appelle pas.
        liste.push_back({nom + ".svg", f->dessins.empty() ? std::string(svgVide) : figures::empilerSvg(*f)});
    }
    return liste;
}

RapportTypst genererRapportTypst(const std::vector<BriqueRapport>& briques, const EtudeMinireseau* surface,
                                 const ResultatRange* range, const MiseEnPageRapport& miseEnPage) {
    if (!surface || !range) return {assemblerTypst(briques, nullptr, miseEnPage), {}};
    // The context and the callback that captures it live on this stack frame, so the sections must
    // be written before the function returns.
    const auto contexte = contexteRapport(*surface, *range);
    const SectionsGenerees sections = [&](std::string_view cle) -> std::optional<std::string> {
        const auto& table = gabaritsSections();
        const auto it = table.find(cle);
        if (it == table.end()) return std::nullopt;
        return it->second(contexte);
    };
    // The figures do not depend on the bricks: switching a section off does not remove its files.
    return {assemblerTypst(briques, &sections, miseEnPage), figuresRapport(*surface, *range)};
}

}  // namespace merivo::rapports
