// Rapports des deux études PV : échappement, briques selon l'étude, et le
// Typst compilé pour de vrai par la commande annexe, relu par pdftotext.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <tuple>

#include "commandes/services.h"
#include "essai/dossier_essai.h"
#include "essai/mots_pdf.h"
#include "pv/documents.h"
#include "etudes/session_simulation.h"
#include "pv/site_base.h"
#include "rapports/minireseau.h"
#include "rapports/pv.h"
#include "resultats/vues_pv.h"
#include "ressource/capsule.h"
#include "texte/format_fr.h"

namespace {

namespace fs = std::filesystem;
using namespace merivo;
using rapports::BriquePv;

TEST(EchapperTypst, ChaqueSigneActifEstNeutralise) {
    const std::pair<const char*, const char*> cas[] = {
        {"Frigo ]", "Frigo \\]"},
        {"a*b_c#d ] /*", "a\\*b\\_c\\#d \\] \\/\\*"},
        {"// pas un commentaire", "\\// pas un commentaire"},
        {"$5 @moi <x> `c` \\", "\\$5 \\@moi \\<x\\> \\`c\\` \\\\"},
        {"[lien]", "\\[lien\\]"},
        {"Éclairage, 15 W", "Éclairage, 15 W"},
        // Rien ne s'insère dans un mot, si long soit-il, ni dans une unité :
        // le PDF doit porter le texte tel que tapé.
        {"REF-WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "REF-WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"},
        {"1\u00a0234\u00a0567\u00a0890\u00a0123 kWh/m²/j", "1\u00a0234\u00a0567\u00a0890\u00a0123 kWh/m²/j"},
    };
    for (const auto& [texte, attendu] : cas) EXPECT_EQ(rapports::echapperTypst(texte), attendu) << texte;
    EXPECT_EQ(rapports::celluleTypst("x]"), "[x\\]]");
    EXPECT_EQ(rapports::coordonneesTypst(9.8459, -9.7115), "9,8459° N, 9,7115° O");
    EXPECT_EQ(rapports::coordonneesTypst(-1.5, 2), "1,5000° S, 2,0000° E");
    EXPECT_EQ(rapports::tableauTypstPv("(1fr, auto)", {"A", "B"}, {{"x", "1"}, {"y", "2"}}),
              "#table(\n  columns: (1fr, auto),\n  [*A*], [*B*],\n  [x], [1],\n  [y], [2],\n)");
}

// Le préambule des deux rapports PV, ligne à ligne, puis les règles de
// coupure ; le titre tel quel, la date échappée, pas de saut de ligne final.
TEST(PreambulePv, LigneALigne) {
    const std::string c = "rgb(\"#1f3352\")";
    const std::vector<std::string> lignes{
        "// Rapport bureau d'études, généré par Merivo-3.",
        "#set page(",
        "  paper: \"a4\",",
        "  margin: (x: 2cm, top: 2.4cm, bottom: 2cm),",
        "  footer: context {",
        "    set text(8pt, fill: rgb(\"#64748b\"))",
        "    line(length: 100%, stroke: 0.3pt + rgb(\"#cbd5e1\"))",
        "    v(2pt)",
        "    grid(",
        "      columns: (1fr, 1fr),",
        "      align(left)[Merivo-3, dimensionnement photovoltaïque],",
        "      align(right)[#counter(page).display(\"1 / 1\", both: true)],",
        "    )",
        "  },",
        ")",
        "#set text(font: \"New Computer Modern\", size: 10pt, lang: \"fr\")",
        "#set par(justify: true, leading: 0.62em)",
        "#show heading.where(level: 1): it => block(above: 1.5em, below: 0.8em)[",
        "  #set text(fill: " + c + ", size: 13pt, weight: \"bold\")",
        "  #it.body",
        "  #v(-0.35em)",
        "  #line(length: 100%, stroke: 0.6pt + " + c + ")",
        "]",
        "#show heading.where(level: 2): set text(fill: " + c + ", size: 11pt, weight: \"bold\")",
        "#set table(",
        "  stroke: (_, y) => if y == 0 { (bottom: 0.6pt + " + c + ") } else { (bottom: 0.3pt + rgb(\"#e2e8f0\")) },",
        "  inset: (x: 8pt, y: 5pt),",
        "  align: (x, _) => if x == 0 { left } else { right },",
        ")",
        "#show figure.caption: set text(size: 8.5pt)",
        "// Date d'établissement : 1er\\_mai 2027",
    };
    std::string attendu;
    for (const auto& l : lignes) attendu += (attendu.empty() ? "" : "\n") + l;
    EXPECT_EQ(rapports::preambulePv("Rapport bureau d'études", "1er_mai 2027"), attendu + "\n" + std::string(rapports::reglesCoupure()));
    EXPECT_EQ(rapports::couleurTitrePv, c);
}

std::vector<std::string> ids(const std::vector<BriquePv>& b) {
    std::vector<std::string> r;
    for (const auto& x : b) r.push_back(x.id);
    return r;
}

const BriquePv& brique(const std::vector<BriquePv>& b, const std::string& id) {
    for (const auto& x : b)
        if (x.id == id) return x;
    throw std::runtime_error("brique absente : " + id);
}

// Étude par défaut sur Boffa Centre, ressource de la base.
pv::SaisiePvAutonome autonomeSurBoffa() {
    auto s = pv::saisiePvAutonomeParDefaut();
    const auto* sp = trouverSousPrefecture("GN00100101");
    s.site.nom = "Boffa Centre";
    s.site.latitudeDeg = sp->lat;
    s.site.longitudeDeg = sp->lon;
    s.site.sousPrefecture = std::optional<std::string>{sp->pcode};
    s.ressource = pv::ressourceDepuisSousPrefecture(*sp, true);
    return s;
}

TEST(RapportPvAutonome, SansSimulationNiEconomie) {
    auto e = *rapports::entreeRapportPvAutonome(autonomeSurBoffa(), nullptr, "capsule du site absente", "16 décembre 2026");
    // Sans économie, la brique de l'économie manque ; toutes les autres restent.
    e.resultat.economie.reset();
    auto b = rapports::briquesRapportPvAutonome(e);
    EXPECT_EQ(ids(b), (std::vector<std::string>{"pa-couverture", "pa-installation", "pa-consommation", "pa-mois",
                                                 "pa-simulation", "pa-donnees"}));
    EXPECT_NE(brique(b, "pa-couverture").contenu.find("[Dimensionnement]"), std::string::npos);
    EXPECT_NE(brique(b, "pa-simulation").contenu.find("n'a pas pu être faite : capsule du site absente."), std::string::npos);
    const auto images = rapports::imagesRapportPvAutonome(e);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].nom, "pv-mois.svg");
    EXPECT_EQ(images[0].svg.rfind("<svg", 0), 0u);

