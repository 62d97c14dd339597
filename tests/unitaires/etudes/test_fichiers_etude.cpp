// Fichiers d'étude : noms, chemins, mise en page, lecture avec défauts et
// refus, aller-retour octet pour octet, liste du dossier.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "commun/erreurs.h"
#include "commun/fichiers.h"
#include "essai/dossier_essai.h"
#include "etudes/dossier_etudes.h"
#include "etudes/fichiers_etude.h"
#include "fixture_etude.h"

namespace merivo {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Collects the pieces the writer hands to its callback into one string. The instant is fixed by
// default, so two calls on the same study can be compared byte for byte without the clock coming
// in.
std::string texteMinireseau(const EtudeMinireseau& e, const std::optional<ojson>& rapport = std::nullopt,
                            std::string_view instant = "2026-03-14T09:26:53.589Z") {
    // The writer may call the callback many times, so each piece is appended and none replaces the
    // text before it.
    std::string t;
    ecrireTexteEtudeMinireseau([&](std::string_view m) { t += m; }, e, rapport, instant);
    return t;
}

// Builds the smallest study used here, with a name, two coordinates and no resource text. The site
// is set after normaliser, so a name such as "  Kindia  " reaches the writer with its spaces,
// which the envelope test relies on.
EtudeMinireseau etudeSimple(std::string nom = "Kindia") {
    auto e = normaliser(etudeMinireseauParDefaut());
    e.site = {std::move(nom), 10.05, -12.86};
    return e;
}

// La liste de l'accueil, comme la commande la fait : chaque format, puis leur fusion.
ListeEtudes listerDossier(DossierEtudes& d, const fs::path& dossier) {
    // The DossierEtudes comes in by reference, so successive calls on one instance go through
    // whatever it keeps between listings.
    auto minireseau = d.listerEtudesMinireseau(dossier);
    auto pv = d.listerEtudesPv(dossier);
    return fusionnerListesEtudes(std::move(minireseau), std::move(pv));
}

// Un fichier de mini-réseau écrit, en arbre, pour en retirer ou fausser des membres.
json arbreSimple() { return json::parse(texteMinireseau(etudeSimple())); }

// Turns a refusal into "CODE message" so that one comparison checks both. A call that doesn't
// throw gives "aucune erreur", which matches none of the expected refusals. Any exception other
// than ErreurEtude passes through and fails the test.
std::string messageDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const ErreurEtude& e) {
        return e.code() + " " + e.what();
    }
    return "aucune erreur";
}

TEST(SlugEtude, DecomposeOteLesAccentsEtLesSeparateurs) {
    // Runs of separators shrink to one hyphen and vanish at both ends, so "--Boké__Sud--" gives
    // "boke-sud". A name without a Latin letter gives an empty slug here; the file name takes its
    // fallback from slugFichierEtude.
    const std::pair<std::string, std::string> cas[] = {
        {"Kindia – Centre Élevé", "kindia-centre-eleve"},
        {"  Kindia  ", "kindia"},
        {"KINDIA!", "kindia"},
        {"Ça, c'est l'ÉTÉ 2024", "ca-c-est-l-ete-2024"},
        {"İzmir Öğrenci", "izmir-ogrenci"},
        {"--Boké__Sud--", "boke-sud"},
        {"科纳克里", ""},
        {"", ""},
    };
    for (const auto& [nom, slug] : cas) EXPECT_EQ(slugEtude(nom), slug) << nom;
}

TEST(SlugEtude, UnNomSansLettreLatineDonneUnFichierQuiSeRelit) {
    // slugEtude returns an empty string for both of these names, so without a fallback they would
    // share one file name.
    const auto a = slugFichierEtude("科纳克里");
    const auto b = slugFichierEtude("ምሳሌ");
    EXPECT_EQ(a.rfind("etude-", 0), 0u) << a;
    // 14 characters are the 6 of "etude-" followed by 8 that differ between these two names.
    EXPECT_EQ(a.size(), 14u);
    EXPECT_NE(a, b);
    EXPECT_EQ(slugFichierEtude("Kindia"), "kindia");

    essai::DossierEssai d;
    fs::create_directories(d.chemin());
    // The fallback slug must be the same in the file name and in the stored identity, while the
    // name itself is kept in its own script.
    const auto chemin = ecrireEtudeMinireseau(d.chemin().string(), etudeSimple("科纳克里"), std::nullopt);
    EXPECT_EQ(fs::path(chemin).filename().string(), a + ".etude-v2.tavik.json");
    const auto relu = lireEtudeMinireseau(chemin);
    EXPECT_EQ(relu.identite.nom, "科纳克里");
    EXPECT_EQ(relu.identite.slug, a);
}

