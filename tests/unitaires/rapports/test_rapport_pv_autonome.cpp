// Rapport de l'installation autonome, brique par brique, contre ce qu'il doit
// écrire : chaque ligne hors tableau (textes fixes au caractère près, lignes
// vides comprises), et chaque tableau (colonnes, alignement, en-têtes, forme
// de chaque cellule, lignes présentes selon l'étude). Deux études : celle de
// référence, simulée heure par heure sur les heures de sa sous-préfecture, et
// une étude sans point, sans économie ni simulation. Puis les nombres clés du
// rapport contre ceux de l'écran, par le pont, sur la même étude tenue.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "commandes/services.h"
#include "commandes/table.h"
#include "essai/dossier_essai.h"
#include "pv/documents.h"
#include "rapports/compilation.h"
#include "rapports/minireseau.h"
#include "rapports/pv.h"
#include "resultats/vues_pv.h"

namespace {

namespace fs = std::filesystem;
using namespace merivo;
using ojson = nlohmann::ordered_json;

// ─── Lecture d'une brique ───────────────────────────────────────────────────
// Les lignes hors tableau, un tableau y tenant la ligne « #table » ; chaque
// tableau lu en colonnes, alignement, en-têtes et cellules.

struct TableLue {
    // Value of the columns member as written, without its trailing comma, or "?" when the table
    // has no such line.
    std::string colonnes;
    // Empty when the table has no align line, which differs from an empty text: the comparison
    // tells the two apart.
    std::optional<std::string> alignement;
    // Titles without their bold stars, so that the expected headers can be written as plain words.
    std::vector<std::string> entete;
    // One entry per source line between the header and the closing parenthesis; each row keeps its
    // own cell count, which comparer checks before reading it.
    std::vector<std::vector<std::string>> lignes;
};

// The two lists are tied by order: the k-th "#table" line in lignes stands for tables[k]. This is
// how a test checks both where a table sits in the text and what it holds.
struct BriqueLue {
    std::vector<std::string> lignes;
    std::vector<TableLue> tables;
};

// Blank lines are kept because the tests compare line by line. A final newline gives one more
// empty entry: "a\n" becomes {"a", ""}, and an empty text gives a single empty line, never an
// empty list.
std::vector<std::string> decouper(const std::string& texte) {
    std::vector<std::string> r;
    std::size_t debut = 0;
    for (;;) {
        const auto fin = texte.find('\n', debut);
        r.push_back(texte.substr(debut, fin == std::string::npos ? std::string::npos : fin - debut));
        if (fin == std::string::npos) return r;
        debut = fin + 1;
    }
}

// « [a], [b\]], [c], » → {a, b\], c} : le contenu de chaque crochet de premier
// niveau, les signes échappés laissés tels quels.
std::vector<std::string> cellules(const std::string& ligne) {
    // Depth starts again from zero on each call, so a cell has to open and close on the same
    // source line, with balanced brackets.
    std::vector<std::string> r;
    int profondeur = 0;
    std::string c;
    for (std::size_t i = 0; i < ligne.size(); ++i) {
        const char x = ligne[i];
        // An escaped sign is copied with its backslash and both are stepped over, so "\]" inside a
        // cell does not close it. A lone backslash at the end of the line fails the length test
        // and is treated as an ordinary character.
        if (x == '\\' && i + 1 < ligne.size()) {
            if (profondeur) c += ligne.substr(i, 2);
            ++i;
        } else if (x == '[') {
            // The test reads the depth before raising it: the outermost bracket is dropped, a
            // nested one is kept. "[#text[a]]" therefore gives the cell "#text[a]".
            if (profondeur++) c += x;
        } else if (x == ']') {
            // The depth is lowered first: still above zero, the bracket belongs to the cell; at
            // zero, the cell is complete. The exchange empties the buffer for the next one, and
            // "[]" gives an empty cell that still counts as a column.
            if (--profondeur) c += x;
            else r.push_back(std::exchange(c, {}));
        } else if (profondeur) {
            // Outside brackets, indentation and the commas between cells are dropped.
            c += x;
        }
    }
    return r;
}

// Relies on a fixed layout: "#table(" alone on its line, the columns member, an optional align
// member, one line of headers, one line per row, then ")" alone. Everything else is kept as an
// ordinary line, in order.
BriqueLue lire(const std::string& contenu) {
    BriqueLue b;
    const auto lignes = decouper(contenu);
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        // The match is on the whole line: an indented "#table(" or one followed by its arguments
        // stays in the text and then shows up as an unexpected line.
        if (lignes[i] != "#table(") {
            b.lignes.push_back(lignes[i]);
            continue;
        }
        TableLue t;
        std::size_t j = i + 1;
        // Reads a member at line j and moves past it only when its name matches. When align is
        // missing, j stays where it is and the same line is then read as the header.
        const auto membre = [&](const char* nom) -> std::optional<std::string> {
            const std::string tete = std::string("  ") + nom + ": ";
            if (j < lignes.size() && lignes[j].rfind(tete, 0) == 0) {
                auto v = lignes[j++].substr(tete.size());
                // The comma separates the member from the next argument and is not part of its
                // value: "(1fr, auto)," is returned as "(1fr, auto)".
                if (!v.empty() && v.back() == ',') v.pop_back();
                return v;
            }
            return std::nullopt;
        };
        // Columns must be asked for before align, since each call looks at the current line alone.
        // The fallback "?" equals no expected layout here, so a missing member ends in a failed
        // comparison.
        t.colonnes = membre("columns").value_or("?");
        t.alignement = membre("align");
        for (auto titre : cellules(lignes[j++])) {
            // "*Mois*" becomes "Mois". The length test keeps a title made of a single star from
            // being taken as both its opening and its closing mark.
            if (titre.size() >= 2 && titre.front() == '*' && titre.back() == '*') titre = titre.substr(1, titre.size() - 2);
            t.entete.push_back(titre);
        }
        // Stops at the closing line without consuming it. A line holding no bracket still counts
        // as a row, with zero cells, so it cannot slip past the row count.
        for (; j < lignes.size() && lignes[j] != ")"; ++j) t.lignes.push_back(cellules(lignes[j]));
        b.tables.push_back(std::move(t));
        // Added after the table is stored, so the marker and its table keep the same rank.
        b.lignes.push_back("#table");
        // j is on the closing parenthesis; the loop's own increment then moves to the line after
        // the table.
        i = j;
    }
    return b;
}

