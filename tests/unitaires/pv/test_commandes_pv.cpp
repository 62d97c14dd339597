// Les deux études PV tenues par le cœur, par le pont : évaluation à chaque
// modification, simulation de l'installation autonome en tâche de fond,
// refus des arguments mal formés.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "commandes/services.h"
#include "commandes/table.h"
#include "pv/documents.h"
#include "pv/site_base.h"
#include "serveur_tavik.h"
#include "derivation_cle.h"
#include "essai/dossier_essai.h"
#include "ressource/capsule.h"

namespace {

using merivo::ojson;

class CommandesPv : public ::testing::Test {
protected:
    CommandesPv() : services(::testing::TempDir() + "merivo-pv-essai") {
        services.delaiRepriseMs = 0;
        merivo::enregistrerToutesLesCommandes(table, services);
    }
    ojson appeler(const std::string& commande, const ojson& args) {
        return table.appeler(ojson{{"commande", commande}, {"args", args}}.dump(),
                             {"main", merivo::origineApplication}, services);
    }
    merivo::Services services;
    merivo::TableCommandes table;
};

TEST_F(CommandesPv, EvaluerUnChamp) {
    auto r = appeler("pv.etat", {{"module", "pv-champ"}});
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    const auto& e = r["ok"]["evaluation"];
    EXPECT_EQ(e["conception"]["nombreStrings"], 5);
    EXPECT_EQ(e["conception"]["nombreModules"], 105);
    EXPECT_EQ(e["nomenclature"]["structure"][0]["quantite"], 237.3);
    EXPECT_EQ(e["nomenclature"]["materielPrincipal"],
              ojson::parse(R"({"modules": {"quantite": 105, "puissanceCreteW": 550, "nombreStrings": 5,
                  "modulesParString": 21}, "onduleurs": {"quantite": 2, "puissanceAcNomW": 50000}})"));
    EXPECT_EQ(e["valeurs"]["hseMoyenne"], 5.2);

    // Module de 0 Wc : refusé au champ, la conception reste celle du module tenu.
    r = appeler("pv.modifier", {{"module", "pv-champ"}, {"chemin", "module.puissanceCreteW"}, {"valeur", 0}});
    ASSERT_TRUE(r.contains("erreur")) << r.dump();
    EXPECT_EQ(r["erreur"]["code"], "VALEUR_HORS_BORNES");
    EXPECT_EQ(r["erreur"]["chemin"], "module.puissanceCreteW");
    r = appeler("pv.etat", {{"module", "pv-champ"}});
    EXPECT_EQ(r["ok"]["saisie"]["module"]["puissanceCreteW"], 550);
    EXPECT_EQ(r["ok"]["evaluation"]["conception"]["nombreModules"], 105);

    // Tenu par un fichier d'avant les bornes : la conception est indisponible et dit pourquoi.
    auto tenue = merivo::pv::saisiePvChampParDefaut();
    tenue.module.puissanceCreteW = 0;
    services.etudes.pvChamp().ouvrir(tenue);
    r = appeler("pv.etat", {{"module", "pv-champ"}});
    EXPECT_TRUE(r["ok"]["evaluation"]["conception"].is_null());
    EXPECT_EQ(r["ok"]["evaluation"]["indisponible"]["motif"].get<std::string>().rfind("Puissance crête du module : 0 n'est pas possible", 0), 0u);
    EXPECT_EQ(r["ok"]["saisie"]["module"]["puissanceCreteW"], 0);
    EXPECT_EQ(r["ok"]["bornes"].size(), 1u);
}

TEST_F(CommandesPv, EvaluerUneInstallationAutonome) {
    auto saisie = merivo::pv::saisiePvAutonomeParDefaut();
    saisie.ressource = merivo::pv::RessourcePv{std::vector<double>(12, 4.5), std::nullopt, "brut", {}, {}};
    services.etudes.pvAutonome().ouvrir(saisie);
    auto r = appeler("pv.etat", {{"module", "pv-autonome"}});
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    EXPECT_EQ(r["ok"]["evaluation"]["dimensionnement"]["nombreModules"], 2);
    EXPECT_EQ(r["ok"]["evaluation"]["dimensionnement"]["puissanceChampKwc"], 1.1);
    EXPECT_EQ(r["ok"]["evaluation"]["energieJourParAppareilKwh"], ojson::parse("[0.3, 1.5]"));
    EXPECT_EQ(r["ok"]["etapeActive"], "resultat");
}

