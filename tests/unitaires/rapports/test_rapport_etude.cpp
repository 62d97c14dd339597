// Le rapport d'une étude de référence calculée, de bout en bout dans le cœur :
// ouverture de l'atelier, aperçu, export PDF par le dialogue, texte du PDF
// relu par pdftotext, figures écrites à côté de la source.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/dialogues.h"
#include "essai/dossier_essai.h"
#include "essai/mots_pdf.h"
#include "images_essai.h"
#include "processus_essai.h"
#include "rapports/operations.h"
#include "rapports/rapport.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// `typographique` : les apostrophes des textes fixes du rapport, composées
// en ’ par Typst, sont ramenées à ' pour la recherche ; sans lui, le texte
// est celui du PDF caractère pour caractère, dans l'ordre où il est écrit
// (-raw : la mise en page de pdftotext avale des espaces autour de signes
// étroits comme « - » ou « ] »).
std::string pdfEnTexte(const fs::path& pdf, bool typographique = true) {
    const std::string commande =
        std::string("pdftotext -enc UTF-8 ") + (typographique ? "" : "-raw ") + "'" + pdf.string() + "' -";
    std::string texte;
    if (FILE* f = ::popen(commande.c_str(), "r")) {
        char tampon[4096];
        while (const auto n = std::fread(tampon, 1, sizeof tampon, f)) texte.append(tampon, n);
        ::pclose(f);
    }
    if (typographique)
        for (std::size_t p = 0; (p = texte.find("\u2019", p)) != std::string::npos;) texte.replace(p, 3, "'");
    return texte;
}

std::vector<std::string> fichiersSvg(const fs::path& dossier) {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(dossier))
        if (e.path().extension() == ".svg") r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}

class RapportEtude : public ::testing::Test {
protected:
    RapportEtude() : services(dossier.chemin()) {
        merivo::enregistrerToutesLesCommandes(table, services);
        services.dialogues = dialogues;
    }
    json appeler(const std::string& commande, const json& args = json::object()) {
        return json::parse(
            table.appeler(json{{"commande", commande}, {"args", args}}.dump(), {"main", merivo::origineApplication}, services)
                .dump());
    }
    json ok(const std::string& commande, const json& args = json::object()) {
        auto r = appeler(commande, args);
        EXPECT_TRUE(r.contains("ok")) << commande << " : " << r.dump().substr(0, 600);
        return r["ok"];
    }
    void calculer(const std::string& cas, const std::function<void(json&)>& changer = {}) {
        std::ifstream entree(fs::path(MERIVO_SOURCE_DIR) / "tests" / "etudes-reference" / (cas + ".json"));
        json etude = json::parse(entree)["etude"];
        if (changer) changer(etude);
        auto& session = services.etudes.minireseau();
        session.ouvrir(merivo::etudeMinireseauDepuisJson(etude, "etude"), std::nullopt);
        session.attendreRepos();
        ok("parcours.calculer");
        session.attendreRepos();
        ASSERT_EQ(ok("parcours.etat")["calcul"]["derniereIssue"], "pose");
    }
    fs::path exporter() {
        const auto pdf = dossier.chemin().parent_path() / "sortie" / "rapport.pdf";
        fs::create_directories(pdf.parent_path());
        dialogues->preparer(pdf);
        const auto r = ok("rapport.exporter");
        EXPECT_EQ(r["chemin"], pdf.string());
        return pdf;
    }

    essai::DossierEssai dossier;
    std::shared_ptr<merivo::ReponsesPreparees> dialogues = std::make_shared<merivo::ReponsesPreparees>();
    merivo::Services services;
    merivo::TableCommandes table;
};

}  // namespace

