// La file des contributions et sa livraison, contre le serveur d'essai local
// en HTTP : adresse et corps des requêtes, classement des réponses, tournées,
// journal, reprise après redémarrage, file illisible mise de côté sans perte.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "commandes/services.h"
#include "commandes/table.h"
#include "derivation_cle.h"
#include "essai/dossier_essai.h"
#include "etudes/fixture_etude.h"
#include "partage/fiches.h"
#include "partage/file.h"
#include "partage/service.h"
#include "serveur_tavik.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using ojson = nlohmann::ordered_json;
using merivo::ContributionEnAttente;
using merivo::ResultatEnvoi;

const std::string cle = "tavik_CLEDESSAIDEVINGTCARACTERES";
const std::string motDePasse = "mot de passe du coffre";

ojson demande(const std::string& marque) {
    return ojson{{"module", "pv-autonome"}, {"format", "pv-autonome@1"}, {"fiche", {{"marque", marque}}}};
}

merivo::EntreeFile depot(const std::string& uid, const std::string& marque = "m") {
    return {uid, {ContributionEnAttente::Action::deposer, demande(marque), 0}};
}

merivo::EntreeFile retrait(const std::string& uid) { return {uid, {ContributionEnAttente::Action::retirer, nullptr, 0}}; }

std::vector<std::string> uids(const merivo::FileContributions& f) {
    std::vector<std::string> r;
    for (const auto& e : f) r.push_back(e.uid);
    return r;
}

// Seul ce qui n'est pas un objet JSON est illisible ; dans un objet, une
// entrée sans rien à livrer est écartée, un retrait perd ce qu'il porte.
TEST(FileContributions, Lecture) {
    EXPECT_TRUE(merivo::lireFileContributions(std::nullopt).valeur().empty());
    EXPECT_TRUE(merivo::lireFileContributions("").valeur().empty());
    for (const char* illisible : {"[]", "\"texte\"", "12", "null", "{pas du json", "{\"a\":"})
        EXPECT_TRUE(merivo::lireFileContributions(std::string(illisible)).echoue()) << illisible;
    EXPECT_TRUE(merivo::lireFileContributions(R"({"a":{"action":"deposer"}})").valeur().empty());
    EXPECT_TRUE(merivo::lireFileContributions(R"({"a":{"action":"deposer","demande":null}})").valeur().empty());
    const auto f = merivo::lireFileContributions(
                       R"({"z":{"action":"retirer","demande":{"x":1}},"a":3,"b":{"action":"deposer","demande":{"m":1}}})")
                       .valeur();
    ASSERT_EQ(uids(f), (std::vector<std::string>{"z", "b"}));
    EXPECT_EQ(merivo::texteFileContributions(f),
              R"({"z":{"action":"retirer"},"b":{"action":"deposer","demande":{"m":1}}})");
}

TEST(FileContributions, UneEntreeParEtude) {
    merivo::FileContributions f;
    f = merivo::avecContribution(f, "a", depot("a").contribution);
    f = merivo::avecContribution(f, "b", depot("b").contribution);
    f = merivo::avecContribution(f, "a", retrait("a").contribution);  // remplacée à sa place
    ASSERT_EQ(uids(f), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(f[0].contribution.action, ContributionEnAttente::Action::retirer);
}

// L'adresse perd ses « / » finaux, l'identifiant est codé comme
// encodeURIComponent ; le dépôt porte la clé, le type et {module, format, fiche}.
TEST(EnvoiContribution, AdresseEnTetesEtCorps) {
    essai::ServeurTavik serveur;
    const auto d = depot("a b", "x");
    EXPECT_EQ(merivo::envoyerContribution(serveur.url() + "/api//", cle, d), ResultatEnvoi::fait);
    EXPECT_EQ(merivo::envoyerContribution(serveur.url(), cle, retrait("a b")), ResultatEnvoi::fait);
    const auto r = serveur.requetes();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].methode, "POST");
    EXPECT_EQ(r[0].cible, "/api/v1/contributions/a%20b");
    EXPECT_EQ(r[0].autorisation, "Bearer " + cle);
    EXPECT_EQ(r[0].corps, R"({"module":"pv-autonome","format":"pv-autonome@1","fiche":{"marque":"x"}})");
    EXPECT_EQ(r[1].cible, "/v1/contributions/a%20b/retrait");
    EXPECT_EQ(r[1].corps, "");
}