// Étude par défaut posée sur la première sous-préfecture de la base, calée.
merivo::pv::SaisiePvAutonome saisieSurSousPrefecture() {
    const auto& sp = merivo::baseSousPrefectures().sousPrefectures.front();
    auto s = merivo::pv::saisiePvAutonomeParDefaut();
    s.site.latitudeDeg = sp.lat;
    s.site.longitudeDeg = sp.lon;
    s.site.sousPrefecture = std::optional<std::string>{sp.pcode};
    s.ressource = merivo::pv::ressourceDepuisSousPrefecture(sp, true);
    return s;
}

TEST_F(CommandesPv, SimulerPuisComparerLesEmpreintes) {
    services.etudes.pvAutonome().ouvrir(saisieSurSousPrefecture());
    auto r = appeler("pv.calculer", {{"module", "pv-autonome"}});
    ASSERT_TRUE(r.contains("ok")) << r.dump().substr(0, 300);
    EXPECT_EQ(r["ok"]["simulation"]["enCours"], true);
    services.etudes.pvAutonome().attendreRepos();
    r = appeler("pv.resultat", {{"module", "pv-autonome"}});
    ASSERT_TRUE(r["ok"].contains("resultat")) << r["ok"].dump().substr(0, 300);
    EXPECT_GT(r["ok"]["resultat"]["releve"]["parAnnee"].size(), 20u);
    EXPECT_EQ(r["ok"]["profondeurDecharge"], 0.8);
    const auto empreinte = r["ok"]["empreinte"];

    auto ev = appeler("pv.etat", {{"module", "pv-autonome"}});
    EXPECT_EQ(ev["ok"]["evaluation"]["empreinteSimulation"], empreinte);
    auto sim = ev["ok"]["simulation"];
    const auto lecture = sim["lecture"];
    sim.erase("lecture");
    sim.erase("numero");
    EXPECT_EQ(sim, ojson::parse(R"({"enCours":false,"phase":null,"present":true,"refus":null,"perimee":false})"));
    // Ce que l'étape montre, lu par le cœur : 25 années, la pire accentuée
    // dans les barres ; l'énergie non servie côté appareils (× rendement de
    // l'onduleur), en accord avec la défaillance du relevé.
    EXPECT_EQ(lecture["periode"], ojson::parse(R"({"debut":"2001","fin":"2025"})"));
    EXPECT_EQ(lecture["parAnnee"].size(), 25u);
    ASSERT_TRUE(lecture["pire"].is_object());
    for (const auto& a : lecture["parAnnee"]) EXPECT_EQ(a["pire"], a["annee"] == lecture["pire"]["annee"]);
    const auto& t = r["ok"]["resultat"]["totaux"];
    EXPECT_NEAR(lecture["nonServieKwhAn"].get<double>(),
                t["energieNonServieKwh"].get<double>() / r["ok"]["resultat"]["releve"]["annees"].get<double>() * r["ok"]["resultat"]["rendementOnduleur"].get<double>(),
                1e-6 * t["energieNonServieKwh"].get<double>());
    EXPECT_EQ(lecture["servie"], 1 - t["lpsp"].get<double>());
    // Changer l'inclinaison périme la simulation.
    ev = appeler("pv.modifier", {{"module", "pv-autonome"}, {"chemin", "plan.inclinaisonDeg"}, {"valeur", 15}});
    EXPECT_NE(ev["ok"]["evaluation"]["empreinteSimulation"], empreinte);
    EXPECT_EQ(ev["ok"]["simulation"]["perimee"], true);
    // Le champ PV n'a rien à lancer.
    r = appeler("pv.calculer", {{"module", "pv-champ"}});
    EXPECT_EQ(r["erreur"]["type"], "Error");
}