// Un nom de site long (une adresse entière, un paragraphe collé) donne un
// slug coupé : le fichier et son temporaire d'écriture tiennent dans les 255
// octets d'un nom. Les longueurs comptent en octets ; un slug n'a que de
// l'ASCII, même quand le nom est fait de lettres accentuées.
TEST(SlugEtude, CoupeAuMotPresQuandLeNomEstTropLong) {
    const auto max = longueurMaxSlug();
    // The room is worked out from the pv-autonome suffix, the longest of the three kinds, three
    // characters longer than the other two. A slug that fits there also fits the others, so one
    // limit serves every kind. This is an ASSERT because the cases below build their strings from
    // max.
    ASSERT_EQ(max, 255 - surplusMaxNomTemporaire - suffixeEtude(ModuleEtude::pvAutonome).size());
    const auto a = [](std::size_t n, char c = 'a') { return std::string(n, c); };
    // "Kindia " is 7 characters long, so the loop stops at 58 copies, 406 characters, well past
    // the limit.
    std::string kindias;
    while (kindias.size() < 400) kindias += "Kindia ";
    // Each accented letter takes two bytes in the name but one in the slug, so the cut has to
    // apply to the slug of 300 letters and not to the 600 bytes of input.
    std::string accents;
    for (int i = 0; i < 300; ++i) accents += "é";  // 600 octets
    // The cut goes back to the last hyphen when enough text stays before it: max - 1 letters
    // followed by "-b" lose the "-b". With a first word of 10 letters, going back would leave only
    // 10, so the cut falls inside the second word: 10 + 1 + (max - 11) = max. When the hyphen sits
    // exactly at position max, the whole first word is kept.
    const std::tuple<const char*, std::string, std::string> cas[] = {
        {"juste la longueur", a(max), a(max)},
        {"un octet de trop, sans tiret", a(max + 1), a(max)},
        {"300 lettres", a(300), a(max)},
        {"300 lettres accentuées", accents, a(max, 'e')},
        {"coupe au dernier mot entier", a(max - 1) + " b", a(max - 1)},
        {"tiret juste à la coupe", a(max) + " bbb", a(max)},
        {"premier mot trop court pour servir de coupe", a(10) + " " + a(300, 'b'), a(10) + "-" + a(max - 11, 'b')},
        {"pas de tiret au bout ni au début", "--" + a(max - 1) + " - " + a(5, 'c'), a(max - 1)},
    };
    for (const auto& [quoi, nom, attendu] : cas) EXPECT_EQ(slugEtude(nom), attendu) << quoi;
    // Des mots répétés : la coupe tombe entre deux mots, jamais dans un mot.
    const auto slug = slugEtude(kindias);
    // Whole words give lengths of 7k - 1, such as 6, 13 or 20. The longest that fits is at most 6
    // below max, which is why the lower bound is max - 7, excluded.
    EXPECT_LE(slug.size(), max);
    EXPECT_GT(slug.size(), max - 7);
    // The leading hyphen in the expected ending matters, since it shows that the last word is
    // complete and that no hyphen trails after it.
    EXPECT_TRUE(slug.ends_with("-kindia")) << slug;
}

// Chaque sorte d'étude d'un nom de 300 caractères s'écrit, se relit et garde
// son nom entier dans l'identité ; deux noms qui ne diffèrent qu'après la
// coupe visent le même fichier (la règle de remplacement décide).
TEST(SlugEtude, UnNomTresLongSEcritEtSeRelit) {
    essai::DossierEssai d;
    fs::create_directories(d.chemin());
    const auto dossier = d.chemin().string();
    std::string nom;
    while (nom.size() < 300) nom += "Centre de santé de Kindia ";
    // resize counts bytes. The sentence takes 27 bytes, so 300 is 11 copies (297) plus "Cen": the
    // cut doesn't split an "é", and the name stays valid UTF-8 with no space at its end.
    nom.resize(300);
    const auto minireseau = ecrireEtudeMinireseau(dossier, etudeSimple(nom), std::nullopt);
    EXPECT_EQ(lireEtudeMinireseau(minireseau).identite.nom, nomEtudeRogne(nom));
    for (auto module : {ModuleEtude::pvAutonome, ModuleEtude::pvChamp}) {
        // SaisiePv holds either kind of PV input, so the branch picks the alternative and the
        // writer has to derive the file suffix from it.
        SaisiePv saisie;
        if (module == ModuleEtude::pvChamp) {
            auto s = pv::saisiePvChampParDefaut();
            s.site.nom = nom;
            saisie = s;
        } else {
            auto s = pv::saisiePvAutonomeParDefaut();
            s.site.nom = nom;
            saisie = s;
        }
        const auto chemin = ecrireEtudePv(dossier, saisie);
        // The path the writer returns must be the one computed from the name alone, or a caller
        // looking for an existing study would look in the wrong place.
        EXPECT_EQ(chemin, cheminEtudePv(dossier, module, nom));
        EXPECT_EQ(lireEtudePv(chemin).identite.nom, nomEtudeRogne(nom));
    }
    // Checks the names really on disk with the temporary's extra length added, since the write
    // needs room for both.
    for (const auto& e : fs::directory_iterator(d.chemin()))
        EXPECT_LE(e.path().filename().string().size() + surplusMaxNomTemporaire, longueurMaxNomFichier);
    // " bis" comes after the cut, so the longer name ends in the same slug and the same path.
    EXPECT_EQ(cheminEtudeMinireseau(dossier, nom + " bis"), minireseau);
}

TEST(CheminsEtude, SeparateurDuDossierEtNomRogne) {
    // The separator follows the style of the folder text, not the platform, since both styles are
    // expected in a single run. A separator already at the end isn't doubled.
    const std::tuple<std::string, std::string> cas[] = {
        {"C:\\Etudes", "C:\\Etudes\\kindia.etude-v2.tavik.json"},
        {"C:\\Etudes\\", "C:\\Etudes\\kindia.etude-v2.tavik.json"},
        {"/home/u/etudes/", "/home/u/etudes/kindia.etude-v2.tavik.json"},
        {"/home/u/etudes", "/home/u/etudes/kindia.etude-v2.tavik.json"},
    };
    for (const auto& [dossier, attendu] : cas) {
        // Outer spaces, case and punctuation don't reach the slug, so these two spellings of the
        // name point to one file.
        EXPECT_EQ(cheminEtudeMinireseau(dossier, "  Kindia  "), attendu);
        EXPECT_EQ(cheminEtudeMinireseau(dossier, "KINDIA!"), attendu);
    }
    EXPECT_EQ(cheminEtudePv("/e", ModuleEtude::pvChamp, "Kindia"), "/e/kindia.pv-champ.tavik.json");
    EXPECT_EQ(cheminEtudePv("/e", ModuleEtude::pvAutonome, "Kindia"), "/e/kindia.pv-autonome.tavik.json");
    EXPECT_EQ(messageDe([] { cheminEtudeMinireseau(std::nullopt, "Kindia"); }),
              "DOSSIER_NON_CONFIGURE Aucun dossier d'etudes configure.");
    // Trimming goes beyond ASCII blanks: the no-break space U+00A0 and the ideographic space
    // U+3000 are removed as well.
    EXPECT_EQ(nomEtudeRogne("\u00a0\t Kindia \u3000"), "Kindia");
}

