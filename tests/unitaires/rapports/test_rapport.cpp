// État du rapport, migration, échappement, préambule, assemblage et éditions
// de l'atelier : des fonctions pures, essayées sur de petits états.
#include <gtest/gtest.h>

#include "commun/erreurs.h"
#include "commun/schema.h"
#include "rapports/operations.h"
#include "rapports/rapport.h"

using namespace merivo::rapports;

namespace {

// The values follow the field order of BriqueRapport: no key, active, and source "figee", so the
// text given here is what gets assembled, without any section generator.
BriqueRapport libre(std::string id, std::string contenu, std::string mode = "simple") {
    return {std::move(id), "libre", std::nullopt, true, "figee", std::move(mode), "Bloc", std::move(contenu)};
}

// Reduces a state to the order of its bricks, so that a test on moves can compare one short list
// instead of whole states.
std::vector<std::string> ids(const EtatRapport& e) {
    std::vector<std::string> r;
    for (const auto& b : e.briques) r.push_back(b.id);
    return r;
}

}  // namespace

TEST(EtatRapport, InitialDixSeptSectionsActivesEtMiseEnPageParDefaut) {
    const auto e = etatRapportInitial();
    ASSERT_EQ(e.briques.size(), 17u);
    // Order matters as much as content: other tests here reach "titre" at index 0 and "site" at
    // index 3 directly.
    for (std::size_t i = 0; i < 17; ++i) {
        const auto& b = e.briques[i];
        EXPECT_EQ(b.id, sectionsRapport[i].cle);
        EXPECT_EQ(b.cle, std::optional<std::string>(sectionsRapport[i].cle));
        EXPECT_TRUE(b.actif);
        EXPECT_EQ(b.source, "auto");
        EXPECT_EQ(b.titre, sectionsRapport[i].titre);
    }
    EXPECT_TRUE(e.images.empty());
    // With no section generator the automatic bricks yield no text, so what is checked here is the
    // default preamble.
    const auto typ = assemblerTypst(e.briques, nullptr, e.miseEnPage);
    EXPECT_NE(typ.find("\n#set page(paper: \"a4\", margin: 2cm)\n"), std::string::npos) << typ;
    // rfind with position 0 can only match at the very start, which makes this a prefix test.
    EXPECT_EQ(typ.rfind("// Rapport généré par Merivo-3.\n", 0), 0u);
}

TEST(EtatRapport, MigrationRangeLesAnciennesCles) {
    auto e = etatRapportInitial();
    auto bilan = BriqueRapport{"bilan", "generee", "bilan", true, "figee", "typst", "Bilan", "= Bilan ancien"};
    auto sensibilite = BriqueRapport{"sensibilite", "generee", "sensibilite", true, "auto", "simple", "Sensibilité", ""};
    e.briques.insert(e.briques.begin() + 3, bilan);
    // Index 5 is counted after the first insertion, which has already pushed every section from
    // index 3 on down by one.
    e.briques.insert(e.briques.begin() + 5, sensibilite);
    e.briques.erase(std::find_if(e.briques.begin(), e.briques.end(), [](const BriqueRapport& b) { return b.id == "fiche"; }));
    const auto m = migrerEtatRapport(e);
    ASSERT_TRUE(m);
    // 17 sections, plus two old bricks, minus "fiche", make 18 before migration; dropping
    // "sensibilite" and restoring "fiche" leaves the count at 18, so the number alone proves
    // nothing and the checks below look at each brick.
    ASSERT_EQ(m->briques.size(), 18u);
    // Le texte figé reste à sa place, en bloc libre ; la section « auto » sans
    // gabarit disparaît ; la section manquante revient à la fin.
    EXPECT_EQ(m->briques[3].id, "bilan");
    EXPECT_EQ(m->briques[3].nature, "libre");
    EXPECT_FALSE(m->briques[3].cle);
    EXPECT_EQ(m->briques[3].contenu, "= Bilan ancien");
    const auto apres = ids(*m);
    EXPECT_EQ(std::count(apres.begin(), apres.end(), "sensibilite"), 0);
    EXPECT_EQ(m->briques.back().id, "fiche");
    // Un état déjà à jour ne change pas.
    EXPECT_FALSE(migrerEtatRapport(*m));
    // An empty result means that nothing needed migrating, which is why the call above had to be
    // asserted before its value was read.
    EXPECT_FALSE(migrerEtatRapport(etatRapportInitial()));
}

