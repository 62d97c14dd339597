// Le client des serveurs Tavik, contre le serveur d'essai local, en HTTP réel.
#include <gtest/gtest.h>

#include "commun/erreurs.h"
#include "connexion/client_tavik.h"
#include "connexion/adresse.h"
#include "connexion/erreurs_connexion.h"
#include "connexion/transport_http.h"

#include <curl/curl.h>
#include "serveur_tavik.h"

// Les comportements du serveur s'écrivent en initialiseurs désignés partiels.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using json = nlohmann::json;

const std::string cleEssai = "tavik_ABCDEFGHIJKLMNOPQRSTUVWX";

merivo::ReglagesHttp reglagesRapides(int delaiTotalMs = 10'000) {
    merivo::ReglagesHttp r;
    r.delaiConnexion = std::chrono::milliseconds(2000);
    r.delaiTotal = std::chrono::milliseconds(delaiTotalMs);
    r.tailleMaxCorps = 2 * 1024 * 1024;
    return r;
}

class ClientTest : public ::testing::Test {
protected:
    merivo::ClientSocle client(std::optional<std::string> suffixe = std::nullopt) {
        return merivo::ClientSocle(serveur.url() + suffixe.value_or(""), [this] { return cle; }, reglagesRapides());
    }
    merivo::ConfigClientCalage calage() { return {serveur.url(), cle}; }

    // Lance f et rend l'erreur attrapée (échoue si rien n'est levé).
    template <class E, class F>
    E attraper(F f) {
        try {
            f();
        } catch (const E& e) {
            return e;
        }
        ADD_FAILURE() << "aucune erreur levée";
        throw std::logic_error("pas d'erreur");
    }

    essai::ServeurTavik serveur;
    std::optional<std::string> cle = cleEssai;
};

TEST_F(ClientTest, ChaqueAdresseDuServeurDeDonnees) {
    auto c = client();
    auto edition = c.lireEdition();
    ASSERT_TRUE(edition);
    EXPECT_EQ(*edition, json({{"edition_id", "tavik-gin-20260912"}, {"date_publication", "2026-09-12"},
                              {"revision_source", "r42"}}));  // le membre inconnu est abandonné
    EXPECT_EQ(c.lireSante()["statut"], "ok");
    auto resolution = c.resoudreLocalite(9.5, -13.25);
    EXPECT_EQ(resolution["localite"]["code"], "gin_boffa");
    EXPECT_EQ(resolution["meme_cellule"], true);
    EXPECT_EQ(c.telechargerCapsule(9.5, -13.25, true), "tavik-ressource-1\n{\"essai\":true}\n");

    auto r = serveur.requetes();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[2].chemin, "/v1/localites/resolution");
    EXPECT_EQ(r[2].requete, "lat=9.5&lon=-13.25");
    EXPECT_EQ(r[3].requete, "lat=9.5&lon=-13.25&calage=true");
    for (auto& q : r) EXPECT_EQ(q.autorisation, "Bearer " + cleEssai) << q.chemin;
}

TEST_F(ClientTest, CatalogueDesSeriesParPages) {
    serveur.definirTotalSeries(2500);
    auto series = client().listerSeries();
    ASSERT_EQ(series.size(), 2500u);
    EXPECT_FALSE(series[0].contains("en_plus"));
    EXPECT_EQ(series[2499]["code"], "serie_2499");
    auto r = serveur.requetes();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].requete, "limit=1000&offset=0");
    EXPECT_EQ(r[2].requete, "limit=1000&offset=2000");

    // Une page en échec fait échouer tout l'appel.
    serveur.oublierRequetes();
    serveur.regler("/v1/series", {.status = 503, .code = "INFRASTRUCTURE_BASE_INDISPONIBLE"});
    EXPECT_THROW(client().listerSeries({{"grandeur", "ghi"}, {"localite", "Boké&x=1"}}), merivo::TavikHttpError);
    EXPECT_EQ(serveur.requetes().at(0).requete, "grandeur=ghi&localite=Bok%C3%A9%26x%3D1&limit=1000&offset=0");
}