TEST(EcritureEtude, EnveloppeEtMiseEnPage) {
    essai::DossierEssai d;
    fs::create_directories(d.chemin());
    // The outer spaces are there to tell apart the two places where the name is stored: trimmed in
    // identite, as typed in surface.site.
    auto e = etudeSimple("  Kindia  ");
    const auto chemin = ecrireEtudeMinireseau(d.chemin().string(), e, std::nullopt);
    EXPECT_EQ(chemin, (d.chemin() / "kindia.etude-v2.tavik.json").string());
    const auto texte = d.lire("kindia.etude-v2.tavik.json");
    // The first 60 characters fix the two-space indentation, the order of the first members and
    // the bare newline. They end just inside identite, after the first two spaces of its first
    // member.
    EXPECT_EQ(texte.substr(0, 60), "{\n  \"formatVersion\": \"quenal.etude-v2@1\",\n  \"identite\": {\n  ");
    EXPECT_NE(texte.back(), '\n');
    // Listes vides, objets vides, nombres à la façon de String(x).
    EXPECT_NE(texte.find("\"postes\": [],"), std::string::npos);
    EXPECT_NE(texte.find("\"corrections\": {}"), std::string::npos);
    EXPECT_NE(texte.find("\"fichierTavik\": null"), std::string::npos);
    EXPECT_NE(texte.find("\"pr\": 0.78,"), std::string::npos);
    // The newline right after the 1 shows both that the number is written without ".0" and that
    // annees closes its object.
    EXPECT_NE(texte.find("\"annees\": 1\n"), std::string::npos);
    // Without a report the member is left out altogether, not written as null.
    EXPECT_EQ(texte.find("\"rapport\""), std::string::npos);

    // ordered_json keeps members in file order; plain json would sort them by key and hide a
    // change of order.
    const auto arbre = ojson::parse(texte);
    std::vector<std::string> membres;
    for (auto it = arbre.begin(); it != arbre.end(); ++it) membres.push_back(it.key());
    EXPECT_EQ(membres, (std::vector<std::string>{"formatVersion", "identite", "modifieLe", "surface"}));
    std::vector<std::string> surface;
    for (auto it = arbre["surface"].begin(); it != arbre["surface"].end(); ++it) surface.push_back(it.key());
    // Only the first six members of surface are pinned, so one added further on doesn't break this
    // check.
    EXPECT_EQ(std::vector<std::string>(surface.begin(), surface.begin() + 6),
              (std::vector<std::string>{"site", "ressource", "contenu", "mode", "fichierTavik", "horizon"}));
    EXPECT_EQ(arbre["identite"], ojson({{"nom", "Kindia"}, {"slug", "kindia"}}));
    EXPECT_EQ(arbre["surface"]["site"]["nom"], "  Kindia  ");
    // Écrit maintenant, en UTC avec millisecondes.
    const auto instant = arbre["modifieLe"].get<std::string>();
    EXPECT_EQ(instant.size(), 24u);
    EXPECT_EQ(instant[10], 'T');
    EXPECT_EQ(instant.back(), 'Z');
}

TEST(EcritureEtude, ControlesAvantEcriture) {
    essai::DossierEssai d;
    fs::create_directories(d.chemin());
    // Le mini-réseau contrôle le dossier d'abord, le PV le nom d'abord.
    EXPECT_EQ(messageDe([] { ecrireEtudeMinireseau(std::nullopt, etudeSimple("  "), std::nullopt); }),
              "DOSSIER_NON_CONFIGURE Aucun dossier d'etudes configure.");
    EXPECT_EQ(messageDe([&] { ecrireEtudeMinireseau(d.chemin().string(), etudeSimple("  "), std::nullopt); }),
              "FICHIER_INVALIDE Une etude sans nom ne s'ecrit pas.");
    // The variable hides the pv namespace for plain uses of the name, but a name before :: is
    // looked up among namespaces and types only, so the initialiser still finds the function. The
    // default input has no site name, which is what triggers the refusal.
    auto pv = pv::saisiePvAutonomeParDefaut();
    EXPECT_EQ(messageDe([&] { ecrireEtudePv(std::nullopt, SaisiePv(pv)); }),
              "FICHIER_INVALIDE Une etude sans nom ne s'ecrit pas.");
    pv.site.nom = "Kindia";
    EXPECT_EQ(messageDe([&] { ecrireEtudePv(std::nullopt, SaisiePv(pv)); }),
              "DOSSIER_NON_CONFIGURE Aucun dossier d'etudes configure.");

    // Un nombre non fini ne s'écrit pas, et le fichier en place reste entier.
    const auto chemin = ecrireEtudeMinireseau(d.chemin().string(), etudeSimple(), std::nullopt);
    const auto avant = d.lire("kindia.etude-v2.tavik.json");
    // JSON has no form for NaN or infinity, so the writer has to refuse them rather than produce a
    // file that can't be read again.
    for (double x : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        auto e = etudeSimple();
        e.champ.pr = x;
        // Only the first 16 characters are compared, the length of "FICHIER_INVALIDE", which
        // leaves the rest of the message free.
        EXPECT_EQ(messageDe([&] { ecrireEtudeMinireseau(d.chemin().string(), e, std::nullopt); }).substr(0, 16),
                  "FICHIER_INVALIDE");
    }
    EXPECT_EQ(d.lire("kindia.etude-v2.tavik.json"), avant);
    // A single entry in the folder means the refused writes left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(d.chemin()), fs::directory_iterator()), 1);
    (void)chemin;
}