TEST_F(RapportEtude, EtudeCalculeeExporteeEnPdf) {
    // Un groupe trop petit pour tout couvrir : il reste des coupures, donc
    // toutes les figures.
    calculer("boffa-centre-calee-groupe", [](json& e) { e["groupe"]["puissanceKw"] = 5; });
    const auto etat = ok("rapport.ouvrir");
    EXPECT_EQ(etat["briques"].size(), 17u);
    EXPECT_EQ(etat["avecResultat"], true);
    EXPECT_EQ(etat["nomEtude"], "Boffa Centre");
    const auto apercu = ok("rapport.apercu");
    ASSERT_TRUE(apercu.contains("pages")) << apercu.dump().substr(0, 2000);
    EXPECT_GE(apercu["pages"].size(), 5u);
    // Les pages ne traversent pas le pont : la réponse n'en porte que les
    // identifiants, et chacune est servie à part, tramée en PNG.
    EXPECT_LT(apercu.dump().size(), 200 * apercu["pages"].size());
    for (const auto& p : apercu["pages"]) {
        const auto png = services.rapports.pageApercu(p["id"].get<std::string>());
        ASSERT_TRUE(png) << p;
        EXPECT_EQ(png->rfind("\x89PNG\r\n\x1a\n", 0), 0u);
        EXPECT_NE(p["id"].get<std::string>().find(p["empreinte"].get<std::string>()), std::string::npos);
    }
    // À la largeur de sa colonne que donne la vue : chaque page servie l'a.
    const auto etroit = ok("rapport.apercu", {{"largeurPx", 380}});
    ASSERT_EQ(etroit["pages"].size(), apercu["pages"].size()) << etroit.dump().substr(0, 2000);
    for (const auto& p : etroit["pages"]) {
        const auto png = services.rapports.pageApercu(p["id"].get<std::string>());
        ASSERT_TRUE(png && png->size() > 24) << p;
        std::uint32_t largeur = 0;
        for (int i = 16; i < 20; ++i) largeur = largeur << 8 | static_cast<unsigned char>((*png)[i]);
        EXPECT_EQ(largeur, 380u) << p;
    }

    const auto pdf = exporter();
    // Pour relecture à l'œil : MERIVO_GARDER_PDF=dossier garde le PDF.
    if (const char* garder = std::getenv("MERIVO_GARDER_PDF"))
        fs::copy_file(pdf, fs::path(garder) / "minireseau-boffa-groupe.pdf", fs::copy_options::overwrite_existing);
    const auto texte = pdfEnTexte(pdf);
    EXPECT_NE(texte.find("Préfaisabilité de mini-réseau : Boffa"), std::string::npos) << texte.substr(0, 400);
    for (const auto& s : merivo::rapports::sectionsRapport) {
        if (std::string_view(s.cle) == "titre") continue;
        EXPECT_NE(texte.find(s.titre), std::string::npos) << s.titre;
    }
    EXPECT_EQ(texte.find("NASA POWER 1991-2020 du site"), std::string::npos);
    EXPECT_EQ(fichiersSvg(services.confinement.dossierRapports()),
              (std::vector<std::string>{"batterie-carte.svg", "batterie-niveaux.svg", "carte-non-servie.svg",
                                        "defaillance-annees.svg", "defaillance-mois.svg", "frontiere.svg",
                                        "groupe-charge.svg", "nappe.svg", "semaine.svg"}));
    EXPECT_TRUE(fs::exists(services.confinement.dossierRapports() / "boffa-centre.typ"));
    const auto journal = services.journal.lire();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front().message, "Rapport exporté vers " + pdf.string() + ".");

    // Un nom qui ouvrirait un commentaire ou fermerait un bloc s'imprime tel
    // qu'il a été tapé ; le nom ne touche pas l'entrée du moteur, le résultat
    // reste frais.
    ok("parcours.modifier", {{"chemin", "site.nom"}, {"valeur", "Kindia ] /* x"}});
    const auto texteKindia = pdfEnTexte(exporter());
    EXPECT_NE(texteKindia.find("Préfaisabilité de mini-réseau : Kindia ] /* x"), std::string::npos)
        << texteKindia.substr(0, 400);
    EXPECT_TRUE(fs::exists(services.confinement.dossierRapports() / "kindia-x.typ"));
}

