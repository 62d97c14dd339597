// Le coffre et la connexion par le pont, comme la vue les appelle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <variant>

#include "commandes/services.h"
#include "commandes/table.h"
#include "connexion/adresse.h"
#include "derivation_cle.h"
#include "essai/dossier_essai.h"
#include "serveur_tavik.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using json = nlohmann::json;

// The three values are distinct, recognisable strings, so finding one of them in the recorded
// traffic can only mean that this very secret came through.
const std::string cleSecrete = "tavik_SECRETSECRETSECRETSECRET";
const std::string jetonSecret = "jeton-calage-tres-secret";
const std::string motDePasse = "mot de passe du coffre";

// Plays the part of the view: commands go through the table as JSON text, and both replies and
// events are kept for later checks. One local server answers for the data server and for the
// calage service, so tests tell the two apart by the request they have just triggered, read with
// requetes().back().
class CommandesCoffreTest : public ::testing::Test {
protected:
    CommandesCoffreTest() : services(dossier.chemin()) {
        services.deriverCleCoffre = merivo::adapterDerivation(merivo::derive_vault_key);
        merivo::enregistrerToutesLesCommandes(table, services);
        // Each event is kept twice: as a pair, to count it or read its data, and as text in
        // traces, so that the search for secrets also covers event payloads.
        services.evenements.abonner([this](const std::string& nom, const json& d) {
            evenements.push_back({nom, d});
            traces += nom + d.dump();
        });
        // Only the calage address is set here. A test that sends requests to the data server must
        // first set the socle.url preference to serveur.url().
        services.connexion.definirUrlCalage(serveur.url());
    }
    json appeler(const std::string& commande, const json& args = json::object()) {
        json requete{{"commande", commande}, {"args", args}};
        auto r = table.appeler(requete.dump(), {"main", merivo::origineApplication}, services);
        // The reply of coffre.jetons.edition carries the key and the token in clear by design, so
        // recording it would make every search for secrets fail. Requests are not recorded either,
        // since they have to carry the secrets they define.
        if (commande != "coffre.jetons.edition") traces += r.dump();
        return r;
    }
    // Counts from the construction of the fixture, not since the previous call, so expected values
    // add up along a test. The comparison yields 0 or 1, which is added to n.
    int compter(const std::string& nom) const {
        int n = 0;
        for (auto& [e, _] : evenements) n += e == nom;
        return n;
    }

    // Members are built in declaration order and services takes dossier.chemin() in the
    // initialiser list, so dossier must stay declared before it.
    essai::DossierEssai dossier;
    essai::ServeurTavik serveur;
    merivo::Services services;
    merivo::TableCommandes table;
    std::vector<std::pair<std::string, json>> evenements;
    std::string traces;  // tout ce qui a traversé le pont, hors lecture des paramètres
};

// Une fois la commande exécutée, la copie des arguments que tient la table ne
// porte plus le mot de passe ni la clé : après un verrouillage, rien de ce que
// le pont a lu ne reste lisible. Les arguments ordinaires, eux, sont intacts.
TEST_F(CommandesCoffreTest, ArgumentsSecretsEffacesApresExecution) {
    const merivo::ContexteAppel ctx{"main", merivo::origineApplication};
    auto executer = [&](const std::string& commande, const json& args) {
        // Preparation and execution are run separately to keep hold of the Appel, whose arguments
        // are looked at after the command has run. If preparation gives anything other than an
        // Appel, std::get throws and the test fails.
        auto prepare = table.preparer(json{{"commande", commande}, {"args", args}}.dump(), ctx);
        auto& appel = std::get<merivo::TableCommandes::Appel>(prepare);
        auto r = table.executer(appel, services);
        EXPECT_TRUE(r.contains("ok")) << commande << r;
        return appel.args;
    };
    auto efface = [](const merivo::ojson& texte) {
        const auto& t = texte.get_ref<const std::string&>();
        // An erased argument keeps a length but holds nothing except NUL characters. The emptiness
        // check is needed because find_first_not_of also returns npos on an empty string, which
        // would pass without proving any overwrite. A missing or non-string argument makes get_ref
        // throw.
        return !t.empty() && t.find_first_not_of('\0') == std::string::npos;
    };
    EXPECT_TRUE(efface(executer("coffre.creer", {{"motDePasse", motDePasse}})["motDePasse"]));
    EXPECT_TRUE(efface(executer("coffre.cleAcces.definir", {{"valeur", cleSecrete}})["valeur"]));
    EXPECT_TRUE(efface(executer("connexion.formatCle", {{"cle", cleSecrete}})["cle"]));
    executer("coffre.verrouiller", json::object());
    EXPECT_TRUE(efface(executer("coffre.deverrouiller", {{"motDePasse", motDePasse}})["motDePasse"]));
    // Counter-check: an argument that is not secret must come out unchanged, otherwise a table
    // that wiped everything would pass too.
    EXPECT_EQ(executer("preferences.lire", {{"cle", "theme"}})["cle"], "theme");
    // Le secret relu reste juste : l'effacement ne touche que les copies.
    EXPECT_EQ(services.coffre.lire(merivo::enregistrementCleAcces), cleSecrete);
}

