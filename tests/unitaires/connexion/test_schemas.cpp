// Réponses des serveurs altérées au hasard (graine fixe) : le contrôle par
// schéma rend une valeur complète ou refuse, jamais une autre erreur, et ce
// qu'il laisse passer se consomme sans faute.
#include <gtest/gtest.h>

#include <random>

#include "connexion/client_tavik.h"
#include "connexion/route_serveur.h"
#include "connexion/schemas.h"
#include "serveur_tavik.h"

namespace {

using json = nlohmann::json;

// Une feuille ou un membre pris au hasard, remplacé ou retiré.
void alterer(json& v, std::mt19937& alea) {
    json* courant = &v;
    while ((courant->is_object() || courant->is_array()) && !courant->empty() && alea() % 3 != 0) {
        auto it = courant->begin();
        std::advance(it, alea() % courant->size());
        courant = &*it;
    }
    static const json remplacants[] = {nullptr, "texte", 1.5, -3, true, json::array(), json::object(), json::array({1})};
    *courant = remplacants[alea() % std::size(remplacants)];
}

TEST(Schemas, ReponsesAltereesRefuseesProprement) {
    essai::ServeurTavik serveur;
    merivo::ClientSocle client(serveur.url(), [] { return std::nullopt; });
    const auto brut = [&](const std::string& chemin) { return json::parse(client.envoyer("GET", chemin).corps); };
    const json resolution = brut("/v1/localites/resolution?lat=9.5&lon=-13");
    const json couverture = brut("/couverture?lat=9.5&lon=-13");
    serveur.definirCouvertureAncienne(true);
    const json ancienne = brut("/couverture?lat=9.5&lon=-13");
    const std::pair<const merivo::Schema*, json> cas[] = {
        {&merivo::schemas::reponseEdition(), brut("/v1/edition")},
        {&merivo::schemas::reponseSante(), brut("/v1/health")},
        {&merivo::schemas::reponseResolution(), resolution},
        {&merivo::schemas::pageSeries(), brut("/v1/series?limit=3&offset=0")},
        {&merivo::schemas::reponseCouverture(), couverture},
        {&merivo::schemas::reponseCouvertureAncienne(), ancienne},
        {&merivo::schemas::reponseDomaine(), brut("/domaine")},
        {&merivo::schemas::reponseReserves(), brut("/reserves")},
    };
    std::mt19937 alea(20261216);
    int acceptes = 0, refuses = 0;
    for (const auto& [schema, sain] : cas) {
        ASSERT_NO_THROW(schema->valider(sain)) << sain;
        for (int i = 0; i < 300; ++i) {
            json v = sain;
            for (int n = 1 + alea() % 3; n > 0; --n) alterer(v, alea);
            try {
                const json r = schema->valider(v);
                ++acceptes;
                // Ce qui passe se consomme : conversion, couverture, résolution.
                if (schema == &merivo::schemas::reponseCouvertureAncienne()) {
                    EXPECT_NO_THROW(merivo::convertirCouvertureAncienne(r));
                }
                if (schema == &merivo::schemas::reponseCouverture()) {
                    EXPECT_NO_THROW(merivo::couvertureDepuisReponses(resolution, r));
                }
                if (schema == &merivo::schemas::reponseResolution()) {
                    EXPECT_NO_THROW(merivo::resolutionSite(r));
                }
            } catch (const merivo::JsonNonConforme&) {
                ++refuses;
            }
        }
    }
    // Les altérations exercent bien les deux issues.
    EXPECT_GT(acceptes, 50);
    EXPECT_GT(refuses, 500);
}

}  // namespace