// Ouvrir l'atelier ne compile rien : le premier aperçu part de la vue, une
// fois passé son délai. Seul le compilateur en veille se lance, sur le
// dossier de l'aperçu, qu'il laisse vide. Le compilateur détruit, plus rien
// de lui n'écrit.
TEST_F(RapportEtude, OuvrirLAtelierNeCompileRienEtLanceLaVeille) {
    const auto apercu = services.confinement.dossierRapports() / "apercu";
    {
        merivo::rapports::CompilateurRapports compilateur(merivo::rapports::cheminTypstLivre(), services.confinement);
        merivo::rapports::AtelierRapport atelier(services.etudes, compilateur, services.journal, services.dialogues);
        atelier.ouvrir(merivo::rapports::ModuleRapport::minireseau);
    }
    std::optional<int> veille;
    for (int i = 0; i < 600 && !(veille = essai::veillePour(apercu)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(veille) << "aucune veille lancée";
    ASSERT_TRUE(fs::is_directory(apercu));
    EXPECT_TRUE(fs::is_empty(apercu)) << "rien d'écrit ni de compilé";
    EXPECT_EQ(std::distance(fs::directory_iterator(services.confinement.dossierRapports()), {}), 1);
}

// Sans étude, les sections générées disparaissent toutes : l'aperçu montre
// une page blanche.
TEST_F(RapportEtude, RapportVideApercuPageBlanche) {
    ok("rapport.ouvrir");
    const auto apercu = ok("rapport.apercu");
    ASSERT_TRUE(apercu.contains("pages")) << apercu.dump();
    ASSERT_EQ(apercu["pages"].size(), 1u);
    const auto png = services.rapports.pageApercu(apercu["pages"][0]["id"].get<std::string>());
    ASSERT_TRUE(png);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png->data(), png->size()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    EXPECT_GT(image.height, image.width) << "une page A4 en hauteur";
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](unsigned char c) { return c == 255; }));
}

// Chaque valeur du rapport se lit, relue dans le PDF mot à mot avec sa place
// : aucun mot n'en couvre un autre, aucun ne mord la marge, aucune unité ne se
// coupe à sa barre en fin de ligne (« 85 613 kWh/ », puis « an. »). Les
// études de référence du mini-réseau, l'une sous un nom de site et un nom de
// poste de 318 caractères d'un seul tenant.
TEST_F(RapportEtude, ChaqueMotSeLitASaPlace) {
    const std::string nomLong(318, 'W');
    const std::pair<const char*, std::function<void(json&)>> cas[] = {
        {"boffa-centre-calee", {}},
        {"boffa-centre-calee-groupe", {}},
        {"boffa-centre-calee-groupe", [](json& e) { e["groupe"]["puissanceKw"] = 5; }},
        {"boffa-centre-menages-400",
         [&](json& e) {
             e["site"]["nom"] = nomLong;
             e["charge"]["postes"][0]["nom"] = nomLong;
         }},
    };
    for (const auto& [etude, changer] : cas) {
        SCOPED_TRACE(etude);
        calculer(etude, changer);
        ok("rapport.ouvrir");
        const auto pdf = exporter();
        const auto pages = essai::motsPdf(pdf);
        EXPECT_GE(pages.size(), 5u);
        for (const auto& d : essai::defautsDeLecture(pages, 2 / 2.54 * 72)) ADD_FAILURE() << d;
        if (const char* garder = std::getenv("MERIVO_GARDER_PDF"))
            fs::copy_file(pdf, fs::path(garder) / ("minireseau-" + std::string(etude) + (changer ? "-variante" : "") + ".pdf"),
                          fs::copy_options::overwrite_existing);
    }
}

TEST_F(RapportEtude, SansConfigurationAdmissible) {
    calculer("boffa-centre-calee", [](json& e) {
        e["grille"] = {{"champ", {{"min", 1}, {"max", 2}, {"pas", 1}}},
                       {"stockage", {{"min", 1}, {"max", 2}, {"pas", 1}}},
                       {"auto", false}};
    });
    ok("rapport.ouvrir");
    const auto texte = pdfEnTexte(exporter());
    EXPECT_NE(texte.find("Aucune configuration de la grille ne tient la cible."), std::string::npos);
    EXPECT_EQ(fichiersSvg(services.confinement.dossierRapports()),
              (std::vector<std::string>{"frontiere.svg", "nappe.svg"}));
}