TEST_F(ClientTest, AdresseAvecBarreFinaleMemesRequetes) {
    client("/").lireSante();
    client("//").lireEdition();
    auto r = serveur.requetes();
    EXPECT_EQ(r[0].chemin, "/v1/health");
    EXPECT_EQ(r[1].chemin, "/v1/edition");
}

TEST_F(ClientTest, SansCleAucunEnTete) {
    cle.reset();
    serveur.regler("/v1/health", {.status = 401, .code = "AUTH_HEADER_MANQUANT"});
    auto e = attraper<merivo::TavikHttpError>([&] { client().lireSante(); });
    EXPECT_EQ(serveur.requetes().at(0).autorisation, "");
    EXPECT_EQ(merivo::messageErreurConnexion(e),
              "Authentification requise. Vérifiez que la clé d'accès Tavik est renseignée dans les paramètres.");
}

// Les 17 codes du serveur et un code inconnu : chacun devient sa phrase.
TEST_F(ClientTest, CodesDErreurDuServeur) {
    const std::pair<const char*, const char*> cas[] = {
        {"AUTH_HEADER_MANQUANT", "Authentification requise. Vérifiez que la clé d'accès Tavik est renseignée dans les paramètres."},
        {"AUTH_FORMAT_INVALIDE", "Format de clé d'accès invalide. L'en-tête doit être de la forme 'Authorization: Bearer <clé>'."},
        {"AUTH_CLE_INVALIDE", "Clé d'accès Tavik invalide ou révoquée. Contactez l'administrateur Tavik pour obtenir une nouvelle clé."},
        {"VALIDATION_CHAMP_MANQUANT", "Un champ obligatoire est manquant dans la requête."},
        {"VALIDATION_VALEUR_INVALIDE", "Une valeur fournie n'est pas valide."},
        {"VALIDATION_FORMAT_DATE_INVALIDE", "Format de date invalide. Le format attendu est AAAA-MM-JJ (jour) ou AAAA-MM (mois)."},
        {"VALIDATION_FORMAT_NON_SUPPORTE", "Format de sortie demandé non supporté. Valeurs autorisées : json, csv."},
        {"VALIDATION_LIMIT_HORS_BORNES", "Le paramètre de pagination 'limit' est hors des bornes autorisées pour cet endpoint."},
        {"RESSOURCE_INTROUVABLE", "Ressource introuvable dans le catalogue Tavik."},
        {"RESSOURCE_SERIE_INCONNUE", "Cette série n'existe pas dans le catalogue Tavik. Vérifiez le code de la série."},
        {"GRANDEUR_F2_INCONNUE", "Grandeur paramétrable F2 inconnue."},
        {"INCOMPATIBILITE_SOURCE_GRANDEUR", "La série source fournie n'est pas compatible avec ce calcul. Consultez la documentation de l'endpoint pour connaître la grandeur source attendue."},
        {"PLAGE_TEMPORELLE_NON_DISPONIBLE", "La plage temporelle demandée dépasse les données disponibles pour cette série. Restreignez la période."},
        {"PASSE_PLAT_INDISPONIBLE", "Le service passe-plat horaire est temporairement indisponible. Réessayez dans quelques instants."},
        {"INFRASTRUCTURE_BASE_INDISPONIBLE", "La base de données Tavik est temporairement indisponible. Réessayez dans quelques instants."},
        {"INFRASTRUCTURE_CACHE_INDISPONIBLE", "Le cache Tavik est temporairement indisponible. Le service reste utilisable mais peut être plus lent."},
        {"SERVEUR_ERREUR_INTERNE", "Une erreur interne est survenue côté Tavik. Si elle persiste, contactez le support Tavik."},
        {"CODE_FUTUR", "Erreur Tavik non traduite : CODE_FUTUR. Si elle persiste, contactez le support Tavik et mentionnez ce code."},
    };
    for (auto& [code, texte] : cas) {
        serveur.regler("/v1/localites/resolution", {.status = 400, .code = code});
        auto e = attraper<merivo::TavikHttpError>([&] { client().resoudreLocalite(9, -13); });
        EXPECT_EQ(e.codeErreurSocle(), code);
        EXPECT_EQ(e.status(), 400);
        EXPECT_EQ(e.endpoint(), "/v1/localites/resolution");
        EXPECT_STREQ(e.what(), "Socle /v1/localites/resolution a échoué (status 400).");
        EXPECT_EQ(merivo::messageErreurConnexion(e), texte) << code;
        EXPECT_EQ(e.details()["texte"], texte);  // la phrase voyage avec l'erreur jusqu'à la vue
    }
}