TEST(LectureEtude, DefautsRemplis) {
    auto j = arbreSimple();
    auto& s = j["surface"];
    // These three are optional when a mini-grid study is read and come back as "brut", a zeroed
    // plan and "USD". A PV study without monnaie is refused instead, as the PV test below shows.
    for (const char* m : {"mode", "plan", "monnaie"}) s.erase(m);
    s["ressource"].erase("couverture");
    s["ressource"].erase("sousPrefecture");
    s["membreInconnu"] = 3;
    const auto f = lireTexteEtudeMinireseau(j.dump(), "/e/k.etude-v2.tavik.json");
    EXPECT_EQ(f.mode, "brut");
    EXPECT_EQ(f.surface.plan, (PlanCapteursMinireseau{false, 0, 0.35, 0.2}));
    EXPECT_EQ(f.surface.monnaie, "USD");
    EXPECT_FALSE(f.surface.ressource.couverture);
    EXPECT_FALSE(f.surface.ressource.sousPrefecture);
    // Un membre inconnu disparaît à l'écriture suivante.
    EXPECT_EQ(texteMinireseau(f.surface).find("membreInconnu"), std::string::npos);

    // Un bloc économique fautif est ignoré, le reste se lit.
    j = arbreSimple();
    // A rate given as text spoils the whole economic block, which is then dropped while the study
    // still loads. Contrast horizon.annees given as text, which refuses the file.
    j["surface"]["economie"] = {{"tauxActualisation", "8 %"}, {"opexAnnuel", 1}, {"capexComplement", nullptr},
                                {"anneeRemplacementStockage", nullptr}};
    EXPECT_FALSE(lireTexteEtudeMinireseau(j.dump(), "x").surface.economie);

    // La couverture reçoit ses défauts, dans l'ordre de ses membres.
    j = arbreSimple();
    // Everything is supplied except couvert, saisons and reserves, and extra is one member too
    // many. json sorts its keys, so the dumped text starts this object with ancreCalage; finding
    // localiteNom first afterwards shows that the reader restores its own order.
    j["surface"]["ressource"]["couverture"] = {
        {"localiteNom", "Kindia"},  {"distanceKm", 1.5},       {"celluleLatMin", 10},     {"celluleLonMin", -13},
        {"memeCellule", true},      {"stationCalageCode", "S"}, {"distanceStationKm", nullptr},
        {"ancreCalage", nullptr},   {"versionCalage", nullptr}, {"residuGhiMedianPct", 1},
        {"residuGhiP80Pct", 2},     {"residuDniMedianPct", nullptr}, {"residuDniP80Pct", nullptr}, {"extra", 1}};
    // The block is copied because the study it belongs to is a temporary that dies at the end of
    // this statement.
    const auto c = *lireTexteEtudeMinireseau(j.dump(), "x").surface.ressource.couverture;
    EXPECT_EQ(c["couvert"], nullptr);
    EXPECT_EQ(c["saisons"], ojson::array());
    EXPECT_EQ(c["reserves"], nullptr);
    EXPECT_FALSE(c.contains("extra"));
    EXPECT_EQ(c.begin().key(), "localiteNom");

    // Membres de calage inconnus gardés dans le contenu : ils ne gênent pas la lecture.
    j = arbreSimple();
    j["surface"]["contenu"]["calage"] = {{"saisons", {{{"nom", "Sèche"}, {"mois", {1, 2}}, {"biais", 0.1}, {"x", 1}}}}, {"y", 2}};
    EXPECT_NO_THROW(lireTexteEtudeMinireseau(j.dump(), "x"));
}

TEST(LectureEtude, RefusAvecLeMessageDuFormat) {
    const std::string chemin = "/etudes/kindia.etude-v2.tavik.json";
    const std::string format = "FICHIER_INVALIDE Le fichier ne respecte pas le format d'etude v2 : " + chemin;
    const std::string pasJson = "FICHIER_INVALIDE Le fichier n'est pas un JSON valide : " + chemin;
    // One row per fault: a label for the failure message, a function that damages a valid tree,
    // and the full text of the expected refusal, path included.
    struct Cas {
        const char* quoi;
        std::function<void(json&)> fausser;
        std::string attendu;
    };
    const Cas cas[] = {
        {"profil de 23 heures", [](json& j) {
             // Every other member of the load item is valid, so the length of 23 is the only
             // reason left to refuse it.
             j["surface"]["charge"]["postes"] = {{{"nom", "École"}, {"energieJourKwh", 3}, {"profil24", json(std::vector<double>(23, 1))}}};
         }, format},
        {"11 facteurs mensuels", [](json& j) { j["surface"]["charge"]["facteurParMois"] = std::vector<double>(11, 1); }, format},
        {"puissance de charge nulle", [](json& j) { j["surface"]["stockage"]["puissanceChargeMaxKw"] = nullptr; }, format},
        {"lpsp en puissance nulle", [](json& j) { j["surface"]["cible"]["lpspPuissance"] = nullptr; }, format},
        {"nombre écrit en texte", [](json& j) { j["surface"]["horizon"]["annees"] = "12"; }, format},
        {"version voisine", [](json& j) { j["formatVersion"] = "quenal.etude-v2@2"; }, format},
        {"nom d'identité vide", [](json& j) { j["identite"]["nom"] = ""; }, format},
        {"slug vide", [](json& j) { j["identite"]["slug"] = ""; }, format},
        {"mode inconnu", [](json& j) { j["surface"]["mode"] = "calé"; }, format},
        {"fichier de ressource numérique", [](json& j) { j["surface"]["fichierTavik"] = 3; }, format},
        {"séquence portant un texte", [](json& j) {
             // Just one element of mois is text, the second, so checking the type of the first
             // value alone would let this file through.
             j["surface"]["contenu"]["enregistrementType"] = {{"periode", {{"debut", "2001-01"}, {"fin", "2025-12"}}},
                                                              {"sequence", {{"mois", {1, "2"}}, {"heures", {0}}, {"ghi", {0}}}}};
         }, format},
        {"brique de rapport hors des 19 clés", [](json& j) {
             // The section is complete and well typed except for its cle, so the refusal can only
             // come from the list of accepted keys.
             j["rapport"] = {{"briques", {{{"id", "b"}, {"nature", "generee"}, {"cle", "annexe"}, {"actif", true}, {"source", "auto"},
                                          {"mode", "simple"}, {"titre", "T"}, {"contenu", ""}}}}};
         }, format},
        {"partage sans UUID", [](json& j) { j["surface"]["partage"] = {{"uid", "abc"}, {"confidentielle", false}}; }, format},
    };
    for (const auto& c : cas) {
        // Each case starts from a fresh valid tree, so an earlier fault can't be the cause of a
        // later refusal.
        auto j = arbreSimple();
        c.fausser(j);
        EXPECT_EQ(messageDe([&] { lireTexteEtudeMinireseau(j.dump(), chemin); }), c.attendu) << c.quoi;
    }
    // 1e999 follows the JSON grammar but overflows a double. The reader reports it like broken
    // syntax and not like a format error.
    for (std::string texte : {"{", "", "{\"formatVersion\": 1e999}", "[1,]"})
        EXPECT_EQ(messageDe([&] { lireTexteEtudeMinireseau(texte, chemin); }), pasJson) << texte;
}