// Le Typst attendu d'une donnée : elle n'ouvre rien et s'imprime telle quelle
// (le mode simple a son propre essai, test_texte_simple.cpp).
TEST(Echappement, Donnee) {
    // In the expected strings, a backslash followed by a newline is a forced line break in Typst.
    // Some signs are escaped only where they would start markup: a hyphen at the start of a line,
    // even an indented one, but not in "et - liste" or "a-b"; "12." at the start of a line. A star
    // is escaped even between spaces. In a double slash only the first one is escaped, and "1/2"
    // stays as it is. CRLF and a lone CR each give a single break.
    const struct {
        const char* entree;
        const char* donnee;
    } cas[] = {
        {"a $b #c @d \\e", "a \\$b \\#c \\@d \\\\e"},
        {"= Titre\n*gras* et - liste", "\\= Titre\\\n\\*gras\\* et - liste"},
        {"- item\n  - sous-item", "\\- item\\\n  \\- sous-item"},
        {"== Section", "\\== Section"},
        {"+ Radio\n/ Terme : sens\n12. Douze", "\\+ Radio\\\n\\/ Terme : sens\\\n12\\. Douze"},
        {"[a] b // c /* d", "\\[a\\] b \\// c \\/\\* d"},
        {"1/2 et https://x.org", "1/2 et https:\\//x.org"},
        {"prix 5 * 3 kWh", "prix 5 \\* 3 kWh"},
        {"x */ y", "x \\*/ y"},
        {"a `b", "a \\`b"},
        {"*a *b* c*d", "\\*a \\*b\\* c\\*d"},
        {"<x> @x #x $x$", "\\<x\\> \\@x \\#x \\$x\\$"},
        {"l'été \"dit\"", "l\\'été \\\"dit\\\""},
        {"TV~salon -- 2026 --- fin... -? -5 a-b", "TV\\~salon \\-- 2026 \\-\\-- fin\\.\\.\\. \\-? \\-5 a-b"},
        {"a\r\nb\rc", "a\\\nb\\\nc"},
        {"Boké, 15 W", "Boké, 15 W"},
    };
    for (const auto& c : cas) EXPECT_EQ(echapperTypst(c.entree), c.donnee) << c.entree;
}

// A header made only of spaces counts as absent, so no header argument is written at all, while
// the footer is escaped as data: "#1" becomes "\#1".
TEST(Preambule, EnteteBlancPiedMotEtPreambulePersonnel) {
    MiseEnPageRapport m;
    m.entete = "   ";
    m.pied = "Confidentiel #1";
    m.margeCm = 2.5;
    m.taillePt = 10.5;
    const auto p = preambuleRapport(m);
    EXPECT_NE(p.find("#set page(paper: \"a4\", margin: 2.5cm, footer: align(center, text(9pt)[Confidentiel \\#1]))"),
              std::string::npos)
        << p;
    EXPECT_EQ(p.find("header"), std::string::npos);
    EXPECT_NE(p.find("size: 10.5pt"), std::string::npos);
    // Les huit lignes générées, puis les règles de coupure des lignes.
    const std::string regles(reglesCoupure());
    ASSERT_TRUE(p.ends_with("\n" + regles)) << p;
    // The extra 1 removes the newline that separates the generated lines from the rules; eight
    // lines then hold seven newlines.
    const auto huit = p.substr(0, p.size() - regles.size() - 1);
    EXPECT_EQ(std::count(huit.begin(), huit.end(), '\n'), 7);
    EXPECT_TRUE(huit.ends_with("\n#show figure.caption: set text(size: 8.5pt)")) << huit;
    m.preambuleTypst = "";
    // An empty personal preamble is still a preamble: it replaces the generated one instead of
    // falling back to it. What remains is the empty text, the blank-line separator, the brick and
    // the final newline.
    EXPECT_EQ(assemblerTypst({libre("libre-1", "x")}, nullptr, m), "\n\nx\n");
    // preambuleGenere ignores the personal preamble, so it must equal what preambuleRapport gives
    // once that field is reset. The lambda works on a copy to leave m untouched.
    EXPECT_EQ(preambuleGenere(m), [&] {
        auto sans = m;
        sans.preambuleTypst.reset();
        return preambuleRapport(sans);
    }());
}