// La liste de l'atelier dit de la ressource ce que son titre imprimé en dit :
// « Ressource brute » pour une étude que le calcul n'a pas recalée. Un titre
// renommé reste celui de l'utilisateur, et rien de tout cela n'est écrit dans
// l'état du rapport.
TEST_F(RapportEtude, LaListeNommeLaRessourceCommeSonTitreImprime) {
    const auto titreRessource = [](const json& p) {
        for (const auto& b : p["briques"])
            if (b["cle"] == "ressource") return b["titre"].get<std::string>();
        return std::string("(absente)");
    };
    const std::pair<const char*, const char*> cas[] = {{"boffa-centre-menages-400", "Ressource brute"},
                                                       {"boffa-centre-calee", "Ressource calée"}};
    for (const auto& [etude, attendu] : cas) {
        SCOPED_TRACE(etude);
        calculer(etude);
        const auto p = ok("rapport.ouvrir");
        EXPECT_EQ(titreRessource(p), attendu);
        EXPECT_EQ(ok("rapport.section", {{"cle", "ressource"}})["typ"].get<std::string>().rfind(std::string("= ") + attendu, 0), 0u);
        if (const auto tenu = services.etudes.minireseau().lireMemoireMinireseau().etatRapport)
            EXPECT_EQ(titreRessource(json::parse(tenu->dump())), "Ressource calée");
    }
    EXPECT_EQ(titreRessource(ok("rapport.operation", {{"nom", "renommer"}, {"id", "ressource"}, {"titre", "Le soleil"}})),
              "Le soleil");
    // Une édition écrit l'état : le titre par défaut y reste tel quel.
    calculer("boffa-centre-menages-400");
    EXPECT_EQ(titreRessource(ok("rapport.operation", {{"nom", "basculer"}, {"id", "charge"}})), "Ressource brute");
    EXPECT_EQ(titreRessource(json::parse(services.etudes.minireseau().lireMemoireMinireseau().etatRapport.value().dump())), "Ressource calée");
}

TEST_F(RapportEtude, ExportAnnuleEtEditionsDeLAtelier) {
    calculer("boffa-centre-calee");
    ok("rapport.ouvrir");
    dialogues->preparer(std::nullopt);
    EXPECT_EQ(ok("rapport.exporter"), (json{{"annule", true}}));
    EXPECT_TRUE(services.journal.lire().empty());
    // Rien de l'export, ni d'un aperçu : ouvrir l'atelier ne compile rien
    // (le compilateur en veille ne fait que créer le dossier de l'aperçu).
    if (fs::exists(services.confinement.dossierRapports()))
        for (const auto& e : fs::recursive_directory_iterator(services.confinement.dossierRapports()))
            EXPECT_TRUE(e.is_directory()) << e.path();

    // Ajouter un bloc après le titre le place juste derrière et le nomme.
    auto p = ok("rapport.operation", {{"nom", "ajouterBloc"}, {"apres", "titre"}});
    EXPECT_EQ(p["nouvelle"], "libre-1");
    EXPECT_EQ(p["briques"][1]["id"], "libre-1");
    EXPECT_EQ(p["briques"][1]["titre"], "Bloc libre");
    // Figer une section copie le texte qu'elle écrit maintenant.
    const auto section = ok("rapport.section", {{"cle", "charge"}})["typ"].get<std::string>();
    p = ok("rapport.operation", {{"nom", "editerSection"}, {"id", "charge"}});
    const auto& charge = p["briques"][6];
    EXPECT_EQ(charge["id"], "charge");
    EXPECT_EQ(charge["contenu"], section);
    EXPECT_EQ(charge["mode"], "typst");
    EXPECT_EQ(charge["source"], "figee");
    EXPECT_EQ(ok("suivi.etat")["modules"]["minireseau"]["modifie"], true);

    // Une image au nom refusé (venue d'un fichier d'étude) : elle cède sa
    // place à un cadre sous un nom simple, l'aperçu aboutit, et rien n'est
    // écrit hors du dossier des rapports.
    auto etat = merivo::rapports::lireEtatRapport(
        json::parse(services.etudes.minireseau().lireMemoireMinireseau().etatRapport->dump()));
    etat.images.push_back({"../x.svg", "PHN2Zy8+"});
    services.etudes.minireseau().modifierEtatRapport(
        [&](const auto&) { return merivo::rapports::versJson(etat); });
    const auto apercu = ok("rapport.apercu");
    ASSERT_TRUE(apercu.contains("pages")) << apercu.dump().substr(0, 300);
    EXPECT_TRUE(fs::exists(services.confinement.dossierRapports() / "apercu" / "image-1.illisible.svg"));
    EXPECT_FALSE(fs::exists(services.confinement.dossierRapports() / ".." / "x.svg"));
    EXPECT_FALSE(fs::exists(services.confinement.dossierRapports() / "x.svg"));
}