TEST_F(ClientTest, StatutsSansEnveloppe) {
    serveur.regler("/v1/health", {.status = 422});
    auto e422 = attraper<merivo::TavikHttpError>([&] { client().lireSante(); });
    EXPECT_FALSE(e422.codeErreurSocle());
    EXPECT_EQ(merivo::messageErreurConnexion(e422), "La requête envoyée à Tavik contient des paramètres invalides.");

    serveur.regler("/v1/health", {.status = 500, .corps = "panne <b>brute</b>"});
    auto e500 = attraper<merivo::TavikHttpError>([&] { client().lireSante(); });
    EXPECT_EQ(e500.payload(), "panne <b>brute</b>");
    EXPECT_EQ(merivo::messageErreurConnexion(e500), "Erreur HTTP 500 sur /v1/health.");

    // Une enveloppe incomplète (sans message) n'est pas une enveloppe.
    serveur.regler("/v1/health", {.status = 503, .corps = R"({"erreur":{"code":"AUTH_CLE_INVALIDE"}})"});
    EXPECT_FALSE(attraper<merivo::TavikHttpError>([&] { client().lireSante(); }).codeErreurSocle());
    // Des membres en plus, comme partout ailleurs, sont ignorés : le code reste lu.
    serveur.regler("/v1/health", {.status = 401, .corps = R"({"erreur":{"code":"AUTH_CLE_INVALIDE","message":"m"},"trace":"a1"})"});
    auto enPlus = attraper<merivo::TavikHttpError>([&] { client().lireSante(); });
    EXPECT_EQ(enPlus.codeErreurSocle(), "AUTH_CLE_INVALIDE");
    EXPECT_EQ(merivo::messageErreurConnexion(enPlus),
              "Clé d'accès Tavik invalide ou révoquée. Contactez l'administrateur Tavik pour obtenir une nouvelle clé.");
}

// Un échec du transport a pour message sa cause en français, qui dit quoi
// faire, sans le texte anglais de libcurl (« Could not resolve host »,
// « SSL routines ») ; la phrase de la connexion le lit « Erreur inattendue
// lors de la communication avec Tavik. ».
TEST_F(ClientTest, EchecsDuTransportEnFrancais) {
    const std::tuple<int, const char*, const char*> codes[] = {
        {CURLE_COULDNT_RESOLVE_HOST,
         "Le serveur Tavik est introuvable : le nom « h.example » ne se résout pas. Vérifiez la connexion à Internet "
         "et l'adresse du serveur dans les paramètres.",
         "injoignable"},
        {CURLE_COULDNT_CONNECT, "Le serveur Tavik (h.example) ne répond pas : il est arrêté ou le réseau le bloque. "
                                "Réessayez plus tard.", "injoignable"},
        {CURLE_OPERATION_TIMEDOUT, "Le serveur Tavik (h.example) n'a pas répondu à temps. Vérifiez la connexion à "
                                   "Internet, puis réessayez.", "delai"},
        {CURLE_PEER_FAILED_VERIFICATION, "Connexion sécurisée refusée : le certificat du serveur Tavik (h.example) "
                                         "n'a pas pu être vérifié. Rien n'a été envoyé.", "injoignable"},
        {CURLE_SSL_CONNECT_ERROR, "La connexion sécurisée au serveur Tavik (h.example) n'a pas pu s'établir. Rien "
                                  "n'a été envoyé.", "injoignable"},
        {CURLE_RECV_ERROR, "La connexion avec le serveur Tavik (h.example) a été coupée pendant l'échange. Réessayez.",
         "injoignable"},
        {CURLE_GOT_NOTHING, "La connexion avec le serveur Tavik (h.example) a été coupée pendant l'échange. Réessayez.",
         "injoignable"},
    };
    for (const auto& [code, phrase, motif] : codes) {
        const auto e = merivo::echecTransport(code, "h.example");
        EXPECT_EQ(e.phrase, phrase) << code;
        EXPECT_STREQ(e.motif, motif) << code;
    }

    // Pour de vrai : un port fermé et une poignée de main TLS avec un serveur
    // qui parle en clair.
    const auto hote = merivo::hoteUrl(serveur.url());
    const auto port = hote.substr(hote.rfind(':') + 1);
    const std::pair<std::string, std::string> reels[] = {
        {"http://127.0.0.1:1", "Le serveur Tavik (127.0.0.1:1) ne répond pas"},
        {"https://127.0.0.1:" + port, "La connexion sécurisée au serveur Tavik (127.0.0.1:" + port + ")"},
    };
    for (const auto& [url, debut] : reels) {
        merivo::ClientSocle c(url, [] { return std::nullopt; }, reglagesRapides());
        const auto e = attraper<merivo::ErreurReseauTavik>([&] { c.lireSante(); });
        EXPECT_TRUE(std::string(e.what()).starts_with(debut)) << e.what();
        EXPECT_EQ(std::string(e.what()).find("libcurl"), std::string::npos) << e.what();
        EXPECT_EQ(merivo::messageErreurConnexion(e), "Erreur inattendue lors de la communication avec Tavik.");
        EXPECT_EQ(e.details()["texte"], merivo::messageErreurConnexion(e));
    }
}