    // Avec l'économie : sept briques, la sixième est la sienne.
    e = *rapports::entreeRapportPvAutonome(autonomeSurBoffa(), nullptr, std::nullopt, "16 décembre 2026");
    b = rapports::briquesRapportPvAutonome(e);
    ASSERT_EQ(b.size(), 7u);
    EXPECT_EQ(b[5].id, "pa-economie");
    EXPECT_NE(b[5].contenu.find("GNF/kWc]"), std::string::npos) << b[5].contenu;
    EXPECT_NE(brique(b, "pa-donnees").contenu.find("base des sous-préfectures (Boffa Centre), calé, calage-guinee-v3"),
              std::string::npos);

    // Sans dimensionnement (aucun appareil), pas de rapport.
    auto vide = autonomeSurBoffa();
    vide.appareils.clear();
    EXPECT_FALSE(rapports::entreeRapportPvAutonome(vide, nullptr, std::nullopt, "").has_value());
}

TEST(RapportPvChamp, SansPointEtFenetreInvalide) {
    auto s = pv::saisiePvChampParDefaut();
    auto e = *rapports::entreeRapportPvChamp(s, "16 décembre 2026");
    auto b = rapports::briquesRapportPvChamp(e);
    ASSERT_EQ(b.size(), 10u);
    EXPECT_NE(b[0].contenu.find("[Site non posé]"), std::string::npos);
    EXPECT_NE(brique(b, "be-site").contenu.find("[Coordonnées], [non posé]"), std::string::npos);
    EXPECT_NE(brique(b, "be-donnees").contenu.find("[déclaré, aucun point posé]"), std::string::npos);
    EXPECT_NE(brique(b, "be-site").contenu.find("15,0 °C, déclarée"), std::string::npos);
    EXPECT_NE(brique(b, "be-rendement").contenu.find("La production mensuelle n'est pas détaillée"), std::string::npos);
    // Chaque quantité de la structure, rail comme pinces, à une décimale et
    // avec son unité.
    const auto& structure = brique(b, "be-structure").contenu;
    ASSERT_FALSE(e.nomen.structure.empty());
    for (const auto& l : e.nomen.structure) {
        const auto attendu = "[" + formaterNombre(l.quantite, 1) + " " + l.unite + "]";
        EXPECT_NE(structure.find(attendu), std::string::npos) << attendu << "\n" << structure;
    }

    // Une fenêtre de tension vide : les dix briques, la phrase d'incompatibilité au lieu du tableau.
    s.onduleur.mpptMaxV = 10;
    e = *rapports::entreeRapportPvChamp(s, "16 décembre 2026");
    ASSERT_FALSE(e.resultat.fenetreValide);
    b = rapports::briquesRapportPvChamp(e);
    ASSERT_EQ(b.size(), 10u);
    EXPECT_NE(brique(b, "be-configuration").contenu.find("Module et onduleur incompatibles"), std::string::npos);
    EXPECT_EQ(brique(b, "be-configuration").contenu.find("#table"), std::string::npos);

    // Module de 0 Wc : pas de conception, pas de rapport.
    s = pv::saisiePvChampParDefaut();
    s.module.puissanceCreteW = 0;
    EXPECT_FALSE(rapports::entreeRapportPvChamp(s, "").has_value());
}

// Champ par défaut sur Boffa Centre, ressource de la base.
pv::SaisiePvChamp champSurBoffa(bool calee) {
    auto s = pv::saisiePvChampParDefaut();
    const auto* sp = trouverSousPrefecture("GN00100101");
    s.site.latitudeDeg = sp->lat;
    s.site.longitudeDeg = sp->lon;
    s.site.sousPrefecture = std::optional<std::string>{sp->pcode};
    s.ressource = pv::ressourceDepuisSousPrefecture(*sp, calee);
    return s;
}

