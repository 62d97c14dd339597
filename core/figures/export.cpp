/*
 * Turns a figure's drawings into one standalone SVG with literal colours. lireVariablesCss reads
 * the raw declarations of a style sheet and resolves their references into a table;
 * couleursFigures keeps the table of the built-in sheet. empilerSvg drops the decorative drawings,
 * passes the others through incrusterCouleurs, then reads their sizes with dimensionSvg to place
 * them and size the outer element. Both colour steps share remplacerReferences, which differs only
 * in the function that supplies each value.
 */
#include "figures/export.h"

#include <algorithm>
#include <cmath>

#include "commun/utf8.h"
#include "figures/jetons_figures.h"
#include "texte/nombre_js.h"

namespace merivo::figures {

namespace {

bool caractereNom(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }


bool blanc(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

constexpr std::string_view noirParDefaut = "#000000";

// Remplace chaque var(--nom) de `texte` par ce que `valeur` rend pour ce nom.
template <class Valeur>
std::string remplacerReferences(std::string_view texte, Valeur valeur) {
    // One pass from left to right: the text returned by valeur is appended without being scanned
    // again, so nested references are the caller's business.
    std::string r;
    r.reserve(texte.size());
    std::size_t pos = 0;
    while (true) {
        const auto debut = texte.find("var(--", pos);
        if (debut == std::string_view::npos) break;
        std::size_t fin = debut + 6;
        while (fin < texte.size() && caractereNom(texte[fin])) ++fin;
        if (fin == debut + 6 || fin >= texte.size() || texte[fin] != ')') {
            // Pas une référence simple : recopiée telle quelle.
            r.append(texte.substr(pos, debut + 1 - pos));
            // Moving on by a single character lets an inner reference be found: in var(--var(--a),
            // the first match fails at the second parenthesis and var(--a) is still replaced.
            pos = debut + 1;
            continue;
        }
        r.append(texte.substr(pos, debut - pos));
        r += valeur(texte.substr(debut + 6, fin - debut - 6), texte.substr(debut, fin + 1 - debut));
        pos = fin + 1;
    }
    r.append(texte.substr(pos));
    return r;
}

}  // namespace

CouleursFigures lireVariablesCss(std::string_view feuille) {
    CouleursFigures brutes;
    const auto debut = feuille.find(":root {");
    if (debut == std::string_view::npos) return brutes;
    const auto fin = feuille.find("\n}", debut);
    const std::string_view bloc = feuille.substr(debut, fin == std::string_view::npos ? std::string_view::npos : fin - debut);

    std::size_t pos = 0;
    while (true) {
        const auto tirets = bloc.find("--", pos);
        if (tirets == std::string_view::npos) break;
        std::size_t j = tirets + 2;
        while (j < bloc.size() && caractereNom(bloc[j])) ++j;
        // Only a name running straight into ':' is a declaration. References inside a value are
        // not met here, since pos jumps past the semicolon once a declaration is read.
        if (j == tirets + 2 || j >= bloc.size() || bloc[j] != ':') {
            pos = tirets + 1;
            continue;
        }
        const auto pointVirgule = bloc.find(';', j + 1);
        if (pointVirgule == std::string_view::npos) break;
        // A name declared twice keeps its last value, as in CSS.
        brutes.insert_or_assign(std::string(bloc.substr(tirets + 2, j - tirets - 2)),
                                std::string(rognerJs(bloc.substr(j + 1, pointVirgule - j - 1))));
        pos = pointVirgule + 1;
    }

    // Huit niveaux d'imbrication au plus : une chaîne plus longue (ou une
    // boucle) garde sa référence la plus profonde écrite telle quelle.
    constexpr int profondeurMax = 8;
    // The lambda receives itself as soi in order to recurse. It reads brutes, never the table
    // being filled, so declaration order does not matter: a = var(--b) and b = #112233 give
    // #112233 for both.
    auto resoudre = [&](auto&& soi, std::string_view valeur, int profondeur) -> std::string {
        if (profondeur >= profondeurMax) return std::string(valeur);
        return remplacerReferences(valeur, [&](std::string_view nom, std::string_view) -> std::string {
            const auto it = brutes.find(nom);
            return it == brutes.end() ? std::string(noirParDefaut) : soi(soi, it->second, profondeur + 1);
        });
    };
    CouleursFigures table;
    for (const auto& [nom, valeur] : brutes) table.emplace(nom, resoudre(resoudre, valeur, 0));
    return table;
}

const CouleursFigures& couleursFigures() {
    static const CouleursFigures table = lireVariablesCss(feuilleDeStyle);
    return table;
}

std::string incrusterCouleurs(std::string_view svg, const CouleursFigures& couleurs) {
    // References go first, so that a variable whose value is transparent is also caught by the
    // replacement below.
    std::string r = remplacerReferences(svg, [&](std::string_view nom, std::string_view) -> std::string {
        const auto it = couleurs.find(nom);
        return it == couleurs.end() ? std::string(noirParDefaut) : it->second;
    });
    // Une case vide de carte : « transparent » n'est pas une couleur que tous
    // les lecteurs de SVG connaissent, « none » l'est.
    constexpr std::string_view avant = "\"transparent\"", apres = "\"none\"";
    // The quotes in the pattern limit this to whole attribute values; the word inside a longer
    // style value stays. The search resumes after the inserted text.
    for (auto p = r.find(avant); p != std::string::npos; p = r.find(avant, p + apres.size()))
        r.replace(p, avant.size(), apres);
    return r;
}

double dimensionSvg(std::string_view svg, std::string_view attribut) {
    if (svg.empty() || svg.front() != '<') return 0;
    const std::string_view balise = svg.substr(0, svg.find('>'));
    const std::string motif = std::string(attribut) + "=\"";
    for (auto p = balise.find(motif); p != std::string_view::npos; p = balise.find(motif, p + 1)) {
        // A blank must come before the name, otherwise stroke-width="2" would be taken for width.
        if (p == 0 || !blanc(balise[p - 1])) continue;
        const auto debut = p + motif.size();
        auto fin = debut;
        while (fin < balise.size() && ((balise[fin] >= '0' && balise[fin] <= '9') || balise[fin] == '.')) ++fin;
        // A value such as 100% or 12px is passed over and the search goes on in the same tag.
        if (fin == debut || fin >= balise.size() || balise[fin] != '"') continue;
        const auto v = lireNombreStrict(balise.substr(debut, fin - debut));
        return v && std::isfinite(*v) ? *v : 0;
    }
    return 0;
}

std::string empilerSvg(const Figure& figure, const CouleursFigures& couleurs) {
    std::vector<std::string> gardes;
    for (const auto& dessin : figure.dessins) {
        // Only the opening tag is examined: a hidden element inside a drawing does not exclude the
        // whole drawing.
        const std::string_view ouvrante = std::string_view(dessin).substr(0, dessin.find('>'));
        // Dessins décoratifs (marqueurs de légende) : hors de l'export.
        if (ouvrante.find("aria-hidden=\"true\"") != std::string_view::npos) continue;
        gardes.push_back(incrusterCouleurs(dessin, couleurs));
    }
    double largeur = 0, decalage = 0;
    std::string corps;
    for (auto& dessin : gardes) {
        largeur = std::max(largeur, dimensionSvg(dessin, "width"));
        const double hauteur = dimensionSvg(dessin, "height");
        // Inserted right after the four characters of <svg, the y attribute places the nested
        // drawing below the previous ones. A text that starts otherwise is added without it, yet
        // still moves the offset.
        if (dessin.rfind("<svg", 0) == 0) dessin.insert(4, " y=\"" + texteNombreJs(decalage) + "\"");
        corps += dessin;
        decalage += hauteur + 4;
    }
    // Removes the gap counted after the last drawing: heights 100 and 50 give offsets 0 and 104, a
    // running total of 158 and a height of 154. With no drawing, -4 is brought back to 0.
    const double hauteur = std::max(0.0, decalage - 4);
    const std::string l = texteNombreJs(largeur), h = texteNombreJs(hauteur);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + l + "\" height=\"" + h + "\" viewBox=\"0 0 " + l +
           " " + h + "\" font-family=\"sans-serif\">" + corps + "</svg>";
}

}  // namespace merivo::figures
