// Le rapport d'une étude de référence calculée, de bout en bout dans le cœur :
// ouverture de l'atelier, aperçu, export PDF par le dialogue, texte du PDF
// relu par pdftotext, figures écrites à côté de la source.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/dialogues.h"
#include "essai/dossier_essai.h"
#include "rapports/rapport.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

std::string pdfEnTexte(const fs::path& pdf) {
    const std::string commande = "pdftotext -enc UTF-8 '" + pdf.string() + "' -";
    std::string texte;
    if (FILE* f = ::popen(commande.c_str(), "r")) {
        char tampon[4096];
        while (const auto n = std::fread(tampon, 1, sizeof tampon, f)) texte.append(tampon, n);
        ::pclose(f);
    }
    // Typst compose l'apostrophe en apostrophe typographique.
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

    const auto pdf = exporter();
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

TEST_F(RapportEtude, ExportAnnuleEtEditionsDeLAtelier) {
    calculer("boffa-centre-calee");
    ok("rapport.ouvrir");
    dialogues->preparer(std::nullopt);
    EXPECT_EQ(ok("rapport.exporter"), (json{{"annule", true}}));
    EXPECT_TRUE(services.journal.lire().empty());
    EXPECT_FALSE(fs::exists(services.confinement.dossierRapports()));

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

    // Une image au nom refusé (venue d'un fichier d'étude) : l'aperçu le dit,
    // rien n'est écrit hors du dossier des rapports.
    auto etat = merivo::rapports::lireEtatRapport(
        json::parse(services.etudes.minireseau().memoire().etatRapport->dump()));
    etat.images.push_back({"../x.svg", "PHN2Zy8+"});
    services.etudes.minireseau().modifierEtatRapport(
        [&](const auto&) { return merivo::rapports::jsonEtatRapport(etat); });
    const auto apercu = ok("rapport.apercu");
    ASSERT_TRUE(apercu.contains("erreur")) << apercu.dump().substr(0, 300);
    EXPECT_NE(apercu["erreur"].get<std::string>().find("../x.svg"), std::string::npos);
    EXPECT_FALSE(fs::exists(services.confinement.dossierRapports() / ".." / "x.svg"));
    EXPECT_FALSE(fs::exists(services.confinement.dossierRapports() / "x.svg"));
}