// L'analyse rapide et l'analyse d'origine lisent les mêmes textes de la même
// façon : même refus (code, message, membre fautif) ou même étude, pour les
// cas où les deux analyseurs JSON divergent d'ordinaire (doublons de clés,
// « -0 », grands entiers, BOM, UTF-8 et échappements invalides, profondeur,
// fin de texte) et pour les séquences horaires qu'elles jettent.
TEST(LectureEtude, AnalyseRapideCommeLAnalyseDOrigine) {
    auto arbre = arbreSimple();
    // Reading doesn't check the range of months, since the valid case below loads with 1357 in the
    // list. That odd value gives the replacements an easy piece of text to find.
    arbre["surface"]["contenu"]["enregistrementType"] = {{"periode", {{"debut", "2001-01"}, {"fin", "2025-12"}}},
                                                         {"sequence", {{"mois", {1357, 2}}, {"heures", {0, 1}}, {"ghi", {0.5, 7}}}}};
    arbre["surface"]["fichierTavik"] = "texte de ressource";
    arbre["rapport"] = {{"briques", json::array()}, {"miseEnPage", {{"format", "a4"}, {"margeCm", 2}, {"taillePt", 10},
                                                                   {"entete", "É"}, {"pied", ""}, {"preambuleTypst", nullptr}}}};
    // The two-space dump puts one space after each colon, and the patterns below depend on that.
    // json also sorts keys, which decides which occurrence of a pattern comes first.
    const std::string base = arbre.dump(2);
    // Replaces the first occurrence only. A pattern that isn't found fails the test and returns
    // the base text unchanged, so a change of layout can't quietly turn a case into a second copy
    // of "valide".
    const auto remplacer = [&](std::string_view avant, std::string_view apres) {
        auto t = base;
        const auto i = t.find(avant);
        EXPECT_NE(i, std::string::npos) << avant;
        if (i != std::string::npos) t.replace(i, avant.size(), apres);
        return t;
    };
    // 3000 nested lists under an unknown member: both analyses have to get through that depth, or
    // refuse it, in the same way even though the value is thrown away.
    std::string profond = "\"inconnu\": ";
    for (int i = 0; i < 3000; ++i) profond += '[';
    for (int i = 0; i < 3000; ++i) profond += ']';
    // With sorted keys, identite comes before surface, so the replacements on this pattern change
    // the identity's name and not the site's.
    const std::string nom = "\"nom\": \"Kindia\"";
    const std::string lat = "\"latitudeDeg\": 10.05";
    // The comma that follows this member stays in the base text, so cases can add members before
    // or after it and the document stays well formed.
    const std::string format = "\"formatVersion\": \"quenal.etude-v2@1\"";
    const std::string mois = "1357";  // première valeur de la séquence des mois
    // The integers sit at the edges of 64 bits: 18446744073709551615 is the largest unsigned value
    // and -9223372036854775809 is one below the smallest signed one. The case where heures becomes
    // an object moves its list under "x", so only the shape is wrong and not the syntax. The
    // trailing zero byte is built with std::string(1, '\0') because a "\0" literal would append
    // nothing.
    const std::vector<std::pair<const char*, std::string>> textes = {
        {"valide", base},
        {"-0 entier", remplacer(lat, "\"latitudeDeg\": -0")},
        {"-0 flottant", remplacer(lat, "\"latitudeDeg\": -0.0")},
        {"sous-dépassement négatif", remplacer(lat, "\"latitudeDeg\": -1e-400")},
        {"sous-dépassement", remplacer(lat, "\"latitudeDeg\": 1e-400")},
        {"dépassement", remplacer(lat, "\"latitudeDeg\": 1e400")},
        {"entier au-delà de 64 bits", remplacer(lat, "\"latitudeDeg\": 100000000000000000000")},
        {"entier négatif au-delà de 64 bits", remplacer(lat, "\"latitudeDeg\": -9223372036854775809")},
        {"plus grand entier non signé", remplacer(lat, "\"latitudeDeg\": 18446744073709551615")},
        {"-0 dans une séquence", remplacer(mois, "-0")},
        {"texte dans une séquence", remplacer(mois, "\"1\"")},
        {"objet dans une séquence", remplacer(mois, "{}")},
        {"séquence qui n'est pas une liste", remplacer("\"heures\": [", "\"heures\": {\"a\": 1}, \"x\": [")},
        {"doublon : la dernière valeur compte", remplacer(format, "\"formatVersion\": \"autre\", " + format)},
        {"doublon : la dernière valeur refusée", remplacer(format, format + ", \"formatVersion\": \"autre\"")},
        {"doublon de surface à séquence fautive",
         remplacer(format, format + ", \"surface\": {\"contenu\": {\"enregistrementType\": {\"sequence\": {\"ghi\": [null]}}}}")},
        {"BOM", "\xEF\xBB\xBF" + base},
        {"paire de substitution", remplacer(nom, "\"nom\": \"Kindia \\ud83d\\ude00\"")},
        {"substitut seul", remplacer(nom, "\"nom\": \"Kindia \\ud800\"")},
        {"substitut bas seul", remplacer(nom, "\"nom\": \"Kindia \\udc00x\"")},
        {"NUL échappé", remplacer(nom, "\"nom\": \"Kin\\u0000dia\"")},
        {"octet UTF-8 tronqué", remplacer(nom, "\"nom\": \"Kindia \xC3\"")},
        {"UTF-8 trop long", remplacer(nom, "\"nom\": \"Kindia \xC0\xAF\"")},
        {"substitut encodé en UTF-8", remplacer(nom, "\"nom\": \"Kindia \xED\xA0\x80\"")},
        {"caractère de contrôle", remplacer(nom, "\"nom\": \"Kin\tdia\"")},
        {"imbrication très profonde", remplacer(format, format + ", " + profond)},
        {"blancs en fin", base + " \n\t\r"},
        {"reste après le document", base + " x"},
        {"octet nul après le document", base + std::string(1, '\0')},
        {"second document", base + "{}"},
        {"vide", ""},
    };
    // Reduces one reading to a string, whether a study, a refusal or another exception, so that
    // the two analyses can be compared with a single equality.
    const auto issue = [](const std::string& texte, OptionsLecture options) -> std::string {
        try {
            const auto f = lireTexteEtudeMinireseau(texte, "/e/k.etude-v2.tavik.json", options);
            std::string t;
            // Writing the study again covers surface and report in one go. It reuses the instant
            // that was read, so the clock adds no difference.
            ecrireTexteEtudeMinireseau([&](std::string_view m) { t += m; }, f.surface, f.rapport, f.modifieLe);
            // Adds what the rewritten text may not show: the identity as read, the mode, the
            // resource flag and text, and the sign of the latitude. signbit tells -0 from 0, which
            // compare equal; a missing latitude counts as positive.
            return t + "|" + f.identite.nom + "|" + f.identite.slug + "|" + f.mode + "|" + (f.avecRessource ? "r" : "-") +
                   "|" + (f.surface.fichierTavik.texteLu ? *f.surface.fichierTavik.texteLu : "sans") + "|" +
                   (std::signbit(f.surface.site.latitudeDeg.value_or(1)) ? "-" : "+");
        } catch (const ErreurEtude& e) {
            // The details are part of the string, so both analyses must also blame the same
            // member.
            return "refus " + e.code() + " " + e.what() + " " + e.details().dump();
        } catch (const std::exception& e) {
            return std::string("exception ") + e.what();
        }
    };
    for (const auto& [quoi, texte] : textes)
        for (const bool garder : {true, false}) {
            // The two calls differ only in analyseRapide, so any mismatch comes from the choice of
            // analysis and not from the resource option.
            const auto rapide = issue(texte, {.garderRessource = garder, .analyseRapide = true});
            const auto origine = issue(texte, {.garderRessource = garder, .analyseRapide = false});
            EXPECT_EQ(rapide, origine) << quoi << (garder ? "" : " (sans ressource)");
        }
    // Le cas valide se relit vraiment, et le texte de ressource suit l'option.
    EXPECT_EQ(issue(base, {}).find("refus"), std::string::npos);
    // Two identical refusals would also compare equal above, so these checks make sure that the
    // base text really loads. Empty options keep the resource text.
    EXPECT_NE(issue(base, {}).find("|texte de ressource|"), std::string::npos);
    EXPECT_NE(issue(base, {.garderRessource = false}).find("|sans|"), std::string::npos);
}

