// Capsules, verdicts, domaine et réserves d'un point posé, par le pont et
// contre le serveur d'essai local.
#include <gtest/gtest.h>

#include "caches_essai.h"
#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "derivation_cle.h"
#include "essai/dossier_essai.h"
#include "ressource/capsule.h"
#include "serveur_tavik.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using json = nlohmann::json;

// Une vraie capsule de la base sert de réponse du serveur.
const std::string& capsuleServie() {
    static const std::string texte = [] {
        auto& cache = merivo::essais::capsulesEssai();
        return *cache.texte(cache.capsuleSousPrefecture("GN00100101", false).poignee);
    }();
    return texte;
}

class RouteServeurTest : public ::testing::Test {
protected:
    RouteServeurTest() : services(dossier.chemin()) {
        services.deriverCleCoffre = merivo::adapterDerivation(merivo::derive_vault_key);
        merivo::enregistrerToutesLesCommandes(table, services);
        services.connexion.definirUrlCalage(serveur.url());
        serveur.definirCapsule(capsuleServie());
        appeler("preferences.definir", {{"cle", "socle.url"}, {"valeur", serveur.url()}});
        appeler("coffre.creer", {{"motDePasse", "mot de passe"}});
        appeler("coffre.cleAcces.definir", {{"valeur", "tavik_CLEDESSAIDEVINGTCARACTERES"}});
        serveur.oublierRequetes();
    }
    json appeler(const std::string& commande, const json& args = json::object()) {
        json requete{{"commande", commande}, {"args", args}};
        return table.appeler(requete.dump(), {"main", merivo::origineApplication}, services);
    }
    std::vector<std::string> chemins() {
        std::vector<std::string> r;
        for (auto& q : serveur.requetes()) r.push_back(q.chemin + (q.requete.empty() ? "" : "?" + q.requete));
        return r;
    }
    const json point{{"latitudeDeg", 9.5}, {"longitudeDeg", -13.25}};

    essai::DossierEssai dossier;
    essai::ServeurTavik serveur;
    merivo::Services services;
    merivo::TableCommandes table;
};

TEST_F(RouteServeurTest, ModeBrutSansVerdictEtCapsuleGardee) {
    EXPECT_EQ(appeler("ressource.modeCalage")["ok"], "brut");
    auto c = appeler("ressource.capsulePoint", point)["ok"];
    EXPECT_EQ(c["poignee"], "point|false|9.5|-13.25");
    EXPECT_EQ(c["resume"]["mode"], "brut");
    EXPECT_EQ(c["resume"]["heures"]["type"], 219144);
    EXPECT_EQ(c["resume"]["periodes"]["type"]["debut"], "2001-01");
    EXPECT_EQ(chemins(), std::vector<std::string>{"/v1/etudes/capsule?lat=9.5&lon=-13.25&calage=false"});

    // Jamais périmée : un second appel ne retourne pas au serveur.
    EXPECT_EQ(appeler("ressource.capsulePoint", point)["ok"], c);
    EXPECT_EQ(serveur.requetes().size(), 1u);
    EXPECT_EQ(*services.routeServeur.texte("point|false|9.5|-13.25"), capsuleServie());

    auto v = appeler("ressource.verdictPoint", point)["ok"];
    EXPECT_TRUE(v["couverture"].is_null());
    EXPECT_EQ(v["saisonsCalage"], json::array());
    EXPECT_EQ(v["resolution"], json({{"localiteCode", "gin_boffa"}, {"localiteNom", "Boffa"}, {"celluleLatMin", 10},
                                     {"celluleLonMin", -15}, {"serieClimatologie", "gin_boffa_ghi_nasa_power_1991_2020"},
                                     {"distanceKm", 12.5}, {"memeCellule", true}}));
    EXPECT_EQ(chemins().back(), "/v1/localites/resolution?lat=9.5&lon=-13.25");  // pas de service de calage
}

// Les figures de la ressource relisent le résumé d'une poignée : celui que la
// route a servi, rien pour une poignée jamais servie ou oubliée.
TEST_F(RouteServeurTest, ResumeDUnePoigneeServie) {
    const auto servi = appeler("ressource.capsulePoint", this->point)["ok"];
    EXPECT_EQ(services.routeServeur.resume(servi["poignee"].get<std::string>()), servi["resume"]);
    EXPECT_FALSE(services.routeServeur.resume("point|false|1|1"));
    services.routeServeur.invalider();
    EXPECT_FALSE(services.routeServeur.resume(servi["poignee"].get<std::string>()));
}