// Un statut d'échec sans enveloppe : « Erreur HTTP <status> sur
// <endpoint>. », sauf 422 (paramètres invalides), quel que soit le statut.
TEST_F(ClientTest, StatutsSansEnveloppeSurLaCapsule) {
    for (const int status : {503, 502, 504, 429, 401, 403, 500}) {
        serveur.regler("/v1/etudes/capsule", {.status = status});
        auto e = attraper<merivo::TavikHttpError>([&] { client().telechargerCapsule(9.5, -13.25, false); });
        const auto texte = "Erreur HTTP " + std::to_string(status) + " sur /v1/etudes/capsule.";
        EXPECT_EQ(merivo::messageErreurConnexion(e), texte) << status;
        EXPECT_EQ(e.details()["texte"], texte) << status;
        // Un refus de la clé reste reconnu comme tel pour l'état de la clé.
        EXPECT_EQ(e.details().contains("motif"), status == 401 || status == 403) << status;
    }
}

TEST_F(ClientTest, EditionAbsenteN404) {
    serveur.regler("/v1/edition", {.status = 404, .code = "RESSOURCE_INTROUVABLE"});
    EXPECT_EQ(client().lireEdition(), std::nullopt);
    serveur.regler("/v1/health", {.status = 404});
    EXPECT_THROW(client().lireSante(), merivo::TavikHttpError);
}

TEST_F(ClientTest, CorpsMalformesOuHorsSchema) {
    struct Cas {
        const char* chemin;
        const char* corps;
        std::function<void(merivo::ClientSocle&)> appel;
        const char* debut;
    } cas[] = {
        {"/v1/health", "{pas du json", [](auto& c) { c.lireSante(); }, "La réponse Socle /v1/health diverge du schéma attendu — le snapshot OpenAPI"},
        {"/v1/health", R"({"statut":200})", [](auto& c) { c.lireSante(); }, "La réponse Socle /v1/health diverge"},
        {"/v1/health", "", [](auto& c) { c.lireSante(); }, "La réponse Socle /v1/health diverge"},
        {"/v1/edition", R"({"edition_id":"x"})", [](auto& c) { c.lireEdition(); }, "La réponse Socle /v1/edition diverge du schéma attendu — les modèles"},
        {"/v1/localites/resolution", R"({"point":{}})", [](auto& c) { c.resoudreLocalite(1, 2); }, "La réponse Socle /v1/localites/resolution diverge"},
        {"/v1/series", R"({"items":[{"code":1}],"total":1,"limit":1000,"offset":0})", [](auto& c) { c.listerSeries(); }, "La réponse Socle /v1/series diverge"},
    };
    for (auto& k : cas) {
        serveur.regler(k.chemin, {.corps = k.corps});
        auto c = client();
        auto e = attraper<merivo::TavikValidationError>([&] { k.appel(c); });
        EXPECT_TRUE(std::string(e.what()).starts_with(k.debut)) << e.what();
        EXPECT_EQ(e.endpoint(), k.chemin);
        EXPECT_FALSE(e.cause().empty());
        EXPECT_EQ(merivo::messageErreurConnexion(e), "Réponse de Tavik non conforme au format attendu sur " +
                                                         std::string(k.chemin) +
                                                         ". Signalez cette anomalie à votre administrateur.");
        serveur.toutRetablir();
    }
}

