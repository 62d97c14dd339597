// Le mode simple d'une brique : le balisage léger de Typst reste, et tout
// texte tapé qui arrêterait l'export ou disparaîtrait s'imprime tel quel.
// Le second essai compile pour de bon avec binaries/typst et relit le PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "essai/dossier_essai.h"
#include "essai/mots_pdf.h"
#include "rapports/compilation.h"
#include "rapports/rapport.h"
#include "commun/utf8.h"
#include "rapports/texte_simple.h"

using namespace merivo;
using namespace merivo::rapports;
namespace fs = std::filesystem;

// La source Typst de chaque texte : seuls « # $ @ \ » et ce qui casserait
// le rendu reçoivent une barre ; le balisage léger passe tel quel.
TEST(TexteSimple, SourceTypst) {
    const struct {
        const char* entree;
        const char* typst;
    } cas[] = {
        // Ce que le mode simple échappe toujours.
        {"a $b #c @d \\e", "a \\$b \\#c \\@d \\\\e"},
        // Le balisage léger gardé.
        {"= Titre\n*gras* et - liste", "= Titre\n*gras* et - liste"},
        {"- item\n  - sous-item\n+ Radio\n12. Douze\n== Section", "- item\n  - sous-item\n+ Radio\n12. Douze\n== Section"},
        {"/ Terme : sens\n  / Autre: *gras*", "/ Terme : sens\n  / Autre: *gras*"},
        {"_italique_ et *gras _imbriqué_*", "_italique_ et *gras _imbriqué_*"},
        {"voir `#code $x` et (*a*).", "voir `#code $x` et (*a*)."},
        {"l'été \"dit\" -- 2026 --- fin... -5 a-b", "l'été \"dit\" -- 2026 --- fin... -5 a-b"},
        {"5 < 6 > 4 et a >b", "5 < 6 > 4 et a >b"},
        // Ce qui arrêterait l'export : partenaire absent, croisement, fin de
        // commentaire, crochet, étiquette jamais fermée, terme sans « : ».
        {"prix 5 * 3 kWh", "prix 5 \\* 3 kWh"},
        {"*a *b* c*d", "*a \\*b* c\\*d"},
        {"*a _b* c_", "*a \\_b* c\\_"},
        {"x */ y et *z*/w", "x \\*/ y et \\*z\\*/w"},
        {"a `b et ``c`` et ```d```", "a \\`b et \\`\\`c\\`\\` et \\`\\`\\`d\\`\\`\\`"},
        {"a ] b [c]", "a \\] b \\[c\\]"},
        {"<3 et a <b", "\\<3 et a \\<b"},
        {"/ Sans deux-points\n/ *gras: dedans*\n/ `a:b`", "\\/ Sans deux-points\n\\/ *gras: dedans*\n\\/ `a:b`"},
        // Une marque peut en suivre une autre : un terme dans une liste, ou
        // dans le sens d'un autre terme.
        {"- / x: y\n+\t/ x\n/ a: / b\n- 12. /", "- / x: y\n+\t\\/ x\n/ a: \\/ b\n- 12. \\/"},
        // Ce qui ferait disparaître ou changer le texte : étiquette,
        // commentaires, espace insécable, césure, paire vide.
        {"<x> @x", "\\<x> \\@x"},
        {"[a] b // c /* d", "\\[a\\] b \\// c \\/\\* d"},
        {"1/2 et https://x.org", "1/2 et https:\\//x.org"},
        {"TV~salon -? ** __", "TV\\~salon \\-? \\*\\* \\_\\_"},
        // Une étoile ou un « _ » dans un mot n'ouvre rien.
        {"snake_case a*b*c", "snake\\_case a\\*b\\*c"},
        {"a\r\nb\rc", "a\nb\nc"},
        {"Boké, 15 W", "Boké, 15 W"},
    };
    for (const auto& c : cas) EXPECT_EQ(echapperTexteSimple(c.entree), c.typst) << c.entree;
}

namespace {

using Mot = essai::MotPdf;

// Les mots de chaque page d'un PDF, avec leur police.
std::vector<std::vector<Mot>> motsParPage(const fs::path& pdf) {
    std::vector<std::vector<Mot>> pages;
    for (auto& p : essai::motsPdf(pdf)) pages.push_back(std::move(p.mots));
    return pages;
}

// Compile par binaries/typst, avec le préambule des rapports, chaque texte
// simple sur sa page ; rend les mots de chaque page (une page de plus à la
// fin). Une erreur ou un avertissement du compilateur fait échouer l'essai :
// un avertissement (étiquette perdue, paire vide) dirait un texte disparu.
std::vector<std::vector<Mot>> compilerChacunSurSaPage(const std::vector<std::string>& textes) {
    std::string source = preambuleRapport(MiseEnPageRapport{}) + "\n#set page(height: auto)\n\n";
    for (const auto& t : textes) source += echapperTexteSimple(t) + "\n\n#pagebreak()\n\n";
    source += "fin\n";
    essai::DossierEssai d;
    fs::create_directories(d.chemin());
    const auto typ = d.chemin() / "simple.typ";
    const auto pdf = d.chemin() / "simple.pdf";
    std::ofstream(typ) << source;
    const auto issue = executerProgramme(fs::path(MERIVO_SOURCE_DIR) / "binaries" / "typst",
                                         {"compile", typ.string(), pdf.string()}, std::chrono::seconds(120));
    EXPECT_EQ(issue.code, 0) << issue.erreurs;
    EXPECT_EQ(issue.erreurs, "");
    auto pages = motsParPage(pdf);
    EXPECT_EQ(pages.size(), textes.size() + 1);
    pages.resize(textes.size() + 1);
    return pages;
}

std::string joindre(const std::vector<Mot>& mots) {
    std::string t;
    for (const auto& m : mots) t += (t.empty() ? "" : " ") + m.texte;
    return t;
}

std::string motsEn(const std::vector<Mot>& mots, std::string_view style) {
    std::string t;
    for (const auto& m : mots)
        if (m.police.find(style) != std::string::npos) t += (t.empty() ? "" : " ") + m.texte;
    return t;
}

}  // namespace