// ─── Ce qu'une brique doit être ─────────────────────────────────────────────
// Un motif est le texte attendu, au caractère près, où seuls ces jetons
// varient : « _ » l'espace insécable, {E} un entier écrit à la française,
// {D1} et {D2} un nombre à une ou deux décimales, {N} un nombre à 0 à 3
// décimales, {A} une année, {M} un nom de mois, {±} « + » ou « − », {*}
// n'importe quel texte.

std::regex motif(const std::string& m) {
    // One to three digits, then groups of a no-break space and three digits. The two bytes of that
    // space sit inside the group, so they repeat together. As the whole text must match, "7740000"
    // without separators is refused.
    static const std::string entier = "-?\\d{1,3}(?:\xC2\xA0\\d{3})*";
    // No token is the beginning of another, so their order does not matter. The sign token is an
    // alternation and not a character class because the typographic minus takes several bytes, and
    // a char regex sees bytes one at a time.
    static const std::vector<std::pair<std::string, std::string>> jetons{
        {"{E}", entier},
        {"{D1}", entier + ",\\d"},
        {"{D2}", entier + ",\\d\\d"},
        {"{N}", entier + "(?:,\\d{1,3})?"},
        {"{A}", "\\d{4}"},
        {"{M}", "(?:janvier|février|mars|avril|mai|juin|juillet|août|septembre|octobre|novembre|décembre)"},
        {"{*}", ".*"},
        {"{±}", "(?:\\+|−)"},
        {"_", "\xC2\xA0"},
    };
    std::string r;
    // Moves forward by a whole token or by one byte. Accented letters pass through byte by byte,
    // which is enough to match the same bytes in the report.
    for (std::size_t i = 0; i < m.size();) {
        bool jeton = false;
        for (const auto& [j, rx] : jetons)
            if (m.compare(i, j.size(), j) == 0) {
                // Inserted without escaping, since this text is already a regular expression.
                // "{D2}_kWh" thus becomes the two-decimal number, the no-break space, then the
                // letters kWh.
                r += rx;
                i += j.size();
                jeton = true;
                break;
            }
        if (jeton) continue;
        // Parentheses, dots, brackets and the other special signs of the expected text are made
        // literal; without this, "image(" would open a group. A brace that starts no token is
        // literal too, while an underscore cannot be, as it is a token.
        if (std::string_view("\\^$.|?*+()[]{}").find(m[i]) != std::string_view::npos) r += '\\';
        r += m[i++];
    }
    return std::regex(r);
}

// Columns, alignment and headers are compared as exact text; the tokens have a meaning in the row
// cells alone.
struct TableAttendue {
    std::string colonnes;
    std::optional<std::string> alignement;
    std::vector<std::string> entete;
    std::vector<std::vector<std::string>> lignes;  // motifs
};

struct BriqueAttendue {
    std::string id, titre;
    // The list has to hold one "#table" for each entry of tables, in the same order, and the blank
    // lines too.
    std::vector<std::string> lignes;  // motifs, toutes les lignes hors tableau
    std::vector<TableAttendue> tables;
};

// The ASSERT checks leave this function and not the test: a brick of the wrong shape stops its own
// comparison, and comparerTout goes on with the next one.
void comparer(const rapports::BriquePv& b, const BriqueAttendue& a) {
    // Adds the brick's id and its full text to each failure below, which would otherwise give a
    // line number with no context.
    SCOPED_TRACE(a.id + "\n" + b.contenu);
    EXPECT_EQ(b.titre, a.titre);
    const auto lue = lire(b.contenu);
    // Has to come before the loop, which indexes the lines read with the expected count.
    ASSERT_EQ(lue.lignes.size(), a.lignes.size());
    // regex_match needs the whole line to fit, so extra text before or after the expected words
    // fails as well.
    for (std::size_t i = 0; i < a.lignes.size(); ++i)
        EXPECT_TRUE(std::regex_match(lue.lignes[i], motif(a.lignes[i]))) << "ligne " << i << " : « " << lue.lignes[i]
                                                                          << " »\nattendue : « " << a.lignes[i] << " »";
    // Same guard as for the lines: the tables are then read by the expected index.
    ASSERT_EQ(lue.tables.size(), a.tables.size());
    for (std::size_t t = 0; t < a.tables.size(); ++t) {
        const auto& x = lue.tables[t];
        const auto& y = a.tables[t];
        EXPECT_EQ(x.colonnes, y.colonnes) << "tableau " << t;
        EXPECT_EQ(x.alignement, y.alignement) << "tableau " << t;
        EXPECT_EQ(x.entete, y.entete) << "tableau " << t;
        ASSERT_EQ(x.lignes.size(), y.lignes.size()) << "tableau " << t;
        for (std::size_t l = 0; l < y.lignes.size(); ++l) {
            // Checked row by row, since cellules gives as many cells as the line holds; without it
            // a short row would be read past its end.
            ASSERT_EQ(x.lignes[l].size(), y.lignes[l].size()) << "tableau " << t << ", ligne " << l;
            for (std::size_t c = 0; c < y.lignes[l].size(); ++c)
                EXPECT_TRUE(std::regex_match(x.lignes[l][c], motif(y.lignes[l][c])))
                    << "tableau " << t << ", ligne " << l << " : « " << x.lignes[l][c] << " », attendu « " << y.lignes[l][c] << " »";
        }
    }
}

// La page de garde : le sous-titre, les lignes du site (nom, et coordonnées
// quand un point est posé) et l'origine de l'ensoleillement changent seuls.
std::vector<std::string> couverture(const std::string& sousTitre, const std::vector<std::string>& site, const std::string& origine) {
    // Everything returned goes through motif later, so the three arguments may hold tokens, and
    // their dots, parentheses and quotes are taken literally.
    std::vector<std::string> l{"#v(3.2cm)",
                               "#align(center)[",
                               "  #text(size: 22pt, weight: \"bold\", fill: rgb(\"#1f3352\"))[Installation solaire autonome]",
                               "",
                               "  #v(0.5cm)",
                               "  #text(size: 13pt, fill: rgb(\"#475569\"))[" + sousTitre + "]",
                               "",
                               "  #v(0.9cm)",
                               "  #line(length: 38%, stroke: 0.8pt + rgb(\"#1f3352\"))",
                               "",
                               "  #v(0.9cm)"};
    // The site block brings its own blank lines, including the one that closes it, because its
    // length depends on whether a point is set: two lines without coordinates, five with them.
    l.insert(l.end(), site.begin(), site.end());
    // The literals are wrapped in std::string so that the braced list has a single element type;
    // the line built with the origin is already a string.
    for (const auto& x : {std::string("  #v(0.3cm)"), std::string("  #text(size: 10pt, fill: rgb(\"#64748b\"))[Établi le 16 décembre 2026]"),
                          std::string("]"), std::string("#v(1fr)"),
                          "#align(center)[#text(9pt, fill: rgb(\"#64748b\"))[" + origine + ", moteur Merivo-3]]",
                          std::string("#pagebreak()")})
        l.push_back(x);
    return l;
}