// Les deux études PV passent par les mêmes commandes, leur module en argument :
// chaque ouverture bâtit le rapport de l'étude telle qu'elle est, les éditions
// ne touchent ni le rapport du mini-réseau ni l'étude, et l'export propose le
// nom que la page donne.
TEST_F(RapportEtude, EtudesPvParModule) {
    const json champ{{"module", "pv-champ"}};
    ok("pv.modifier", {{"module", "pv-champ"}, {"chemin", "site.nom"}, {"valeur", "Champ de Kindia"}});
    const auto suiviAvant = ok("suivi.etat");
    auto p = ok("rapport.ouvrir", champ);
    ASSERT_EQ(p["briques"].size(), 10u);
    EXPECT_EQ(p["briques"][3]["titre"], "Vérifications électriques");
    EXPECT_EQ(p["nomEtude"], "Champ de Kindia");
    EXPECT_EQ(p["avecResultat"], false);
    p = ok("rapport.operation", {{"module", "pv-champ"}, {"nom", "basculer"}, {"id", "be-structure"}});
    EXPECT_EQ(p["briques"][8]["actif"], false);
    EXPECT_EQ(ok("rapport.etat", champ)["briques"][8]["actif"], false);
    // Le rapport PV n'est pas l'étude : ni modifiée par l'atelier, ni touchée côté mini-réseau.
    EXPECT_EQ(ok("suivi.etat"), suiviAvant);
    EXPECT_EQ(ok("rapport.etat")["briques"].size(), 17u);
    EXPECT_FALSE(services.etudes.minireseau().lireMemoireMinireseau().etatRapport.has_value());
    // Rouvert : le rapport de l'étude actuelle, l'édition oubliée.
    EXPECT_EQ(ok("rapport.ouvrir", champ)["briques"][8]["actif"], true);

    // Le PDF du champ garde son nom quel que soit celui de l'étude.
    const auto pdf = dossier.chemin().parent_path() / "sortie" / "dimensionnement-pv.pdf";
    fs::create_directories(pdf.parent_path());
    dialogues->preparer(pdf);
    EXPECT_EQ(ok("rapport.exporter", champ)["chemin"], pdf.string());
    EXPECT_EQ(dialogues->derniereDemande()->nomPropose, "dimensionnement-pv-rapport.pdf");
    EXPECT_TRUE(fs::exists(services.confinement.dossierRapports() / "dimensionnement-pv.typ"));
    const auto texte = pdfEnTexte(pdf);
    EXPECT_NE(texte.find("Vérifications électriques"), std::string::npos) << texte.substr(0, 600);

    // Une étude neuve oublie le rapport de la précédente.
    ok("pv.nouvelle", champ);
    EXPECT_TRUE(ok("rapport.etat", champ)["briques"].empty());

    // Installation autonome : pas de rapport sans dimensionnement (pas de
    // ressource) ; sur une sous-préfecture, le rapport sans simulation le dit,
    // et le PDF d'une étude sans nom s'appelle « installation-autonome ».
    const json autonome{{"module", "pv-autonome"}};
    const auto refus = appeler("rapport.ouvrir", autonome);
    ASSERT_TRUE(refus.contains("erreur"));
    EXPECT_NE(refus["erreur"]["message"].get<std::string>().find("Pas de rapport sans dimensionnement"), std::string::npos);
    ok("pv.intention", {{"module", "pv-autonome"}, {"nom", "choisirSousPrefecture"}, {"args", {{"pcode", "GN00100101"}}}});
    // Le choix nomme l'étude d'après la sous-préfecture ; le nom effacé, le PDF prend le nom par défaut.
    EXPECT_EQ(ok("pv.etat", autonome)["saisie"]["site"]["nom"], "Boffa Centre");
    ok("pv.modifier", {{"module", "pv-autonome"}, {"chemin", "site.nom"}, {"valeur", ""}});
    p = ok("rapport.ouvrir", autonome);
    ASSERT_GE(p["briques"].size(), 6u);
    EXPECT_EQ(p["briques"][0]["id"], "pa-couverture");
    EXPECT_EQ(p["images"], (json::array({{{"nom", "pv-mois.svg"}}})));
    const auto apercu = ok("rapport.apercu", autonome);
    ASSERT_TRUE(apercu.contains("pages")) << apercu.dump().substr(0, 1000);
    const auto pdfAutonome = pdf.parent_path() / "autonome.pdf";
    dialogues->preparer(pdfAutonome);
    ok("rapport.exporter", autonome);
    EXPECT_EQ(dialogues->derniereDemande()->nomPropose, "installation-autonome-rapport.pdf");
    EXPECT_NE(pdfEnTexte(pdfAutonome).find("La simulation heure par heure n'a pas pu être faite"), std::string::npos);
}