// Classement des réponses ; un serveur éteint arrête la tournée.
TEST(EnvoiContribution, Classement) {
    essai::ServeurTavik serveur;
    struct {
        merivo::EntreeFile entree;
        essai::Comportement reponse;
        ResultatEnvoi attendu;
    } cas[] = {
        {retrait("inconnue"), {}, ResultatEnvoi::fait},  // 404 CONTRIBUTION_INCONNUE du serveur
        {retrait("r1"), {.status = 404, .code = "RESSOURCE_INTROUVABLE"}, ResultatEnvoi::garder},
        {retrait("r2"), {.status = 404}, ResultatEnvoi::garder},
        {retrait("r3"), {.status = 404, .corps = "pas du json"}, ResultatEnvoi::garder},
        {depot("d1"), {.status = 404, .code = "CONTRIBUTION_INCONNUE"}, ResultatEnvoi::garder},
        {depot("d2"), {.status = 422, .code = "CONTRIBUTION_INVALIDE"}, ResultatEnvoi::abandonner},
        {depot("d3"), {.status = 500}, ResultatEnvoi::garder},
        {depot("d4"), {.status = 204}, ResultatEnvoi::fait},
        {depot("d5"), {.status = 401, .code = "AUTH_CLE_INVALIDE"}, ResultatEnvoi::garder},
    };
    for (auto& c : cas) {
        const bool retire = c.entree.contribution.action == ContributionEnAttente::Action::retirer;
        serveur.regler("/v1/contributions/" + c.entree.uid + (retire ? "/retrait" : ""), c.reponse);
        EXPECT_EQ(merivo::envoyerContribution(serveur.url(), cle, c.entree), c.attendu) << c.entree.uid;
    }
    serveur.arreter();
    EXPECT_EQ(merivo::envoyerContribution(serveur.url(), cle, depot("d6")), ResultatEnvoi::horsLigne);
    EXPECT_EQ(merivo::envoyerContribution(serveur.url(), "cle\r\nX-Injecte: 1", depot("d7")), ResultatEnvoi::horsLigne);
}

// ─── Le service, au travers des services du programme ──────────────────────

class ServicePartageTest : public ::testing::Test {
protected:
    ServicePartageTest() { demarrer(true); }

    void demarrer(bool creer) {
        services.reset();
        services = std::make_unique<merivo::Services>(dossier.chemin());
        services->delaiRepriseMs = 0;
        services->deriverCleCoffre = merivo::adapterDerivation(merivo::derive_vault_key);
        merivo::enregistrerToutesLesCommandes(table, *services);
        services->preferences.definir("socle.url", serveur.url());
        if (creer)
            services->coffre.creer(motDePasse);
        else
            services->coffre.deverrouiller(motDePasse);
        repos();
    }
    void repos() { services->partage.attendreRepos(); }
    ojson appeler(const std::string& commande, const ojson& args = ojson::object()) {
        return table.appeler(ojson{{"commande", commande}, {"args", args}}.dump(), {"main", merivo::origineApplication},
                             *services);
    }
    void partager(const std::string& uid, std::optional<ojson> d) {
        services->partage.partager(uid, std::move(d));
        repos();
    }
    void pretALivrer() {
        services->coffre.ecrire(merivo::enregistrementCleAcces, cle);
        services->partage.lireAvis();
        repos();
    }
    std::vector<std::string> messagesJournal() {
        std::vector<std::string> r;
        for (const auto& e : services->journal.lire())
            if (e.source == "Partage") r.push_back(e.message);
        return r;
    }
    std::vector<std::string> enFile() { return uids(services->partage.file()); }
    std::vector<std::string> ciblesRecues() {
        std::vector<std::string> r;
        for (const auto& q : serveur.requetes())
            if (q.chemin.starts_with("/v1/contributions")) r.push_back(q.cible);
        return r;
    }

    essai::DossierEssai dossier;
    essai::ServeurTavik serveur;
    std::unique_ptr<merivo::Services> services;
    merivo::TableCommandes table;
};

