/*
 * Carries a report's state from its default list of blocks to one Typst source, and to and from
 * its stored JSON form. assemblerTypst brings the parts together: it takes each active block's
 * text from typstBrique and puts the result of preambuleRapport in front. The reader keeps section
 * keys as it finds them, old ones included, so a state read from a file still has to go through
 * migrerEtatRapport before its generated blocks match sectionsRapport. The functions work on their
 * arguments alone and keep nothing between calls.
 */
#include "rapports/rapport.h"

#include <algorithm>
#include <stdexcept>

#include "commun/erreurs.h"
#include "commun/lecteur_json.h"
#include "images/donnees.h"
#include "texte/nombre_js.h"

namespace merivo::rapports {

namespace {

// An empty text counts as blank too, since all_of holds over nothing. Only these four ASCII
// characters are tested, so a text made of one no-break space is not blank.
bool estBlanc(std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

bool estSectionConnue(std::string_view cle) {
    return std::any_of(std::begin(sectionsRapport), std::end(sectionsRapport),
                       [&](const SectionRapport& s) { return cle == s.cle; });
}

// Each default block takes its section key as its id as well. migrerEtatRapport depends on this:
// it finds the missing sections by comparing ids.
std::vector<BriqueRapport> briquesParDefaut() {
    std::vector<BriqueRapport> briques;
    // The values are given by position and must follow the field order of BriqueRapport: id,
    // nature, cle, actif, source, mode, titre, contenu.
    for (const auto& s : sectionsRapport) briques.push_back({s.cle, "generee", s.cle, true, "auto", "simple", s.titre, ""});
    return briques;
}

EtatRapport etatRapportInitial() { return {briquesParDefaut(), miseEnPageParDefaut, {}}; }

// Works in two passes: the first filters the existing blocks and keeps their order, the second
// appends the sections that are missing. Run again on its own result it returns nothing, because
// the kept blocks are then free or known and each default id is present.
std::optional<EtatRapport> migrerEtatRapport(const EtatRapport& etat) {
    bool change = false;
    std::vector<BriqueRapport> gardees;
    for (const auto& b : etat.briques) {
        // A free block passes whatever its key. A generated block without a key is handled like
        // one whose key is unknown.
        if (b.nature == "libre" || (b.cle && estSectionConnue(*b.cle))) {
            gardees.push_back(b);
            continue;
        }
        change = true;
        // Un texte figé d'une ancienne section est le travail de
        // l'utilisateur : il reste, en bloc libre. Un texte « auto » n'avait
        // rien à lui : il n'a plus de gabarit pour s'écrire.
        if (b.source == "figee") {
            // Only the nature and the key change: id, title, mode, content and the active flag
            // stay, so the block prints the same text at the same place.
            auto libre = b;
            libre.nature = "libre";
            libre.cle.reset();
            gardees.push_back(std::move(libre));
        }
    }
    for (auto& d : briquesParDefaut()) {
        // Presence is judged by id, not by key, so a free block that bears the id "titre" also
        // stands for that section and no second one is added.
        const bool present =
            std::any_of(gardees.begin(), gardees.end(), [&](const BriqueRapport& b) { return b.id == d.id; });
        if (!present) {
            gardees.push_back(std::move(d));
            change = true;
        }
    }
    if (!change) return std::nullopt;
    return EtatRapport{std::move(gardees), etat.miseEnPage, etat.images};
}

// The doubled backslashes reach Typst as they are, and its own string syntax then reduces them to
// one for the regex. The inner loop is a binary search for the longest run of graphemes that fits.
// The midpoint is rounded up: with n = 1 and haut = 2 it tries 2, whereas rounding down would try
// 1 again and never end. Since n starts at 1, each line takes at least one grapheme, even in a
// cell too narrow for it, so the outer loop moves forward.
std::string_view reglesCoupure() {
    // Typst coupe une ligne après la barre d'une unité collée (« kWh/ » puis
    // « an ») et laisse un mot sans coupure possible passer par-dessus la
    // colonne voisine. Ces règles y pourvoient à la mise en page, sans rien
    // insérer dans le texte : le PDF garde les mots tels qu'écrits, que l'on y
    // cherche et copie. Le seuil de vingt et un caractères laisse à la césure
    // de Typst les mots ordinaires ; la place se mesure dans les styles en
    // vigueur (taille, gras) et dans la cellule qui contient le mot.
    return R"typ(// Une unité (« kWh/an », « GNF/kWc ») ne se coupe pas à sa barre.
#show regex("[\\p{L}\\p{N}$€]+(?:/\\p{L}[\\p{L}\\p{N}]*)+"): box
// Un mot plus large que sa place va à la ligne dans sa place, entre deux
// graphèmes, jamais contre une espace insécable quand il peut l'éviter.
#show regex("[^ \\t\\n-]{21,}"): mot => box(layout(cadre => {
  if measure(mot).width <= cadre.width { return mot }
  let g = mot.text.clusters()
  let insecable(i) = g.at(i - 1).first() in "\u{a0}\u{202f}" or g.at(i).first() in "\u{a0}\u{202f}"
  let lignes = ()
  let debut = 0
  while debut < g.len() {
    let (n, haut) = (1, g.len() - debut)
    while n < haut {
      let m = calc.div-euclid(n + haut + 1, 2)
      if measure(g.slice(debut, debut + m).join()).width <= cadre.width { n = m } else { haut = m - 1 }
    }
    let fin = debut + n
    if fin < g.len() {
      let recul = fin
      while recul > debut + 1 and insecable(recul) { recul -= 1 }
      if not insecable(recul) { fin = recul }
    }
    lignes.push(g.slice(debut, fin).join())
    debut = fin
  }
  lignes.join(linebreak())
})))typ";
}