// Les blocs de figure : image à pleine largeur, légende, genre et supplément.
std::vector<std::string> figure(const std::string& fichier, const std::string& legende) {
    // Six lines, one per source line of the figure block. The file name is also a pattern, with
    // its dot escaped by motif.
    return {"#figure(", "  image(\"" + fichier + "\", width: 100%),", "  caption: [" + legende + "],", "  kind: image,",
            "  supplement: [Figure],", ")"};
}

// Keeps the order of the parts and adds no separator: blank lines between blocks must be given as
// parts, as the callers do with {""}.
std::vector<std::string> joindre(std::initializer_list<std::vector<std::string>> parties) {
    std::vector<std::string> r;
    for (const auto& p : parties) r.insert(r.end(), p.begin(), p.end());
    return r;
}

// Shared by both studies, as nothing but numbers changes. It holds one "#table", so the brick must
// come with exactly one table.
const std::vector<std::string> texteConsommation{
    "= La consommation", "",
    "Chaque appareil consomme à son moment d'usage : la journée de 7 h à 18 h, quand les",
    "panneaux produisent ; la soirée de 18 h à 23 h ; le jour et la nuit, réparti sur",
    "24 heures. Ce qui se consomme hors des heures de soleil passe par la batterie.", "", "#table", "",
    "Énergie du jour : {D2}_kWh, dont {D2}_kWh le soir et la nuit. Pointe appelée : {D2}_kW."};

// Le tableau des appareils : une ligne par appareil de l'étude.
TableAttendue tableConsommation(std::vector<std::vector<std::string>> appareils) {
    // The rows are expected in the order of the study. The energy cell is power times hours times
    // quantity: 15 W for 5 h on 6 lamps gives 450 Wh, written "0,45" in kWh.
    return {"(1fr, auto, auto, auto, auto, auto)",
            "(left, right, right, right, left, right)",
            {"Appareil", "Puissance, W", "Heures par jour", "Quantité", "Moment", "Énergie, kWh/j"},
            std::move(appareils)};
}

// Twelve rows that differ by the month name alone, so a missing, repeated or misplaced month
// fails. The gap must carry an explicit sign, plus included.
std::vector<std::vector<std::string>> moisEnTableau() {
    std::vector<std::vector<std::string>> r;
    for (const char* m : {"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre",
                          "novembre", "décembre"})
        r.push_back({m, "{D2}", "{E}", "{E}", "{±}{E}", "{E}_%"});
    return r;
}

// Les lignes hors tableau de l'installation : seules les deux énergies du
// jour changent d'une étude à l'autre.
std::vector<std::string> texteInstallation(const std::string& jour, const std::string& nuit) {
    // The two energies may be tokens or exact numbers: the reference study passes "{D2}", the
    // minimal one "1,80" and "1,11". The two "#table" lines call for two tables, the equipment
    // first and then the figures it yields.
    return {"= L'installation proposée", "",
            "Pour une consommation de " + jour + "_kWh par jour, dont " + nuit +
                "_kWh le soir et la nuit, l'installation proposée comprend :",
            "", "#table", "", "== Ce qu'elle donne", "", "#table"};
}

// Both arguments fill the detail column and change with the study; sizes are checked by their form
// and number of decimals, not by their value.
TableAttendue tableInstallation(const std::string& panneaux, const std::string& batterie) {
    return {"(auto, auto, 1fr)",
            "(left, right, left)",
            {"Élément", "Taille", "Détail"},
            {{"Champ photovoltaïque", "{D2}_kWc", panneaux},
             {"Batterie", "{D1}_kWh", batterie},
             {"Onduleur", "{D2}_kW", "puissance appelée par les appareils allumés ensemble"}}};
}

// Built once at start-up from moisEnTableau and shared by both studies. No alignment is expected
// for this table.
const TableAttendue tableMois{"(auto, 1fr, 1fr, 1fr, 1fr, 1fr)",
                              std::nullopt,
                              {"Mois", "Ensoleillement au plan, kWh/m²/j", "Production, kWh", "Besoin, kWh", "Écart, kWh",
                               "Couverture"},
                              moisEnTableau()};

// Starts with the blank line that follows the table, so texteMois can append it directly after the
// "#table" marker.
const std::vector<std::string> texteMoisFin{
    "", "Ensoleillement moyen de chaque mois : une année plus sombre que la moyenne produit moins.",
    "La simulation heure par heure le montre année après année."};

// Les lignes hors tableau des mois, pour une étude dont tous les mois sont
// couverts : le mois de dimensionnement et son ensoleillement changent seuls.
std::vector<std::string> texteMois(const std::string& mois, const std::string& hse) {
    // Adjacent literals join without a line break: the long sentence up to "plus ce" is one line
    // of the report and must stay one entry here. Cutting it to shorten the source would change
    // the line count and fail the comparison.
    return joindre({{"= L'énergie, mois par mois", "",
                     "Le champ est dimensionné sur le mois le moins ensoleillé, " + mois + " (" + hse +
                         "_kWh/m²/j au plan des panneaux). Le besoin est ce que les panneaux doivent produire : la "
                         "consommation, plus ce",
                     "que la batterie perd pour servir la nuit. Le solaire couvre tous les mois de l'année.", ""},
                    figure("pv-mois.svg", "Production des panneaux (barres) et besoin (trait), mois par mois ; en rouge, la "
                                          "part du besoin non couverte."),
                    {"", "#table"}, texteMoisFin});
}

// Three cells depend on the study; the others are fixed texts, so a change to the performance
// ratio, the inverter efficiency or the usage hours in the report has to be repeated here.
TableAttendue tableDonnees(const std::string& statutEnsoleillement, const std::string& plan, const std::string& batterie) {
    return {"(auto, auto, 1fr)",
            "(left, right, left)",
            {"Entrée", "Valeur", "Statut"},
            {{"Ensoleillement au plan", "{D2}_kWh/m²/j", statutEnsoleillement},
             {"Plan des panneaux", plan, "inclinaison et orientation déclarées"},
             {"Ratio de performance", "0,75", "tout compris, valeur du logiciel"},
             {"Batterie", batterie, "lithium : profondeur de décharge, rendement"},
             {"Onduleur", "95_%", "rendement, valeur du logiciel"},
             {"Moments d'usage", "7-18 h / 18-23 h", "journée / soirée, convention du logiciel"},
             {"Prix", "GNF", "indicatifs, modifiables à la saisie"}}};
}