// Three bricks drop out for different reasons: one is inactive, one holds only whitespace, and
// "synthese" is automatic with no generator to fill it. None of them may leave an extra blank line
// between its neighbours.
TEST(Assemblage, BriquesInactivesOuBlanchesNeComptentPas) {
    auto inactive = libre("libre-2", "caché");
    inactive.actif = false;
    const std::vector<BriqueRapport> briques{libre("libre-1", "un"), inactive, libre("libre-3", "   \n "),
                                             libre("libre-4", "#strong[deux]", "typst"),
                                             {"synthese", "generee", "synthese", true, "auto", "simple", "Synthèse", ""}};
    MiseEnPageRapport m;
    m.preambuleTypst = "P";
    EXPECT_EQ(assemblerTypst(briques, nullptr, m), "P\n\nun\n\n#strong[deux]\n");
    // Without bricks the separator and the final newline remain, hence three newlines after "P".
    EXPECT_EQ(assemblerTypst({}, nullptr, m), "P\n\n\n");
    // The same bricks with a generator: only "synthese" gains text, since the free bricks keep
    // their own content.
    const SectionsGenerees sections = [](std::string_view cle) -> std::optional<std::string> {
        return "= " + std::string(cle);
    };
    EXPECT_EQ(assemblerTypst(briques, &sections, m), "P\n\nun\n\n#strong[deux]\n\n= synthese\n");
}

TEST(FormeStockee, AllerRetourEtRefusAvecChemin) {
    auto e = etatRapportInitial();
    e.images.push_back({"image-1.png", "AAEC"});
    e.miseEnPage.preambuleTypst = "#set page(width: 10cm)";
    const auto j = nlohmann::json(versJson(e));
    EXPECT_EQ(lireEtatRapport(j), e);
    // Sans mise en page ni images : les valeurs par défaut.
    auto minimal = j;
    minimal.erase("miseEnPage");
    minimal.erase("images");
    // An unknown field must be tolerated by the reader, not rejected.
    minimal["inconnu"] = 1;
    const auto lu = lireEtatRapport(minimal);
    EXPECT_EQ(lu.miseEnPage, miseEnPageParDefaut);
    EXPECT_TRUE(lu.images.empty());
    // Each case spoils one value through a JSON pointer, and the error must name the place in
    // dotted form with bracketed indices: "/briques/2/nature" is reported as
    // "rapport.briques[2].nature".
    const struct {
        const char* pointeur;
        nlohmann::json valeur;
        const char* chemin;
    } fautes[] = {
        {"/briques/2/nature", "autre", "rapport.briques[2].nature"},
        {"/briques/0/cle", "inconnue", "rapport.briques[0].cle"},
        {"/miseEnPage/format", "a3", "rapport.miseEnPage.format"},
        {"/images/0/base64", 3, "rapport.images[0].base64"},
    };
    for (const auto& f : fautes) {
        // A fresh copy for each case keeps one fault from hiding the next.
        auto faux = j;
        faux[nlohmann::json::json_pointer(f.pointeur)] = f.valeur;
        try {
            lireEtatRapport(faux);
            ADD_FAILURE() << f.pointeur;
        } catch (const merivo::JsonNonConforme& x) {
            EXPECT_NE(std::string(x.what()).find(f.chemin), std::string::npos) << x.what();
        }
    }
    // A former key has to be readable, unlike "inconnue" above, because migrerEtatRapport works on
    // a state that has already been read.
    auto ancienne = j;
    ancienne["briques"][0]["cle"] = "bilan";
    EXPECT_NO_THROW(lireEtatRapport(ancienne));
}

TEST(Base64, AllerRetourEtRefus) {
    // Five bytes leave an incomplete last group, so padding is exercised, and the values above 127
    // would expose a signed-char mistake.
    const std::vector<std::uint8_t> octets{0, 1, 2, 250, 255};
    EXPECT_EQ(base64VersOctets(octetsVersBase64(octets)), octets);
    EXPECT_EQ(octetsVersBase64({'M', 'a'}), "TWE=");
    EXPECT_THROW(base64VersOctets("pas du base64 !"), merivo::ErreurDomaine);
}

TEST(Atelier, DeplacerEtDeposer) {
    EtatRapport e;
    for (const char* id : {"a", "b", "c", "d"}) e.briques.push_back(libre(id, ""));
    // The dragged brick is inserted before its target, in both directions: "a" dropped on "c"
    // leaves b, c, d, then lands just ahead of "c".
    EXPECT_EQ(ids(deposerBrique(e, "a", "c")), (std::vector<std::string>{"b", "a", "c", "d"}));
    EXPECT_EQ(ids(deposerBrique(e, "d", "b")), (std::vector<std::string>{"a", "d", "b", "c"}));
    EXPECT_EQ(deposerBrique(e, "b", "b"), e);
    EXPECT_EQ(ids(deplacerBrique(e, "b", -1)), (std::vector<std::string>{"b", "a", "c", "d"}));
    // A move past either end changes nothing; it does not wrap around.
    EXPECT_EQ(deplacerBrique(e, "a", -1), e);
    EXPECT_EQ(deplacerBrique(e, "d", +1), e);
    // The new order must be a permutation of the existing ids. A missing id, an unknown one or a
    // duplicate leaves the state as it was, so no brick can be lost or doubled.
    EXPECT_EQ(reordonnerBriques(e, {"a", "b", "c"}), e);
    EXPECT_EQ(reordonnerBriques(e, {"a", "b", "c", "x"}), e);
    EXPECT_EQ(reordonnerBriques(e, {"a", "a", "c", "d"}), e);
}