TEST(LectureEtude, RapportGardeAvecSesDefauts) {
    // The report has sections only. Layout and images must come back from the reader with their
    // defaults, while the section itself returns unchanged.
    const ojson rapport = {{"briques", {{{"id", "b1"}, {"nature", "generee"}, {"cle", "synthese"}, {"actif", true},
                                         {"source", "auto"}, {"mode", "simple"}, {"titre", "Synthèse"}, {"contenu", ""}}}}};
    const auto f = lireTexteEtudeMinireseau(texteMinireseau(etudeSimple(), rapport), "x");
    ASSERT_TRUE(f.rapport);
    EXPECT_EQ((*f.rapport)["briques"], rapport["briques"]);
    EXPECT_EQ((*f.rapport)["miseEnPage"],
              ojson({{"format", "a4"}, {"margeCm", 2}, {"taillePt", 10}, {"entete", ""}, {"pied", ""}, {"preambuleTypst", nullptr}}));
    EXPECT_EQ((*f.rapport)["images"], ojson::array());
}

TEST(LectureEtude, EtudesPv) {
    auto a = pv::saisiePvAutonomeParDefaut();
    a.site.nom = "Maison";
    // The lamp is given "soir", which isn't the default, so finding "jour_nuit" after the member
    // is erased can only come from the reader's default.
    a.appareils.push_back({"Lampe", 10, 5, 2, "soir", std::nullopt});
    std::string texte;
    ecrireTexteEtudePv([&](std::string_view m) { texte += m; }, SaisiePv(a), "2026-01-01T00:00:00.000Z");
    auto j = json::parse(texte);
    EXPECT_EQ(j["module"], "pv-autonome");
    j["saisie"]["appareils"][0].erase("moment");
    const auto f = lireTexteEtudePv(j.dump(), "x");
    EXPECT_EQ(f.module, ModuleEtude::pvAutonome);
    EXPECT_EQ(std::get<pv::SaisiePvAutonome>(f.saisie).appareils[0].moment, "jour_nuit");

    const std::string format = "FICHIER_INVALIDE Le fichier n'est pas une etude PV lisible : /e/m.pv-autonome.tavik.json";
    // A missing currency, a missing module, a module of the other format and the other format's
    // version all give the same message, whichever member is at fault.
    for (const auto& fausser : std::vector<std::function<void(json&)>>{
             [](json& x) { x["saisie"].erase("monnaie"); }, [](json& x) { x.erase("module"); },
             [](json& x) { x["module"] = "minireseau"; }, [](json& x) { x["formatVersion"] = "quenal.etude-v2@1"; }}) {
        auto k = json::parse(texte);
        fausser(k);
        EXPECT_EQ(messageDe([&] { lireTexteEtudePv(k.dump(), "/e/m.pv-autonome.tavik.json"); }), format);
    }
    // The validator answers with a false result instead of throwing; the message is added by the
    // reader.
    EXPECT_FALSE(validerFichierEtudePv(json::object()));
    EXPECT_TRUE(validerFichierEtudePv(json::parse(texte)));
}