// Sans clé, les demandes s'accumulent dans le coffre ; avec la clé mais avant
// l'avis lu, rien ne part non plus. L'avis lu lance une tournée aussitôt.
TEST_F(ServicePartageTest, RienNePartAvantLaCleEtLAvis) {
    EXPECT_EQ(appeler("partage.etat")["ok"]["avisLu"], false);
    partager("e1", demande("1"));
    partager("e2", std::nullopt);
    services->coffre.ecrire(merivo::enregistrementCleAcces, cle);
    repos();
    EXPECT_TRUE(ciblesRecues().empty());
    EXPECT_EQ(enFile(), (std::vector<std::string>{"e1", "e2"}));
    EXPECT_EQ(services->coffre.lire(merivo::enregistrementContributions),
              R"({"e1":{"action":"deposer","demande":)" + merivo::texteJson(demande("1")) +
                  R"(},"e2":{"action":"retirer"}})");
    EXPECT_EQ(appeler("partage.lireAvis")["ok"]["avisLu"], true);
    repos();
    EXPECT_EQ(ciblesRecues(), (std::vector<std::string>{"/v1/contributions/e1", "/v1/contributions/e2/retrait"}));
    EXPECT_TRUE(enFile().empty());
    EXPECT_EQ(services->coffre.lire(merivo::enregistrementAvisPartage), "1");
    // Le retrait d'une étude que le serveur ne tient pas est acquis.
    EXPECT_EQ(messagesJournal(), (std::vector<std::string>{"1 fiche d'étude retirée", "1 fiche d'étude partagée"}));
}