TEST(Atelier, BlocsImagesEtSuppression) {
    EtatRapport e = etatRapportInitial();
    e.briques.push_back(libre("libre-2", ""));
    e.briques.push_back(libre("libre-7", ""));
    e.briques.push_back(libre("libre-x9", ""));
    // The next id is one above the highest number in use, 7 here, without filling the gaps;
    // "libre-x9" has no valid number and is ignored.
    EXPECT_EQ(prochainIdLibre(e), "libre-8");
    const auto apres = ajouterBlocLibre(e, "Bloc libre", std::string("titre"));
    EXPECT_EQ(apres.briques[1].id, "libre-8");
    EXPECT_EQ(apres.briques[1].source, "figee");
    // This anchor matches no brick, so the block goes to the end.
    EXPECT_EQ(ajouterBlocLibre(e, "Bloc libre", std::string("__mise-en-page__")).briques.back().id, "libre-8");

    e.images.push_back({"image-1.png", ""});
    e.images.push_back({"image-x.png", ""});
    // The extension is lowercased and "image-x.png" does not count towards the number. An
    // extension with no usable character, as in the next case, falls back to png.
    EXPECT_EQ(nomImageSuivant(e, "JPG"), "image-2.jpg");
    EXPECT_EQ(nomImageSuivant(e, "é/."), "image-2.png");
    const auto avecImage = insererImage(e, "image-2.svg", "PHN2Zz4=", std::nullopt);
    EXPECT_EQ(avecImage.briques.back().contenu,
              "#figure(\n  image(\"image-2.svg\", width: 70%),\n  caption: [Legende],\n)");
    EXPECT_EQ(avecImage.briques.back().mode, "typst");
    EXPECT_EQ(avecImage.briques.back().titre, "Image image-2.svg");
    // Supprimer le bloc garde son image ; une section générée ne se supprime pas.
    const auto sans = supprimerBlocLibre(avecImage, avecImage.briques.back().id);
    EXPECT_EQ(sans.briques.size(), avecImage.briques.size() - 1);
    // The two images already in e plus the inserted one.
    EXPECT_EQ(sans.images.size(), 3u);
    EXPECT_EQ(supprimerBlocLibre(e, "synthese"), e);
}

TEST(Atelier, FigerRegenererEtMiseEnPage) {
    const auto e = etatRapportInitial();
    const auto fige = figerBrique(e, "site", "= Site", "typst");
    EXPECT_EQ(fige.briques[3].source, "figee");
    const auto auto_ = regenererBrique(fige, "site");
    EXPECT_EQ(auto_.briques[3].source, "auto");
    // Going back to automatic also clears the frozen text, so the old content does not linger in
    // the state.
    EXPECT_EQ(auto_.briques[3].contenu, "");
    EXPECT_EQ(basculerBrique(basculerBrique(e, "titre"), "titre"), e);

    ChangementsMiseEnPage c;
    // The assigned value is itself an empty optional, which means "back to the default"; a field
    // left unassigned would mean "do not touch".
    c.margeCm = std::optional<double>{};
    c.taillePt = std::optional<double>{0.0};
    c.format = "us-letter";
    auto m = e;
    // Starting from 3 and 12, away from the defaults, shows that 2 and 10 come from a reset; a
    // size of 0 is treated like an empty one.
    m.miseEnPage.margeCm = 3;
    m.miseEnPage.taillePt = 12;
    const auto apres = modifierMiseEnPage(m, c);
    EXPECT_EQ(apres.miseEnPage.margeCm, 2);
    EXPECT_EQ(apres.miseEnPage.taillePt, 10);
    EXPECT_EQ(apres.miseEnPage.format, "us-letter");
}

TEST(Atelier, NomsDeFichierSimples) {
    for (const char* bon : {"image-1.png", "nappe.svg", "a_b.C9"}) EXPECT_TRUE(estNomFichierSimple(bon)) << bon;
    // "." and ".." are refused although a dot is allowed inside a name; the others fail on a
    // separator, a space or a non-ASCII letter.
    for (const char* mauvais : {"", ".", "..", "../x.svg", "a/b.png", "é.png", "a b.png", "x\\y.png", "/etc/passwd"})
        EXPECT_FALSE(estNomFichierSimple(mauvais)) << mauvais;
}