// Une étude de référence avec son texte de ressource de 25 ans : enregistrée,
// rouverte et enregistrée à nouveau, elle donne les mêmes octets hors
// `modifieLe`.
TEST(LectureEtude, AllerRetourOctetPourOctet) {
    const auto texteRessource = essais::texteRessourcePoint(essais::enregistrementVingtCinqAns());
    auto etude = normaliser(essais::etudeVillage(texteRessource));
    // Without a usable resource the written text would hold no hourly sequences, and the
    // comparison would prove little.
    ASSERT_TRUE(fichierEffectif(etude));
    // miseEnPage is left out, and reading fills it in. The bytes can only match if the writer
    // already puts those defaults in the first text.
    const ojson rapport = {{"briques", ojson::array()}, {"images", {{{"nom", "plan.png"}, {"base64", "iVBOR"}}}}};
    const auto premier = texteMinireseau(etude, rapport, "2026-03-14T09:26:53.589Z");
    // 20u << 20 is 20,971,520 bytes, a floor that shows the 25 years of hourly values were written
    // out.
    EXPECT_GT(premier.size(), 20u << 20);
    const auto relu = lireTexteEtudeMinireseau(premier, "x");
    EXPECT_EQ(relu.modifieLe, "2026-03-14T09:26:53.589Z");
    EXPECT_EQ(relu.mode, "brut");
    EXPECT_TRUE(relu.avecRessource);
    ASSERT_TRUE(relu.surface.fichierTavik.texteLu);
    EXPECT_EQ(*relu.surface.fichierTavik.texteLu, *texteRessource);
    auto second = texteMinireseau(relu.surface, relu.rapport, "2027-01-01T00:00:00.000Z");
    // Seul l'instant diffère.
    const auto instant = second.find("\"modifieLe\": \"2027-01-01T00:00:00.000Z\"");
    // The test must stop here if the member isn't found: npos + 14 would wrap round to 13, and the
    // replacement would overwrite other bytes.
    ASSERT_NE(instant, std::string::npos);
    // 14 is the length of "modifieLe" with its quotes (11), the colon and space (2) and the
    // opening quote (1); 24 is the length of the instant. The replacement is made in place, and
    // its result is compared with the first text.
    EXPECT_EQ(second.replace(instant + 14, 24, "2026-03-14T09:26:53.589Z"), premier);
    // Les séquences écrites sont bien celles du texte de ressource.
    const auto arbre = json::parse(premier);
    // Equal bytes alone would also hold if both texts had lost the same values, so the count is
    // checked against the source record.
    EXPECT_EQ(arbre["surface"]["contenu"]["enregistrementContraignant"]["sequence"]["ghi"].size(),
              essais::enregistrementVingtCinqAns()->taille());
}

TEST(DossierEtudes, ListeUnFichierValideEtCompteLesIllisibles) {
    essai::DossierEssai d;
    fs::create_directories(d.chemin());
    const auto dossier = d.chemin().string();
    ecrireEtudeMinireseau(dossier, etudeSimple("Site 2"), std::nullopt);
    // Only a regular file with the exact suffix counts. This truncated one is reported as
    // unreadable, while the directory, the upper-case name and notes.txt below are passed over
    // without being reported.
    d.ecrire("casse.etude-v2.tavik.json", "{\"formatVersion\": ");
    fs::create_directories(d.chemin() / "dossier.etude-v2.tavik.json");
    d.ecrire("MAJUSCULES.ETUDE-V2.TAVIK.JSON", texteMinireseau(etudeSimple("Autre")));
    d.ecrire("notes.txt", "rien");

    // The same instance serves every listing in this test, so the later calls also check that
    // files added, removed or rewritten since the last one are noticed.
    DossierEtudes liste;
    auto r = listerDossier(liste, dossier);
    ASSERT_EQ(r.etudes.size(), 1u);
    EXPECT_EQ(r.invalides, std::vector<std::string>{"casse.etude-v2.tavik.json"});
    const auto& l = r.etudes[0];
    EXPECT_EQ(l.nom, "Site 2");
    EXPECT_EQ(l.nomFichier, "site-2.etude-v2.tavik.json");
    EXPECT_EQ(l.chemin, joindreChemin(dossier, "site-2.etude-v2.tavik.json"));
    EXPECT_EQ(l.latitudeDeg, 10.05);
    EXPECT_FALSE(l.mode);  // pas de ressource

    // PV et mini-réseau fusionnés, le plus récent d'abord ; à égalité, le
    // mini-réseau d'abord. Un fichier réécrit est relu (date ou taille changée).
    auto pvDoc = pv::saisiePvChampParDefaut();
    pvDoc.site = {"Champ", std::nullopt, std::nullopt, std::nullopt};
    // Both files carry the same instant, which leaves the tie rule alone to decide their order.
    ecrireFichierEtudePv(d.chemin() / "champ.pv-champ.tavik.json", SaisiePv(pvDoc), "2030-01-01T00:00:00.000Z");
    ecrireFichierEtudeMinireseau(d.chemin() / "egal.etude-v2.tavik.json", etudeSimple("Égal"), std::nullopt,
                                 "2030-01-01T00:00:00.000Z");
    d.ecrire("casse.pv-autonome.tavik.json", "[]");
    // Chaque liste ne voit que son format, illisibles compris.
    const auto pvSeul = liste.listerEtudesPv(dossier);
    ASSERT_EQ(pvSeul.etudes.size(), 1u);
    EXPECT_EQ(pvSeul.etudes[0].type, ModuleEtude::pvChamp);
    EXPECT_EQ(pvSeul.invalides, std::vector<std::string>{"casse.pv-autonome.tavik.json"});
    const auto minireseauSeul = liste.listerEtudesMinireseau(dossier);
    EXPECT_EQ(minireseauSeul.etudes.size(), 2u);
    EXPECT_EQ(minireseauSeul.invalides, std::vector<std::string>{"casse.etude-v2.tavik.json"});
    fs::remove(d.chemin() / "casse.pv-autonome.tavik.json");
    r = listerDossier(liste, dossier);
    ASSERT_EQ(r.etudes.size(), 3u);
    // "Site 2" was written with the clock of the run, so its last place supposes a date before
    // 2030.
    EXPECT_EQ(r.etudes[0].nom, "Égal");
    EXPECT_EQ(r.etudes[1].type, ModuleEtude::pvChamp);
    EXPECT_EQ(r.etudes[2].nom, "Site 2");
    // The same path goes from unreadable to valid, so a refusal remembered from an earlier listing
    // must not outlive the change. The 2031 date then puts it first.
    d.ecrire("casse.etude-v2.tavik.json", texteMinireseau(etudeSimple("Réparé"), std::nullopt, "2031-01-01T00:00:00.000Z"));
    r = listerDossier(liste, dossier);
    EXPECT_TRUE(r.invalides.empty());
    EXPECT_EQ(r.etudes[0].nom, "Réparé");

    // The check is about an entry's presence in the folder, not its format: a text file and a
    // directory both pass. The name must match in case too.
    EXPECT_TRUE(fichierDansDossier(dossier, joindreChemin(dossier, "notes.txt")));
    EXPECT_TRUE(fichierDansDossier(dossier, joindreChemin(dossier, "dossier.etude-v2.tavik.json")));
    EXPECT_FALSE(fichierDansDossier(dossier, joindreChemin(dossier, "NOTES.txt")));
    // A folder that doesn't exist raises an error, so a caller can tell it from an empty one.
    EXPECT_THROW(liste.listerEtudesMinireseau(d.chemin() / "absent"), fs::filesystem_error);
    EXPECT_THROW(liste.listerEtudesPv(d.chemin() / "absent"), fs::filesystem_error);
}

