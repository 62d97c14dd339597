// Études de référence : chaque fichier de tests/etudes-reference décrit une
// étude complète et porte le résultat qu'elle a donné. L'étude est rejouée de
// bout en bout par le cœur (ouverture, résolution de la ressource, calcul ou
// évaluation) et son résultat comparé au résultat rangé, au bit près.
//
// Un changement voulu d'un résultat se range avec MERIVO_REFERENCE_REECRIRE=1
// et s'explique dans le commit qui le fait.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "essai/dossier_essai.h"
#include "serveur_tavik.h"
#include "commandes/services.h"
#include "commandes/table.h"
#include "derivation_cle.h"
#include "ressource/capsule.h"
#include "ressource/fichier_ressource.h"

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
namespace fs = std::filesystem;

// The folder is taken from the source tree, not the build tree, because rewrite mode saves new
// results into these same files.
fs::path dossierReference() { return fs::path(MERIVO_SOURCE_DIR) / "tests" / "etudes-reference"; }

// Directory iteration has no guaranteed order, so the names are sorted to keep the list of tests
// stable from one run to the next.
std::vector<std::string> casReference() {
    std::vector<std::string> r;
    for (const auto& f : fs::directory_iterator(dossierReference()))
        if (f.path().extension() == ".json") r.push_back(f.path().stem().string());
    std::sort(r.begin(), r.end());
    return r;
}

// La capsule qu'un serveur servirait pour le point : celle, synthétisée, d'une
// sous-préfecture de la base, sous l'identité du point et hors de l'édition
// de la base.
std::string capsuleDuServeur(merivo::Services& services, const json& description, double lat, double lon) {
    // "depuis" must name a sous-préfecture of the base, as the pointer found is followed directly.
    const auto& base = merivo::baseSousPrefectures();
    const auto* sp = merivo::trouverSousPrefecture(description["depuis"].get<std::string>());
    auto f = merivo::fichierCapsule(base, *sp, description["calee"].get<bool>(),
                                    services.series.chargerSerieHoraire(sp->maille));
    // The identity carries the study's own coordinates, so that the capsule answers for that point
    // and not for the sous-préfecture it was built from.
    f.metadonnees["identite"] = {{"nom", "Point servi"}, {"latitudeDeg", lat}, {"longitudeDeg", lon}};
    f.metadonnees["edition"]["id"] = "serveur-essai";
    f.metadonnees["provenance"]["climatologieAuPoint"]["code"] = "serveur_essai_point";
    return merivo::ecrireFichierRessource(f);
}

// Each case gets its own folder, local server, services and command table. The constructor's order
// matters: the key derivation is set before the vault is created, and the vault exists before the
// access key is stored in it.
class EtudeReference : public ::testing::TestWithParam<std::string> {
protected:
    EtudeReference() : services(dossier.chemin()) {
        services.deriverCleCoffre = merivo::adapterDerivation(merivo::derive_vault_key);
        merivo::enregistrerToutesLesCommandes(table, services);
        services.connexion.definirUrlCalage(serveur.url());
        appeler("preferences.definir", {{"cle", "socle.url"}, {"valeur", serveur.url()}});
        appeler("coffre.creer", {{"motDePasse", "mot de passe"}});
        appeler("coffre.cleAcces.definir", {{"valeur", "tavik_CLEDESSAIDEVINGTCARACTERES"}});
    }
    // Requests go through the table as JSON text from the application's origin, so the replay
    // follows the command path rather than calling the core directly.
    json appeler(const std::string& commande, const json& args = json::object()) {
        auto r = table.appeler(json{{"commande", commande}, {"args", args}}.dump(), {"main", merivo::origineApplication},
                               services);
        return json::parse(r.dump());
    }
    // A failed command is recorded without stopping the function, which then returns null. The
    // HasFailure check in the test body is what ends the case.
    json ok(const std::string& commande, const json& args = json::object()) {
        auto r = appeler(commande, args);
        EXPECT_TRUE(r.contains("ok")) << commande << " : " << r.dump().substr(0, 400);
        return r["ok"];
    }