// The header and footer land inside Typst content brackets, hence the escaping: a typed "]" would
// close the block early. The paper name goes between quotes unescaped and must therefore be a
// plain Typst paper name. A blank header or footer leaves its argument out.
std::string preambuleGenere(const MiseEnPageRapport& m) {
    std::string page = "#set page(paper: \"" + m.format + "\", margin: " + texteNombreJs(m.margeCm) + "cm";
    if (!estBlanc(m.entete)) page += ", header: align(center, text(9pt)[" + echapperTypst(m.entete) + "])";
    if (!estBlanc(m.pied)) page += ", footer: align(center, text(9pt)[" + echapperTypst(m.pied) + "])";
    page += ")";
    return "// Rapport généré par Merivo-3.\n" + page + "\n#set text(font: \"New Computer Modern\", size: " +
           texteNombreJs(m.taillePt) +
           "pt, lang: \"fr\")\n"
           "#set table(stroke: 0.4pt + luma(170), inset: (x: 5pt, y: 3.5pt))\n"
           "#set heading(numbering: \"1.\")\n"
           "#show heading.where(level: 1): set text(fill: rgb(\"#2c5c8f\"), size: 13pt)\n"
           "#show heading: set block(above: 1.4em, below: 0.7em)\n"
           "#show figure.caption: set text(size: 8.5pt)\n" +
           std::string(reglesCoupure());
}

// A preamble set by the user, even an empty one, is returned alone: the line-breaking rules of
// reglesCoupure are not added to it.
std::string preambuleRapport(const MiseEnPageRapport& m) {
    if (m.preambuleTypst) return *m.preambuleTypst;
    return preambuleGenere(m);
}

// Only a missing answer from the section writer falls through to the stored content; an answer
// that is present but empty is returned as such, and assemblerTypst then skips the block.
std::string typstBrique(const BriqueRapport& b, const SectionsGenerees* sections) {
    if (b.nature == "generee" && b.source == "auto" && b.cle && estSectionConnue(*b.cle) && sections) {
        if (auto texte = (*sections)(*b.cle)) return std::move(*texte);
    }
    if (b.mode == "typst") return b.contenu;
    return echapperTexteSimple(b.contenu);
}

std::string assemblerTypst(const std::vector<BriqueRapport>& briques, const SectionsGenerees* sections,
                           const MiseEnPageRapport& miseEnPage) {
    std::string corps;
    for (const auto& b : briques) {
        if (!b.actif) continue;
        auto texte = typstBrique(b, sections);
        if (estBlanc(texte)) continue;
        // The separator is added only once something has been written, so skipped blocks leave no
        // gap: "A", a blank block and "B" give "A", one empty line, "B".
        if (!corps.empty()) corps += "\n\n";
        corps += texte;
    }
    return preambuleRapport(miseEnPage) + "\n\n" + corps + "\n";
}