// Les fichiers lus en parallèle donnent la liste que donnerait leur lecture
// une à une dans l'ordre du système : mêmes lignes dans le même ordre (à
// égalité de date, celui du dossier), mêmes illisibles dans le même ordre.
// Une ligne listée est exactement un fichier que l'ouverture lit.
TEST(DossierEtudes, LectureParalleleCommeLaLectureUneAUne) {
    essai::DossierEssai d;
    fs::create_directories(d.chemin());
    const auto dossier = d.chemin().string();
    // Sites 0, 3 and 6 share the 2030 instant with the PV study, which makes a four-way tie. The
    // other six fall in separate months of 2029, for example site 4 in 2029-04.
    for (int i = 0; i < 9; ++i)
        ecrireFichierEtudeMinireseau(d.chemin() / ("site-" + std::to_string(i) + ".etude-v2.tavik.json"),
                                     etudeSimple("Site " + std::to_string(i)), std::nullopt,
                                     i % 3 == 0 ? "2030-01-01T00:00:00.000Z" : "2029-0" + std::to_string(i) + "-01T00:00:00.000Z");
    // The two bad mini-grid files fail at different stages: 200 characters of a study aren't
    // complete JSON, while the next file parses but has the wrong version.
    d.ecrire("tronque.etude-v2.tavik.json", texteMinireseau(etudeSimple("Tronqué")).substr(0, 200));
    d.ecrire("autre-format.etude-v2.tavik.json", "{\"formatVersion\": \"quenal.etude-v2@2\"}");
    auto pvDoc = pv::saisiePvChampParDefaut();
    pvDoc.site = {"Champ", std::nullopt, std::nullopt, std::nullopt};
    ecrireFichierEtudePv(d.chemin() / "champ.pv-champ.tavik.json", SaisiePv(pvDoc), "2030-01-01T00:00:00.000Z");
    d.ecrire("casse.pv-autonome.tavik.json", "[]");

    std::vector<std::pair<std::string, std::string>> attendu;  // (modifieLe, nom de fichier)
    std::vector<std::string> illisibles;
    // Two passes over the folder, mini-grid then PV, rebuild the order in which the merged list
    // receives its entries before sorting.
    for (const bool pv : {false, true})
        for (const auto& e : fs::directory_iterator(d.chemin())) {
            const auto nom = e.path().filename().string();
            const auto module = moduleDeNomFichier(nom);
            // Skips names that belong to no format, then those of the other pass: the comparison
            // is true for both PV kinds and must equal pv.
            if (!module || (*module != ModuleEtude::minireseau) != pv) continue;
            try {
                // The expected list comes from the functions that open a study, so a listing that
                // accepted more or fewer files than opening does would fail here.
                attendu.emplace_back(pv ? lireEtudePv(e.path()).modifieLe : lireEtudeMinireseau(e.path()).modifieLe, nom);
            } catch (const ErreurEtude&) {
                illisibles.push_back(nom);
            }
        }
    // The instants are UTC text of fixed width, so comparing strings compares dates. The sort must
    // be stable, or entries with equal dates would lose the folder order that the list has to
    // reproduce.
    std::stable_sort(attendu.begin(), attendu.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    DossierEtudes liste;
    const auto r = listerDossier(liste, dossier);
    std::vector<std::pair<std::string, std::string>> lu;
    for (const auto& l : r.etudes) lu.emplace_back(l.modifieLe, l.nomFichier);
    // Comparing pairs of date and file name checks the order within the 2030 tie too, which dates
    // alone couldn't show.
    EXPECT_EQ(lu, attendu);
    EXPECT_EQ(r.invalides, illisibles);
    // Nine sites and one PV study make 10; the truncated file, the other version and the PV file
    // holding "[]" make 3. Fixed counts keep the comparison from passing on two empty lists.
    EXPECT_EQ(r.etudes.size(), 10u);
    EXPECT_EQ(r.invalides.size(), 3u);
}

}  // namespace
}  // namespace merivo