TEST_F(CommandesPv, SimulationRefuseeOuAnnulee) {
    auto& session = services.etudes.pvAutonome();
    auto resultat = [&] {
        session.attendreRepos();
        return appeler("pv.resultat", {{"module", "pv-autonome"}})["ok"];
    };
    // Sans ressource : pas de dimensionnement, donc pas de simulation.
    appeler("pv.calculer", {{"module", "pv-autonome"}});
    EXPECT_EQ(resultat()["refus"], "aucun dimensionnement : posez le point et listez au moins un appareil");

    // Un point libre sans clé d'accès : la capsule du serveur de données est
    // refusée avec la raison, pas un résultat.
    auto libre = saisieSurSousPrefecture();
    libre.site.sousPrefecture = std::optional<std::string>{};
    session.ouvrir(libre);
    appeler("pv.calculer", {{"module", "pv-autonome"}});
    const auto r = resultat();
    ASSERT_TRUE(r.contains("refus")) << r.dump().substr(0, 300);
    EXPECT_FALSE(r.contains("resultat"));

    // Une annulation arrivée pendant la lecture de la capsule : rien ne se pose.
    session.ouvrir(saisieSurSousPrefecture());
    session.definirFournisseur([this](const merivo::pv::SaisiePvAutonome&) {
        appeler("pv.annuler", {{"module", "pv-autonome"}});
        return std::shared_ptr<const merivo::FichierRessource>();
    });
    appeler("pv.calculer", {{"module", "pv-autonome"}});
    EXPECT_TRUE(resultat().is_null());
    EXPECT_EQ(appeler("pv.etat", {{"module", "pv-autonome"}})["ok"]["simulation"]["enCours"], false);
}

// Pendant que la simulation attend le fichier horaire du site, la page dit
// qu'elle le lit ; une fois le fichier là, qu'elle simule.
TEST_F(CommandesPv, PhaseDeLectureAvantLeCalcul) {
    auto& session = services.etudes.pvAutonome();
    session.ouvrir(saisieSurSousPrefecture());
    const auto poignee = services.capsules.capsuleSousPrefecture("GN00100101", true).poignee;
    std::vector<ojson> phases;
    // Les projections poussées à la vue depuis le fil de la simulation.
    std::mutex verrou;
    std::vector<ojson> poussees;
    services.evenements.abonner([&](const std::string& nom, const ojson& d) {
        std::lock_guard l(verrou);
        if (nom == "etude.changement" && d["module"] == "pv-autonome") poussees.push_back(d["simulation"]["phase"]);
    });
    session.definirFournisseur([&](const merivo::pv::SaisiePvAutonome&) {
        phases.push_back(appeler("pv.etat", {{"module", "pv-autonome"}})["ok"]["simulation"]["phase"]);
        return std::make_shared<const merivo::FichierRessource>(services.capsules.fichier(poignee));
    });
    const auto r = appeler("pv.calculer", {{"module", "pv-autonome"}});
    EXPECT_EQ(r["ok"]["simulation"]["phase"], "lecture");
    session.attendreRepos();
    EXPECT_EQ(phases, std::vector<ojson>{"lecture"});
    EXPECT_EQ(poussees, (std::vector<ojson>{"simulation", nullptr}));
    const auto fin = appeler("pv.etat", {{"module", "pv-autonome"}})["ok"]["simulation"];
    EXPECT_EQ(fin["phase"], nullptr);
    EXPECT_EQ(fin["present"], true);
}

TEST_F(CommandesPv, ArgumentsRefuses) {
    auto r = appeler("pv.etat", {{"module", "minireseau"}});
    EXPECT_EQ(r["erreur"]["code"], "ARGUMENTS_INVALIDES");
    r = appeler("pv.modifier", {{"module", "pv-champ"}, {"chemin", "kWcCible"}, {"valeur", "beaucoup"}});
    EXPECT_EQ(r["erreur"]["code"], "ARGUMENTS_INVALIDES");
    EXPECT_NE(r["erreur"]["message"].get<std::string>().find("kWcCible"), std::string::npos);
    // La ressource s'écrit par le site, pas par la vue.
    r = appeler("pv.modifier", {{"module", "pv-champ"}, {"chemin", "ressource"}, {"valeur", nullptr}});
    EXPECT_EQ(r["erreur"]["code"], "ARGUMENTS_INVALIDES");
    EXPECT_EQ(appeler("pv.etat", {{"module", "pv-champ"}})["ok"]["saisie"]["kWcCible"], 50);
}

}  // namespace