// The decoder reports bad input through an empty optional, which becomes an exception here, so a
// caller never has to tell a failure from an empty image.
std::vector<std::uint8_t> base64VersOctets(std::string_view texte) {
    auto octets = images::depuisBase64(texte, " \n\r");
    if (!octets) throw ErreurSimple("IMAGE_ILLISIBLE", "Image illisible : son contenu n'est pas du Base64 valide.");
    return std::move(*octets);
}

std::string octetsVersBase64(const std::vector<std::uint8_t>& octets) { return images::versBase64(octets); }

// --- Forme stockée ------------------------------------------------------------

EtatRapport lireEtatRapport(const nlohmann::json& j, const std::string& chemin) {
    const LecteurJson r(j, chemin);
    EtatRapport e;
    const auto briques = r.membre("briques");
    if (!briques.valeur().is_array()) briques.refuser("liste");
    for (std::size_t i = 0; i < briques.taille(); ++i) {
        const auto b = briques.element(i);
        BriqueRapport x;
        x.id = b.texte("id");
        x.nature = b.parmi("nature", {"generee", "libre"});
        const auto cle = b.membre("cle");
        // The check applies whatever the nature: a free block may have a null key, but a key it
        // does carry must be one of the accepted ones.
        if (!cle.estNull()) {
            x.cle = cle.texte();
            if (!estSectionConnue(*x.cle) && *x.cle != "bilan" && *x.cle != "sensibilite")
                cle.refuser("clé de section ou null");
        }
        x.actif = b.booleen("actif");
        x.source = b.parmi("source", {"auto", "figee"});
        x.mode = b.parmi("mode", {"simple", "typst"});
        x.titre = b.texte("titre");
        x.contenu = b.texte("contenu");
        e.briques.push_back(std::move(x));
    }
    if (const auto m = r.facultatif("miseEnPage")) {
        e.miseEnPage.format = m->parmi("format", {"a4", "us-letter"});
        e.miseEnPage.margeCm = m->nombre("margeCm");
        e.miseEnPage.taillePt = m->nombre("taillePt");
        e.miseEnPage.entete = m->texte("entete");
        e.miseEnPage.pied = m->texte("pied");
        // Null leaves the optional unset, which keeps the preamble generated from the settings. An
        // empty text would be set, and would replace it.
        const auto p = m->membre("preambuleTypst");
        if (!p.estNull()) e.miseEnPage.preambuleTypst = p.texte();
    }
    // The Base64 text is stored undecoded, so invalid content is not detected at this point but
    // when base64VersOctets is called on it.
    if (const auto images = r.facultatif("images")) {
        if (!images->valeur().is_array()) images->refuser("liste");
        for (std::size_t i = 0; i < images->taille(); ++i) {
            const auto im = images->element(i);
            e.images.push_back({im.texte("nom"), im.texte("base64")});
        }
    }
    return e;
}

nlohmann::ordered_json versJson(const EtatRapport& e) {
    // Created as an array from the start: a default JSON value is null, and an empty list written
    // as null would be refused by lireEtatRapport. The ordered type keeps members in the order
    // they are written here.
    nlohmann::ordered_json briques = nlohmann::ordered_json::array();
    for (const auto& b : e.briques)
        briques.push_back({{"id", b.id},
                           {"nature", b.nature},
                           {"cle", b.cle ? nlohmann::ordered_json(*b.cle) : nlohmann::ordered_json(nullptr)},
                           {"actif", b.actif},
                           {"source", b.source},
                           {"mode", b.mode},
                           {"titre", b.titre},
                           {"contenu", b.contenu}});
    const auto& m = e.miseEnPage;
    nlohmann::ordered_json images = nlohmann::ordered_json::array();
    for (const auto& im : e.images) images.push_back({{"nom", im.nom}, {"base64", im.base64}});
    return {{"briques", std::move(briques)},
            {"miseEnPage",
             {{"format", m.format},
              {"margeCm", m.margeCm},
              {"taillePt", m.taillePt},
              {"entete", m.entete},
              {"pied", m.pied},
              {"preambuleTypst",
               m.preambuleTypst ? nlohmann::ordered_json(*m.preambuleTypst) : nlohmann::ordered_json(nullptr)}}},
            {"images", std::move(images)}};
}

}  // namespace merivo::rapports