// Trois entrées, la deuxième injoignable : la première part, les deux autres
// restent, dans le coffre aussi (un redémarrage les retrouve).
TEST_F(ServicePartageTest, HorsLigneAuMilieuDeLaTournee) {
    partager("e1", demande("1"));
    partager("e2", demande("2"));
    partager("e3", demande("3"));
    // La première réponse tarde ; pendant ce temps le serveur ferme son port :
    // la suivante trouve une connexion refusée.
    serveur.regler("/v1/contributions/e1", {.delaiMs = 300});
    services->coffre.ecrire(merivo::enregistrementCleAcces, cle);
    std::thread tournee([&] { services->partage.lireAvis(); });
    while (ciblesRecues().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    serveur.arreter();
    tournee.join();
    repos();
    EXPECT_EQ(serveur.contributions().size(), 1u);
    EXPECT_EQ(enFile(), (std::vector<std::string>{"e2", "e3"}));
    EXPECT_EQ(messagesJournal(), (std::vector<std::string>{"1 fiche d'étude partagée"}));

    demarrer(false);
    EXPECT_EQ(enFile(), (std::vector<std::string>{"e2", "e3"}));
}

// Un retrait inconnu du serveur est acquis, un autre 404 garde l'entrée, un
// 422 l'abandonne et la compte refusée ; les entrées gardées restent à leur place.
TEST_F(ServicePartageTest, RetraitsEtRefus) {
    serveur.regler("/v1/contributions/r2/retrait", {.status = 404, .code = "RESSOURCE_INTROUVABLE"});
    serveur.regler("/v1/contributions/d1", {.status = 422, .code = "CONTRIBUTION_INVALIDE"});
    partager("r1", std::nullopt);
    partager("r2", std::nullopt);
    partager("d1", demande("1"));
    partager("d2", demande("2"));
    pretALivrer();
    EXPECT_EQ(enFile(), (std::vector<std::string>{"r2"}));
    EXPECT_EQ(messagesJournal(),
              (std::vector<std::string>{"1 fiche d'étude refusée par le serveur, hors contrat", "1 fiche d'étude retirée",
                                        "1 fiche d'étude partagée"}));
    // Une fiche refusée ne repart pas à la tournée suivante.
    serveur.oublierRequetes();
    partager("d3", demande("3"));
    EXPECT_EQ(ciblesRecues(), (std::vector<std::string>{"/v1/contributions/r2/retrait", "/v1/contributions/d3"}));
    EXPECT_EQ(messagesJournal().front(), "1 fiche d'étude partagée");
}

// Une étude enregistrée à nouveau pendant que sa fiche part garde sa demande
// récente : la tournée ne retire que l'entrée même qu'elle a livrée.
TEST_F(ServicePartageTest, UneDemandeFaitePendantLaTourneeSurvit) {
    pretALivrer();
    serveur.regler("/v1/contributions/e1", {.delaiMs = 300});
    services->partage.partager("e1", demande("ancienne"));
    while (ciblesRecues().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    services->partage.partager("e1", demande("recente"));
    repos();
    // La demande récente est partie à la tournée suivante, puis retirée de la file.
    EXPECT_EQ(ciblesRecues().size(), 2u);
    EXPECT_EQ(serveur.contributions().at("e1"), merivo::texteJson(demande("recente")));
    EXPECT_TRUE(enFile().empty());
}

// Une file illisible dans le coffre n'est jamais écrasée ni ne bloque le
// partage : elle est copiée telle quelle sous un nom à elle, le journal dit
// lequel, et une file neuve reçoit et livre les fiches suivantes.
TEST_F(ServicePartageTest, FileIllisibleMiseDeCoteEtPartageRepris) {
    const std::string abimee = R"({"e1":{"action":"deposer","demande":{"module":"pv-auto)";
    services->coffre.ecrire(merivo::enregistrementContributions, abimee);
    services->coffre.ecrire(merivo::enregistrementCleAcces, cle);
    services->coffre.ecrire(merivo::enregistrementAvisPartage, "1");
    services->coffre.verrouiller();
    services->coffre.deverrouiller(motDePasse);
    repos();
    const auto etat = appeler("partage.etat")["ok"];
    EXPECT_EQ(etat["illisible"], false);
    EXPECT_EQ(etat["chargee"], true);
    ASSERT_FALSE(services->journal.lire().empty());
    const auto message = services->journal.lire().front().message;
    const std::string debut = "La file des fiches d'études à partager était illisible : elle est gardée à part dans le "
                              "coffre sous le nom « ";
    ASSERT_EQ(message.rfind(debut, 0), 0u) << message;
    const auto nom = message.substr(debut.size(), message.find(" »") - debut.size());
    EXPECT_EQ(nom.rfind("contributions-en-attente.illisible-", 0), 0u) << nom;
    EXPECT_EQ(services->coffre.lire(nom), abimee);

    partager("e2", demande("2"));
    EXPECT_EQ(ciblesRecues(), (std::vector<std::string>{"/v1/contributions/e2"}));
    // Au redémarrage, la copie est toujours là, la file se relit et rien
    // n'est mis de côté une seconde fois.
    demarrer(false);
    EXPECT_EQ(services->coffre.lire(nom), abimee);
    EXPECT_EQ(appeler("partage.etat")["ok"]["chargee"], true);
    const auto messages = messagesJournal();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("était illisible") != std::string::npos; }),
              0);
}

// Une file illisible ne se met de côté qu'une fois : la file vide la remplace
// dans le coffre, et un déverrouillage suivant n'en refait pas de copie. Une
// file de 12 Mo copiée à chaque ouverture remplissait le coffre de 64 Mo en
// quatre déverrouillages, et le partage se bloquait de nouveau.
TEST_F(ServicePartageTest, GrosseFileIllisibleMiseDeCoteUneSeuleFois) {
    const std::string abimee = R"({"e1":{"action":"deposer","demande":{"fiche":")" + std::string(12u << 20, 'a');
    services->coffre.ecrire(merivo::enregistrementContributions, abimee);
    pretALivrer();
    const auto copies = [&] { return services->coffre.nomsCommencantPar("contributions-en-attente.illisible-"); };
    std::uintmax_t tailleApresPremiere = 0;
    for (int ouverture = 1; ouverture <= 5; ++ouverture) {
        services->coffre.verrouiller();
        services->coffre.deverrouiller(motDePasse);
        repos();
        const auto etat = appeler("partage.etat")["ok"];
        EXPECT_EQ(etat["chargee"], true) << ouverture;
        EXPECT_EQ(etat["illisible"], false) << ouverture;
        ASSERT_EQ(copies().size(), 1u) << ouverture;
        // Comparées sans être imprimées : 12 Mo de texte noieraient l'échec.
        EXPECT_TRUE(services->coffre.lire(copies()[0]) == abimee) << ouverture;
        EXPECT_TRUE(services->coffre.lire(merivo::enregistrementContributions) == "{}") << ouverture;
        const auto taille = std::filesystem::file_size(services->coffre.chemin());
        // Déplacée, jamais tenue en double, même le temps d'une écriture.
        EXPECT_LT(taille, abimee.size() + 4096) << ouverture;
        if (ouverture == 1) tailleApresPremiere = taille;
        EXPECT_EQ(taille, tailleApresPremiere) << ouverture;
    }
    const auto messages = messagesJournal();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("était illisible") != std::string::npos; }),
              1);
    partager("e2", demande("2"));
    EXPECT_EQ(ciblesRecues(), (std::vector<std::string>{"/v1/contributions/e2"}));
}