namespace {

// Des services menés vers le serveur d'essai local, coffre ouvert avec une
// clé, qui sert au point la capsule brute de Boffa Centre.
struct AvecServeur {
    AvecServeur() : services(dossier.chemin()) {
        services.delaiRepriseMs = 0;
        services.deriverCleCoffre = merivo::adapterDerivation(merivo::derive_vault_key);
        merivo::enregistrerToutesLesCommandes(table, services);
        services.connexion.definirUrlCalage(serveur.url());
        appeler("preferences.definir", {{"cle", "socle.url"}, {"valeur", serveur.url()}});
        appeler("coffre.creer", {{"motDePasse", "mot de passe"}});
        appeler("coffre.cleAcces.definir", {{"valeur", "tavik_CLEDESSAIDEVINGTCARACTERES"}});
        auto& capsules = services.capsules;
        serveur.definirCapsule(*capsules.texte(capsules.capsuleSousPrefecture("GN00100101", false).poignee));
    }
    ojson appeler(const std::string& commande, const ojson& args) {
        return table.appeler(ojson{{"commande", commande}, {"args", args}}.dump(), {"main", merivo::origineApplication},
                             services);
    }
    essai::DossierEssai dossier;
    essai::ServeurTavik serveur;
    merivo::Services services;
    merivo::TableCommandes table;
};

// Un point libre se simule contre le serveur de données : la capsule du point
// vient du serveur d'essai local.
TEST(SimulationPointLibre, CapsuleDuServeurDeDonnees) {
    AvecServeur e;
    auto& serveur = e.serveur;
    auto& services = e.services;
    auto appeler = [&](const std::string& commande, const ojson& args) { return e.appeler(commande, args); };
    serveur.oublierRequetes();

    auto libre = saisieSurSousPrefecture();
    libre.site.sousPrefecture = std::optional<std::string>{};
    libre.site.latitudeDeg = 9.5;
    libre.site.longitudeDeg = -13.25;
    services.etudes.pvAutonome().ouvrir(libre);
    appeler("pv.calculer", {{"module", "pv-autonome"}});
    services.etudes.pvAutonome().attendreRepos();
    const auto r = appeler("pv.resultat", {{"module", "pv-autonome"}})["ok"];
    ASSERT_TRUE(r.contains("resultat")) << r.dump().substr(0, 300);
    EXPECT_GT(r["resultat"]["releve"]["parAnnee"].size(), 20u);
    bool capsule = false;
    for (const auto& q : serveur.requetes())
        capsule |= q.chemin == "/v1/etudes/capsule" && q.requete == "lat=9.5&lon=-13.25&calage=false";
    EXPECT_TRUE(capsule);
}

}  // namespace

