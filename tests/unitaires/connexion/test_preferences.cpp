#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "connexion/adresse.h"
#include "essai/dossier_essai.h"

namespace {

using merivo::ojson;

class PreferencesTest : public ::testing::Test {
protected:
    PreferencesTest() : services(dossier.chemin()) {
        merivo::enregistrerToutesLesCommandes(table, services);
        services.evenements.abonner([this](const std::string& nom, const ojson& d) { evenements.push_back({nom, d}); });
    }
    ojson appeler(const std::string& commande, const ojson& args) {
        ojson requete{{"commande", commande}, {"args", args}};
        return table.appeler(requete.dump(), {"main", merivo::origineApplication}, services);
    }
    essai::DossierEssai dossier;
    merivo::Services services;
    merivo::TableCommandes table;
    std::vector<std::pair<std::string, ojson>> evenements;
};

TEST_F(PreferencesTest, PremierDemarrageSansFichierNiEcriture) {
    for (auto cle : {"socle.url", "dossierEtudes", "theme"})
        EXPECT_EQ(appeler("preferences.lire", {{"cle", cle}}), ojson({{"ok", nullptr}})) << cle;
    EXPECT_FALSE(std::filesystem::exists(dossier.chemin()));
}

// Les préférences sont un fichier de l'utilisateur : sous umask 077, personne
// d'autre ne les lit.
TEST_F(PreferencesTest, DroitsSelonLUmask) {
    const mode_t ancien = ::umask(077);
    const auto r = appeler("preferences.definir", {{"cle", "theme"}, {"valeur", "dark"}});
    ::umask(ancien);
    ASSERT_EQ(r, ojson({{"ok", nullptr}}));
    struct stat st {};
    ASSERT_EQ(::stat((dossier / "preferences.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PreferencesTest, DefinirPrevientPuisEcrit) {
    EXPECT_EQ(appeler("preferences.definir", {{"cle", "theme"}, {"valeur", "dark"}}), ojson({{"ok", nullptr}}));
    ASSERT_EQ(evenements.size(), 1u);
    EXPECT_EQ(evenements[0].first, "preferences.changement");
    EXPECT_EQ(evenements[0].second, ojson({{"cle", "theme"}, {"valeur", "dark"}}));
    EXPECT_EQ(ojson::parse(dossier.lire("preferences.json")), ojson({{"theme", "dark"}}));
    EXPECT_EQ(appeler("preferences.lire", {{"cle", "theme"}})["ok"], "dark");

    // Un second magasin (nouveau démarrage) relit ce qui a été écrit.
    merivo::Preferences relu(dossier.chemin());
    EXPECT_EQ(relu.lire("theme"), ojson("dark"));
}

TEST_F(PreferencesTest, ClesInconnuesEtValeursRefuseesNeTouchentRien) {
    struct Cas {
        ojson args;
    } cas[] = {
        {{{"cle", "autre"}, {"valeur", 1}}},
        {{{"cle", "theme"}, {"valeur", "rose"}}},
        {{{"cle", "dossierEtudes"}, {"valeur", 12}}},
        {{{"cle", "socle.url"}, {"valeur", "http://socle.exemple.org"}}},
        {{{"cle", "socle.url"}, {"valeur", "socle.exemple.org"}}},
        {{{"cle", "socle.url"}, {"valeur", "ftp://socle.exemple.org"}}},
        {{{"valeur", "dark"}}},
    };
    for (auto& k : cas) {
        auto r = appeler("preferences.definir", k.args);
        ASSERT_TRUE(r.contains("erreur")) << k.args;
        EXPECT_FALSE(r["erreur"]["message"].get<std::string>().empty());
    }
    EXPECT_TRUE(evenements.empty());
    EXPECT_FALSE(std::filesystem::exists(dossier / "preferences.json"));
    EXPECT_TRUE(appeler("preferences.lire", {{"cle", "autre"}}).contains("erreur"));
}

TEST(Preferences, AutresClesConserveesALaReecriture) {
    essai::DossierEssai dossier;
    dossier.ecrire("preferences.json", R"({"socle.url":"https://a.exemple.org","inconnue":[1,2],"theme":null})");
    merivo::Preferences p(dossier.chemin());
    EXPECT_EQ(p.lire("socle.url"), ojson("https://a.exemple.org"));
    EXPECT_EQ(p.lire("theme"), std::nullopt);
    p.definir("dossierEtudes", "/home/u/etudes");
    auto ecrit = ojson::parse(dossier.lire("preferences.json"));
    EXPECT_EQ(ecrit["inconnue"], ojson({1, 2}));
    EXPECT_EQ(ecrit["socle.url"], "https://a.exemple.org");
    EXPECT_EQ(ecrit["dossierEtudes"], "/home/u/etudes");
}

// Un fichier endommagé n'est pas pris pour un fichier vide : les défauts
// s'appliquent, mais le réglage suivant échoue au lieu de l'écraser.
TEST_F(PreferencesTest, FichierIllisibleJamaisEcrase) {
    for (std::string contenu : {"{pas du json", "[1,2]"}) {
        essai::DossierEssai d;
        d.ecrire("preferences.json", contenu);
        merivo::Preferences p(d.chemin());
        std::vector<ojson> vus;
        p.ecouter([&](const std::string&, const ojson& v) { vus.push_back(v); });
        EXPECT_EQ(p.lire("theme"), std::nullopt);
        EXPECT_THROW(p.definir("theme", "dark"), merivo::ErreurDonnees);
        EXPECT_EQ(d.lire("preferences.json"), contenu);
        EXPECT_EQ(vus.size(), 1u);  // la vue a tout de même reçu le choix
    }
}

// Au démarrage, les temporaires qu'un programme tué a laissés dans le dossier
// de données (préférences, copie chiffrée du coffre) disparaissent ; ceux d'un
// processus encore vivant, qui écrit peut-être, restent.
TEST(Preferences, DemarrageRetireLesTemporairesDUnProgrammeTue) {
    const pid_t tue = ::fork();
    if (tue == 0) ::_exit(0);
    ::waitpid(tue, nullptr, 0);
    essai::DossierEssai dossier;
    const auto mort = std::to_string(tue), vivant = std::to_string(::getppid());
    const std::vector<std::string> perimes{".preferences.json.tmp-0a1b-" + mort, ".vault.hold.tmp-2c3d-" + mort};
    for (const auto& nom : perimes) dossier.ecrire(nom, "{}");
    dossier.ecrire(".vault.hold.tmp-4e5f-" + vivant, "{}");
    dossier.ecrire("preferences.json", R"({"theme":"dark"})");

    merivo::Services services(dossier.chemin());
    for (const auto& nom : perimes) EXPECT_FALSE(std::filesystem::exists(dossier / nom)) << nom;
    EXPECT_TRUE(std::filesystem::exists(dossier / (".vault.hold.tmp-4e5f-" + vivant)));
    EXPECT_EQ(dossier.lire("preferences.json"), R"({"theme":"dark"})");
}

TEST(AdresseServeur, FormeSure) {
    struct Cas {
        const char* adresse;
        bool admise;
    } cas[] = {
        {"https://socle.tavik.example", true},
        {"https://socle.tavik.example:8443/api/", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.3.2.1", true},
        {"http://[::1]:9000/", true},
        {"http://localhost:3000", true},
        {"http://socle.tavik.example", false},
        {"http://127.0.0.1.exemple.org", false},
        // Des noms qui ressemblent à des adresses de boucle locale partiraient
        // au DNS : seule une adresse littérale, lue comme telle, est admise.
        {"http://127.0.0.999/", false},
        {"http://127.300.0.1/", false},
        {"http://127.0.0.1./", false},
        {"http://localhost.exemple.org/", false},
        {"http://[::2]/", false},
        {"http://[0:0:0:0:0:0:0:1]/", true},
        {"http://10.0.0.1", false},
        {"https://moi:secret@socle.tavik.example", false},
        {"https://socle.tavik.example/?x=1", false},
        {"socle.tavik.example", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (auto& k : cas) EXPECT_EQ(merivo::verifierAdresseServeur(k.adresse).reussi(), k.admise) << k.adresse;
}

// « localhost » est fixé sur la boucle locale avant la requête : aucune
// réponse DNS ne peut l'envoyer ailleurs.
TEST(AdresseServeur, LocalhostEpingle) {
    EXPECT_EQ(merivo::epinglageLocal("http://localhost:3000/api"), "localhost:3000:127.0.0.1,[::1]");
    EXPECT_EQ(merivo::epinglageLocal("http://localhost/"), "localhost:80:127.0.0.1,[::1]");
    EXPECT_EQ(merivo::epinglageLocal("https://socle.tavik.example/"), std::nullopt);
    EXPECT_EQ(merivo::epinglageLocal("http://127.0.0.1:3000/"), std::nullopt);
}

TEST(AdresseServeur, Hote) {
    EXPECT_EQ(merivo::hoteUrl("https://socle.tavik.example/api"), "socle.tavik.example");
    EXPECT_EQ(merivo::hoteUrl("http://127.0.0.1:8080/"), "127.0.0.1:8080");
    EXPECT_EQ(merivo::hoteUrl("https://socle.tavik.example:443/"), "socle.tavik.example");
    EXPECT_EQ(merivo::hoteUrl("https://socle.tavik.example:80"), "socle.tavik.example:80");
    EXPECT_EQ(merivo::hoteUrl("pas une adresse"), "pas une adresse");
    // Un nom d'hôte ne distingue pas les casses : la même machine, un seul hôte.
    EXPECT_EQ(merivo::hoteUrl("HTTPS://Socle.TAVIK.example:8443/Api"), "socle.tavik.example:8443");
    EXPECT_EQ(merivo::sansBarresFinales("https://a/api//"), "https://a/api");
}

}  // namespace