// The origin shares its line with the sentence on declared data, hence the plain space after it.
// The date has to equal the one the tests give to entreeRapportPvAutonome.
std::vector<std::string> texteDonnees(const std::string& origine) {
    return {"= Données et hypothèses", "", origine + " La consommation et les prix sont déclarés ; ils engagent qui les saisit.",
            "", "#table", "", "Dossier établi le 16 décembre 2026. Dimensionnement énergétique de l'installation :",
            "câblage, protections et pose hors périmètre."};
}

// ─── Les études ─────────────────────────────────────────────────────────────

pv::SaisiePvAutonome saisieReference() {
    // Read from the source tree through the path set at build time, so the test does not depend on
    // the folder it is run from. The study itself is under the key "etude".
    std::ifstream f(fs::path(MERIVO_SOURCE_DIR) / "tests" / "etudes-reference" / "installation-domestique.json");
    return pv::saisiePvAutonomeDepuisJson(nlohmann::json::parse(f)["etude"]);
}

// Le pont du cœur, l'étude de référence ouverte et simulée une fois pour
// toutes les épreuves : la simulation que l'écran montre est celle que le
// rapport lit.
class RapportPvAutonomeReference : public ::testing::Test {
protected:
    // The order matters: commands are registered before one is called, the study is opened before
    // it is calculated, and the wait comes last so that the tests find the simulation in place.
    static void SetUpTestSuite() {
        services_ = new Services(fs::path(::testing::TempDir()) / "merivo-rapport-pv-autonome");
        table_ = new TableCommandes;
        enregistrerToutesLesCommandes(*table_, *services_);
        services_->etudes.pvAutonome().ouvrir(saisieReference());
        appeler("pv.calculer", {{"module", "pv-autonome"}});
        services_->etudes.pvAutonome().attendreRepos();
    }
    // The reverse order of creation: the table goes first because its commands were registered
    // with a reference to the services.
    static void TearDownTestSuite() {
        delete table_;
        delete services_;
    }
    // Sends the command as JSON text. A failed command is recorded as a failure and gives a null
    // value; EXPECT is used because ASSERT cannot leave a function that returns something.
    static ojson appeler(const std::string& commande, const ojson& args) {
        const auto r = table_->appeler(ojson{{"commande", commande}, {"args", args}}.dump(), {"main", origineApplication}, *services_);
        EXPECT_TRUE(r.contains("ok")) << commande << " : " << r.dump().substr(0, 400);
        return r.contains("ok") ? r["ok"] : ojson();
    }
    // Takes the snapshot held by the services and, when the simulation is missing, shows the
    // refusal reason. The date is fixed so that the cover and the closing lines can be compared
    // exactly.
    static rapports::EntreeRapportPvAutonome entreeReference() {
        const auto i = services_->etudes.pvAutonome().instantaneRapport();
        EXPECT_TRUE(i.simulation) << (i.refus ? *i.refus : "simulation absente");
        return *rapports::entreeRapportPvAutonome(i.saisie, i.simulation.get(), i.refus, "16 décembre 2026");
    }
    // Shared by the tests of the suite, so none should alter the open study; they change copies of
    // the report input instead.
    static Services* services_;
    static TableCommandes* table_;
};
Services* RapportPvAutonomeReference::services_ = nullptr;
TableCommandes* RapportPvAutonomeReference::table_ = nullptr;

// The reference points into the vector received. With a temporary vector it lasts until the end of
// the full expression, so callers copy the text out in the same statement.
const rapports::BriquePv& brique(const std::vector<rapports::BriquePv>& b, const std::string& id) {
    for (const auto& x : b)
        if (x.id == id) return x;
    // A missing brick leaves nothing to refer to; the exception ends the test and names the id.
    throw std::runtime_error("brique absente : " + id);
}

// Compares the list of ids first, order included, then the contents of the bricks found. A missing
// brick therefore gives one clear failure on the list, without brique throwing, and the others are
// still checked.
void comparerTout(const std::vector<rapports::BriquePv>& briques, const std::vector<BriqueAttendue>& attendues) {
    std::vector<std::string> ids, idsAttendus;
    for (const auto& b : briques) ids.push_back(b.id);
    for (const auto& a : attendues) idsAttendus.push_back(a.id);
    EXPECT_EQ(ids, idsAttendus);
    for (const auto& a : attendues)
        if (std::find(ids.begin(), ids.end(), a.id) != ids.end()) comparer(brique(briques, a.id), a);
}