// Chaque signe qui commence un balisage Typst, en tête de ligne puis dans une
// ligne, traverse le vrai chemin du rapport (étude, atelier, export PDF) et se
// relit dans le PDF tel qu'il a été tapé.
TEST_F(RapportEtude, SaisiesImprimeesTellesQueTapees) {
    const std::vector<std::string> enTete = {
        "= Frigo", "== Frigo", "- Lampe", "+ Radio", "/ Terme : sens", "12. Douze", "<etiquette>", "@renvoi",
        "#calc(1)", "$x^2$", "\\ barre", "// commentaire", "/* bloc", "*/ bout", "] ferme", "[ ouvre",
        "~ tilde", "-- tiret", "--- long", "... suite", "*gras", "_souligne", "`code", "'apostrophe",
        "\"guillemet", "-? coupure", "-5 degres"};
    const std::vector<std::string> dansLaLigne = {
        "Frigo = 3", "a - b + c / d", "voir <x> et @y", "n#1 et 5$ et 3\\4", "a // b", "a /* b", "x */ y",
        "a ] b [ c", "TV~salon", "2026 -- 2027", "mot --- mot", "et ...", "prix 5 * 3 kWh", "snake_case _x_",
        "a `b", "l'été", "dit \"oui\"", "mot -? mot", "de -5 à +5"};
    std::string nom;
    for (const auto* liste : {&enTete, &dansLaLigne})
        for (const auto& l : *liste) nom += (nom.empty() ? "" : "\n") + l;
    calculer("boffa-centre-calee", [](json& e) {
        e["charge"]["postes"][0]["nom"] = "= Frigo";
        e["charge"]["postes"][1]["nom"] = "<script>alert(1)</script>";
    });
    ok("parcours.modifier", {{"chemin", "site.nom"}, {"valeur", nom}});
    ok("rapport.ouvrir");
    ok("rapport.operation",
       {{"nom", "miseEnPage"}, {"miseEnPage", {{"entete", "- Confidentiel -- 2026"}, {"pied", "= Bureau d'études"}}}});
    // En texte simple, le titre, le gras, la liste et les guillemets gardent
    // leur effet ; rien d'autre ne se déclenche.
    const std::vector<std::string> simples = {
        "prix 5 * 3 kWh", "a `b", "x */ y", "<x> @x #x $x$", "<script>alert(1)</script>",
        "= Titre libre\n\n*gras* et maigre\n\n- item un\n- item deux\n\n\"q\" 'a'"};
    for (const auto& contenu : simples) {
        const auto id = ok("rapport.operation", {{"nom", "ajouterBloc"}})["nouvelle"];
        ok("rapport.operation", {{"nom", "figer"}, {"id", id}, {"contenu", contenu}, {"mode", "simple"}});
    }
    ASSERT_EQ(ok("parcours.etat")["resultat"]["fraicheur"], "frais");
    const auto texte = pdfEnTexte(exporter(), false);
    ASSERT_NE(texte.find("Synthèse"), std::string::npos) << texte.substr(0, 600);
    for (const auto* liste : {&enTete, &dansLaLigne})
        for (const auto& l : *liste) EXPECT_NE(texte.find(l), std::string::npos) << l;
    for (const char* l : {"- Confidentiel -- 2026", "= Bureau d'études", "= Frigo", "<script>alert(1)</script>"})
        EXPECT_NE(texte.find(l), std::string::npos) << l;
    for (const auto& l : simples) {
        if (l.front() == '=') continue;
        EXPECT_NE(texte.find(l), std::string::npos) << l;
    }
    for (const char* l : {"Titre libre", "gras et maigre", "item un", "item deux", "« q » “a”"})
        EXPECT_NE(texte.find(l), std::string::npos) << l;
    for (const char* l : {"= Titre libre", "*gras*", "- item un", "\"q\""}) EXPECT_EQ(texte.find(l), std::string::npos) << l;
}