TEST(RapportPvChamp, FevrierCompteVingtHuitJours) {
    const auto e = *rapports::entreeRapportPvChamp(champSurBoffa(false), "16 décembre 2026");
    ASSERT_TRUE(e.hseParMoisPlan);
    const double fevrier = e.resultat.puissanceDcKwc * (*e.hseParMoisPlan)[1] * e.pertes.prReel * 28;
    const auto texte = brique(rapports::briquesRapportPvChamp(e), "be-rendement").contenu;
    EXPECT_NE(texte.find("[*F* " + formaterNombre(fevrier, 0) + "]"), std::string::npos) << texte;
    EXPECT_EQ(e.temperaturesServies, "base");
    // La base intégrée n'est pas un relevé NASA : aucune brique ne le prétend.
    for (const auto& x : rapports::briquesRapportPvChamp(e)) EXPECT_EQ(x.contenu.find("NASA"), std::string::npos) << x.contenu;
    EXPECT_NE(brique(rapports::briquesRapportPvChamp(e), "be-site").contenu.find("base des sous-préfectures, maille"),
              std::string::npos);
}

// L'état que l'atelier ouvre : chaque brique figée en Typst telle que le
// bâtisseur l'écrit, le préambule PV à la place des réglages, les figures en
// images ; assemblé par l'atelier, il redonne la source des briques.
TEST(EtatRapportPv, BriquesFigeesPreambulePvEtImages) {
    auto e = *rapports::entreeRapportPvAutonome(autonomeSurBoffa(), nullptr, std::nullopt, "16 décembre 2026");
    e.resultat.economie.reset();
    const auto etat = rapports::etatRapportPvAutonome(e);
    const auto briques = rapports::briquesRapportPvAutonome(e);
    ASSERT_EQ(etat.briques.size(), 6u);
    for (std::size_t i = 0; i < briques.size(); ++i) {
        const auto& b = etat.briques[i];
        EXPECT_EQ(b.id, briques[i].id);
        EXPECT_EQ(b.titre, briques[i].titre);
        EXPECT_EQ(b.contenu, briques[i].contenu);
        EXPECT_TRUE(b.nature == "libre" && !b.cle && b.actif && b.source == "figee" && b.mode == "typst") << b.id;
    }
    EXPECT_EQ(etat.miseEnPage.preambuleTypst, rapports::preambulePv("Rapport photovoltaïque autonome", "16 décembre 2026"));
    ASSERT_EQ(etat.images.size(), 1u);
    EXPECT_EQ(etat.images[0].nom, "pv-mois.svg");
    const auto octets = rapports::base64VersOctets(etat.images[0].base64);
    EXPECT_EQ(std::string(octets.begin(), octets.end()), rapports::imagesRapportPvAutonome(e)[0].svg);
    const auto typ = rapports::genererRapportTypst(etat.briques, nullptr, nullptr, etat.miseEnPage);
    std::string attendu = *etat.miseEnPage.preambuleTypst + "\n\n";
    for (std::size_t i = 0; i < briques.size(); ++i) attendu += briques[i].contenu + (i + 1 < briques.size() ? "\n\n" : "\n");
    EXPECT_EQ(typ.typ, attendu);
    EXPECT_TRUE(typ.figures.empty());

    const auto champ = rapports::etatRapportPvChamp(*rapports::entreeRapportPvChamp(pv::saisiePvChampParDefaut(), "1 mai 2027"));
    EXPECT_EQ(champ.briques.size(), 10u);
    EXPECT_EQ(champ.briques[3].titre, "Vérifications électriques");
    EXPECT_TRUE(champ.images.empty());
    EXPECT_EQ(champ.miseEnPage.preambuleTypst, rapports::preambulePv("Rapport bureau d'études", "1 mai 2027"));
}

TEST(EtatRapportPv, NomDuPdf) {
    auto s = pv::saisiePvAutonomeParDefaut();
    EXPECT_EQ(rapports::nomFichierRapportPvAutonome(s), "installation-autonome");
    s.site.nom = "  \t ";
    EXPECT_EQ(rapports::nomFichierRapportPvAutonome(s), "installation-autonome");
    s.site.nom = "  Chez Mariama ";
    EXPECT_EQ(rapports::nomFichierRapportPvAutonome(s), "Chez Mariama");
}

// La simulation heure par heure de l'étude sur la capsule d'une
// sous-préfecture de la base : son résultat (nul en cas d'échec) et l'état
// que la session en garde.
std::pair<std::shared_ptr<const pv::ResultatSimulationPvAutonome>, nlohmann::ordered_json> simuler(
    Services& services, const pv::SaisiePvAutonome& s, const std::string& pcode, bool calee) {
    const auto poignee = services.capsules.capsuleSousPrefecture(pcode, calee).poignee;
    pv::SimulationsPvAutonome simulations;
    simulations.definirFournisseur([&](const pv::SaisiePvAutonome&) {
        return std::make_shared<const FichierRessource>(services.capsules.fichier(poignee));
    });
    std::shared_ptr<const pv::ResultatSimulationPvAutonome> sim;
    auto etat = simulations.lancer(s, &sim);
    return {sim, etat};
}

// Source complète : préambule, briques séparées par une ligne vide.
std::string source(std::string_view titre, const std::string& date, const std::vector<BriquePv>& briques) {
    std::string t = rapports::preambulePv(titre, date) + "\n\n";
    for (const auto& b : briques) t += b.contenu + "\n\n";
    return t;
}

std::string executer(const std::string& commande) {
    std::string sortie;
    FILE* f = popen(commande.c_str(), "r");
    if (!f) return sortie;
    char tampon[4096];
    while (std::size_t n = fread(tampon, 1, sizeof tampon, f)) sortie.append(tampon, n);
    pclose(f);
    return sortie;
}