// Un corps imbriqué très profondément (quelques centaines de Ko) se refuse
// proprement : sa copie récursive ferait déborder la pile.
TEST_F(ClientTest, CorpsTropImbriques) {
    const std::string profond = std::string(200'000, '[') + std::string(200'000, ']');
    const std::string details = R"({"erreur":{"code":"X","message":"m","details":{"a":)" + profond + "}}}";
    serveur.regler("/v1/health", {.status = 500, .corps = profond});
    EXPECT_EQ(attraper<merivo::TavikHttpError>([&] { client().lireSante(); }).status(), 500);
    serveur.regler("/v1/health", {.status = 400, .corps = details});
    EXPECT_FALSE(attraper<merivo::TavikHttpError>([&] { client().lireSante(); }).codeErreurSocle());
    serveur.regler("/v1/health", {.corps = profond});
    EXPECT_THROW(client().lireSante(), merivo::TavikValidationError);
    serveur.regler("/couverture", {.status = 502, .corps = profond});
    EXPECT_THROW(merivo::requeteCouverture(calage(), 1, 2, reglagesRapides()), merivo::TavikHttpError);
    serveur.regler("/reserves", {.corps = profond});
    EXPECT_THROW(merivo::requeteReserves(calage(), reglagesRapides()), merivo::ErreurDomaine);
    // Des crochets dans un texte ne comptent pas comme imbrication.
    serveur.regler("/v1/health", {.corps = R"({"statut":")" + std::string(1000, '[') + R"(\"{"})"});
    EXPECT_EQ(client().lireSante()["statut"], std::string(1000, '[') + "\"{");
}

TEST_F(ClientTest, LenteurEtCorpsDemesures) {
    serveur.regler("/v1/health", {.delaiMs = 2500});
    merivo::ClientSocle impatient(serveur.url(), [] { return std::nullopt; }, reglagesRapides(300));
    auto lent = attraper<merivo::ErreurReseauTavik>([&] { impatient.lireSante(); });
    EXPECT_EQ(merivo::messageErreurConnexion(lent), "Erreur inattendue lors de la communication avec Tavik.");
    EXPECT_STREQ(lent.what(), ("Le serveur Tavik (" + merivo::hoteUrl(serveur.url()) +
                               ") n'a pas répondu à temps. Vérifiez la connexion à Internet, puis réessayez.")
                                  .c_str());
    EXPECT_EQ(lent.details()["motif"], "delai");

    // Un serveur qui se tait est coupé par le délai d'inactivité : le délai
    // total (une minute) laisserait la réponse arriver après 2,5 s.
    auto reglages = reglagesRapides(60'000);
    reglages.delaiInactivite = std::chrono::seconds(1);
    merivo::ClientSocle muet(serveur.url(), [] { return std::nullopt; }, reglages);
    EXPECT_EQ(attraper<merivo::ErreurReseauTavik>([&] { muet.lireSante(); }).details()["motif"], "delai");

    // Un serveur qui répond au compte-gouttes (quelques dizaines d'octets par
    // seconde, sans jamais se taire) est abandonné dès que le débit reste
    // trop bas pendant le délai d'inactivité, sans attendre le délai total
    // d'une minute.
    serveur.regler("/v1/health", {.octetsParSeconde = 40});
    auto reglagesGoutte = reglages;
    reglagesGoutte.delaiInactivite = std::chrono::seconds(3);
    merivo::ClientSocle goutte(serveur.url(), [] { return std::nullopt; }, reglagesGoutte);
    const auto debut = std::chrono::steady_clock::now();
    EXPECT_EQ(attraper<merivo::ErreurReseauTavik>([&] { goutte.lireSante(); }).details()["motif"], "delai");
    EXPECT_LT(std::chrono::steady_clock::now() - debut, reglages.delaiTotal / 2);

    for (bool sansLongueur : {false, true}) {
        serveur.regler("/v1/etudes/capsule", {.tailleCorps = 4 * 1024 * 1024, .sansLongueur = sansLongueur});
        auto e = attraper<merivo::ErreurReseauTavik>([&] { client().telechargerCapsule(1, 2, false); });
        EXPECT_NE(std::string(e.what()).find("trop volumineuse"), std::string::npos) << e.what();
        EXPECT_EQ(e.details()["motif"], "volume");
    }
}

// « localhost » est épinglé sur la boucle locale : il joint le serveur
// d'essai, qui n'écoute que sur 127.0.0.1.
TEST_F(ClientTest, LocalhostJointLaBoucleLocale) {
    auto url = serveur.url();
    url.replace(url.find("127.0.0.1"), 9, "localhost");
    merivo::ClientSocle c(url, [] { return std::nullopt; }, reglagesRapides());
    EXPECT_EQ(c.lireSante()["statut"], "ok");
}

TEST_F(ClientTest, ServeurInjoignable) {
    std::string adresse;
    {
        essai::ServeurTavik ephemere;
        adresse = ephemere.url();
    }  // arrêté : le port ne répond plus
    merivo::ClientSocle c(adresse, [] { return std::nullopt; }, reglagesRapides());
    EXPECT_EQ(attraper<merivo::ErreurReseauTavik>([&] { c.lireSante(); }).details()["motif"], "injoignable");
}

// Seul un refus de la clé porte le motif « authentification » : c'est lui qui
// fait dire « clé refusée » ; une panne du serveur ne juge pas la clé.
TEST_F(ClientTest, MotifDAuthentificationSeulementPourUnRefusDeLaCle) {
    struct Cas {
        int status;
        std::optional<std::string> code;
        bool authentification;
    };
    const Cas cas[] = {
        {401, std::nullopt, true},
        {403, std::nullopt, true},
        {400, "AUTH_CLE_INVALIDE", true},
        {400, "AUTH_HEADER_MANQUANT", true},
        {500, std::nullopt, false},
        {503, "INFRASTRUCTURE_BASE_INDISPONIBLE", false},
        {400, "VALIDATION_VALEUR_INVALIDE", false},
        {404, "RESSOURCE_INTROUVABLE", false},
    };
    for (const auto& c : cas) {
        serveur.regler("/v1/series", {.status = c.status, .code = c.code});
        auto e = attraper<merivo::TavikHttpError>([&] { client().listerSeries(); });
        EXPECT_EQ(e.details().value("motif", std::string()) == "authentification", c.authentification)
            << c.status << " " << c.code.value_or("-");
    }
}

TEST_F(ClientTest, CapsuleDePoint) {
    serveur.regler("/v1/etudes/capsule", {.status = 503, .code = "PASSE_PLAT_INDISPONIBLE"});
    auto e = attraper<merivo::TavikHttpError>([&] { client().telechargerCapsule(10, -12.5, false); });
    EXPECT_STREQ(e.what(), "Socle /v1/etudes/capsule a échoué (status 503).");
    EXPECT_EQ(e.status(), 503);
    EXPECT_EQ(serveur.requetes().back().requete, "lat=10&lon=-12.5&calage=false");

    for (std::string corps : {std::string(), std::string("\xff\xfe\x00\x01", 4)}) {
        serveur.toutRetablir();
        serveur.definirCapsule(corps);
        auto vide = attraper<merivo::TavikHttpError>([&] { client().telechargerCapsule(10, -12.5, false); });
        EXPECT_STREQ(vide.what(), "Socle /v1/etudes/capsule a renvoyé un corps vide ou non textuel.");
        EXPECT_EQ(vide.status(), 200);
    }
}

TEST_F(ClientTest, FormeSureDesAdresses) {
    merivo::ClientSocle c("http://socle.exemple.org", [] { return std::nullopt; }, reglagesRapides());
    EXPECT_THROW(c.lireSante(), merivo::ErreurSimple);
    // Une clé qui porte un saut de ligne n'est jamais envoyée (injection d'en-tête).
    cle = "tavik_abc\r\nX-Injecte: oui";
    EXPECT_THROW(client().lireSante(), merivo::TavikClientNonConfigureError);
    EXPECT_TRUE(serveur.requetes().empty());
}

// Une redirection n'est jamais suivie : elle emporterait la clé vers une
// autre adresse. Elle se lit comme un échec de statut.
TEST_F(ClientTest, RedirectionJamaisSuivie) {
    for (int statut : {301, 302, 307, 308}) {
        serveur.oublierRequetes();
        serveur.regler("/v1/health", {.status = statut, .redirection = serveur.url() + "/ailleurs"});
        auto e = attraper<merivo::TavikHttpError>([&] { client().lireSante(); });
        EXPECT_EQ(e.status(), statut);
        EXPECT_EQ(merivo::messageErreurConnexion(e), "Erreur HTTP " + std::to_string(statut) + " sur /v1/health.");
        serveur.regler("/couverture", {.status = statut, .redirection = serveur.url() + "/ailleurs"});
        EXPECT_THROW(merivo::requeteCouverture(calage(), 1, 2, reglagesRapides()), merivo::TavikHttpError);
        EXPECT_EQ(serveur.requetes().size(), 2u) << statut;
    }
}

TEST_F(ClientTest, ServiceDeCalage) {
    auto couverture = merivo::requeteCouverture(calage(), 9.5, -13.25, reglagesRapides());
    EXPECT_EQ(couverture["ancre"]["code"], "gin_conakry");
    EXPECT_EQ(couverture["ghi"]["saisons"].size(), 12u);
    auto r = serveur.requetes();
    EXPECT_EQ(r.back().chemin, "/couverture");
    EXPECT_EQ(r.back().requete, "lat=9.5&lon=-13.25");
    EXPECT_EQ(r.back().autorisation, "Bearer " + cleEssai);

    auto domaine = merivo::requeteDomaine(calage(), reglagesRapides());
    EXPECT_EQ(domaine["cellules"][0]["ancre_libelle"], "Conakry");
    EXPECT_TRUE(domaine["cellules"][1]["ancre_libelle"].is_null());  // absent : null
    EXPECT_TRUE(domaine["cellules"][1]["ancre_pays"].is_null());
    auto reserves = merivo::requeteReserves(calage(), reglagesRapides());
    EXPECT_EQ(reserves["licence"], "CC-BY-4.0");
    EXPECT_FALSE(reserves.contains("orlenne_doi"));

    // Jeton vide : pas d'en-tête.
    merivo::requeteDomaine({serveur.url(), ""}, reglagesRapides());
    EXPECT_EQ(serveur.requetes().back().autorisation, "");
}

TEST_F(ClientTest, CouvertureAncienneConvertie) {
    serveur.definirCouvertureAncienne(true);
    auto c = merivo::requeteCouverture(calage(), 9.5, -13.25, reglagesRapides());
    EXPECT_EQ(c["ancre"], json({{"code", "gin_conakry"}, {"libelle", "Conakry"}, {"pays", "Guinée"},
                                {"dphi_deg", nullptr}, {"serie_sol", "gin_conakry_ghi_esmap_wapp_2021_2023"},
                                {"station", nullptr}}));
    EXPECT_TRUE(c["ghi"]["dphi_deg"].is_null());
    EXPECT_FALSE(c["ghi"].contains("dclim"));
    EXPECT_EQ(c["ghi"]["saisons"].size(), 12u);
    EXPECT_EQ(c["version_calage"], "calage-guinee-v3");
}

TEST_F(ClientTest, ErreursDuServiceDeCalage) {
    serveur.regler("/couverture", {.status = 403, .code = "AUTH_CLE_INVALIDE"});
    auto e = attraper<merivo::TavikHttpError>([&] { merivo::requeteCouverture(calage(), 9.5, -13.25, reglagesRapides()); });
    EXPECT_STREQ(e.what(), "tavik-calage /couverture?lat=9.5&lon=-13.25 a échoué (status 403).");
    EXPECT_EQ(e.endpoint(), "/couverture?lat=9.5&lon=-13.25");
    EXPECT_EQ(e.codeErreurSocle(), "AUTH_CLE_INVALIDE");

    serveur.regler("/domaine", {.corps = R"({"version_calage":"v","resolution_deg":"1","cellules":[]})"});
    auto v = attraper<merivo::TavikValidationError>([&] { merivo::requeteDomaine(calage(), reglagesRapides()); });
    EXPECT_STREQ(v.what(), "La réponse tavik-calage /domaine diverge du schéma attendu.");

    // Un corps qui n'est pas du JSON : erreur ordinaire, pas une erreur du client.
    serveur.regler("/reserves", {.corps = "<html>"});
    auto m = attraper<merivo::ErreurDomaine>([&] { merivo::requeteReserves(calage(), reglagesRapides()); });
    EXPECT_EQ(m.type(), "Error");
}

TEST_F(ClientTest, ModuleDeConnexion) {
    merivo::Connexion connexion(reglagesRapides());
    auto message = [](auto f) {
        try {
            f();
        } catch (const merivo::TavikClientNonConfigureError& e) {
            return std::string(e.what());
        }
        return std::string("(aucune erreur)");
    };
    EXPECT_EQ(message([&] { connexion.clientSocle(); }), "URL Tavik Socle non configurée. Configurez l'URL dans Paramètres.");
    EXPECT_TRUE(connexion.definirUrlSocle(serveur.url()));
    EXPECT_FALSE(connexion.definirUrlSocle(serveur.url()));
    EXPECT_EQ(message([&] { connexion.clientSocle(); }), "Le coffre sécurisé doit être déverrouillé avant toute requête.");
    EXPECT_EQ(message([&] { connexion.lireDomaineCalage(); }), "URL du service de calage non configurée.");

    connexion.definirLecteurBearerToken([this] { return cle; });
    auto premier = connexion.clientSocle();
    EXPECT_EQ(connexion.clientSocle(), premier);  // gardé tant que l'adresse ne change pas
    // La clé est lue à chaque requête : une nouvelle clé vaut sans reconstruire le client.
    cle = "tavik_NOUVELLECLEQUIFAITVINGTCAR";
    premier->lireSante();
    EXPECT_EQ(serveur.requetes().back().autorisation, "Bearer tavik_NOUVELLECLEQUIFAITVINGTCAR");
    connexion.definirUrlSocle(serveur.url() + "/");
    EXPECT_NE(connexion.clientSocle(), premier);

    connexion.definirUrlCalage(serveur.url());
    connexion.definirLecteurCalageToken([] { return std::optional<std::string>("jeton-calage"); });
    connexion.lireReservesCalage();
    EXPECT_EQ(serveur.requetes().back().autorisation, "Bearer jeton-calage");
}

TEST(FormatCleAcces, Conseil) {
    const std::pair<const char*, bool> cas[] = {
        {"tavik_ABCDEFGHIJKLMNOPQRST", true},  {"tavik_abc-def_ghi-jkl_mno12", true},
        {"tavik_ABCDEFGHIJKLMNOPQRS", false},  {"TAVIK_ABCDEFGHIJKLMNOPQRST", false},
        {"cle_ABCDEFGHIJKLMNOPQRSTUV", false}, {"tavik_ABCDEFGHIJKLMNOPQRST ", false},
        {"tavik_ABCDEFGHIJKLMNOPQRS!", false},
    };
    for (auto& [cle, ok] : cas) {
        auto r = merivo::verifierFormatCleAcces(cle);
        EXPECT_EQ(r["ok"], ok) << cle;
        if (!ok) {
            EXPECT_EQ(r["raison"], "format_invalide");
        }
    }
    // Un texte collé démesuré se contrôle sans faire tomber le programme.
    const std::string longue = "tavik_" + std::string(1'000'000, 'a');
    EXPECT_EQ(merivo::verifierFormatCleAcces(longue)["ok"], true);
    EXPECT_EQ(merivo::verifierFormatCleAcces(longue + "!")["ok"], false);
}

TEST(Pays, TableEtValidation) {
    EXPECT_EQ(merivo::nomPays("civ"), "Côte d'Ivoire");
    EXPECT_EQ(merivo::nomPays("xyz"), "xyz");
    EXPECT_EQ(merivo::validerCodePays("gin"), "gin");
    EXPECT_EQ(merivo::validerCodePays("xyz"), std::nullopt);
    EXPECT_EQ(merivo::validerCodePays(12), std::nullopt);
    EXPECT_EQ(merivo::validerCodePays(""), std::nullopt);
}

}  // namespace