// L'étude de référence : un point, une sous-préfecture calée, l'économie et la
// simulation heure par heure sur les heures (modélisées) de la base.
TEST_F(RapportPvAutonomeReference, ChaqueBriqueDeLEtudeDeReference) {
    const auto e = entreeReference();
    // The simulation brick and three of the four figures expected below depend on it; stopping
    // here avoids a long run of failures with the same cause.
    ASSERT_TRUE(e.simulation);
    // Cells that follow from the input or fixed prices are exact, for instance 150 W for 10 h
    // giving "1,50"; results of sizing and simulation are checked by form. Underscores inside
    // prices are the no-break spaces between thousands, and the hyphens of the calibration label
    // are expected with their escaping backslash.
    const std::vector<BriqueAttendue> attendues{
        {"pa-couverture",
         "Page de garde",
         couverture("Dimensionnement et simulation heure par heure",
                    {"  #text(size: 14pt)[Maison à Kindia Centre]", "", "  #v(0.15cm)",
                     "  #text(size: 10.5pt, fill: rgb(\"#475569\"))[9,8607° N, 12,6894° O]", ""},
                    "Ensoleillement calé au site"),
         {}},
        {"pa-installation",
         "L'installation proposée",
         texteInstallation("{D2}", "{D2}"),
         {tableInstallation("{E} panneaux de 550 Wc", "lithium, 2 jours d'autonomie sans soleil"),
          {"(1fr, auto)",
           std::nullopt,
           {"Grandeur", "Valeur"},
           {{"Consommation", "{E}_kWh/an"},
            {"Production annuelle des panneaux", "{E}_kWh/an"},
            {"Taux d'autonomie, bilan mensuel", "{E}_%"},
            {"Énergie servie, simulation heure par heure", "{D1}_%"},
            {"Heures sans courant, simulation", "{N} h par an"},
            {"Coût d'installation estimé", "{E}_GNF"},
            {"Temps de retour", "{D1} ans"}}}}},
        {"pa-consommation",
         "La consommation",
         texteConsommation,
         {tableConsommation({{"Éclairage", "15", "5,0", "6", "soirée", "0,45"},
            {"Réfrigérateur", "150", "10,0", "1", "jour et nuit", "1,50"},
            {"Télévision", "80", "4,0", "1", "soirée", "0,32"},
            {"Ventilateur", "50", "8,0", "2", "journée", "0,80"}})}},
        {"pa-mois",
         "L'énergie, mois par mois",
         texteMois("{M}", "{D2}"),
         {tableMois}},
        {"pa-simulation",
         "Simulation heure par heure",
         joindre({{"#block(breakable: false)[", "= Simulation heure par heure", "",
                   "Le bilan mensuel compare des moyennes. La simulation rejoue l'installation proposée",
                   "heure par heure sur chaque année d'ensoleillement modélisé du site, avec la consommation",
                   "placée à son moment d'usage : elle voit la nuit, et les jours sans soleil qui se", "suivent.", "", "#table",
                   "]", ""},
                  figure("pv-annees.svg", "Heures sans courant, année par année ; en rouge, l'année la plus difficile ({A})."),
                  {""},
                  figure("pv-carte.svg", "Énergie non servie selon le mois (lignes) et l'heure (colonnes), en moyenne par an ; "
                                         "plus la teinte est forte, plus il manque."),
                  {""},
                  figure("pv-semaine.svg", "La semaine la plus difficile, à partir du {E} {M} {A} : production, consommation et "
                                           "énergie non servie (haut), charge de la batterie (bas).")}),
         {{"(auto, auto, 1fr)",
           "(left, right, left)",
           {"Grandeur", "Valeur", "Précision"},
           {{"Années simulées", "2001 à 2025", "25 années d'heures modélisées"},
            {"Énergie servie", "{D1}_%", "bilan mensuel : {E}_%"},
            {"Énergie non servie", "{N}_kWh/an", "{N}_% de la consommation"},
            {"Heures sans courant", "{N} h par an", "en {E} coupures par an"},
            {"Plus longue coupure", "{E} h", "à partir du {E} {M} {A}, {E} h"},
            {"Année la plus difficile", "{A}", "{E} h sans courant"},
            {"Batterie, jours où elle se vide", "{N} par an", "capacité utile {D1}_kWh"},
            {"Batterie, charge moyenne", "{E}_%", ""},
            {"Production perdue", "{E}_kWh/an", "batterie pleine, rien ne consomme"}}}}},
        {"pa-economie",
         "L'économie",
         {"#block(breakable: false)[", "= L'économie", "",
          "Les économies ne comptent que l'énergie couverte par le solaire, au prix de l'énergie", "qu'elle évite.", "", "#table",
          "]", "", "== Prix retenus", "", "#table"},
         {{"(1fr, auto)",
           std::nullopt,
           {"Grandeur", "Valeur"},
           {{"Coût d'installation estimé", "{E}_GNF"}, {"Économies annuelles", "{E}_GNF/an"}, {"Temps de retour", "{D1} ans"}}},
          {"(1fr, auto)",
           std::nullopt,
           {"Poste", "Prix"},
           {{"Champ installé", "7_740_000_GNF/kWc"},
            {"Batterie", "3_440_000_GNF/kWh"},
            {"Onduleur", "2_580_000_GNF/kW"},
            {"Énergie évitée", "3_440_GNF/kWh"}}}}},
        {"pa-donnees",
         "Données et hypothèses",
         texteDonnees("L'ensoleillement provient de la base des sous-préfectures intégrée au logiciel (Kindia Centre, "
                      "préfecture de Kindia), calé sur les stations au sol de la sous-région."),
         {tableDonnees("base des sous-préfectures (Kindia Centre), calé, calage-guinee-v3 (2026\\-09\\-12)", "15° / 0°",
                       "80_% / 90_%")}},
    };
    comparerTout(rapports::briquesRapportPvAutonome(e), attendues);

    // Les quatre figures ; les barres des 25 années portent une étiquette une
    // année sur trois dès la première, et chacune son infobulle « année : heures h ».
    const auto images = rapports::imagesRapportPvAutonome(e);
    // Names are gathered and compared in order, since the yearly chart is then picked by its
    // position.
    std::vector<std::string> noms;
    for (const auto& i : images) noms.push_back(i.nom);
    // ASSERT and not EXPECT, because images[1] is read just after.
    ASSERT_EQ(noms, (std::vector<std::string>{"pv-mois.svg", "pv-annees.svg", "pv-carte.svg", "pv-semaine.svg"}));
    const auto& annees = images[1].svg;
    std::vector<std::string> etiquettes;
    // The first expression captures the year written in a text element, the second finds the
    // tooltips. Both are named variables because the iterators below keep a pointer to their
    // expression.
    const std::regex etiquette(">(\\d{4})</text>"), infobulle("<title>\\d{4} : \\d+ h</title>");
    // Group 1 holds the year without the surrounding markup.
    for (std::sregex_iterator i(annees.begin(), annees.end(), etiquette), fin; i != fin; ++i) etiquettes.push_back((*i)[1]);
    // Every third year from the first: 25 years give ranks 0, 3, up to 24, which makes nine labels
    // and lets the last year have one.
    EXPECT_EQ(etiquettes, (std::vector<std::string>{"2001", "2004", "2007", "2010", "2013", "2016", "2019", "2022", "2025"}));
    // Counts the matches from the first to the end iterator: one tooltip per simulated year, 2001
    // to 2025.
    EXPECT_EQ(std::distance(std::sregex_iterator(annees.begin(), annees.end(), infobulle), std::sregex_iterator()), 25);
}