// Compilé par binaries/typst avec le préambule des rapports : chaque texte
// compile sans erreur ni avertissement, s'imprime mot pour mot comme attendu,
// et le balisage gardé donne bien du gras, de l'italique ou du code.
TEST(TexteSimple, CompileEtSImprimeCommeTape) {
    const struct {
        const char* entree;
        const char* imprime;  // mots séparés d'une espace
        const char* gras;
        const char* italique;
        const char* code;
    } cas[] = {
        {"prix 5 * 3 kWh", "prix 5 * 3 kWh", "", "", ""},
        {"5 < 6 > 4", "5 < 6 > 4", "", "", ""},
        {"a $b #c @d \\e", "a $b #c @d \\e", "", "", ""},
        {"<x> suite <3 et a <b", "<x> suite <3 et a <b", "", "", ""},
        {"a ] b [c", "a ] b [c", "", "", ""},
        {"fin // ligne /* bloc */ x", "fin // ligne /* bloc */ x", "", "", ""},
        {"a `b et x */ y", "a `b et x */ y", "", "", ""},
        {"TV~salon -? ** __ x", "TV~salon -? ** __ x", "", "", ""},
        {"/ Sans deux-points", "/ Sans deux-points", "", "", ""},
        {"snake_case a*b*c 2*x*", "snake_case a*b*c 2*x*", "", "", ""},
        {"*a *b* c*d", "a *b c*d", "a *b", "", ""},
        {"*a _b* c_", "a _b c_", "a _b", "", ""},
        {"*gras*, _italique_ et `code #x`", "gras, italique et code #x", "gras,", "italique", "code #x"},
        // Les titres sont numérotés par le préambule des rapports.
        {"= Titre\nsuite", "1. Titre suite", "1. Titre", "", ""},
        {"- un\n+ deux\n/ Terme: sens", "• un 1. deux Terme sens", "Terme", "", ""},
        {"a -- b --- c...", "a – b — c…", "", "", ""},
    };
    std::vector<std::string> entrees;
    for (const auto& c : cas) entrees.push_back(c.entree);
    const auto pages = compilerChacunSurSaPage(entrees);
    for (std::size_t i = 0; i < std::size(cas); ++i) {
        const auto& c = cas[i];
        SCOPED_TRACE(c.entree);
        EXPECT_EQ(joindre(pages[i]), c.imprime);
        EXPECT_EQ(motsEn(pages[i], "Bold"), c.gras);
        EXPECT_EQ(motsEn(pages[i], "Italic"), c.italique);
        EXPECT_EQ(motsEn(pages[i], "Mono"), c.code);
    }
}

namespace {

// Les caractères qu'un balisage gardé peut légitimement consommer ou changer
// (délimiteurs, marques de liste et de titre numérotés, guillemets et primes,
// tirets, points, blancs) ; tous les autres s'impriment, autant de fois qu'ils
// ont été tapés. Comptés sans ordre : la lecture du PDF range parfois un mot
// en chasse fixe à part.
bool peutSeTransformer(char32_t c) {
    static const std::u32string signes =
        U" \t\r\n*_`=-+/:.\"'0123456789•–—…«»“”‘’′″−\u00a0\u202f\u00ad\u2009";
    return signes.find(c) != std::u32string::npos;
}

std::u32string restes(const std::string& texte) {
    std::u32string r;
    for (std::size_t i = 0; i < texte.size();) {
        const auto p = lirePointCode(texte, i);
        i += p.octets;
        if (!peutSeTransformer(p.valeur)) r += p.valeur;
    }
    std::sort(r.begin(), r.end());
    return r;
}

}  // namespace

// Des textes tirés au hasard parmi les signes que Typst lit comme du
// balisage : aucun n'arrête la compilation ni ne fait d'avertissement, et
// aucun caractère tapé hors balisage gardé ne disparaît.
TEST(TexteSimple, TextesAuHasardCompilentSansRienPerdre) {
    const std::string alphabet = "aabbx19 *_`=-+/:.<>[](){}#$@\\~?\"' \n\t\r";
    std::uint32_t graine = 20260917;
    const auto tirer = [&](std::uint32_t n) {
        graine = graine * 1664525u + 1013904223u;  // suite reproductible partout
        return (graine >> 8) % n;
    };
    std::vector<std::string> textes;
    for (int k = 0; k < 400; ++k) {
        std::string t;
        const auto longueur = 1 + tirer(24);
        for (std::uint32_t i = 0; i < longueur; ++i) t += alphabet[tirer(static_cast<std::uint32_t>(alphabet.size()))];
        textes.push_back(t);
    }
    const auto pages = compilerChacunSurSaPage(textes);
    for (std::size_t i = 0; i < textes.size(); ++i) {
        std::string imprime;
        for (const auto& m : pages[i]) imprime += m.texte;
        EXPECT_TRUE(restes(imprime) == restes(textes[i])) << "tapé : " << textes[i] << "\nimprimé : " << imprime;
    }
}