// Un coffre fermé pendant la tournée : les requêtes finissent, l'écriture
// échoue, le journal le dit et l'enregistrement garde son dernier contenu.
TEST_F(ServicePartageTest, CoffreFermePendantLaTournee) {
    partager("e1", demande("1"));
    serveur.regler("/v1/contributions/e1", {.delaiMs = 300});
    services->coffre.ecrire(merivo::enregistrementCleAcces, cle);
    std::thread tournee([&] { services->partage.lireAvis(); });
    while (ciblesRecues().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    services->coffre.verrouiller();
    tournee.join();
    repos();
    EXPECT_EQ(messagesJournal().front(), "Le partage des études a échoué");
    EXPECT_EQ(services->journal.lire().front().detail, "Coffre non déverrouillé.");
    // Serveur éteint : au redémarrage, l'entrée relue ne repart pas tout de suite.
    serveur.arreter();
    demarrer(false);
    EXPECT_EQ(enFile(), (std::vector<std::string>{"e1"}));
}

// Après un enregistrement : la fiche de l'étude tenue, ou son retrait quand
// elle est confidentielle ; un résultat périmé ne part pas.
TEST_F(ServicePartageTest, FicheDeLEtudeTenue) {
    auto& session = services->etudes.minireseau();
    // Le point de l'étude rouverte est servi : son texte ne compte qu'une fois resservi.
    const auto texte = merivo::essais::texteRessourcePoint(merivo::essais::enregistrementVingtCinqAns());
    serveur.definirCapsule(*texte);
    session.ouvrir(merivo::essais::etudeVillage(texte), std::nullopt);
    session.attendreRepos();
    ASSERT_TRUE(appeler("parcours.calculer").contains("ok"));
    session.attendreRepos();
    auto apercu = appeler("partage.apercu", {{"module", "minireseau"}})["ok"];
    EXPECT_EQ(apercu["confidentielle"], false);
    EXPECT_GT(apercu["demande"]["fiche"]["resultats"]["champ_kwc"].get<double>(), 0);
    EXPECT_EQ(apercu["demande"]["fiche"]["lieu"], (ojson{{"point", {{"latitude_deg", 9.5}, {"longitude_deg", -7.5}}}}));
    // L'aperçu arrive écrit avec la fiche qu'il montre : le point arrondi, pas celui du site.
    EXPECT_EQ(apercu["rubriques"][0]["titre"], "Lieu");
    EXPECT_EQ(apercu["rubriques"][0]["blocs"][0]["lignes"][0]["valeur"], "9,5° N, 7,5° O");
    appeler("parcours.modifier", {{"chemin", "charge.postes[0].profil24[3]"}, {"valeur", 2.5}});
    apercu = appeler("partage.apercu", {{"module", "minireseau"}})["ok"];
    EXPECT_TRUE(apercu["demande"]["fiche"]["resultats"].is_null());

    const auto uid = session.lireMemoireMinireseau().surface->partage->uid;
    ASSERT_TRUE(appeler("partage.mettreEnFile", {{"module", "minireseau"}}).contains("ok"));
    repos();
    ASSERT_EQ(services->partage.file().size(), 1u);
    EXPECT_EQ(services->partage.file()[0].contribution.demande["format"], "minireseau@1");
    appeler("parcours.intention", {{"nom", "fixerConfidentialite"}, {"args", {{"confidentielle", true}}}});
    appeler("partage.mettreEnFile", {{"module", "minireseau"}});
    repos();
    ASSERT_EQ(enFile(), (std::vector<std::string>{uid}));
    EXPECT_EQ(services->partage.file()[0].contribution.action, ContributionEnAttente::Action::retirer);
}

}  // namespace