// Sans point ni sous-préfecture (une ressource tenue seule), sans économie et
// sans simulation : la page de garde sans coordonnées, six briques, le motif
// du refus, et la seule figure du bilan mensuel. Puis les phrases qui
// dépendent des mois en déficit et d'un retour jamais atteint.
TEST(RapportPvAutonomeMinimal, SansPointSansEconomieSansSimulation) {
    // Starts from the default input, whose two appliances give the exact numbers expected below.
    auto s = pv::saisiePvAutonomeParDefaut();
    // Twelve equal months: no month is darker than another, and the report is expected to name the
    // first, "janvier", with "4,50".
    s.ressource = pv::RessourcePv{std::vector<double>(12, 4.5), std::nullopt, "brut", {}, {}};
    // The null pointer stands for the absent simulation. The stars in the reason are there on
    // purpose: they mark bold text in Typst, so the report must escape them.
    auto e = *rapports::entreeRapportPvAutonome(s, nullptr, "capsule *absente*", "16 décembre 2026");
    // Removed before the bricks are made: "pa-economie" must then disappear, along with the cost
    // and payback rows of the installation table.
    e.resultat.economie.reset();
    // The numbers can be redone by hand: 0,30 + 1,50 = 1,80 kWh a day, times 365 = 657 kWh a year.
    // Outside 7 h to 18 h there is all of the evening lighting, 0,30, plus 13 of the
    // refrigerator's 24 hours, 1,50 × 13/24 = 0,8125; the sum 1,1125 is written "1,11".
    const std::vector<BriqueAttendue> attendues{
        {"pa-couverture",
         "Page de garde",
         couverture("Dimensionnement", {"  #text(size: 14pt)[Site sans nom]", ""}, "Ensoleillement au site, données brutes"),
         {}},
        {"pa-installation",
         "L'installation proposée",
         texteInstallation("1,80", "1,11"),
         {tableInstallation("2 panneaux de 550 Wc", "lithium, 1 jour d'autonomie sans soleil"),
          {"(1fr, auto)",
           std::nullopt,
           {"Grandeur", "Valeur"},
           {{"Consommation", "657_kWh/an"},
            {"Production annuelle des panneaux", "{E}_kWh/an"},
            {"Taux d'autonomie, bilan mensuel", "100_%"}}}}},
        {"pa-consommation",
         "La consommation",
         texteConsommation,
         {tableConsommation({{"Éclairage", "15", "5,0", "4", "soirée", "0,30"}, {"Réfrigérateur", "150", "10,0", "1", "jour et nuit", "1,50"}})}},
        {"pa-mois",
         "L'énergie, mois par mois",
         texteMois("janvier", "4,50"),
         {tableMois}},
        {"pa-simulation",
         "Simulation heure par heure",
         {"= Simulation heure par heure", "",
          "La simulation heure par heure n'a pas pu être faite : capsule \\*absente\\*. Le dimensionnement repose sur le seul "
          "bilan mensuel."},
         {}},
        {"pa-donnees",
         "Données et hypothèses",
         texteDonnees("L'ensoleillement est servi au point par le référentiel MERIVO-3, en données brutes, sans calage au sol."),
         {tableDonnees("servi au point, données brutes", "10° / 0°", "80_% / 90_%")}},
    };
    comparerTout(rapports::briquesRapportPvAutonome(e), attendues);
    const auto images = rapports::imagesRapportPvAutonome(e);
    // Without a simulation the three charts drawn from it have no data. The check stops the test
    // before images[0] is read from an empty list.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].nom, "pv-mois.svg");

    // L'état que l'atelier ouvre, assemblé comme il l'assemble, se compile.
    const auto etat = rapports::etatRapportPvAutonome(e);
    // Goes from bricks to one Typst source, so the compilation below also tests what the text
    // comparison cannot: that the markup is valid as a whole.
    const auto typ = rapports::genererRapportTypst(etat.briques, nullptr, nullptr, etat.miseEnPage);
    // The source and the images go into the same folder because the figures call their files by
    // bare name, such as "pv-mois.svg".
    essai::DossierEssai dossier;
    dossier.ecrire("rapport.typ", typ.typ);
    for (const auto& im : etat.images) {
        // The images are carried as base64 in the state. The string is built from a pair of
        // iterators, so its length does not depend on the bytes it holds.
        const auto octets = rapports::base64VersOctets(im.base64);
        dossier.ecrire(im.nom, std::string(octets.begin(), octets.end()));
    }
    const auto pdf = dossier / "installation-autonome.pdf";
    // The root is set to the test folder, which is the one holding the source and its images; the
    // PDF is written there too.
    const auto issue = rapports::executerProgramme(
        rapports::cheminTypstLivre(), {"compile", "--root", dossier.chemin().string(), (dossier / "rapport.typ").string(), pdf.string()},
        std::chrono::minutes(2));
    // The compiler's own error text is shown on failure. EXPECT lets the sentence checks that
    // follow run even when the compilation fails.
    EXPECT_EQ(issue.code, 0) << issue.erreurs;
    EXPECT_TRUE(fs::exists(pdf));
    // Pour relecture à l'œil : MERIVO_GARDER_PDF=dossier garde le PDF.
    if (const char* garder = std::getenv("MERIVO_GARDER_PDF"); garder && fs::exists(pdf))
        fs::copy_file(pdf, fs::path(garder) / "installation-autonome-minimale.pdf", fs::copy_options::overwrite_existing);

    // Les lignes qui suivent l'étude : mois en déficit, refus sans motif,
    // retour jamais atteint (la ligne du retour quitte « Ce qu'elle donne »).
    const std::pair<std::vector<int>, std::string> deficits[] = {
        {{}, "Le solaire couvre tous les mois de l'année."},
        {{7}, "Un mois manque d'énergie : août."},
        {{5, 6, 7}, "3 mois manquent d'énergie : juin, juillet, août."},
    };
    // Month indexes start at zero: 7 is "août", and 5, 6, 7 are "juin", "juillet", "août". The
    // three cases cover the three wordings: no month, one month in the singular, several with
    // their count.
    for (const auto& [mois, phrase] : deficits) {
        // A fresh copy for each case, so that the shortages of one do not add to the next.
        auto x = e;
        // A coverage of 0.8 is below full coverage, which is what makes the month count as short.
        for (int m : mois) x.resultat.parMois[m].couverture = 0.8;
        // auto copies the text out of the temporary list of bricks before that list is destroyed.
        const auto texte = brique(rapports::briquesRapportPvAutonome(x), "pa-mois").contenu;
        // The end of the previous sentence and the newline are part of the search: the phrase must
        // follow it directly and end its line, with nothing added after the last month.
        EXPECT_NE(texte.find("que la batterie perd pour servir la nuit. " + phrase + "\n"), std::string::npos) << texte;
    }
    // Without a reason, the sentence must close right after "faite", with no colon left hanging;
    // with one, the expected text above reads "faite : capsule".
    auto sansMotif = e;
    sansMotif.simulationAbsente.reset();
    EXPECT_NE(brique(rapports::briquesRapportPvAutonome(sansMotif), "pa-simulation")
                  .contenu.find("n'a pas pu être faite. Le dimensionnement"),
              std::string::npos);
    // Built again from the input, because the economy was removed from e. No refusal reason is
    // given this time.
    auto jamais = *rapports::entreeRapportPvAutonome(s, nullptr, std::nullopt, "16 décembre 2026");
    // Guards the two assignments below, which write through the optional.
    ASSERT_TRUE(jamais.resultat.economie);
    // Savings and payback are set together to stay consistent: a cost that nothing pays back has
    // an infinite return time.
    jamais.resultat.economie->economiesAnnuellesUsd = 0;
    jamais.resultat.economie->tempsRetourAns = INFINITY;
    const auto b = rapports::briquesRapportPvAutonome(jamais);
    // The second table of the brick, the one under "Ce qu'elle donne"; at() throws if the brick
    // holds fewer tables.
    const auto donne = lire(brique(b, "pa-installation").contenu).tables.at(1);
    // In the reference study the payback row comes after the cost, so finding the cost in last
    // place proves that the row is gone.
    EXPECT_EQ(donne.lignes.back().front(), "Coût d'installation estimé");
    // The economy table treats the same case differently: it keeps the row and replaces the number
    // with words.
    EXPECT_EQ(lire(brique(b, "pa-economie").contenu).tables.at(0).lignes.back(),
              (std::vector<std::string>{"Temps de retour", "non atteint"}));
}