// Une image qui ne se décode pas est refusée à l'insertion ; venue d'un
// fichier d'étude, elle cède sa place à un cadre et l'export aboutit.
TEST_F(RapportEtude, ImageIllisibleNeBloquePasLeRapport) {
    calculer("boffa-centre-calee");
    ok("rapport.ouvrir");
    const auto faux = dossier.chemin().parent_path() / "images" / "notes.png";
    fs::create_directories(faux.parent_path());
    std::ofstream(faux) << "ceci est un texte";
    dialogues->preparer(faux);
    const auto refus = appeler("rapport.insererImage");
    ASSERT_TRUE(refus.contains("erreur")) << refus.dump();
    EXPECT_EQ(refus["erreur"]["message"],
              "« notes.png » n'est pas une image PNG lisible : son contenu ne se décode pas. L'image n'est pas insérée.");
    EXPECT_TRUE(ok("rapport.etat")["images"].empty());
    ASSERT_FALSE(services.journal.lire().empty());
    EXPECT_EQ(services.journal.lire().front().message, "L'insertion de l'image a échoué.");

    // Deux images gardées par un fichier d'étude : l'une est du texte, l'autre
    // n'est même pas du Base64. Leurs blocs restent, le rapport sort.
    auto etat = merivo::rapports::etatRapportInitial();
    etat = merivo::rapports::insererImage(etat, "image-1.png", "Y2VjaSBlc3QgdW4gdGV4dGU=", std::nullopt);
    etat = merivo::rapports::insererImage(etat, "image-2.jpg", "%%%", std::nullopt);
    // Des noms qui ne sont pas des noms de fichier simples (l'un sur une image
    // lisible), un PNG aux données brouillées, un SVG qui renvoie hors de lui.
    using merivo::rapports::octetsVersBase64;
    const std::vector<std::pair<std::string, std::string>> gardees = {
        {"mon logo.png", octetsVersBase64(essai::png(8, 8))},
        {"../x.png", octetsVersBase64(essai::pngIdatCorrompu(64, 64))},
        {"image-3.svg", octetsVersBase64(essai::octetsDe(
                            "<svg xmlns=\"http://www.w3.org/2000/svg\"><image href=\"file:///etc/passwd\"/></svg>"))},
    };
    for (const auto& [nom, base64] : gardees) etat = merivo::rapports::insererImage(etat, nom, base64, std::nullopt);
    services.etudes.minireseau().modifierEtatRapport([&](const auto&) { return merivo::rapports::versJson(etat); });
    const auto apercu = ok("rapport.apercu");
    ASSERT_TRUE(apercu.contains("pages")) << apercu.dump().substr(0, 600);
    const auto texte = pdfEnTexte(exporter());
    EXPECT_NE(texte.find("Image illisible : image-1.png"), std::string::npos) << texte.substr(0, 400);
    EXPECT_NE(texte.find("Image illisible : image-2.jpg"), std::string::npos);
    for (const auto& [nom, _] : gardees) EXPECT_NE(texte.find("Image illisible : " + nom), std::string::npos) << nom;
    // Rien n'est écrit sous les noms qui ne sont pas simples, ni hors du dossier.
    for (const auto& e : fs::recursive_directory_iterator(dossier.chemin().parent_path()))
        EXPECT_TRUE(e.path().filename() != "x.png" && e.path().filename() != "mon logo.png") << e.path();
}