namespace {

// Le site d'une étude PV s'écrit par ses trois intentions : choix d'une
// sous-préfecture (ressource de la base, règle du nom), calage, point posé.
class SiteEtudePv : public ::testing::Test {
protected:
    SiteEtudePv() : services(::testing::TempDir() + "merivo-site-pv") {
        services.delaiRepriseMs = 0;
        merivo::enregistrerToutesLesCommandes(table, services);
    }
    ojson intention(const std::string& module, const std::string& nom, const ojson& args) {
        const auto r = table.appeler(
            ojson{{"commande", "pv.intention"}, {"args", {{"module", module}, {"nom", nom}, {"args", args}}}}.dump(),
            {"main", merivo::origineApplication}, services);
        return r.contains("ok") ? r["ok"] : r;
    }
    merivo::Services services;
    merivo::TableCommandes table;
};

TEST_F(SiteEtudePv, ChoisirUneSousPrefectureDonneUneRessourceSansReseau) {
    const auto& base = merivo::baseSousPrefectures().sousPrefectures;
    const auto& a = base[0];
    const auto& b = base[1];
    auto p = intention("pv-autonome", "choisirSousPrefecture", {{"pcode", a.pcode}});
    ASSERT_TRUE(p.contains("saisie")) << p.dump().substr(0, 300);
    // Nom vide : il prend le libellé ; la ressource est celle de la base, brute.
    const auto libelleA = p["saisie"]["site"]["nom"].get<std::string>();
    EXPECT_FALSE(libelleA.empty());
    EXPECT_EQ(p["saisie"]["site"]["sousPrefecture"], a.pcode);
    EXPECT_EQ(p["saisie"]["site"]["latitudeDeg"], a.lat);
    EXPECT_EQ(p["saisie"]["ressource"]["mode"], "brut");
    EXPECT_FALSE(p["evaluation"]["dimensionnement"].is_null());
    EXPECT_EQ(p["site"]["enLecture"], false);

    // Le calage demandé suit le changement de sous-préfecture.
    p = intention("pv-autonome", "basculerCalage", {{"calee", true}});
    EXPECT_EQ(p["saisie"]["ressource"]["mode"], "cale");
    EXPECT_EQ(p["site"]["calee"], true);
    // Le libellé de la précédente suit le nouveau choix...
    p = intention("pv-autonome", "choisirSousPrefecture", {{"pcode", b.pcode}});
    EXPECT_NE(p["saisie"]["site"]["nom"], libelleA);
    EXPECT_EQ(p["saisie"]["ressource"]["mode"], "cale");
    // ... un nom à soi reste.
    table.appeler(ojson{{"commande", "pv.modifier"},
                       {"args", {{"module", "pv-autonome"}, {"chemin", "site.nom"}, {"valeur", "Chez Mariama"}}}}
                      .dump(),
                  {"main", merivo::origineApplication}, services);
    p = intention("pv-autonome", "choisirSousPrefecture", {{"pcode", a.pcode}});
    EXPECT_EQ(p["saisie"]["site"]["nom"], "Chez Mariama");

    // Inconnue : refus, rien ne change.
    p = intention("pv-autonome", "choisirSousPrefecture", {{"pcode", "GN99999999"}});
    EXPECT_EQ(p["erreur"]["code"], "ARGUMENTS_INVALIDES");
}

TEST_F(SiteEtudePv, PoserUnPoint) {
    const auto& sp = merivo::baseSousPrefectures().sousPrefectures[0];
    intention("pv-champ", "choisirSousPrefecture", {{"pcode", sp.pcode}});
    intention("pv-champ", "basculerCalage", {{"calee", true}});
    // Le point même de la sous-préfecture la garde, calée.
    auto p = intention("pv-champ", "poserPoint", {{"latitudeDeg", sp.lat}, {"longitudeDeg", sp.lon}});
    EXPECT_EQ(p["saisie"]["site"]["sousPrefecture"], sp.pcode);
    EXPECT_EQ(p["saisie"]["ressource"]["mode"], "cale");
    EXPECT_EQ(p["evaluation"]["valeurs"]["hseServie"], true);

    // Un autre point fait un point libre : plus de sous-préfecture ni de
    // ressource ; sans serveur, la lecture échoue avec sa raison, et les
    // valeurs saisies restent en vigueur.
    p = intention("pv-champ", "poserPoint", {{"latitudeDeg", 9.5}, {"longitudeDeg", -13.25}});
    EXPECT_TRUE(p["saisie"]["site"]["sousPrefecture"].is_null());
    EXPECT_TRUE(p["saisie"]["ressource"].is_null());
    EXPECT_EQ(p["site"]["calee"], false);
    services.etudes.pvChamp().attendreRessource();
    p = table.appeler(ojson{{"commande", "pv.etat"}, {"args", {{"module", "pv-champ"}}}}.dump(),
                      {"main", merivo::origineApplication}, services)["ok"];
    EXPECT_EQ(p["site"]["enLecture"], false);
    ASSERT_TRUE(p["site"]["erreur"].is_object()) << p["site"].dump();
    EXPECT_EQ(p["evaluation"]["valeurs"]["hseMoyenne"], 5.2);

    // Bornes : refus clair (hors du globe : la phrase du champ), le point tenu ne bouge pas.
    for (const auto& [faux, code] : {std::pair{ojson{{"latitudeDeg", 90.5}, {"longitudeDeg", 0}}, "VALEUR_HORS_BORNES"},
                                     std::pair{ojson{{"latitudeDeg", 0}, {"longitudeDeg", -180.01}}, "VALEUR_HORS_BORNES"},
                                     std::pair{ojson{{"latitudeDeg", 0}}, "ARGUMENTS_INVALIDES"}}) {
        p = intention("pv-champ", "poserPoint", faux);
        EXPECT_EQ(p["erreur"]["code"], code) << faux.dump();
        EXPECT_EQ(services.etudes.pvChamp().saisie().site.latitudeDeg, 9.5) << faux.dump();
    }
    p = intention("pv-champ", "poserPoint", {{"latitudeDeg", 90}, {"longitudeDeg", -180}});
    EXPECT_EQ(p["saisie"]["site"]["latitudeDeg"], 90);
}

// Un point libre lit sa ressource au serveur de données, en tâche de fond.
TEST(SitePvServeur, LaRessourceDuPointVientDuServeur) {
    AvecServeur e;
    auto& services = e.services;
    auto appeler = [&](const std::string& commande, const ojson& args) { return e.appeler(commande, args); };

    auto p = appeler("pv.intention", {{"module", "pv-autonome"},
                                      {"nom", "poserPoint"},
                                      {"args", {{"latitudeDeg", 9.5}, {"longitudeDeg", -13.25}}}})["ok"];
    EXPECT_EQ(p["site"]["enLecture"], true);
    services.etudes.pvAutonome().attendreRessource();
    p = appeler("pv.etat", {{"module", "pv-autonome"}})["ok"];
    ASSERT_TRUE(p["saisie"]["ressource"].is_object()) << p["site"].dump();
    EXPECT_EQ(p["saisie"]["ressource"]["hepParMois"].size(), 12u);
    EXPECT_TRUE(p["site"]["erreur"].is_null());
    EXPECT_FALSE(p["evaluation"]["dimensionnement"].is_null());
}

// Serveur indisponible ou injoignable : la carte de ressource reçoit le
// message de l'erreur tel que le client l'a écrit, et l'échec n'écrit rien
// au journal.
TEST(SitePvServeur, EchecDuServeurGardeLeMessageDuClient) {
    AvecServeur e;
    auto& services = e.services;
    const std::tuple<const char*, std::function<void()>, std::string> cas[] = {
        {"503", [&] { e.serveur.regler("/v1/etudes/capsule", {.status = 503}); },
         "Socle /v1/etudes/capsule a échoué (status 503)."},
        {"injoignable", [&] { e.appeler("preferences.definir", {{"cle", "socle.url"}, {"valeur", "http://127.0.0.1:1"}}); },
         "Le serveur Tavik (127.0.0.1:1) ne répond pas : il est arrêté ou le réseau le bloque. Réessayez plus tard."},
    };
    double lat = 9.5;
    for (const auto& [quoi, poser, message] : cas) {
        poser();
        services.journal.vider();
        lat += 0.25;  // un autre point : pas de capsule déjà gardée
        e.appeler("pv.intention", {{"module", "pv-autonome"},
                                   {"nom", "poserPoint"},
                                   {"args", {{"latitudeDeg", lat}, {"longitudeDeg", -13.25}}}});
        services.etudes.pvAutonome().attendreRessource();
        const auto erreur = e.appeler("pv.etat", {{"module", "pv-autonome"}})["ok"]["site"]["erreur"];
        ASSERT_TRUE(erreur.is_object()) << quoi;
        EXPECT_EQ(erreur["message"], message) << quoi;
        EXPECT_TRUE(services.journal.lire().empty()) << quoi;
    }
}

// La lecture au point suit la règle des requêtes : deux reprises après un
// échec, puis l'échec reste, dit en français, sans retenir l'enregistrement ;
// reposer le même point ne fait rien, l'actualisation des données relit.
TEST(SitePvServeur, LectureRepriseDeuxFoisPuisRelueAChaqueActualisation) {
    AvecServeur e;
    auto& services = e.services;
    auto& session = services.etudes.pvChamp();
    auto appeler = [&](const std::string& commande, const ojson& args) { return e.appeler(commande, args); };
    const auto poser = [&](double lat) {
        return appeler("pv.intention", {{"module", "pv-champ"},
                                        {"nom", "poserPoint"},
                                        {"args", {{"latitudeDeg", lat}, {"longitudeDeg", -13.25}}}});
    };
    const auto etat = [&] {
        session.attendreRessource();
        return appeler("pv.etat", {{"module", "pv-champ"}})["ok"];
    };
    const auto lectures = [&] {
        std::size_t n = 0;
        for (const auto& q : e.serveur.requetes()) n += q.chemin == "/v1/etudes/capsule";
        e.serveur.oublierRequetes();
        return n;
    };
    const auto refus = [] { essai::Comportement c; c.status = 503; return c; };

    // Refusée trois fois : l'échec, et l'étude qui s'enregistre sans ressource.
    e.serveur.regler("/v1/etudes/capsule", refus());
    poser(9.5);
    auto p = etat();
    EXPECT_EQ(lectures(), 3u);
    ASSERT_TRUE(p["site"]["erreur"].is_object());
    EXPECT_EQ(p["site"]["enLecture"], false);
    EXPECT_NE(p["site"]["erreur"]["cause"].get<std::string>().find("503"), std::string::npos) << p["site"].dump();
    EXPECT_TRUE(p["evaluation"]["conception"].is_object());  // le champ se conçoit sans la ressource
    EXPECT_FALSE(session.saisieEtLecture().second);

    // Servi à nouveau, le même point reposé ne relit pas...
    e.serveur.toutRetablir();
    p = poser(9.5)["ok"];
    EXPECT_EQ(p["site"]["enLecture"], false);
    EXPECT_TRUE(etat()["site"]["erreur"].is_object());
    EXPECT_EQ(lectures(), 0u);
    // ... l'actualisation des données, si.
    appeler("connexion.rafraichir", ojson::object());
    p = etat();
    EXPECT_TRUE(p["saisie"]["ressource"].is_object()) << p["site"].dump();
    EXPECT_TRUE(p["site"]["erreur"].is_null());
    EXPECT_EQ(lectures(), 1u);

    // Deux refus puis la réponse : la troisième tentative sert, sans échec montré.
    auto deuxRefus = refus();
    deuxRefus.fois = 2;
    e.serveur.regler("/v1/etudes/capsule", deuxRefus);
    poser(9.75);
    p = etat();
    EXPECT_EQ(lectures(), 3u);
    EXPECT_TRUE(p["saisie"]["ressource"].is_object()) << p["site"].dump();
    EXPECT_TRUE(p["site"]["erreur"].is_null());

    // Un point servi se relit aussi à l'actualisation ; refusée, la relecture
    // laisse la ressource lue en vigueur et ne dit rien.
    const auto lue = p["saisie"]["ressource"];
    e.serveur.regler("/v1/etudes/capsule", refus());
    appeler("connexion.rafraichir", ojson::object());
    p = etat();
    EXPECT_EQ(lectures(), 3u);
    EXPECT_EQ(p["saisie"]["ressource"], lue);
    EXPECT_TRUE(p["site"]["erreur"].is_null());
    EXPECT_FALSE(session.saisieEtLecture().second);
}

// Une étude rouverte montre sa ressource gelée sans rien demander ; reposer
// son point la relit, et la ressource lue ensuite n'est plus gelée.
TEST(SitePvServeur, RessourceGeleeDUneEtudeRouverte) {
    AvecServeur e;
    auto& session = e.services.etudes.pvAutonome();
    auto saisie = saisieSurSousPrefecture();
    saisie.site.sousPrefecture = std::optional<std::string>{};
    saisie.site.latitudeDeg = 9.5;
    saisie.site.longitudeDeg = -13.25;
    saisie.ressource->hepParMois.assign(12, 4.0);
    e.serveur.oublierRequetes();
    auto p = session.ouvrir(saisie);
    EXPECT_EQ(p["site"]["figee"], true);
    EXPECT_EQ(p["site"]["enLecture"], false);
    const ojson point = {{"latitudeDeg", 9.5}, {"longitudeDeg", -13.25}};
    const auto poser = [&] {
        return e.appeler("pv.intention", {{"module", "pv-autonome"}, {"nom", "poserPoint"}, {"args", point}})["ok"];
    };
    // L'actualisation ne relit pas une ressource gelée.
    e.appeler("connexion.rafraichir", ojson::object());
    session.attendreRessource();
    EXPECT_TRUE(e.serveur.requetes().empty());
    p = poser();
    EXPECT_EQ(p["site"]["figee"], false);
    EXPECT_EQ(p["site"]["enLecture"], true);
    session.attendreRessource();
    p = e.appeler("pv.etat", {{"module", "pv-autonome"}})["ok"];
    EXPECT_NE(p["saisie"]["ressource"]["hepParMois"][0], 4.0) << p["site"].dump();
    // Le point reposé encore une fois ne fait plus rien.
    e.serveur.oublierRequetes();
    EXPECT_EQ(poser()["revision"], p["revision"]);
    session.attendreRessource();
    EXPECT_TRUE(e.serveur.requetes().empty());
}

}  // namespace