// ─── Le rapport et l'écran disent les mêmes nombres ─────────────────────────
// Par le pont, sur l'étude tenue : les rubriques que la page dessine
// (`pv.vue`) et le rapport que l'atelier ouvre (`rapport.ouvrir`).

// La valeur d'une ligne de l'écran, par son libellé.
std::string valeurEcran(const ojson& vue, const std::string& libelle) {
    // Goes through sections, blocks and lines in screen order and returns the first line with this
    // label; blocks of another type, such as tables, are passed over.
    for (const auto& r : vue["rubriques"])
        for (const auto& b : r["blocs"])
            if (b["type"] == "definitions")
                for (const auto& l : b["lignes"])
                    if (l["libelle"] == libelle) return l["valeur"].get<std::string>();
    // The failure is recorded here and the search result is only a placeholder. celluleRapport
    // returns the same "?", so a label missing on both sides would compare equal, but the test has
    // already failed twice.
    ADD_FAILURE() << "ligne absente de l'écran : " << libelle;
    return "?";
}

// La cellule d'un tableau du rapport, par le libellé de sa ligne.
std::string celluleRapport(const BriqueLue& b, const std::string& libelle, std::size_t colonne = 1) {
    // Column 0 is the label, 1 the value and 2 the remark. A row with the right label but too few
    // cells is skipped and the search goes on in the next tables.
    for (const auto& t : b.tables)
        for (const auto& l : t.lignes)
            if (!l.empty() && l[0] == libelle && colonne < l.size()) return l[colonne];
    ADD_FAILURE() << "ligne absente du rapport : " << libelle;
    return "?";
}

// Le nombre en tête d'un texte (« 3,07 kWh/j » → « 3,07 »).
std::string nombreEnTete(const std::string& texte) {
    // Anchored at the start, so a number further on is not picked up. The groups with a no-break
    // space matter: without them "1 234,5 h" would be cut down to "1".
    std::smatch m;
    return std::regex_search(texte, m, std::regex("^-?\\d{1,3}(?:\xC2\xA0\\d{3})*(?:,\\d+)?")) ? m.str() : "?";
}

