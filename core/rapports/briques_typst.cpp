#include "rapports/briques_typst.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "minireseau/lecture_releve.h"
#include "rapports/echappement.h"
#include "rapports/rapport.h"
#include "reference/base.h"
#include "texte/format_fr.h"
#include "texte/nombre_js.h"

namespace merivo::rapports {

std::string ligneTableTypst(const std::vector<std::string>& cellules) {
    std::string ligne;
    for (std::size_t i = 0; i < cellules.size(); ++i) {
        if (i) ligne += ", ";
        ligne += "[" + cellules[i] + "]";
    }
    return ligne + ",";
}

std::string celluleGroupeTypst(std::string_view texte, int colonnes) {
    return "table.cell(colspan: " + std::to_string(colonnes) + ", fill: luma(242))[*" + echapperTypst(texte) + "*],";
}

std::string tableTypst(std::string_view colonnes, std::string_view alignement,
                       const std::optional<std::vector<std::string>>& entete, const std::vector<std::string>& lignes,
                       std::optional<double> taillePt) {
    std::string t = "#table(\n  columns: " + std::string(colonnes) + ",\n  align: " + std::string(alignement) + ",\n";
    if (entete) {
        t += "  fill: (_, y) => if y == 0 { luma(235) },\n  ";
        for (std::size_t i = 0; i < entete->size(); ++i) t += (i ? ", [*" : "[*") + (*entete)[i] + "*]";
        t += ",\n";
    }
    for (const auto& l : lignes) t += "  " + l + "\n";
    t += ")";
    if (taillePt) return "#text(size: " + texteNombreJs(*taillePt) + "pt)[\n" + t + "\n]";
    return t;
}

std::string figureTypst(std::string_view fichier, int largeurPct, std::string_view legende) {
    return "#figure(\n  image(\"" + std::string(fichier) + "\", width: " + std::to_string(largeurPct) +
           "%),\n  caption: [" + std::string(legende) + "],\n  kind: image,\n  supplement: [Figure],\n)";
}

std::string pourcentRapport(double fraction, int decimales) { return formaterPourcent(fraction, decimales); }

std::string pourcentLpspRapport(double fraction) { return formaterLpsp(fraction); }

std::string coordonneesRapport(std::optional<double> latitude, std::optional<double> longitude) {
    const auto un = [](std::optional<double> v, const char* plus, const char* moins) -> std::string {
        if (!v || !std::isfinite(*v)) return "s.o.";
        return formaterNombre(std::fabs(*v), 4) + "° " + (*v < 0 ? moins : plus);
    };
    return un(latitude, "N", "S") + ", " + un(longitude, "E", "O");
}

std::string texteResidus(double p80Pct, std::optional<double> medianPct, int decimales) {
    const std::string pct = std::string(espaceInsecable) + "%";
    std::string t = "80e centile " + formaterNombre(p80Pct, decimales) + pct;
    if (medianPct) t = "médiane " + formaterNombre(*medianPct, decimales) + pct + ", " + t;
    return t;
}

std::string libelleStationRapport(std::string_view id, std::optional<std::string> libelle) {
    if (libelle && !libelle->empty()) return *libelle;
    if (const auto* s = trouverStation(id)) return s->libelle + " (" + s->pays + ")";
    // Un identifiant « GIN_conakry-gbessia » devient « Conakry-Gbessia ».
    std::string_view reste = id;
    if (reste.size() > 4 && reste[3] == '_' && std::isalpha(static_cast<unsigned char>(reste[0])) &&
        std::isalpha(static_cast<unsigned char>(reste[1])) && std::isalpha(static_cast<unsigned char>(reste[2])))
        reste.remove_prefix(4);
    std::string sortie;
    bool debutMot = true;
    for (char c : reste) {
        if (c == '-') {
            // Les espaces de fin de partie ne restent pas devant le tiret.
            while (!sortie.empty() && sortie.back() == ' ') sortie.pop_back();
            sortie += '-';
            debutMot = true;
        } else if (c == ' ' || c == '_') {
            if (!debutMot && !sortie.empty() && sortie.back() != '-') sortie += ' ';
            debutMot = true;
        } else {
            sortie += debutMot ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            debutMot = false;
        }
    }
    while (!sortie.empty() && sortie.back() == ' ') sortie.pop_back();
    return sortie;
}

namespace {

std::string joindre(const std::vector<std::string>& parties, std::string_view sep) {
    std::string r;
    for (std::size_t i = 0; i < parties.size(); ++i) r += (i ? std::string(sep) : "") + parties[i];
    return r;
}

}  // namespace

std::string celluleTypst(std::string_view texte) { return "[" + echapperTypst(texte) + "]"; }

std::string tableauTypstPvEcrit(std::string_view colonnes, const std::vector<std::string>& entete,
                                const std::vector<std::vector<std::string>>& lignes, std::optional<std::string_view> alignement) {
    std::vector<std::string> l{"#table(", "  columns: " + std::string(colonnes) + ","};
    if (alignement) l.push_back("  align: " + std::string(*alignement) + ",");
    std::vector<std::string> titres;
    for (const auto& t : entete) titres.push_back("[*" + echapperTypst(t) + "*]");
    l.push_back("  " + joindre(titres, ", ") + ",");
    std::vector<std::string> rangs;
    for (const auto& ligne : lignes) {
        std::vector<std::string> cellules;
        for (const auto& c : ligne) cellules.push_back("[" + c + "]");
        rangs.push_back(joindre(cellules, ", "));
    }
    // Sans ligne, pas de « , » seule sous l'en-tête : Typst la refuserait.
    if (!rangs.empty()) l.push_back("  " + joindre(rangs, ",\n  ") + ",");
    l.push_back(")");
    return joindre(l, "\n");
}

std::string tableauTypstPv(std::string_view colonnes, const std::vector<std::string>& entete,
                           const std::vector<std::vector<std::string>>& lignes, std::optional<std::string_view> alignement) {
    auto echappees = lignes;
    for (auto& ligne : echappees)
        for (auto& c : ligne) c = echapperTypst(c);
    return tableauTypstPvEcrit(colonnes, entete, echappees, alignement);
}

std::string coordonneesTypst(double lat, double lon) { return coordonneesRapport(lat, lon); }

}  // namespace merivo::rapports