// « Insérer une image » : chaque image qui ne se dessinerait pas est refusée
// par une phrase qui la nomme avec sa cause, notée au journal ; l'état du
// rapport ne change pas.
TEST_F(RapportEtude, InsertionRefuseLesImagesQuiNeSeDessinentPas) {
    ok("rapport.ouvrir");
    const auto images = dossier.chemin().parent_path() / "images-refusees";
    fs::create_directories(images);
    const auto ecrire = [&](const std::string& nom, const essai::Octets& o) {
        std::ofstream(images / nom, std::ios::binary).write(reinterpret_cast<const char*>(o.data()), static_cast<std::streamsize>(o.size()));
    };
    ecrire("renvoi.svg", essai::octetsDe("<svg xmlns=\"http://www.w3.org/2000/svg\"><image href=\"/etc/hostname\"/></svg>"));
    ecrire("bombe.png", essai::pngEnTete(30000, 30000));
    ecrire("brouille.png", essai::pngIdatCorrompu(64, 64));
    ecrire("boucle.svg", essai::octetsDe("<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"a\"><use href=\"#b\"/></g>"
                                         "<g id=\"b\"><use href=\"#a\"/></g></svg>"));
    // Creux : 21 Mo annoncés, sans rien écrire ; refusé avant d'être lu.
    ecrire("lourde.jpg", {});
    fs::resize_file(images / "lourde.jpg", 21u << 20);
    const std::vector<std::pair<std::string, std::string>> table = {
        {"renvoi.svg", "« renvoi.svg » n'est pas une image SVG acceptée : elle renvoie à « /etc/hostname », hors d'elle-même."},
        {"bombe.png", "« bombe.png » compte 30\u00a0000 × 30\u00a0000 pixels, plus que les 50 millions permis pour une image de rapport."},
        {"brouille.png", "« brouille.png » n'est pas une image PNG lisible : son contenu ne se décode pas."},
        {"boucle.svg", "« boucle.svg » ne se dessine pas : le compilateur des rapports la refuse."},
        {"lourde.jpg", "« lourde.jpg » pèse plus de 20 Mo, la limite d'une image de rapport."},
    };
    for (const auto& [nom, motif] : table) {
        dialogues->preparer(images / nom);
        const auto refus = appeler("rapport.insererImage");
        ASSERT_TRUE(refus.contains("erreur")) << nom << " : " << refus.dump().substr(0, 300);
        EXPECT_EQ(refus["erreur"]["message"], motif + " L'image n'est pas insérée.");
        const auto entree = services.journal.lire().front();
        EXPECT_EQ(entree.source, "Rapport");
        EXPECT_EQ(entree.message, "L'insertion de l'image a échoué.");
        EXPECT_EQ(entree.detail, motif + " L'image n'est pas insérée.");
    }
    EXPECT_TRUE(ok("rapport.etat")["images"].empty());
    EXPECT_EQ(ok("rapport.etat")["briques"].size(), 17u);
}

// Une photo de 48 millions de pixels et une de 10 millions entrent ; une
// troisième, qui ferait passer les images que le rapport montre au-delà de
// 60 millions, est refusée par une phrase qui le dit. Le bloc de la deuxième
// supprimé (son image reste dans le rapport, mais il ne la montre plus), elle
// entre.
TEST_F(RapportEtude, InsertionTientLeRapportSousSaBorneDePixels) {
    ok("rapport.ouvrir");
    const auto images = dossier.chemin().parent_path() / "photos";
    fs::create_directories(images);
    const std::vector<std::pair<std::string, essai::Octets>> photos = {
        {"photo-1.png", essai::pngGrand(8000, 6000, false, {10, 120, 200, 255})},
        {"photo-2.png", essai::pngGrand(4000, 2500, false, {20, 120, 200, 255})},
        {"photo-3.png", essai::pngGrand(4000, 1000, false, {30, 120, 200, 255})},
    };
    for (const auto& [nom, o] : photos)
        std::ofstream(images / nom, std::ios::binary).write(reinterpret_cast<const char*>(o.data()), static_cast<std::streamsize>(o.size()));
    std::vector<std::string> blocs;
    for (const auto* nom : {"photo-1.png", "photo-2.png"}) {
        dialogues->preparer(images / nom);
        blocs.push_back(ok("rapport.insererImage")["nouvelle"]);
    }
    dialogues->preparer(images / "photo-3.png");
    const auto refus = appeler("rapport.insererImage");
    ASSERT_TRUE(refus.contains("erreur")) << refus.dump().substr(0, 300);
    EXPECT_EQ(refus["erreur"]["message"],
              "« photo-3.png » compte 4\u00a0000\u00a0000 pixels : avec les 58\u00a0000\u00a0000 des images que le rapport "
              "montre déjà, c'est plus que les 60 millions permis pour l'ensemble d'un rapport. L'image n'est pas insérée.");
    EXPECT_EQ(services.journal.lire().front().message, "L'insertion de l'image a échoué.");
    EXPECT_EQ(ok("rapport.etat")["images"].size(), 2u);

    ok("rapport.operation", {{"nom", "supprimer"}, {"id", blocs[1]}});
    dialogues->preparer(images / "photo-3.png");
    ok("rapport.insererImage");
    EXPECT_EQ(ok("rapport.etat")["images"].size(), 3u);
}