TEST_F(RapportPvAutonomeReference, LesNombresDuRapportSontCeuxDeLEcran) {
    // Views and bricks are stored by name so that the table of pairs below can refer to them.
    std::map<std::string, ojson> vues;
    for (const char* v : {"consommation", "resultat", "simulation"})
        vues[v] = appeler("pv.vue", {{"module", "pv-autonome"}, {"vue", v}});
    const auto etat = appeler("rapport.ouvrir", {{"module", "pv-autonome"}});
    std::map<std::string, BriqueLue> rapport;
    // Parsed with the same reader as the brick tests, so cells and lines follow the same rules in
    // both.
    for (const auto& b : etat["briques"]) rapport[b["id"].get<std::string>()] = lire(b["contenu"].get<std::string>());

    // Même texte des deux côtés : {vue, libellé à l'écran, brique, libellé au rapport}.
    const std::tuple<const char*, const char*, const char*, const char*> memes[] = {
        {"resultat", "Champ photovoltaïque", "pa-installation", "Champ photovoltaïque"},
        {"resultat", "Batterie", "pa-installation", "Batterie"},
        {"resultat", "Onduleur", "pa-installation", "Onduleur"},
        {"resultat", "Consommation annuelle", "pa-installation", "Consommation"},
        {"resultat", "Production annuelle", "pa-installation", "Production annuelle des panneaux"},
        {"resultat", "Taux d'autonomie", "pa-installation", "Taux d'autonomie, bilan mensuel"},
        {"resultat", "Coût de l'installation", "pa-installation", "Coût d'installation estimé"},
        {"resultat", "Temps de retour", "pa-installation", "Temps de retour"},
        {"resultat", "Coût de l'installation", "pa-economie", "Coût d'installation estimé"},
        {"resultat", "Économies annuelles", "pa-economie", "Économies annuelles"},
        {"resultat", "Temps de retour", "pa-economie", "Temps de retour"},
        {"simulation", "Énergie servie", "pa-installation", "Énergie servie, simulation heure par heure"},
        {"simulation", "Années simulées", "pa-simulation", "Années simulées"},
        {"simulation", "Énergie servie", "pa-simulation", "Énergie servie"},
        {"simulation", "Énergie non servie", "pa-simulation", "Énergie non servie"},
        {"simulation", "Plus longue coupure", "pa-simulation", "Plus longue coupure"},
        {"simulation", "Année la plus difficile", "pa-simulation", "Année la plus difficile"},
        {"simulation", "Jours à vide", "pa-simulation", "Batterie, jours où elle se vide"},
        {"simulation", "État de charge moyen", "pa-simulation", "Batterie, charge moyenne"},
        {"simulation", "Production perdue", "pa-simulation", "Production perdue"},
    };
    // Looking up an absent brick creates an empty one, in which celluleRapport finds no row and
    // reports the label. The whole text is compared, so rounding, separators and unit have to
    // agree.
    for (const auto& [vue, ecran, id, ligne] : memes)
        EXPECT_EQ(celluleRapport(rapport[id], ligne), valeurEcran(vues[vue], ecran)) << id << " / " << ligne;

    // Même nombre, écrit autrement : l'unité ou l'espace changent, pas le chiffre.
    const auto& conso = vues["consommation"];
    // Kept as text and not converted to numbers: "3,07" on one side and "3,1" on the other must
    // fail.
    const auto energie = nombreEnTete(valeurEcran(conso, "Énergie du jour")), nuit = nombreEnTete(valeurEcran(conso, "Dont soirée et nuit"));
    const auto nbsp = std::string("\u00a0");
    EXPECT_EQ(rapport["pa-installation"].lignes.at(2), "Pour une consommation de " + energie + nbsp + "kWh par jour, dont " + nuit +
                                                           nbsp + "kWh le soir et la nuit, l'installation proposée comprend :");
    // The sentence is the last line of the brick, after the table. The peak is taken from the
    // screen with its unit, so here the space before the unit has to be the same on both sides.
    EXPECT_EQ(rapport["pa-consommation"].lignes.back(), "Énergie du jour : " + energie + nbsp + "kWh, dont " + nuit + nbsp +
                                                            "kWh le soir et la nuit. Pointe appelée : " +
                                                            valeurEcran(conso, "Pointe appelée") + ".");
    // Taken once from the screen and looked for in two bricks, whose rows have different labels
    // but must show the same number.
    const auto heures = nombreEnTete(valeurEcran(vues["simulation"], "Heures sans courant"));
    EXPECT_EQ(celluleRapport(rapport["pa-simulation"], "Heures sans courant"), heures + " h par an");
    EXPECT_EQ(celluleRapport(rapport["pa-installation"], "Heures sans courant, simulation"), heures + " h par an");
    // Reads the third column, where the useful capacity is given as a remark beside the number of
    // days.
    EXPECT_EQ(celluleRapport(rapport["pa-simulation"], "Batterie, jours où elle se vide", 2),
              "capacité utile " + valeurEcran(vues["simulation"], "Capacité utile"));
    // L'énergie de chaque appareil et le tableau des mois, cellule par cellule.
    const auto& appareils = rapport["pa-consommation"].tables.at(0).lignes;
    // Both lists follow the order of the appliances and are matched by index, hence the size check
    // first.
    ASSERT_EQ(appareils.size(), conso["energies"].size());
    for (std::size_t i = 0; i < appareils.size(); ++i)
        EXPECT_EQ(appareils[i].back(), nombreEnTete(conso["energies"][i].get<std::string>()));
    // Points into vues, which is not changed after this. The search does not stop at the first
    // table: if the view held several, the last would be kept.
    const ojson* tableauMois = nullptr;
    for (const auto& r : vues["resultat"]["rubriques"])
        for (const auto& b : r["blocs"])
            if (b["type"] == "tableau") tableauMois = &b;
    // The pointer is dereferenced just after, so a view without a table has to stop the test here.
    ASSERT_TRUE(tableauMois);
    const auto& mois = rapport["pa-mois"].tables.at(0).lignes;
    // The loop runs on the report's rows and indexes those of the screen, so both must have the
    // same length.
    ASSERT_EQ(mois.size(), (*tableauMois)["lignes"].size());
    for (std::size_t m = 0; m < mois.size(); ++m) {
        const auto& ecran = (*tableauMois)["lignes"][m]["cellules"];
        // The screen table has no sunshine column, so that cell is filled from the report itself.
        // Screen cells 1 to 4 then line up with report columns 2 to 5, and the row can be compared
        // in one go.
        const std::vector<std::string> attendu{ecran[0]["texte"], mois[m][1], ecran[1]["texte"], ecran[2]["texte"],
                                               ecran[3]["texte"], ecran[4]["texte"]};
        EXPECT_EQ(mois[m], attendu) << "mois " << m;
    }

    // Simulée sur les heures de la base intégrée : l'écran ne les dit pas
    // réelles non plus.
    EXPECT_NE(vues["simulation"].dump().find("25 années d'ensoleillement modélisé, heure par heure."), std::string::npos);
    // The whole serialised view is searched, titles and notes included, and the short stem also
    // catches "réelle" and "réelles".
    EXPECT_EQ(vues["simulation"].dump().find("réel"), std::string::npos);
}

// Les heures servies au point gardent les mots « réel » et « réelles » ; celles
// de la base intégrée se disent modélisées, à l'écran comme au rapport.
TEST_F(RapportPvAutonomeReference, HeuresDeLaBaseDitesModelisees) {
    auto e = entreeReference();
    ASSERT_TRUE(e.simulation);
    const auto tenue = services_->etudes.pvAutonome().simulationTenue();
    // Dereferenced below, both for its flag and for its result.
    ASSERT_TRUE(tenue);
    EXPECT_TRUE(tenue->heuresDeLaBase);
    // Each case gives the flag, two fragments expected in the report and one expected in the note
    // on screen. The second case plays hours served at the point, using the same simulated
    // figures.
    const std::tuple<bool, const char*, const char*, const char*> cas[] = {
        {true, "années d'heures modélisées", "année d'ensoleillement modélisé du site", "années d'ensoleillement modélisé,"},
        {false, "années d'heures réelles", "année d'ensoleillement réel du site", "années d'ensoleillement réel,"},
    };
    for (const auto& [base, precision, phrase, note] : cas) {
        auto x = e;
        // The report gets no flag: its wording follows from the presence of a sub-prefecture, so
        // removing it is how the other case is produced.
        if (!base) x.sousPrefecture.reset();
        const auto texte = brique(rapports::briquesRapportPvAutonome(x), "pa-simulation").contenu;
        EXPECT_NE(texte.find(precision), std::string::npos) << texte;
        EXPECT_NE(texte.find(phrase), std::string::npos) << texte;
        // The view takes the origin of the hours as its last field, unlike the report; the other
        // values stay the same in both cases, so the wording can change for that reason alone.
        const auto vue = resultats::vueSimulationPvAutonome({*tenue->resultat, 1, 1, 0.8, base});
        // The first section is read right after, so an empty view has to stop the test.
        ASSERT_FALSE(vue.empty());
        EXPECT_EQ(vue[0].detail.find(base ? "ensoleillement modélisé du site" : "ensoleillement réel du site") != std::string::npos,
                  true)
            << vue[0].detail;
        // The simulated period is expected as the first line of the first block. A block of
        // another type makes std::get throw, which fails the test.
        const auto& periode = std::get<resultats::Definitions>(vue[0].blocs.at(0)).lignes.at(0);
        EXPECT_NE(periode.note.find(note), std::string::npos) << periode.note;
    }
}

}  // namespace