TEST_F(CommandesCoffreTest, CycleDuCoffreSansFuiteDeSecret) {
    EXPECT_EQ(appeler("coffre.etat")["ok"], json({{"phase", "init"}, {"cleAcces", false}, {"jetonCalage", false}}));
    EXPECT_EQ(appeler("coffre.creer", {{"motDePasse", motDePasse}})["ok"]["phase"], "unlocked");
    EXPECT_EQ(appeler("coffre.cleAcces.definir", {{"valeur", cleSecrete}}), json({{"ok", nullptr}}));
    appeler("coffre.jetonCalage.definir", {{"valeur", jetonSecret}});
    EXPECT_EQ(appeler("coffre.jetons")["ok"], json({{"cleAcces", true}, {"jetonCalage", true}}));
    EXPECT_EQ(appeler("coffre.jetons.edition")["ok"], json({{"cleAcces", cleSecrete}, {"jetonCalage", jetonSecret}}));
    // Three calls have changed the vault so far: creation, key, token. The reads in between,
    // coffre.etat, coffre.jetons and coffre.jetons.edition, must add no event.
    EXPECT_EQ(compter("coffre.changement"), 3);
    EXPECT_EQ(compter("connexion.changement"), 3);

    EXPECT_EQ(appeler("coffre.verrouiller")["ok"]["phase"], "lock");
    // With the vault locked, reading gives null values without an error, whereas the write just
    // below is refused with a message.
    EXPECT_EQ(appeler("coffre.jetons.edition")["ok"], json({{"cleAcces", nullptr}, {"jetonCalage", nullptr}}));
    auto refus = appeler("coffre.cleAcces.definir", {{"valeur", "tavik_autre"}});
    EXPECT_EQ(refus["erreur"]["message"], "Coffre non déverrouillé.");

    auto mauvais = appeler("coffre.deverrouiller", {{"motDePasse", "pas le bon"}});
    EXPECT_EQ(mauvais["erreur"]["type"], "ErreurCoffre");
    EXPECT_EQ(mauvais["erreur"]["code"], "MOT_DE_PASSE_INCORRECT");
    EXPECT_EQ(appeler("coffre.etat")["ok"]["phase"], "lock");
    EXPECT_EQ(appeler("coffre.deverrouiller", {{"motDePasse", motDePasse}})["ok"],
              json({{"phase", "unlocked"}, {"cleAcces", true}, {"jetonCalage", true}}));

    // The vault is unlocked at this point, and creation is still refused: being open gives no
    // right to replace an existing vault.
    auto deja = appeler("coffre.creer", {{"motDePasse", "encore un autre"}});
    EXPECT_EQ(deja["erreur"]["type"], "VaultDejaInitialiseError");
    EXPECT_EQ(appeler("coffre.reinitialiser")["ok"], json({{"phase", "init"}, {"cleAcces", false}, {"jetonCalage", false}}));

    // Ni la clé, ni le jeton, ni le mot de passe n'ont traversé le pont ailleurs.
    for (const auto& secret : {cleSecrete, jetonSecret, motDePasse})
        EXPECT_EQ(traces.find(secret), std::string::npos) << secret;
}

TEST_F(CommandesCoffreTest, FichierAbimeNePoussePasALaReinitialisation) {
    appeler("coffre.creer", {{"motDePasse", motDePasse}});
    appeler("coffre.verrouiller");
    auto contenu = dossier.lire("vault.hold");
    // Flips one bit in the third byte from the end, far from the password witness held in bytes 9
    // to 24. The right password is therefore still recognised, and the error must speak of damage,
    // not of a wrong password.
    contenu[contenu.size() - 3] ^= 0x40;
    dossier.ecrire("vault.hold", contenu);
    auto r = appeler("coffre.deverrouiller", {{"motDePasse", motDePasse}});
    EXPECT_EQ(r["erreur"]["code"], "COFFRE_ENDOMMAGE");
    // The failed unlock must leave the damaged file byte for byte as it was, neither repaired nor
    // removed.
    EXPECT_EQ(dossier.lire("vault.hold"), contenu);
}