TEST_F(RouteServeurTest, ModeCaleAttendLeVerdict) {
    appeler("coffre.jetonCalage.definir", {{"valeur", "  "}});
    EXPECT_EQ(appeler("ressource.modeCalage")["ok"], "brut");  // un jeton blanc ne compte pas
    appeler("coffre.jetonCalage.definir", {{"valeur", "jeton-calage"}});
    EXPECT_EQ(appeler("ressource.modeCalage")["ok"], "cale");

    auto c = appeler("ressource.capsulePoint", point)["ok"];
    EXPECT_EQ(c["poignee"], "point|true|9.5|-13.25");
    EXPECT_EQ(chemins(), (std::vector<std::string>{"/v1/localites/resolution?lat=9.5&lon=-13.25",
                                                   "/couverture?lat=9.5&lon=-13.25",
                                                   "/v1/etudes/capsule?lat=9.5&lon=-13.25&calage=true"}));
    EXPECT_EQ(serveur.requetes()[1].autorisation, "Bearer jeton-calage");

    auto v = appeler("ressource.verdictPoint", point)["ok"];  // gardé : aucun appel de plus
    EXPECT_EQ(serveur.requetes().size(), 3u);
    const auto& cv = v["couverture"];
    EXPECT_EQ(cv["couvert"], true);
    EXPECT_EQ(cv["ancreCalage"], "gin_conakry");
    EXPECT_EQ(cv["stationCalageCode"], "gin_conakry");
    EXPECT_EQ(cv["serieSol"], "gin_conakry_ghi_esmap_wapp_2021_2023");
    EXPECT_EQ(cv["residuGhiP80Pct"], 6.4);
    EXPECT_TRUE(cv["distanceStationKm"].is_null());
    EXPECT_FALSE(cv.contains("saisons"));
    EXPECT_EQ(v["saisonsCalage"].size(), 12u);

    // Un point que le calage ne couvre pas reçoit une capsule brute.
    serveur.definirCouvert(false);
    auto autre = appeler("ressource.capsulePoint", {{"latitudeDeg", 7.75}, {"longitudeDeg", -8.5}})["ok"];
    EXPECT_EQ(autre["poignee"], "point|false|7.75|-8.5");
    EXPECT_EQ(chemins().back(), "/v1/etudes/capsule?lat=7.75&lon=-8.5&calage=false");
}

// Les deux routes résument une capsule de la même façon : la capsule servie
// par le serveur est celle de GN00100101, son résumé est celui de la route
// des sous-préfectures, moyennes mois × heure et températures comprises.
TEST_F(RouteServeurTest, MemeResumeQueLaRouteDesSousPrefectures) {
    auto point = appeler("ressource.capsulePoint", {{"latitudeDeg", 9.5}, {"longitudeDeg", -13.25}})["ok"]["resume"];
    auto base = appeler("ressource.capsuleSousPrefecture", {{"pcode", "GN00100101"}, {"mode", "brut"}})["ok"]["resume"];
    ASSERT_FALSE(point.is_null());
    EXPECT_EQ(point["latitudeDeg"], 9.5);
    EXPECT_EQ(base["pcode"], "GN00100101");
    EXPECT_EQ(point["moyennesMoisHeure"]["moyennes"].size(), 12u);
    EXPECT_TRUE(point["temperaturesConception"].contains("froidC")) << point["temperaturesConception"];
    for (auto* r : {&point, &base})
        for (auto cle : {"latitudeDeg", "longitudeDeg", "pcode"}) r->erase(cle);
    EXPECT_EQ(point, base);
}

TEST_F(RouteServeurTest, CapsulesRefuseesNonGardees) {
    serveur.regler("/v1/etudes/capsule", {.status = 503, .code = "PASSE_PLAT_INDISPONIBLE"});
    auto e = appeler("ressource.capsulePoint", point)["erreur"];
    EXPECT_EQ(e["type"], "TavikHttpError");
    EXPECT_EQ(e["status"], 503);
    EXPECT_EQ(e["message"], "Socle /v1/etudes/capsule a échoué (status 503).");

    serveur.toutRetablir();
    serveur.definirCapsule("ceci n'est pas un fichier de ressource");
    auto f = appeler("ressource.capsulePoint", point)["erreur"];
    EXPECT_EQ(f["type"], "ErreurMinireseau");
    EXPECT_TRUE(f["code"].get<std::string>().starts_with("FICHIER_")) << f;

    serveur.definirCapsule(capsuleServie());
    EXPECT_TRUE(appeler("ressource.capsulePoint", point).contains("ok"));
    EXPECT_EQ(appeler("ressource.capsulePoint", json::object())["erreur"]["chemin"], "args.latitudeDeg");
    EXPECT_EQ(appeler("ressource.verdictPoint", {{"latitudeDeg", "9"}})["erreur"]["chemin"], "args.latitudeDeg");
}

TEST_F(RouteServeurTest, DomaineEtReservesJusquALInvalidation) {
    auto d = appeler("ressource.domaineCouverture")["ok"];
    EXPECT_EQ(d["cellules"].size(), 2u);
    auto r = appeler("ressource.reservesCalage")["ok"];
    EXPECT_EQ(r["documentees"], true);
    appeler("ressource.domaineCouverture");
    appeler("ressource.reservesCalage");
    EXPECT_EQ(serveur.requetes().size(), 2u);

    // « Actualiser », puis un changement de clé : tout est redemandé.
    appeler("connexion.rafraichir");
    appeler("ressource.domaineCouverture");
    EXPECT_EQ(serveur.requetes().size(), 3u);
    appeler("coffre.cleAcces.definir", {{"valeur", "tavik_UNEAUTRECLEDEVINGTCARACTERES"}});
    appeler("ressource.reservesCalage");
    EXPECT_EQ(serveur.requetes().size(), 4u);
    EXPECT_EQ(serveur.requetes().back().autorisation, "Bearer tavik_UNEAUTRECLEDEVINGTCARACTERES");
    // Un autre dossier d'études : les requêtes des études sont redemandées.
    appeler("preferences.definir", {{"cle", "dossierEtudes"}, {"valeur", (dossier / "etudes").string()}});
    appeler("ressource.domaineCouverture");
    EXPECT_EQ(serveur.requetes().size(), 5u);

    // Une poignée reste valable après l'invalidation : son texte est redemandé.
    auto c = appeler("ressource.capsulePoint", point)["ok"];
    appeler("connexion.rafraichir");
    EXPECT_EQ(*services.routeServeur.texte(c["poignee"].get<std::string>()), capsuleServie());
    EXPECT_THROW(services.routeServeur.texte("point|peut-etre|1|2"), merivo::ErreurEntree);
}

}  // namespace