namespace {

// Le calendrier tient dans le cœur : sans aucune demande, une entrée gardée
// repart à chaque échéance, puis quitte la file dès que le serveur l'accepte.
TEST(CalendrierPartage, UneTourneeParEcheance) {
    essai::DossierEssai dossier;
    essai::ServeurTavik serveur;
    merivo::Coffre coffre(dossier.chemin(), merivo::adapterDerivation(merivo::derive_vault_key));
    merivo::Journal journal;
    coffre.creer(motDePasse);
    coffre.ecrire(merivo::enregistrementCleAcces, cle);
    coffre.ecrire(merivo::enregistrementAvisPartage, "1");
    merivo::ServicePartage partage(coffre, journal, [&] { return serveur.url(); }, std::chrono::milliseconds(150));
    partage.attendreRepos();
    serveur.regler("/v1/contributions/e1", {.status = 503});
    partage.partager("e1", demande("1"));
    const auto debut = std::chrono::steady_clock::now();
    while (serveur.requetes().size() < 3 && std::chrono::steady_clock::now() - debut < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(serveur.requetes().size(), 3u);
    EXPECT_EQ(partage.file().size(), 1u);
    serveur.toutRetablir();
    while (!partage.file().empty() && std::chrono::steady_clock::now() - debut < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(partage.file().empty());
    EXPECT_EQ(serveur.contributions().count("e1"), 1u);
}

}  // namespace

namespace {

// Mises de côté successives dans la même seconde, chacune de la file
// illisible que tient alors l'enregistrement : la même file n'est copiée
// qu'une fois, deux files différentes le sont chacune (sans s'écraser), et
// la file vide prend chaque fois la place de l'illisible.
TEST(MiseDeCoteFile, UneCopieParFileDifferente) {
    const std::string x = R"({"e1":{"action":"deposer")", y = "[1,2]";
    const std::string base = "contributions-en-attente.illisible-20250304T050607Z";
    const std::string ancienne = "contributions-en-attente.illisible-20240101T000000Z";
    using Copies = std::map<std::string, std::string>;
    struct {
        const char* nom;
        Copies deja;  // copies laissées par des ouvertures précédentes
        std::vector<std::string> illisibles;
        Copies attendu;
    } cas[] = {
        {"la même file cinq fois", {}, {x, x, x, x, x}, {{base, x}}},
        {"deux files différentes", {}, {x, y}, {{base, x}, {base + "-2", y}}},
        {"une file revenue après une autre", {}, {x, y, x}, {{base, x}, {base + "-2", y}}},
        {"copies en double d'une version précédente",
         {{ancienne, x}, {ancienne + "-2", x}},
         {x},
         {{ancienne, x}, {ancienne + "-2", x}}},
    };
    const auto instant = std::chrono::sys_days{std::chrono::year{2025} / 3 / 4} + std::chrono::hours{5} +
                         std::chrono::minutes{6} + std::chrono::seconds{7};
    for (const auto& c : cas) {
        essai::DossierEssai dossier;
        merivo::Coffre coffre(dossier.chemin(), [](std::string_view, std::span<std::uint8_t, 32> sortie) {
            std::fill(sortie.begin(), sortie.end(), 3);
            return merivo::Verification{};
        });
        coffre.creer("mot");
        for (const auto& [nom, valeur] : c.deja) coffre.ecrire(nom, valeur);
        for (const auto& illisible : c.illisibles) {
            coffre.ecrire(merivo::enregistrementContributions, illisible);
            const auto nom = merivo::mettreDeCoteFileIllisible(coffre, illisible, instant);
            EXPECT_EQ(coffre.lire(nom), illisible) << c.nom;
            EXPECT_EQ(coffre.lire(merivo::enregistrementContributions), "{}") << c.nom;
        }
        Copies vues;
        for (const auto& nom : coffre.nomsCommencantPar("contributions-en-attente.illisible-"))
            vues[nom] = *coffre.lire(nom);
        EXPECT_EQ(vues, c.attendu) << c.nom;
    }
}

}  // namespace