TEST_F(CommandesCoffreTest, RequetesAvecLaCleDuCoffre) {
    appeler("preferences.definir", {{"cle", "socle.url"}, {"valeur", serveur.url() + "/"}});
    EXPECT_EQ(compter("connexion.changement"), 1);
    // The last event received must be connexion.changement, as its data holds the new host. The
    // trailing slash given in the preference must not show in that host.
    EXPECT_EQ(evenements.back().second["hote"], merivo::hoteUrl(serveur.url()));
    appeler("preferences.definir", {{"cle", "socle.url"}, {"valeur", serveur.url() + "/"}});
    EXPECT_EQ(compter("connexion.changement"), 1);  // même adresse : rien à invalider

    // Coffre fermé : la requête part sans en-tête.
    EXPECT_EQ(appeler("connexion.sante")["ok"]["statut"], "ok");
    EXPECT_EQ(serveur.requetes().back().autorisation, "");

    appeler("coffre.creer", {{"motDePasse", motDePasse}});
    appeler("coffre.cleAcces.definir", {{"valeur", cleSecrete}});
    EXPECT_EQ(appeler("connexion.edition")["ok"]["edition_id"], "tavik-gin-20260912");
    EXPECT_EQ(serveur.requetes().back().autorisation, "Bearer " + cleSecrete);

    // Sans jeton dédié, le calage reçoit la clé du serveur ; avec, le jeton.
    services.connexion.lireDomaineCalage();
    EXPECT_EQ(serveur.requetes().back().autorisation, "Bearer " + cleSecrete);
    appeler("coffre.jetonCalage.definir", {{"valeur", jetonSecret}});
    services.connexion.lireDomaineCalage();
    EXPECT_EQ(serveur.requetes().back().autorisation, "Bearer " + jetonSecret);
    // After this definition the dedicated token no longer applies, and the next calage request
    // falls back to the server key.
    appeler("coffre.jetonCalage.definir", {{"valeur", ""}});
    services.connexion.lireDomaineCalage();
    EXPECT_EQ(serveur.requetes().back().autorisation, "Bearer " + cleSecrete);

    // The 401 must reach the view with its HTTP status, the server's own code and a text ready to
    // display. The search in traces further down checks that this error does not quote the key
    // that was sent.
    serveur.regler("/v1/health", {.status = 401, .code = "AUTH_CLE_INVALIDE"});
    auto e = appeler("connexion.sante")["erreur"];
    EXPECT_EQ(e["type"], "TavikHttpError");
    EXPECT_EQ(e["status"], 401);
    EXPECT_EQ(e["codeErreurSocle"], "AUTH_CLE_INVALIDE");
    EXPECT_EQ(e["texte"],
              "Clé d'accès Tavik invalide ou révoquée. Contactez l'administrateur Tavik pour obtenir une nouvelle clé.");
    EXPECT_EQ(traces.find(cleSecrete), std::string::npos);

    // A 404 on the edition is not an error for the view: the command succeeds with a null value.
    serveur.regler("/v1/edition", {.status = 404});
    EXPECT_EQ(appeler("connexion.edition"), json({{"ok", nullptr}}));
}

TEST_F(CommandesCoffreTest, ConfigurationEtPaysCourant) {
    auto c = appeler("connexion.configuration")["ok"];
    EXPECT_EQ(c["url"], merivo::urlSocleParDefaut);
    EXPECT_EQ(c["hoteCalage"], merivo::hoteUrl(merivo::urlServiceCalage));

    // Only the first content names a country that is accepted. An unknown code, a number in place
    // of a string and text that is not JSON must all give null inside a successful reply, never an
    // error.
    const std::pair<std::string, json> cas[] = {
        {R"({"paysCourant":"gin"})", "gin"},
        {R"({"paysCourant":"xyz"})", nullptr},
        {R"({"paysCourant":12})", nullptr},
        {"pas du json", nullptr},
    };
    EXPECT_EQ(appeler("connexion.paysCourant")["ok"]["paysCourant"], nullptr);  // pas de fichier
    for (auto& [contenu, attendu] : cas) {
        dossier.ecrire("tavik-quenal-contexte.json", contenu);
        auto r = appeler("connexion.paysCourant")["ok"];
        EXPECT_EQ(r["paysCourant"], attendu) << contenu;
    }
    // The loop left unreadable content in the file, so a valid one is written back before the
    // country name is checked.
    dossier.ecrire("tavik-quenal-contexte.json", R"({"paysCourant":"gin"})");
    EXPECT_EQ(appeler("connexion.paysCourant")["ok"]["nom"], "Guinée");
    // Two levels of ok: the outer one says the command ran, the inner one is the verdict on the
    // key, here false with its reason.
    EXPECT_EQ(appeler("connexion.formatCle", {{"cle", "cle_invalide"}})["ok"],
              json({{"ok", false}, {"raison", "format_invalide"}}));
}