    json rejouerMinireseau(const ojson& cas) {
        auto etude = merivo::etudeMinireseauDepuisJson(json::parse(cas["etude"].dump()), "etude");
        // The capsule has to be on the server before the session opens, because opening starts the
        // resolution that may request it.
        if (cas.contains("capsuleServie"))
            serveur.definirCapsule(capsuleDuServeur(services, json::parse(cas["capsuleServie"].dump()), *etude.site.latitudeDeg,
                                                    *etude.site.longitudeDeg));
        auto& session = services.etudes.minireseau();
        session.ouvrir(std::move(etude), std::nullopt);
        // Resolution and calculation run in the background. Without this wait, the state could be
        // read before the resource has arrived, and the gate checked below would still be shut.
        session.attendreRepos();
        const auto etat = ok("parcours.etat");
        EXPECT_EQ(etat["porte"]["peut"], true) << etat["porte"].dump() << etat["ressource"].dump();
        ok("parcours.calculer");
        session.attendreRepos();
        EXPECT_EQ(ok("parcours.etat")["calcul"]["derniereIssue"], "pose");
        auto r = ok("parcours.resultat");
        r.erase("dureeMs");  // seule grandeur qui dépend de la machine
        return r;
    }

    // Both modules give an evaluation, read before any calculation is started. Only pv-autonome
    // adds a simulation, which needs its own wait, and any other module name is handled as
    // pvChamp.
    json rejouerPv(const ojson& cas, const std::string& module) {
        const json saisie = json::parse(cas["etude"].dump());
        json r;
        if (module == "pv-autonome") {
            services.etudes.pvAutonome().ouvrir(merivo::pv::saisiePvAutonomeDepuisJson(saisie));
            r["evaluation"] = ok("pv.etat", {{"module", module}})["evaluation"];
            ok("pv.calculer", {{"module", module}});
            services.etudes.pvAutonome().attendreRepos();
            r["simulation"] = ok("pv.resultat", {{"module", module}});
        } else {
            services.etudes.pvChamp().ouvrir(merivo::pv::saisiePvChampDepuisJson(saisie));
            r["evaluation"] = ok("pv.etat", {{"module", module}})["evaluation"];
        }
        return r;
    }

    // Members are built in this order: the folder must exist before services, which receives its
    // path, and the server outlives services on destruction.
    essai::DossierEssai dossier;
    essai::ServeurTavik serveur;
    merivo::Services services;
    merivo::TableCommandes table;
};

TEST_P(EtudeReference, RejoueeDonneLeResultatRange) {
    const auto chemin = dossierReference() / (GetParam() + ".json");
    std::ifstream entree(chemin);
    // The ordered type keeps the members in file order, so a rewrite changes the result without
    // shuffling the rest of the study.
    ojson cas = ojson::parse(entree);
    const auto module = cas["module"].get<std::string>();
    const json obtenu = module == "minireseau" ? rejouerMinireseau(cas) : rejouerPv(cas, module);
    // This stops the case before the rewrite branch, so a replay that failed halfway cannot
    // replace a stored result.
    ASSERT_FALSE(HasFailure());

    const char* reecrire = std::getenv("MERIVO_REFERENCE_REECRIRE");
    if (reecrire && std::string(reecrire) == "1") {
        cas["resultat"] = ojson::parse(obtenu.dump());
        std::ofstream(chemin) << cas.dump(2, ' ', false) << '\n';
        return;
    }
    // A missing "resultat" also reads as null here, so a newly added case fails with the
    // instruction to store its result.
    ASSERT_FALSE(cas["resultat"].is_null()) << "résultat non rangé : MERIVO_REFERENCE_REECRIRE=1";
    // Both sides are plain json, whose objects ignore member order, so only values and structure
    // can differ. Numbers are compared exactly, with no tolerance.
    const json attendu = json::parse(cas["resultat"].dump());
    if (obtenu != attendu) {
        // The differences come as JSON Patch operations leading from the stored result to the new
        // one, each with its path. Only the first twenty are printed, but the total is given.
        const auto ecarts = json::diff(attendu, obtenu);
        std::string liste;
        for (std::size_t i = 0; i < ecarts.size() && i < 20; ++i) liste += ecarts[i].dump() + "\n";
        ADD_FAILURE() << ecarts.size() << " écarts avec le résultat rangé, dont :\n" << liste;
    }
}

INSTANTIATE_TEST_SUITE_P(Cas, EtudeReference, ::testing::ValuesIn(casReference()),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "a-b" becomes "a_b". Two files whose names differ only by
                             // such characters would clash. The cast keeps isalnum defined for the
                             // bytes of accented letters.
                             std::string n;
                             for (char c : info.param) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

}  // namespace
