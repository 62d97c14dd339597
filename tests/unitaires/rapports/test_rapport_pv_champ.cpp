// Rapport du champ PV : chaque brique comparée, texte fixe et forme des
// tableaux, au gabarit qu'elle doit suivre, sur des études qui en font
// passer toutes les variantes ; puis ses nombres comparés à ceux de l'écran.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "commandes/services.h"
#include "essai/dossier_essai.h"
#include "partage/etudes_tenues.h"
#include "pv/documents.h"
#include "rapports/compilation.h"
#include "rapports/minireseau.h"
#include "rapports/pv.h"
#include "resultats/vues_pv.h"
#include "texte/format_fr.h"

namespace {

namespace fs = std::filesystem;
using namespace merivo;
using ojson = nlohmann::ordered_json;

// U+00A0 takes two bytes in UTF-8, the encoding in which these texts are compared. The code that
// steps over it moves by nbsp.size(), and lireNombre also relies on the value two when it looks at
// t[i + 2].
const std::string nbsp = "\u00a0";

// ─── Gabarits ───────────────────────────────────────────────────────────────
// Un gabarit est le texte attendu au caractère près, où {0} à {3} tiennent la
// place d'un nombre écrit à la française (groupes de trois chiffres séparés
// par une espace insécable, virgule décimale) avec autant de décimales, et
// {n} celle d'un entier nu. Les valeurs elles-mêmes sont éprouvées plus bas,
// contre l'écran.

bool chiffre(char c) { return c >= '0' && c <= '9'; }

// Longueur du nombre lu en t[i…] selon le format, 0 s'il n'y en a pas.
std::size_t lireNombre(const std::string& t, std::size_t i, char format) {
    // Remembers where the number began, so that the returned length covers the sign, the group
    // separators and the decimals. suitGabarit moves forward by exactly that many bytes.
    const std::size_t debut = i;
    // Le signe moins d'une cellule peut être échappé : Typst en ferait sinon
    // un tiret typographique.
    if (format != 'n' && t.compare(i, 2, "\\-") == 0) ++i;
    // Consumes the minus itself. For an escaped one, the step above skipped only the backslash, so
    // both spellings meet here: "\-100" is read as five bytes and "-0,25" as five too. The format
    // n accepts no sign at all.
    if (i < t.size() && t[i] == '-' && format != 'n') ++i;
    // At least one digit must follow the optional sign. A dash standing alone, as in a cell with
    // no finite value, is therefore not a number, and neither is a text that has already ended.
    if (i >= t.size() || !chiffre(t[i])) return 0;
    while (i < t.size()) {
        // A non-breaking space belongs to the number only when a digit comes right after it; one
        // placed before a unit ends the number and is left for the template to compare. Under n
        // the separator is refused, so a grouped 1250 is read as just "1" and the comparison fails
        // on what follows.
        if (chiffre(t[i])) ++i;
        else if (format != 'n' && t.compare(i, nbsp.size(), nbsp) == 0 && i + 2 < t.size() && chiffre(t[i + 2])) i += nbsp.size();
        else break;
    }
    // The format character is itself the number of decimals: {2} asks for a comma and then exactly
    // two digits. The formats n and 0 skip this part, and the check after it rejects a comma they
    // did not expect.
    if (format != 'n' && format != '0') {
        // A missing comma is a failure, not a number with fewer decimals: "12" does not satisfy
        // {1}, only "12,0" does.
        if (i >= t.size() || t[i] != ',') return 0;
        ++i;
        for (int d = 0; d < format - '0'; ++d, ++i)
            if (i >= t.size() || !chiffre(t[i])) return 0;
    }
    // Refuses a number that goes on past the requested precision. Under {1}, "1,25" is read up to
    // "1,2", then the 5 makes it fail; under {0}, "1,5" stops at the comma and fails. As a
    // consequence, a template cannot put a comma directly after a placeholder.
    if (i < t.size() && (chiffre(t[i]) || t[i] == ',')) return 0;
    // A success has consumed at least one digit, so the length is never 0 here and 0 can serve as
    // the failure value.
    return i - debut;
}

// Serves the failure messages only: it cuts out the line that holds position i, so that a gap in a
// long block of Typst can be found without printing the whole block. An index at the end of the
// text gives the last line.
std::string ligneAutour(const std::string& t, std::size_t i) {
    // The search starts one byte before i, so that when i stands on a line break the result is the
    // line this break closes and not an empty one.
    const auto debut = t.rfind('\n', i == 0 ? 0 : i - 1);
    const auto fin = t.find('\n', i);
    // On the first line debut is npos, and npos + 1 wraps to 0 in unsigned arithmetic, so the
    // length is still right: with "ab\ncd" and i = 1, fin is 2 and the result is "ab".
    return t.substr(debut == std::string::npos ? 0 : debut + 1, fin == std::string::npos ? std::string::npos : fin - (debut + 1));
}

::testing::AssertionResult suitGabarit(const std::string& texte, const std::string& gabarit) {
    // Two byte cursors, i in the text and j in the template. At each turn, everything before i has
    // been matched by everything before j; they drift apart because a placeholder is three bytes
    // while the number it stands for has its own length.
    std::size_t i = 0, j = 0;
    while (j < gabarit.size()) {
        // A brace counts as a placeholder as soon as a closing brace stands two bytes further on.
        // A template can therefore not contain a literal brace pair around a single character;
        // other braces are compared as plain text.
        if (gabarit[j] == '{' && j + 2 < gabarit.size() && gabarit[j + 2] == '}') {
            // The character between the braces is passed on unchanged as the format, so supporting
            // another kind of placeholder means teaching it to lireNombre.
            const auto n = lireNombre(texte, i, gabarit[j + 1]);
            if (n == 0)
                return ::testing::AssertionFailure() << "nombre {" << gabarit[j + 1] << "} attendu dans la ligne\n  « "
                                                     << ligneAutour(texte, i) << " »\nselon\n  « " << ligneAutour(gabarit, j)
                                                     << " »";
            i += n;
            j += 3;
        } else if (i < texte.size() && texte[i] == gabarit[j]) {
            // Fixed text is compared byte by byte, which also suits accented letters since both
            // sides are UTF-8. Spaces and line breaks count like the rest.
            ++i;
            ++j;
        } else {
            // Also reached when the text ends before the template does. The position given is a
            // byte offset, which runs ahead of the character count once accents have been passed.
            return ::testing::AssertionFailure() << "écart à l'octet " << i << ", ligne\n  « " << ligneAutour(texte, i)
                                                 << " »\nau lieu de\n  « " << ligneAutour(gabarit, j) << " »";
        }
    }
    // The loop stops with the template, so a text that merely starts as expected must still be
    // caught here: "x y" against "x" leaves " y".
    if (i != texte.size()) return ::testing::AssertionFailure() << "texte en trop : « " << texte.substr(i) << " »";
    return ::testing::AssertionSuccess();
}

// Checks the reader before the report tests rely on it, since a reader that is too lax would let
// them pass for nothing. The refusals take different paths: "1234,5" lacks a second decimal, "1,5"
// has a comma that {0} forbids, the grouped 1250 leaves its tail after {n}, and "x y" has text
// left over.
TEST(GabaritRapport, LeLecteurDeNombresTientLesDecimales) {
    EXPECT_TRUE(suitGabarit("a 1" + nbsp + "234,5 b", "a {1} b"));
    EXPECT_TRUE(suitGabarit("[-0,25] [\\-100 %]", "[{2}] [{0} %]"));
    EXPECT_TRUE(suitGabarit("21 à 1250", "{n} à {n}"));
    EXPECT_FALSE(suitGabarit("1234,5", "{2}"));
    EXPECT_FALSE(suitGabarit("1,5", "{0}"));
    EXPECT_FALSE(suitGabarit("1" + nbsp + "250", "{n}"));
    EXPECT_FALSE(suitGabarit("x y", "x"));
}

// ─── Les études ─────────────────────────────────────────────────────────────

ojson etudeReference(const std::string& nom) {
    // The studies are read from the source tree, through a path fixed at build time, so the test
    // does not depend on the directory it is started from. If the file cannot be opened, parse
    // finds no input and throws, which fails the test.
    std::ifstream f(fs::path(MERIVO_SOURCE_DIR) / "tests" / "etudes-reference" / (nom + ".json"));
    return ojson::parse(f)["etude"];
}

// The study goes through text and is parsed again because ordered_json and json are distinct
// types, and the conversion to an input is given the plain one.
pv::SaisiePvChamp champReference() {
    return pv::saisiePvChampDepuisJson(nlohmann::json::parse(etudeReference("champ-pv").dump()));
}

// Complete Typst cells, outer brackets included, for the two possible conclusions. They are
// compared literally, so a change of colour in the report breaks the tests just as a change of
// wording does. They serve both the templates and the comparison with the screen.
const std::string vert = "[#text(fill: rgb(\"#15803d\"))[conforme]]";
const std::string rouge = "[#text(fill: rgb(\"#b91c1c\"))[non conforme]]";

// Une étude et ce que son rapport doit dire là où les études diffèrent.
struct Cas {
    // Appears in the failure messages and, once turned into a slug, names the exported files. Two
    // studies with the same name would write over each other's files.
    std::string nom;
    pv::SaisiePvChamp saisie;
    std::string coordonnees;    // « non posé » sans point
    std::string couverture;     // ligne de site de la page de garde
    std::string origine;        // pied de la page de garde
    std::string sourceTemperatures;
    std::string phraseOrigine;  // première phrase des données
    std::string statutEnsoleillement;
    std::string statutTemperatures;
    // Plays three parts: it is checked against the computed result, it chooses between the table
    // and the sentence in the configuration template, and when false it takes the study out of the
    // comparison with the screen.
    bool fenetreValide = true;
    // True when the report must show the twelve months. When false, the template expects the
    // sentence that replaces them and the monthly table of the screen is not read.
    bool mois = true;
    // One conclusion cell per check, in the order of the labels in gabarits, which reads indices 0
    // to 5 without testing the size. A new study must therefore supply six.
    std::vector<std::string> verdicts;
    // Cells only, without indentation or final comma: gabarits adds both.
    std::vector<std::string> protections;  // lignes du tableau des protections
    // Lines expected under the protections table. An empty list means that the block ends with the
    // table, with no blank line after it.
    std::vector<std::string> motifs;
    // Unlike the protections, this text carries its own indentation and commas, the last one
    // included, and is inserted as it stands.
    std::string cables;                    // les trois lignes des câbles
};

// Builds the four studies, each pairing an input with the wording expected of it. The reference
// must be pushed first, because the last two start as copies of r[0] and change only what sets
// them apart. The list is rebuilt at each call, so one test cannot alter the studies of another.
std::vector<Cas> etudes() {
    std::vector<Cas> r;
    const std::string tousConformes[6] = {vert, vert, vert, vert, vert, vert};
    const std::string cablesNormaux = "  [Câble de string], [{1} mm²], [{1} A], [{0} m], [{2} %], [ampacité],\n"
                                      "  [Principal DC], [{1} mm²], [{1} A], [{0} m], [{2} %], [ampacité],\n"
                                      "  [Câble AC], [{1} mm²], [{1} A], [{0} m], [{2} %], [ampacité],";
    // Rows shared by the studies where no string fuse is expected. The study with fuses adds its
    // own row in front of them.
    const std::vector<std::string> protectionsSansFusible{"[Sectionneur DC], [{n}], [{n} A / {n} V], [—]",
                                                          "[Parafoudre DC], [{n}], [type 2], [—]",
                                                          "[Disjoncteur AC], [{n}], [{n} A tétrapolaire], [—]",
                                                          "[Parafoudre AC], [{n}], [type 2], [—]"};
    {
        // Koba Tatema : sous-préfecture de la base, climatologie brute,
        // températures de la maille.
        Cas c;
        c.nom = "référence";
        c.saisie = champReference();
        c.coordonnees = "9,9753° N, 13,8703° O";
        c.couverture = c.coordonnees;
        c.origine = "Ensoleillement au point, données brutes";
        c.sourceTemperatures = "base des sous-préfectures, maille de la sous-préfecture";
        c.phraseOrigine = "L'ensoleillement provient de la base des sous-préfectures intégrée au logiciel (Koba Tatema, "
                          "préfecture de Boffa), en données brutes, sans calage au sol.";
        c.statutEnsoleillement = "base des sous-préfectures, données brutes (sans calage)";
        c.statutTemperatures = c.sourceTemperatures;
        c.verdicts.assign(std::begin(tousConformes), std::end(tousConformes));
        c.protections = protectionsSansFusible;
        c.cables = cablesNormaux;
        r.push_back(std::move(c));
    }
    {
        // L'étude par défaut : aucun point, tout est déclaré.
        Cas c;
        c.nom = "sans point";
        // This input comes from the program's own defaults and not from a reference file, so the
        // wording below also pins what a new study says before a point is chosen.
        c.saisie = pv::saisiePvChampParDefaut();
        c.coordonnees = "non posé";
        c.couverture = "Site non posé";
        c.origine = "Ensoleillement au point, données brutes";
        c.sourceTemperatures = "déclarée";
        c.phraseOrigine = "L'ensoleillement provient du référentiel MERIVO-3 en données brutes, sans calage au sol (site "
                          "hors du domaine calé, ou accès sans clé de calage).";
        c.statutEnsoleillement = "déclaré, aucun point posé";
        c.statutTemperatures = "déclarées";
        // With no point there is only a typed annual average, hence no months to show: the report
        // must say so instead of printing a table.
        c.mois = false;
        c.verdicts.assign(std::begin(tousConformes), std::end(tousConformes));
        c.protections = protectionsSansFusible;
        c.cables = cablesNormaux;
        r.push_back(std::move(c));
    }
    {
        // Aucune longueur de string ne tient la fenêtre de tension : tout
        // compte vaut zéro, les câbles DC n'ont plus de chute finie.
        Cas c = r[0];
        c.nom = "sans string valide";
        // A 10 V ceiling is too low for a string of even one module, so no length fits. The rest
        // of the reference study is kept, so what changes in the report comes from this value
        // alone.
        c.saisie.onduleur.mpptMaxV = 10;
        c.fenetreValide = false;
        // With zero modules the string voltage and the installed power are zero. Zero stays under
        // the maximums, which leaves those checks green, but it is not above the MPPT minimum
        // (second cell) and does not reach the target power (last cell).
        c.verdicts = {vert, rouge, vert, vert, vert, rouge};
        // Sous une tension de string nulle, la chute n'est pas finie.
        const auto chuteNonFinie = rapports::celluleTypst("- %");
        // chuteNonFinie comes from celluleTypst as a whole cell, which is why no brackets are put
        // around it. The two DC links also switch their constraint to the voltage drop, while the
        // AC cable keeps a finite drop and the usual row.
        c.cables = "  [Câble de string], [{1} mm²], [{1} A], [{0} m], " + chuteNonFinie + ", [chute],\n"
                   "  [Principal DC], [{1} mm²], [{1} A], [{0} m], " + chuteNonFinie + ", [chute],\n"
                   "  [Câble AC], [{1} mm²], [{1} A], [{0} m], [{2} %], [ampacité],";
        r.push_back(std::move(c));
    }
    {
        // Un point libre servi calé, trois strings par entrée MPPT et un
        // fusible série de module trop faible : fusibles non conformes, motif.
        Cas c = r[0];
        c.nom = "point servi, fusibles";
        // Removing the sub-prefecture turns the reference into a free point, so the texts that
        // name it have to be replaced below as well.
        c.saisie.site.sousPrefecture = std::optional<std::string>{};
        // Dereferenced without a test: the reference study has to carry a resource for this case
        // to be built.
        c.saisie.ressource->mode = "cale";
        // An Isc of 10 A puts the lower fuse bound at 1,5 × 10 = 15,0 A, while fusibleMaxA, set to
        // 15, caps the upper one at 15 A. The range closes on itself, which is what the expected
        // reason reports. Changing either value means changing that text too.
        c.saisie.module.iscA = 10;
        c.saisie.module.impA = 9.5;
        c.saisie.module.fusibleMaxA = 15;
        // 35 A leaves room for three strings but not four: 3 × 10 = 30 A by Isc or 3 × 9,5 = 28,5
        // A by Imp, against 40 A and 38 A. The third string is what brings the fuse row into the
        // report.
        c.saisie.onduleur.courantMpptMaxA = 35;
        c.origine = "Ensoleillement calé au point";
        c.sourceTemperatures = "records NASA au point";
        c.phraseOrigine = "L'ensoleillement provient du référentiel MERIVO-3, calé sur mesures au sol.";
        c.statutEnsoleillement = "servi au point calé";
        c.statutTemperatures = c.sourceTemperatures;
        // Inserted at the front because the fuse row comes first in the table. Its last cell is a
        // coloured conclusion, where the other rows have a dash.
        c.protections.insert(c.protections.begin(), "[Fusible de string], [{n}], [{n} A gPV / {n} V], " + rouge);
        // The brackets are expected with a backslash before them, since in Typst markup a bare
        // bracket delimits content and would not be printed as text.
        c.motifs = {"- Fusible de string : aucun calibre normalisé dans \\[15,0 A ; fusible max module 15 A\\]"};
        r.push_back(std::move(c));
    }
    return r;
}

// Puts the separator between items only, and gives an empty text for an empty list. Where a table
// also needs a comma after its last row, the caller adds it.
std::string joindre(const std::vector<std::string>& l, const std::string& sep = "\n") {
    std::string r;
    for (std::size_t i = 0; i < l.size(); ++i) r += (i ? sep : "") + l[i];
    return r;
}

// Les dix gabarits d'une étude, dans l'ordre du rapport.
std::vector<std::pair<std::string, std::string>> gabarits(const Cas& c) {
    const std::string C = "rgb(\"#1f3352\")";
    // Labels and conclusions are paired by index, so the order of libelles is the order the report
    // must follow. The values stay placeholders; only wording, decimals and conclusion are fixed
    // here.
    std::vector<std::string> verifications;
    const char* const libelles[6] = {"Tension à froid sous le DC max onduleur", "Tension à chaud au-dessus du MPPT min",
                                     "Tension à froid sous le MPPT max",        "Courant par MPPT sous le maximum",
                                     "Ratio DC/AC sous le plafond",             "Puissance livrée au moins la cible"};
    for (int i = 0; i < 6; ++i)
        verifications.push_back("  [" + std::string(libelles[i]) + "], [{1}], [{1}], [{0} %], " + c.verdicts[i]);
    std::vector<std::string> protections;
    for (const auto& p : c.protections) protections.push_back("  " + p);
    // When no string length fits, the whole table gives way to a sentence, but the line describing
    // the module and the inverter stays in both cases.
    const std::string configuration =
        c.fenetreValide ? "#table(\n  columns: (1fr, auto),\n  [*Paramètre*], [*Valeur*],\n"
                          "  [Fenêtre de string], [{n} à {n} modules],\n  [Modules par string], [{n}],\n"
                          "  [Nombre de strings], [{n}],\n  [Strings par MPPT], [{n}],\n  [Onduleurs], [{n}],\n"
                          "  [Modules au total], [{n}],\n  [Puissance DC], [{1} kWc],\n  [Ratio DC/AC], [{2}],\n)"
                        : "Module et onduleur incompatibles : aucune longueur de string ne tient la fenêtre\n"
                          "de tension. La configuration ne peut être arrêtée en l'état.";
    // Either variant starts with its own blank line, because it is appended directly after the
    // closing parenthesis of the losses table.
    const std::string mois =
        c.mois ? "\n\nProduction mensuelle au plan des modules (kWh) : puissance × HSE du mois ×\nPR × jours du mois.\n\n"
                 "#text(size: 8pt)[#table(columns: 12, inset: (x: 3pt, y: 5pt), [*J* {0}], [*F* {0}], [*M* {0}], "
                 "[*A* {0}], [*M* {0}], [*J* {0}], [*J* {0}], [*A* {0}], [*S* {0}], [*O* {0}], [*N* {0}], [*D* {0}],)]"
               : "\n\nLa production mensuelle n'est pas détaillée : l'ensoleillement est une moyenne\n"
                 "annuelle saisie, non les douze mois servis au point.";
    const std::string motifs = c.motifs.empty() ? "" : "\n\n" + joindre(c.motifs);
    // Each pair gives a block identifier and the complete Typst source expected for it, line
    // breaks included. The issue date is written out in the cover and in the closing paragraph, so
    // it must be the very text the test passes to entreeRapportPvChamp.
    return {
        {"be-couverture",
         "#v(3.2cm)\n#align(center)[\n  #text(size: 22pt, weight: \"bold\", fill: " + C +
             ")[Étude de dimensionnement photovoltaïque]\n\n  #v(0.5cm)\n"
             "  #text(size: 13pt, fill: rgb(\"#475569\"))[Conception électrique du champ]\n\n  #v(0.9cm)\n"
             "  #line(length: 38%, stroke: 0.8pt + " + C + ")\n\n  #v(0.9cm)\n  #text(size: 12pt)[" + c.couverture +
             "]\n\n  #v(0.3cm)\n  #text(size: 10pt, fill: rgb(\"#64748b\"))[Établi le 16 décembre 2026]\n]\n#v(1fr)\n"
             "#align(center)[#text(9pt, fill: rgb(\"#64748b\"))[" + c.origine + ", moteur Merivo-3]]\n#pagebreak()"},
        {"be-site",
         "= Site et ressource\nL'ensoleillement est transposé sur le plan des modules. Avec les températures\n"
         "extrêmes retenues, il fixe les conditions de conception du champ.\n#table(\n  columns: (1fr, auto),\n"
         "  [*Paramètre*], [*Valeur*],\n  [Coordonnées], [" + c.coordonnees + "],\n"
         "  [Ensoleillement au plan des modules], [{2} kWh/m²/j],\n  [Inclinaison des modules], [{0}°],\n"
         "  [Orientation], [{0}°],\n  [Température de conception, froid], [{1} °C, " + c.sourceTemperatures + "],\n"
         "  [Température de conception, chaud], [{1} °C, " + c.sourceTemperatures + "],\n)"},
        {"be-configuration", "= Configuration du champ\nModule de {0} Wc (Voc {1} V, Isc {1} A), onduleur de {1} kW. Cible {0} kWc.\n" +
                                 configuration},
        {"be-verifications",
         "= Vérifications électriques\n"
         "Les tensions du module corrigées en température sont confrontées aux limites de\n"
         "l'onduleur (IEC 62548 côté champ DC). Chaque ligne indique la valeur obtenue, la\n"
         "limite applicable et la marge restante.\n#table(\n  columns: (1fr, auto, auto, auto, auto),\n"
         "  [*Vérification*], [*Valeur*], [*Limite*], [*Marge*], [*Conclusion*],\n" + joindre(verifications, ",\n") + ",\n)"},
        {"be-temperature",
         "= Comportement en température\n"
         "Les tensions du module sont corrigées par ses coefficients de température, aux\n"
         "deux extrêmes retenus pour la conception.\n#table(\n  columns: (1fr, auto),\n  [*Grandeur*], [*Valeur*],\n"
         "  [Température cellule maximale], [{1} °C],\n  [Voc à froid], [{1} V],\n  [Vmp à froid], [{1} V],\n"
         "  [Vmp à chaud], [{1} V],\n)"},
        {"be-rendement",
         "= Rendement et production\n"
         "Chaque poste de perte est un facteur ; leur produit donne le ratio de performance\n"
         "réel, appliqué à l'ensoleillement pour obtenir la production annuelle. La colonne\n"
         "kWh donne l'énergie restante après chaque poste, depuis le productible sans\n"
         "pertes ({0} kWh/an).\n#block[#set par(justify: false)\n#grid(\n  columns: (1fr, 1fr, 1fr),\n  column-gutter: 1em,\n"
         "  [PR réel : *{3}*],\n  align(center)[Production annuelle : *{0} kWh/an*],\n"
         "  align(right)[Productible spécifique : *{0} kWh/kWc/an*],\n)]\n#v(0.4em)\n"
         "#table(\n  columns: (1fr, auto, auto, auto),\n  [*Poste*], [*Perte*], [*Facteur*], [*Après le poste*],\n"
         "  [Température], [{1} %], [{3}], [{0} kWh],\n  [Salissure], [{1} %], [{3}], [{0} kWh],\n"
         "  [Désappariement], [{1} %], [{3}], [{0} kWh],\n  [Câblage DC], [{1} %], [{3}], [{0} kWh],\n"
         "  [Câblage AC], [{1} %], [{3}], [{0} kWh],\n  [Onduleur], [{1} %], [{3}], [{0} kWh],\n"
         "  [Disponibilité], [{1} %], [{3}], [{0} kWh],\n  [LID], [{1} %], [{3}], [{0} kWh],\n"
         "  [Incidence], [{1} %], [{3}], [{0} kWh],\n  [Ombrage], [{1} %], [{3}], [{0} kWh],\n)" + mois},
        {"be-cables",
         "= Câblage\nChaque section est retenue au plus contraignant des deux critères, ampacité et\n"
         "chute de tension. L'ampacité est indicative (table cuivre pose à l'air, dératage\n"
         "saisi) : le dimensionnement normatif exact — méthode de pose, isolant,\n"
         "température, tables IEC 60364-5-52 — reste à confirmer par le bureau d'études.\n"
         "Conducteur cuivre, réseau triphasé {0} V.\n#table(\n  columns: (1fr, auto, auto, auto, auto, auto),\n"
         "  [*Liaison*], [*Section*], [*Courant*], [*Longueur*], [*Chute*], [*Contrainte*],\n" + c.cables + "\n)"},
        {"be-protections",
         "= Protections\nAppareillage de coupure et de protection, côté DC et côté AC. Le calibre des\n"
         "fusibles de string est borné par l'IEC 62548 (1,5 à 2,4 fois Isc) et par le\n"
         "fusible série maximal admis par le module quand la fiche le donne.\n#table(\n  columns: (1fr, auto, auto, auto),\n"
         "  [*Protection*], [*Quantité*], [*Calibre*], [*Verdict*],\n" + joindre(protections, ",\n") + ",\n)" + motifs},
        {"be-structure",
         "= Structure\nQuantités de rails et de pinces estimées à raison d'une rangée par string. Elles\n"
         "valent pour un chiffrage d'ordre de grandeur, à confirmer par le plan de calepinage.\n"
         "#table(\n  columns: (1fr, auto),\n  [*Poste*], [*Quantité*],\n  [Rail], [{1} m],\n  [Pince milieu], [{1} u],\n"
         "  [Pince extrémité], [{1} u],\n)"},
        {"be-donnees",
         "= Données et hypothèses\n" + c.phraseOrigine + " Les\n"
         "autres entrées sont déclarées : elles engagent le bureau d'études et se vérifient\n"
         "sur les fiches constructeur et le relevé de site.\n#table(\n  columns: (1fr, auto, auto),\n"
         "  [*Entrée*], [*Valeur*], [*Statut*],\n  [Ensoleillement au plan], [{2} kWh/m²/j], [" + c.statutEnsoleillement +
             "],\n  [Températures de conception], [{1} / {1} °C], [" + c.statutTemperatures +
             "],\n  [Plan des modules], [{0}° / {0}°], [déclaré],\n  [Module], [{0} Wc], [fiche constructeur déclarée],\n"
             "  [Onduleur], [{1} kW], [fiche constructeur déclarée],\n"
             "  [Réseau], [triphasé {0} V, conducteur cuivre], [déclaré],\n)\n"
             "Dossier établi le 16 décembre 2026. Dimensionnement électrique du champ :\n"
             "étude de structure, génie civil, raccordement et exploitation hors périmètre."},
    };
}

// Runs each study through the report and holds every block against its template. The ASSERT checks
// leave the test at once because later lines depend on them; the EXPECT checks go on, so a single
// run lists all the blocks that differ.
TEST(RapportPvChamp, ChaqueBriqueSuitSonGabarit) {
    for (const auto& c : etudes()) {
        const auto e = rapports::entreeRapportPvChamp(c.saisie, "16 décembre 2026");
        ASSERT_TRUE(e) << c.nom;
        // Makes sure the study really is in the situation it was written for. Without this, a
        // change in the sizing rules would show up as a puzzling gap in the configuration text.
        ASSERT_EQ(e->resultat.fenetreValide, c.fenetreValide) << c.nom;
        const auto briques = rapports::briquesRapportPvChamp(*e);
        const auto attendues = gabarits(c);
        // Must come before the loop, which uses one index for the blocks, the templates and the
        // titles.
        ASSERT_EQ(briques.size(), attendues.size()) << c.nom;
        const char* const titres[] = {"Page de garde", "Site et ressource", "Configuration du champ",
                                      "Vérifications électriques", "Comportement en température", "Rendement et production",
                                      "Câblage", "Protections", "Structure", "Données et hypothèses"};
        for (std::size_t i = 0; i < briques.size(); ++i) {
            EXPECT_EQ(briques[i].id, attendues[i].first) << c.nom;
            EXPECT_EQ(briques[i].titre, titres[i]) << c.nom;
            EXPECT_TRUE(suitGabarit(briques[i].contenu, attendues[i].second)) << c.nom << " / " << briques[i].id;
        }
    }
}

// ─── Les nombres du rapport sont ceux de l'écran ─────────────────────────────
// L'écran et le rapport mettent en page chacun à sa façon, mais leurs nombres
// sortent de la même évaluation : là où les deux écrivent une grandeur avec
// les mêmes décimales, le rapport porte exactement le texte de l'écran (à
// l'espace près avant l'unité, insécable à l'écran, ordinaire au rapport).

// L'espace insécable avant une unité ou un signe devient une espace ordinaire.
std::string commeAuRapport(std::string t) {
    // Two cases, shown by "1 250 kWh" written with non-breaking spaces: the first is followed by a
    // digit and stays as a group separator, the second comes before a letter and becomes an
    // ordinary space. One at the very end of the text is replaced too. The search resumes at p +
    // 1, which is right whether or not the two bytes have just become one.
    for (std::size_t p = t.find(nbsp); p != std::string::npos; p = t.find(nbsp, p + 1))
        if (p + nbsp.size() >= t.size() || !chiffre(t[p + nbsp.size()])) t.replace(p, nbsp.size(), " ");
    return t;
}

// Returns a reference into the view, so the view must outlive its use. A missing title throws
// instead of giving an empty section, so that a section renamed on screen fails the test with its
// name in the message.
const ojson& rubriqueEcran(const ojson& vue, const std::string& titre) {
    for (const auto& r : vue["rubriques"])
        if (r["titre"] == titre) return r;
    throw std::runtime_error("rubrique absente de l'écran : " + titre);
}

// La valeur d'une ligne de définitions de l'écran.
std::string valeurEcran(const ojson& vue, const std::string& titre, const std::string& libelle) {
    // Goes through the definition blocks of the section and takes the first line with this label.
    // The value comes back already converted by commeAuRapport, ready to be searched for in the
    // report.
    for (const auto& b : rubriqueEcran(vue, titre)["blocs"])
        if (b["type"] == "definitions")
            for (const auto& l : b["lignes"])
                if (l["libelle"] == libelle) return commeAuRapport(l["valeur"].get<std::string>());
    throw std::runtime_error("ligne absente de l'écran : " + titre + " / " + libelle);
}

// Les lignes du tableau d'une rubrique de l'écran, cellule par cellule.
std::vector<std::vector<std::string>> tableauEcran(const ojson& vue, const std::string& titre) {
    // Only the first table of the section is read; blocks of other types before it are skipped.
    for (const auto& b : rubriqueEcran(vue, titre)["blocs"])
        if (b["type"] == "tableau") {
            std::vector<std::vector<std::string>> lignes;
            for (const auto& l : b["lignes"]) {
                // Opens an empty row, then fills it in screen order. Callers pick cells by
                // position, so a column added or moved on screen shifts the indices they use.
                lignes.emplace_back();
                for (const auto& c : l["cellules"]) lignes.back().push_back(commeAuRapport(c["texte"].get<std::string>()));
            }
            return lignes;
        }
    throw std::runtime_error("tableau absent de l'écran : " + titre);
}

// Plain replacement of the first %s, not a printf format, so a value containing a percent sign
// does no harm. A template without %s makes replace throw std::out_of_range.
std::string remplacer(std::string gabarit, const std::string& valeur) { return gabarit.replace(gabarit.find("%s"), 2, valeur); }

// Works in two stages: it collects, for each study, the fragments the report must contain, built
// from the texts of the screen, then looks for each one in its block. The values themselves are
// not written in the test, so it holds when the computation changes, as long as both outputs
// change together.
TEST(RapportPvChamp, SesNombresSontCeuxDeLEcran) {
    for (const auto& c : etudes()) {
        // Without a valid window the report replaces the configuration table with a sentence, so
        // the fragments built below would have nothing to match.
        if (!c.fenetreValide) continue;
        const auto e = rapports::entreeRapportPvChamp(c.saisie, "16 décembre 2026");
        ASSERT_TRUE(e) << c.nom;
        std::map<std::string, std::string> rapport;
        for (const auto& b : rapports::briquesRapportPvChamp(*e)) rapport[b.id] = b.contenu;
        // The three views come from the same input as the report. They are kept in named variables
        // because the table of definitions holds references to them.
        const auto resultat = resultats::projectionVuePvChamp(c.saisie, "resultat", 1);
        const auto module = resultats::projectionVuePvChamp(c.saisie, "module", 1);
        const auto nomenclature = resultats::projectionVuePvChamp(c.saisie, "nomenclature", 1);
        std::vector<std::pair<std::string, std::string>> attendus;  // brique, texte

        // Lignes de définitions : (vue, rubrique, libellé à l'écran, brique, texte du rapport).
        const struct {
            // A reference avoids copying a whole view into each row of the table.
            const ojson& vue;
            const char *rubrique, *libelle, *brique, *gabarit;
        } definitions[] = {
            {resultat, "La configuration", "Fenêtre de string", "be-configuration", "[Fenêtre de string], [%s]"},
            {resultat, "La configuration", "Modules par string", "be-configuration", "[Modules par string], [%s]"},
            {resultat, "La configuration", "Nombre de strings", "be-configuration", "[Nombre de strings], [%s]"},
            {resultat, "La configuration", "Strings par MPPT", "be-configuration", "[Strings par MPPT], [%s]"},
            {resultat, "La configuration", "Onduleurs", "be-configuration", "[Onduleurs], [%s]"},
            {resultat, "La configuration", "Modules au total", "be-configuration", "[Modules au total], [%s]"},
            {resultat, "La configuration", "Puissance DC", "be-configuration", "[Puissance DC], [%s]"},
            {resultat, "La configuration", "Ratio DC/AC", "be-configuration", "[Ratio DC/AC], [%s]"},
            {resultat, "Le rendement", "Ensoleillement au plan", "be-site", "[Ensoleillement au plan des modules], [%s]"},
            {resultat, "Le rendement", "Ensoleillement au plan", "be-donnees", "[Ensoleillement au plan], [%s]"},
            {resultat, "Le rendement", "PR réel", "be-rendement", "[PR réel : *%s*]"},
            {resultat, "Le rendement", "Production annuelle", "be-rendement", "[Production annuelle : *%s*]"},
            {resultat, "Le rendement", "Productible spécifique", "be-rendement", "[Productible spécifique : *%s*]"},
            {module, "Comportement en température", "Température cellule max", "be-temperature",
             "[Température cellule maximale], [%s]"},
            {module, "Comportement en température", "Voc à froid", "be-temperature", "[Voc à froid], [%s]"},
            {module, "Comportement en température", "Vmp à froid", "be-temperature", "[Vmp à froid], [%s]"},
            {module, "Comportement en température", "Vmp à chaud", "be-temperature", "[Vmp à chaud], [%s]"},
        };
        // Pairs the block with the fragment carrying the screen's value, unit included. A label
        // missing from the screen throws here, before any comparison is made.
        for (const auto& d : definitions) attendus.emplace_back(d.brique, remplacer(d.gabarit, valeurEcran(d.vue, d.rubrique, d.libelle)));

        // La cascade des pertes : le productible sans pertes, puis chaque poste.
        const auto pertes = tableauEcran(resultat, "Les pertes, poste par poste");
        // One opening row for the yield without losses, plus the ten loss items. The exact count
        // also protects the indexing below and reveals an item added on one side only.
        ASSERT_EQ(pertes.size(), 11u) << c.nom;
        // The opening row is not in the report's table: its energy, in the fourth cell, is quoted
        // in the introductory sentence.
        attendus.emplace_back("be-rendement", "pertes (" + pertes[0][3] + " kWh/an).");
        // Starts at 1 to leave out that opening row. The loss already carries its percent sign on
        // screen, whereas kWh has to be added to the energy.
        for (std::size_t i = 1; i < pertes.size(); ++i)
            attendus.emplace_back("be-rendement", "[" + pertes[i][0] + "], [" + pertes[i][1] + "], [" + pertes[i][2] + "], [" +
                                                      pertes[i][3] + " kWh]");
        // Les vérifications, dans le même ordre : marge et conclusion.
        const auto verifications = tableauEcran(resultat, "Les vérifications");
        ASSERT_EQ(verifications.size(), 6u);
        // Cell 3 is the margin and cell 4 the conclusion. Any wording other than exactly
        // "conforme" is expected in red.
        for (const auto& v : verifications)
            attendus.emplace_back("be-verifications", "[" + v[3] + "], " + (v[4] == "conforme" ? vert : rouge));
        // Les douze mois, quand ils sont servis.
        if (c.mois) {
            const auto mois = tableauEcran(resultat, "La production, mois par mois");
            // Guards the loop below, which reads twelve rows by index and relies on their running
            // from January to December.
            ASSERT_EQ(mois.size(), 12u);
            // Several months share an initial, so the letter alone does not identify a month; it
            // is the position in this string that ties it to a row of the screen.
            const char* const initiales = "JFMAMJJASOND";
            for (std::size_t m = 0; m < 12; ++m)
                attendus.emplace_back("be-rendement", "[*" + std::string(1, initiales[m]) + "* " + mois[m][2] + "]");
        }
        // Câbles (courant, longueur, chute, contrainte), protections, structure.
        // L'écran écrit une section entière sans décimale, le rapport avec une.
        for (const auto& l : tableauEcran(nomenclature, "Les câbles"))
            attendus.emplace_back("be-cables", "[" + l[0] + "], [" + l[1] + (l[1].find(',') == std::string::npos ? ",0" : "") +
                                                   " mm²], [" + l[2] + " A], [" + l[3] + " m], [" + l[4] + " %], [" +
                                                   (l[5] == "chute de tension" ? "chute" : l[5]) + "]");
        // The fragment stops just before the last cell, so label, quantity and rating are compared
        // here while the verdict is left to the templates.
        for (const auto& l : tableauEcran(nomenclature, "Les protections"))
            attendus.emplace_back("be-protections", "[" + l[0] + "], [" + l[1] + "], [" + l[2] + "], ");
        attendus.emplace_back("be-structure", "[Rail], [" + valeurEcran(nomenclature, "La structure", "Rail") + "]");

        // The fragments only have to appear somewhere in the block; their order is the business of
        // the templates. A block absent from the report gives an empty text through operator[], so
        // it fails here with an empty extract in the message.
        for (const auto& [brique, texte] : attendus)
            EXPECT_NE(rapport[brique].find(texte), std::string::npos) << c.nom << " / " << brique << " : « " << texte << " »\n"
                                                                      << rapport[brique];
    }
}

// Chaque étude donne un rapport que le compilateur livré accepte, tel que
// l'atelier l'assemble et l'exporte : une cellule non finie, un motif entre
// crochets ou une fenêtre vide ne doivent pas faire échouer l'export.
TEST(RapportPvChamp, ChaqueEtudeSeCompile) {
    essai::DossierEssai essai;
    fs::create_directories(essai.chemin());
    for (const auto& c : etudes()) {
        const auto etat = rapports::etatRapportPvChamp(*rapports::entreeRapportPvChamp(c.saisie, "16 décembre 2026"));
        const auto rapport = rapports::genererRapportTypst(etat.briques, nullptr, nullptr, etat.miseEnPage);
        // Study names contain spaces, accents and commas; the slug gives a name to use for the
        // source, the PDF and the optional copy.
        const auto nom = rapports::slugRapport(c.nom);
        const auto source = essai.chemin() / (nom + ".typ");
        const auto pdf = essai.chemin() / (nom + ".pdf");
        // The stream is a temporary, destroyed at the end of this statement: the file is flushed
        // and closed before the compiler opens it. A named stream would still be open at that
        // point.
        std::ofstream(source) << rapport.typ;
        const auto issue = rapports::executerProgramme(rapports::cheminTypstLivre(),
                                                       rapports::argumentsExport(source, pdf),
                                                       std::chrono::minutes(2));
        // Both the exit code and the presence of the PDF are checked, and the compiler's own
        // messages are shown on failure. Neither check stops the loop, so each study gets its
        // attempt.
        EXPECT_EQ(issue.code, 0) << c.nom << " : " << issue.erreurs;
        EXPECT_TRUE(fs::exists(pdf)) << c.nom;
        // Pour relecture à l'œil : MERIVO_GARDER_PDF=dossier garde chaque PDF.
        if (const char* garder = std::getenv("MERIVO_GARDER_PDF"); garder && fs::exists(pdf))
            fs::copy_file(pdf, fs::path(garder) / ("champ-" + nom + ".pdf"), fs::copy_options::overwrite_existing);
    }
}

// La fiche de partage de l'étude tenue par le cœur dit la même production
// que le rapport : ensoleillement, PR et production annuelle sortent de la
// même évaluation pour l'écran, la fiche et le PDF.
TEST(RapportPvChamp, LaFicheDePartageDitLaMemeProduction) {
    essai::DossierEssai essai;
    // Declared after the test folder, and so destroyed before it: the services are gone by the
    // time the object that holds their folder is released.
    Services services(essai.chemin() / "services");
    const auto s = champReference();
    // The sheet is built from the study held by the services, not from an argument, so the study
    // must be opened before sharing is requested. The same input s feeds the report below.
    services.etudes.pvChamp().ouvrir(s);
    const auto partage = partageEtudeTenue(services.etudes, "pv-champ", std::chrono::system_clock::now());
    ASSERT_TRUE(partage);
    // A reference into partage, which must stay alive until the comparisons are done.
    const auto& fiche = partage->demande.fiche["resultats"];
    std::map<std::string, std::string> rapport;
    for (const auto& b : rapports::briquesRapportPvChamp(*rapports::entreeRapportPvChamp(s, "16 décembre 2026")))
        rapport[b.id] = b.contenu;
    // The sheet holds raw numbers, so they are formatted here with the report's decimals: three
    // for the PR, none for the energies. The surrounding words and asterisks are part of the
    // search, which prevents a match with the same number elsewhere in the block.
    for (const auto& texte :
         {"PR réel : *" + formaterNombre(fiche["pr_reel"].get<double>(), 3) + "*",
          "Production annuelle : *" + formaterNombre(fiche["productible_annuel_kwh"].get<double>(), 0) + " kWh/an*",
          "Productible spécifique : *" + formaterNombre(fiche["productible_specifique_kwh_kwc"].get<double>(), 0) + " kWh/kWc/an*"})
        EXPECT_NE(rapport["be-rendement"].find(texte), std::string::npos) << texte << "\n" << rapport["be-rendement"];
}

}  // namespace