// Ce que la barre d'état et le panneau de connexion demandent : la date de
// l'édition lue par le cœur, et le seul nombre de séries du catalogue.
TEST_F(CommandesCoffreTest, EditionDateeEtCatalogueCompte) {
    appeler("preferences.definir", {{"cle", "socle.url"}, {"valeur", serveur.url()}});
    // The date is drawn from eight digits in a row: 20260912 becomes 12/09/2026. With hyphens,
    // 2026-09-12 gives no date but the identifier is kept, and no edition at all gives null for
    // the whole value.
    const std::pair<std::optional<std::string>, json> cas[] = {
        {"x-20260912", {{"identifiant", "x-20260912"}, {"date", "12/09/2026"}}},
        {"edition-2026-09-12", {{"identifiant", "edition-2026-09-12"}, {"date", nullptr}}},
        {std::nullopt, nullptr},
    };
    for (const auto& [edition, attendu] : cas) {
        serveur.definirEdition(edition);
        EXPECT_EQ(appeler("connexion.identifiantEdition"), json({{"ok", attendu}})) << edition.value_or("-");
    }
    // Zero must come back as the number 0, not as null. The comparison covers the whole reply, so
    // any field besides the count would fail it.
    for (int total : {0, 1, 1250}) {
        serveur.definirTotalSeries(total);
        EXPECT_EQ(appeler("connexion.catalogue"), json({{"ok", {{"series", total}}}})) << total;
    }
}

TEST_F(CommandesCoffreTest, AdresseDuCalageRefuseeCommeServeurDeDonnees) {
    const std::string refus =
        "Cette adresse est celle du serveur de calage. Le serveur de données est " + std::string(merivo::urlSocleParDefaut) + ".";
    // Le même hôte écrit en capitales reste le même serveur.
    std::string capitales(merivo::urlServiceCalage);
    // The whole address goes to capitals, scheme included. Taking unsigned char matters because
    // std::toupper is undefined for negative values.
    std::ranges::transform(capitales, capitales.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const auto& adresse : {std::string(merivo::urlServiceCalage), std::string(merivo::urlServiceCalage) + "/v1/",
                                std::string(merivo::urlServiceCalage) + ":443", capitales + "/v1"}) {
        EXPECT_EQ(appeler("preferences.definir", {{"cle", "socle.url"}, {"valeur", adresse}})["erreur"]["message"], refus)
            << adresse;
    }
    // The refusal must come before any effect: after four attempts there is no preferences file
    // and no change event.
    EXPECT_FALSE(std::filesystem::exists(dossier / "preferences.json"));
    EXPECT_EQ(compter("connexion.changement"), 0);
    // Le refus du http en clair hors de la machine vient du même chemin.
    auto http = appeler("preferences.definir", {{"cle", "socle.url"}, {"valeur", "http://socle.exemple.org"}});
    EXPECT_EQ(http["erreur"]["message"],
              "Adresse refusée : le serveur doit être joint en https:// (http:// seulement sur cette machine).");
}

// L'interrupteur de test donne ces adresses à la construction : le programme
// parle alors au serveur d'essai sans qu'aucune préférence ne soit écrite.
TEST(AdressesServeurs, LesAdressesPoseesAvantLesCommandesServentPartout) {
    essai::DossierEssai dossier;
    // Two separate servers, unlike the fixture, so that the request counts show which address each
    // call really reached. They are started before services, which needs their addresses at
    // construction.
    essai::ServeurTavik socle, calage;
    merivo::Services services(dossier.chemin(), {socle.url(), calage.url()});
    merivo::TableCommandes table;
    merivo::enregistrerToutesLesCommandes(table, services);
    auto appeler = [&](const std::string& commande) {
        return table.appeler(json{{"commande", commande}, {"args", json::object()}}.dump(),
                             {"main", merivo::origineApplication}, services);
    };
    // The reply goes through text to become a plain json, the type of the expected value; in the
    // fixture, the return type of appeler does this. The address given at construction must also
    // appear as urlParDefaut.
    EXPECT_EQ(json::parse(appeler("connexion.configuration")["ok"].dump()),
              json({{"url", socle.url()}, {"hote", merivo::hoteUrl(socle.url())}, {"urlParDefaut", socle.url()},
                    {"urlCalage", calage.url()}, {"hoteCalage", merivo::hoteUrl(calage.url())},
                    {"courrielJetonsCalage", merivo::courrielJetonsCalage}}));
    EXPECT_EQ(appeler("connexion.sante")["ok"]["statut"], "ok");
    EXPECT_EQ(socle.requetes().size(), 1u);
    services.connexion.lireDomaineCalage();
    EXPECT_EQ(calage.requetes().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dossier / "preferences.json"));
}

}  // namespace