// Compile la source avec la commande annexe du projet et rend le texte du PDF.
std::string compilerPuisLire(const fs::path& dossier, const std::string& typ, const std::string& pdf,
                             const std::vector<rapports::ImagePv>& images = {}) {
    std::ofstream(dossier / "rapport.typ") << typ;
    for (const auto& i : images) std::ofstream(dossier / i.nom) << i.svg;
    const auto typst = fs::path(MERIVO_SOURCE_DIR) / "binaries" / "typst";
    const auto journal = executer("'" + typst.string() + "' compile --root '" + dossier.string() + "' '" +
                                  (dossier / "rapport.typ").string() + "' '" + (dossier / pdf).string() + "' 2>&1");
    if (!fs::exists(dossier / pdf)) return "ÉCHEC : " + journal;
    return executer("pdftotext -layout '" + (dossier / pdf).string() + "' - 2>&1");
}

TEST(RapportsPvCompiles, LesNomsSImprimentTelsQueTapes) {
    essai::DossierEssai essai;
    const auto dossier = essai.chemin() / "rapport";
    fs::create_directories(dossier);
    // Installation autonome simulée heure par heure sur la capsule de Boffa,
    // avec un appareil au nom piégé.
    auto s = autonomeSurBoffa();
    s.appareils.push_back({"a*b_c#d ] /*", 60, 3, 1, "soir", {}});
    // En tête de cellule, « = », « - » et « + » ouvriraient un titre ou une
    // liste ; « ~ », « -- » et « ... » deviendraient espace insécable, tiret
    // et points de suspension.
    const char* const pieges[] = {"= Frigo", "- Lampe", " + Radio", "TV~salon -- 2..."};
    for (const char* nom : pieges) s.appareils.push_back({nom, 10, 1, 1, "jour", {}});
    s.site.nom = "Chez [Mariama] // test";
    Services services(essai.chemin() / "services");
    const auto [sim, etat] = simuler(services, s, "GN00100101", true);
    ASSERT_TRUE(sim) << etat.dump().substr(0, 300);
    const auto e = *rapports::entreeRapportPvAutonome(s, sim.get(), std::nullopt, "16 décembre 2026");
    const auto briques = rapports::briquesRapportPvAutonome(e);
    EXPECT_NE(briques[0].contenu.find("Dimensionnement et simulation heure par heure"), std::string::npos);
    const auto images = rapports::imagesRapportPvAutonome(e);
    EXPECT_GE(images.size(), 2u);
    const auto texte = compilerPuisLire(dossier, source("Rapport photovoltaïque autonome", e.dateEtablie, briques),
                                        "installation-autonome.pdf", images);
    EXPECT_NE(texte.find("a*b_c#d ] /*"), std::string::npos) << texte.substr(0, 2000);
    for (const char* nom : {"= Frigo", "- Lampe", "+ Radio", "TV~salon -- 2..."})
        EXPECT_NE(texte.find(nom), std::string::npos) << nom;
    EXPECT_NE(texte.find("Chez [Mariama] // test"), std::string::npos);
    EXPECT_NE(texte.find("Simulation heure par heure"), std::string::npos);

    // Le champ PV : son PDF porte les vérifications électriques.
    const auto champ = *rapports::entreeRapportPvChamp(pv::saisiePvChampParDefaut(), "16 décembre 2026");
    const auto texteChamp = compilerPuisLire(
        dossier, source("Rapport bureau d'études", champ.dateEtablie, rapports::briquesRapportPvChamp(champ)),
        "dimensionnement-pv.pdf");
    EXPECT_NE(texteChamp.find("Vérifications électriques"), std::string::npos) << texteChamp.substr(0, 2000);
    EXPECT_NE(texteChamp.find("Site non posé"), std::string::npos);
    // Sur une sous-préfecture calée, le statut de l'ensoleillement porte
    // l'édition de la base : la colonne des entrées, seule élastique, se
    // resserre, et ses libellés vont à la ligne, césure comprise
    // (« Tempéra-tures ») ; le texte lu doit rester entier.
    const auto boffa = *rapports::entreeRapportPvChamp(champSurBoffa(true), "16 décembre 2026");
    const auto texteBoffa = compilerPuisLire(
        dossier, source("Rapport bureau d'études", boffa.dateEtablie, rapports::briquesRapportPvChamp(boffa)),
        "boffa.pdf");
    // Les tableaux vont à la ligne entre les mots, après un trait d'union déjà
    // là, ou par une césure que le PDF marque comme telle (trait d'union
    // conditionnel, U+00AD) : recollé, le texte redonne l'édition de la base
    // telle quelle, jamais « ca-lage-guinee-v3 ».
    auto brut = executer("pdftotext -raw '" + (dossier / "boffa.pdf").string() + "' - 2>&1");
    const std::string cesure = "\u00ad";
    std::string recolle;
    for (std::size_t i = 0; i < brut.size(); ++i) {
        if (brut[i] != '\n') recolle += brut[i];
        else if (recolle.ends_with(cesure)) recolle.resize(recolle.size() - cesure.size());
        else if (i == 0 || brut[i - 1] != '-') recolle += " ";
    }
    ASSERT_FALSE(boffa.sousPrefecture->base.empty());
    for (const auto& attendu : {"calé (" + boffa.sousPrefecture->base + ")", std::string("Entrée"), std::string("Températures de conception"),
                                std::string("base des sous-préfectures, maille de la sous-préfecture")})
        EXPECT_NE(recolle.find(attendu), std::string::npos) << attendu << "\n" << recolle.substr(recolle.find("Données et"));
    // Pour relecture à l'œil : MERIVO_GARDER_PDF=dossier garde les deux PDF.
    if (const char* garder = std::getenv("MERIVO_GARDER_PDF")) {
        fs::copy_file(dossier / "installation-autonome.pdf", fs::path(garder) / "installation-autonome.pdf",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(dossier / "dimensionnement-pv.pdf", fs::path(garder) / "dimensionnement-pv.pdf",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(dossier / "boffa.pdf", fs::path(garder) / "dimensionnement-pv-boffa.pdf",
                      fs::copy_options::overwrite_existing);
    }
}


// ─── Les deux études de référence ──────────────────────────────────────────
// Le rapport n'est pas une copie de l'écran : ses briques ont leurs propres
// textes et tableaux (essais de chaque rapport à part). Ici, les études de
// référence se compilent de bout en bout.

using ojson = nlohmann::ordered_json;

ojson etudeReference(const std::string& nom) {
    std::ifstream f(fs::path(MERIVO_SOURCE_DIR) / "tests" / "etudes-reference" / (nom + ".json"));
    return ojson::parse(f)["etude"];
}

// L'installation autonome de référence, simulée heure par heure sur la
// capsule de sa sous-préfecture : la simulation que l'écran montre est celle
// que le rapport lit.
struct AutonomeReference {
    pv::SaisiePvAutonome saisie;
    std::shared_ptr<const pv::ResultatSimulationPvAutonome> simulation;
    nlohmann::ordered_json etat;
};
AutonomeReference autonomeReference(Services& services) {
    AutonomeReference r;
    r.saisie = pv::saisiePvAutonomeDepuisJson(nlohmann::json::parse(etudeReference("installation-domestique").dump()));
    const auto& s = r.saisie;
    if (!s.site.sousPrefecture || !*s.site.sousPrefecture) return r;
    std::tie(r.simulation, r.etat) = simuler(services, s, **s.site.sousPrefecture, s.ressource && s.ressource->mode == "cale");
    return r;
}
pv::SaisiePvChamp champReference() {
    return pv::saisiePvChampDepuisJson(nlohmann::json::parse(etudeReference("champ-pv").dump()));
}

// Les deux rapports de référence se compilent pour de vrai, et les
// vérifications électriques de l'écran se lisent dans le PDF du champ.
TEST(EcranEtRapportPv, LesRapportsDeReferenceSeCompilent) {
    essai::DossierEssai essai;
    const auto dossier = essai.chemin() / "rapport";
    fs::create_directories(dossier);
    Services services(essai.chemin() / "services");
    const auto a = autonomeReference(services);
    ASSERT_TRUE(a.simulation);
    const auto autonome = *rapports::entreeRapportPvAutonome(a.saisie, a.simulation.get(), std::nullopt, "16 décembre 2026");
    const auto texteAutonome =
        compilerPuisLire(dossier, source("Rapport photovoltaïque autonome", autonome.dateEtablie, rapports::briquesRapportPvAutonome(autonome)),
                         "installation-domestique.pdf", rapports::imagesRapportPvAutonome(autonome));
    EXPECT_EQ(texteAutonome.rfind("ÉCHEC", 0), std::string::npos) << texteAutonome;
    EXPECT_NE(texteAutonome.find("Maison à Kindia Centre"), std::string::npos);

    const auto s = champReference();
    const auto champ = *rapports::entreeRapportPvChamp(s, "16 décembre 2026");
    const auto texteChamp = compilerPuisLire(
        dossier, source("Rapport bureau d'études", champ.dateEtablie, rapports::briquesRapportPvChamp(champ)), "champ-pv.pdf");
    ASSERT_EQ(texteChamp.rfind("ÉCHEC", 0), std::string::npos) << texteChamp;
    // Les six vérifications, sous les libellés du rapport.
    for (const char* v : {"Tension à froid sous le DC max onduleur", "Tension à chaud au-dessus du MPPT min",
                          "Tension à froid sous le MPPT max", "Courant par MPPT sous le maximum", "Ratio DC/AC sous le plafond",
                          "Puissance livrée au moins la cible"})
        EXPECT_NE(texteChamp.find(v), std::string::npos) << v;
    // Pour relecture à l'œil : MERIVO_GARDER_PDF=dossier garde les deux PDF.
    if (const char* garder = std::getenv("MERIVO_GARDER_PDF"))
        for (const char* pdf : {"installation-domestique.pdf", "champ-pv.pdf"})
            fs::copy_file(dossier / pdf, fs::path(garder) / pdf, fs::copy_options::overwrite_existing);
}

// Chaque valeur des rapports PV se lit, relue dans le PDF mot à mot avec sa
// place : aucun mot n'en couvre un autre, aucun ne mord la marge ni ne sort
// de la page, aucune unité ne se coupe à sa barre. Le champ de référence
// (mois de cinq chiffres sous douze colonnes, PR, production et productible
// côte à côte), le même champ cent fois plus grand (mois de sept chiffres),
// l'installation de référence dont un appareil et le site portent un nom de
// 318 caractères d'un seul tenant.
TEST(RapportsPvLisibles, ChaqueMotSeLitASaPlace) {
    essai::DossierEssai essai;
    const auto dossier = essai.chemin() / "rapport";
    fs::create_directories(dossier);
    Services services(essai.chemin() / "services");
    const std::string date = "16 décembre 2026";
    const std::string nomLong(318, 'W');

    auto grand = champReference();
    grand.kWcCible *= 100;
    auto maison = pv::saisiePvAutonomeDepuisJson(nlohmann::json::parse(etudeReference("installation-domestique").dump()));
    maison.appareils.push_back({nomLong, 60, 3, 1, "soir", {}});
    maison.site.nom = nomLong;
    const auto [simulation, etat] = simuler(services, maison, **maison.site.sousPrefecture, maison.ressource->mode == "cale");
    ASSERT_TRUE(simulation) << etat.dump().substr(0, 300);
    const auto autonome = *rapports::entreeRapportPvAutonome(maison, simulation.get(), std::nullopt, date);

    struct Cas {
        std::string pdf;
        std::string typ;
        std::vector<rapports::ImagePv> images;
        std::string motif;  // ce que la source doit porter pour que le cas soit le bon
    };
    const auto champ = [&](const pv::SaisiePvChamp& s) {
        return source("Rapport bureau d'études", date, rapports::briquesRapportPvChamp(*rapports::entreeRapportPvChamp(s, date)));
    };
    const std::string nbsp = "\u00a0";
    const Cas cas[] = {
        {"champ-pv.pdf", champ(champReference()), {}, "\\[\\*F\\* \\d\\d" + nbsp + "\\d{3}\\]"},
        {"champ-pv-x100.pdf", champ(grand), {}, "\\[\\*F\\* \\d" + nbsp + "\\d{3}" + nbsp + "\\d{3}\\]"},
        {"installation-nom-long.pdf",
         source("Rapport photovoltaïque autonome", date, rapports::briquesRapportPvAutonome(autonome)),
         rapports::imagesRapportPvAutonome(autonome), "\\[W{318}\\]"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.pdf);
        EXPECT_TRUE(std::regex_search(c.typ, std::regex(c.motif)));
        const auto texte = compilerPuisLire(dossier, c.typ, c.pdf, c.images);
        ASSERT_EQ(texte.rfind("ÉCHEC", 0), std::string::npos) << texte;
        const auto pages = essai::motsPdf(dossier / c.pdf);
        EXPECT_GE(pages.size(), 4u);
        const double marge = 2 / 2.54 * 72;  // 2 cm, à gauche comme à droite
        for (const auto& d : essai::defautsDeLecture(pages, marge)) ADD_FAILURE() << d;
        if (const char* garder = std::getenv("MERIVO_GARDER_PDF"))
            fs::copy_file(dossier / c.pdf, fs::path(garder) / c.pdf, fs::copy_options::overwrite_existing);
    }
}

// ─── Le texte du PDF est le texte tapé ─────────────────────────────────────
// Relu par « pdftotext -raw » (l'ordre du flux, cellule après cellule), un
// texte tapé ou une brique du rapport s'y lit tel qu'écrit : rien d'inséré,
// hormis les retours à la ligne d'une ligne qui se coupe vraiment.

std::string texteBrut(const fs::path& pdf) { return executer("pdftotext -raw '" + pdf.string() + "' - 2>&1"); }

bool estSuiteUtf8(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Le mot de `tape` (suite sans espace) qui contient l'octet i : assez long
// pour que le préambule le coupe n'importe où (vingt et un caractères) ?
bool dansUnMotLong(std::string_view tape, std::size_t i) {
    std::size_t debut = tape.rfind(' ', i), fin = tape.find(' ', i);
    debut = debut == std::string_view::npos ? 0 : debut + 1;
    if (fin == std::string_view::npos) fin = tape.size();
    std::size_t caracteres = 0;
    for (std::size_t k = debut; k < fin; ++k) caracteres += !estSuiteUtf8(tape[k]);
    return caracteres >= 21;
}

// `tape` se lit-il dans `pdf` à partir de j ? Un retour à la ligne y est admis
// à la place d'une espace, après un trait d'union, après la césure de Typst
// (U+00AD en fin de ligne) et, dans un mot de vingt et un caractères et plus,
// entre deux caractères. Une unité coupée à sa barre ne se lit donc pas.
// L'espace insécable se relit comme une espace, jamais comme une fin de ligne.
bool seLitA(std::string_view pdf, std::size_t j, std::string_view tape) {
    for (std::size_t i = 0; i < tape.size();) {
        if (j >= pdf.size()) return false;
        const bool entreDeux = i > 0 && tape[i - 1] != ' ' && tape[i] != ' ' && !estSuiteUtf8(tape[i]);
        if (tape[i] == pdf[j] || (tape[i] == ' ' && pdf[j] == '\n')) {
            ++i, ++j;
        } else if (tape.substr(i, 2) == "\u00a0" && pdf[j] == ' ') {
            i += 2, ++j;
        } else if (entreDeux && pdf.substr(j, 3) == "\u00ad\n") {
            j += 3;
        } else if (entreDeux && pdf[j] == '\n' && (tape[i - 1] == '-' || dansUnMotLong(tape, i))) {
            ++j;
        } else {
            return false;
        }
    }
    return true;
}

bool seLit(std::string_view pdf, std::string_view tape) {
    for (std::size_t j = 0; j < pdf.size(); ++j)
        if (seLitA(pdf, j, tape)) return true;
    return false;
}

// Les en-têtes des tableaux d'une brique ([*…*]), tels qu'ils s'impriment.
std::vector<std::string> entetes(const std::string& typst) {
    std::vector<std::string> r;
    static const std::regex cellule(R"(\[\*((?:[^*\\\]]|\\.)+)\*\])");
    for (std::sregex_iterator m(typst.begin(), typst.end(), cellule), fin; m != fin; ++m) {
        std::string texte;
        const std::string brut = (*m)[1];
        for (std::size_t i = 0; i < brut.size(); ++i) texte += brut[i] == '\\' ? brut[++i] : brut[i];
        r.push_back(texte);
    }
    return r;
}

// Les unités collées à leur barre (« kWh/an », « GNF/kWc », « kWh/m²/j »)
// d'un texte, comptées.
std::map<std::string, int> unites(const std::string& texte) {
    static const std::regex unite("[A-Za-z0-9$\xC2\xB2\xB3]+(?:/[A-Za-z][A-Za-z0-9\xC2\xB2\xB3]*)+");
    std::map<std::string, int> r;
    for (std::sregex_iterator m(texte.begin(), texte.end(), unite), fin; m != fin; ++m) ++r[m->str()];
    return r;
}

// La lecture elle-même : ce qu'elle admet et ce qu'elle refuse.
TEST(TexteDuPdf, LaLectureNAdmetQueLesVraisRetoursALaLigne) {
    const std::string ref = "RefrigerateurCongelateurSamsungRT38K5530";
    const struct {
        std::string pdf, tape;
        bool lu;
    } cas[] = {
        {"x Énergie, kWh/j y", "Énergie, kWh/j", true},
        {"Énergie,\nkWh/j", "Énergie, kWh/j", true},
        {"Énergie, kWh/\nj", "Énergie, kWh/j", false},
        {"Énergie, kWh/\u2060j", "Énergie, kWh/j", false},
        {"Réfrigérateur-\ncongélateur", "Réfrigérateur-congélateur", true},
        {"Tempéra\u00ad\ntures", "Températures", true},
        {"Tempé\u00adratures", "Températures", false},
        {"Refrigerateur\nCongelateurSamsung\nRT38K5530", ref, true},
        {"Refrige\u00adrateurCongelateurSamsungRT38K5530", ref, false},
        {"1 234", "1\u00a0234", true},
        {"1\n234", "1\u00a0234", false},
    };
    for (const auto& c : cas) EXPECT_EQ(seLit(c.pdf, c.tape), c.lu) << c.pdf;
}

// L'installation de Boffa Centre, simulée, avec des appareils aux noms
// piégés et une référence de quarante caractères d'un seul tenant dans la
// colonne étroite des appareils, le site sous un nom piégé ; puis le champ PV
// de référence. Chaque nom tapé, chaque en-tête de tableau et chaque unité
// des briques se relit tel qu'écrit.
TEST(TexteDuPdf, ChaqueTexteTapeEtChaqueEnTeteSeLisentTelsQuEcrits) {
    essai::DossierEssai essai;
    const auto dossier = essai.chemin() / "rapport";
    fs::create_directories(dossier);
    const std::string reference = "RefrigerateurCongelateurSamsungRT38K5530";
    const std::vector<std::string> noms{
        reference,
        "<script>alert(1)</script>",
        "#set text(red)",
        "$x$ et $y$",
        "prix 5 * 3 kWh/j",
        "_a_ @b `c` \\d ~e -- f... [g]",
        "= Titre",
        "// pas un commentaire",
    };
    auto s = autonomeSurBoffa();
    for (const auto& nom : noms) s.appareils.push_back({nom, 12, 2, 1, "jour", {}});
    s.site.nom = "Chez <b>Mariama</b> #set $x$ *gras*";
    Services services(essai.chemin() / "services");
    const auto [sim, etat] = simuler(services, s, "GN00100101", true);
    ASSERT_TRUE(sim) << etat.dump().substr(0, 300);
    const auto autonome = *rapports::entreeRapportPvAutonome(s, sim.get(), std::nullopt, "16 décembre 2026");
    const auto champ = *rapports::entreeRapportPvChamp(champReference(), "16 décembre 2026");

    const struct {
        std::string pdf;
        std::string titre;
        std::vector<BriquePv> briques;
        std::vector<rapports::ImagePv> images;
        std::vector<std::string> tapes;
    } rapportsPv[] = {
        {"installation.pdf", "Rapport photovoltaïque autonome", rapports::briquesRapportPvAutonome(autonome),
         rapports::imagesRapportPvAutonome(autonome), [&] {
             auto t = noms;
             t.push_back(s.site.nom);
             return t;
         }()},
        {"champ.pdf", "Rapport bureau d'études", rapports::briquesRapportPvChamp(champ), {}, {}},
    };
    for (const auto& r : rapportsPv) {
        SCOPED_TRACE(r.pdf);
        const auto lu = compilerPuisLire(dossier, source(r.titre, "16 décembre 2026", r.briques), r.pdf, r.images);
        ASSERT_EQ(lu.rfind("ÉCHEC", 0), std::string::npos) << lu;
        const auto brut = texteBrut(dossier / r.pdf);
        EXPECT_EQ(brut.find("\u2060"), std::string::npos);
        for (const auto& t : r.tapes) EXPECT_TRUE(seLit(brut, t)) << t << "\n" << brut;
        std::string corps;
        for (const auto& b : r.briques) {
            corps += b.contenu + "\n";
            EXPECT_EQ(b.contenu.find("\u2060"), std::string::npos) << b.id;
            for (const auto& e : entetes(b.contenu)) EXPECT_TRUE(seLit(brut, e)) << b.id << " : « " << e << " »";
        }
        // Chaque unité écrite par les briques se relit entière, au moins
        // autant de fois (les figures en ajoutent).
        const auto dansLePdf = unites(brut);
        for (const auto& [unite, n] : unites(corps)) {
            const auto it = dansLePdf.find(unite);
            EXPECT_GE(it == dansLePdf.end() ? 0 : it->second, n) << unite;
        }
    }
    // Le cas demandé en toutes lettres : l'en-tête de la consommation.
    EXPECT_NE(brique(rapportsPv[0].briques, "pa-consommation").contenu.find("[*Énergie, kWh/j*]"), std::string::npos);

    // La référence va à la ligne dans sa cellule : ses morceaux, lus mot à mot
    // avec leur place, redonnent le nom et restent à gauche de la colonne
    // « Puissance, W » (son texte commence après la marge intérieure de 8 pt
    // de la cellule) ; aucun mot de tout le rapport n'en couvre un autre ni
    // ne sort de la page.
    const auto pages = essai::motsPdf(dossier / "installation.pdf");
    for (const auto& d : essai::defautsDeLecture(pages, 2 / 2.54 * 72)) ADD_FAILURE() << d;
    bool trouve = false;
    for (const auto& page : pages) {
        const auto& m = page.mots;
        for (std::size_t i = 0; i < m.size() && !trouve; ++i) {
            if (m[i].texte.size() >= reference.size() || reference.rfind(m[i].texte, 0) != 0) continue;
            std::string lu = m[i].texte;
            std::size_t k = i + 1;
            while (lu.size() < reference.size() && k < m.size() && reference.compare(lu.size(), m[k].texte.size(), m[k].texte) == 0)
                lu += m[k++].texte;
            if (lu != reference) continue;
            trouve = true;
            const auto colonne = std::find_if(m.rbegin() + static_cast<long>(m.size() - i), m.rend(),
                                              [](const essai::MotPdf& x) { return x.texte == "Puissance,"; });
            ASSERT_NE(colonne, m.rend()) << "en-tête de la colonne voisine introuvable";
            EXPECT_GE(k - i, 2u) << "la référence devait aller à la ligne";
            for (std::size_t p = i; p < k; ++p) {
                EXPECT_LT(m[p].x1, colonne->x0 - 4) << m[p].texte << " déborde sur la colonne voisine";
                if (p > i) EXPECT_GT(m[p].y0, m[p - 1].y0) << m[p].texte << " : chaque morceau sur sa ligne";
            }
        }
    }
    EXPECT_TRUE(trouve) << "la référence ne se relit pas mot à mot";
    if (const char* garder = std::getenv("MERIVO_GARDER_PDF"))
        for (const auto& r : rapportsPv) fs::copy_file(dossier / r.pdf, fs::path(garder) / ("texte-" + r.pdf), fs::copy_options::overwrite_existing);
}

// Une unité qui tient sur la ligne ne se coupe pas à sa barre. Des phrases
// de plus en plus longues amènent « kWh/an » et « kWh/kWc/an » en fin de
// ligne sous les deux préambules (le généré, en drapeau ; celui des rapports
// PV, justifié) : sans les règles de coupure, Typst en coupe à la barre (le
// témoin le montre), avec elles aucune.
TEST(TexteDuPdf, UneUniteQuiTientNeSeCoupePas) {
    essai::DossierEssai essai;
    const auto dossier = essai.chemin() / "rapport";
    fs::create_directories(dossier);
    std::string corps;
    for (int n = 0; n < 60; ++n) {
        corps += "\n\nLa production annuelle du champ";
        for (int k = 0; k < n; ++k) corps += " x";
        corps += " atteint 147\u00a0770 kWh/an, soit 1\u00a0563 kWh/kWc/an.";
    }
    const std::string regles(rapports::reglesCoupure());
    const std::pair<const char*, std::string> preambules[] = {
        {"genere", rapports::preambuleGenere(rapports::miseEnPageParDefaut)},
        {"pv", rapports::preambulePv("Rapport photovoltaïque autonome", "16 décembre 2026")},
    };
    for (const auto& [nom, preambule] : preambules) {
        SCOPED_TRACE(nom);
        ASSERT_TRUE(preambule.ends_with(regles));
        const auto temoin = std::string(nom) + "-temoin.pdf", pdf = std::string(nom) + ".pdf";
        ASSERT_EQ(compilerPuisLire(dossier, preambule.substr(0, preambule.size() - regles.size()) + corps, temoin).rfind("ÉCHEC", 0),
                  std::string::npos);
        ASSERT_EQ(compilerPuisLire(dossier, preambule + corps, pdf).rfind("ÉCHEC", 0), std::string::npos);
        auto sans = unites(texteBrut(dossier / temoin));
        const auto avec = unites(texteBrut(dossier / pdf));
        EXPECT_LT(sans["kWh/an"] + sans["kWh/kWc/an"], 120) << "le témoin n'amène aucune unité en fin de ligne";
        EXPECT_EQ(avec, (std::map<std::string, int>{{"kWh/an", 60}, {"kWh/kWc/an", 60}}));
    }
}

}  // namespace
