#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"

namespace merivo {

namespace {

std::string cleDemandee(const json& args) {
    if (!args.contains("cle") || !args["cle"].is_string()) throw ErreurSimple("Préférence non précisée.");
    auto cle = args["cle"].get<std::string>();
    if (cle != clePreferenceUrlSocle && cle != clePreferenceDossierEtudes && cle != clePreferenceTheme)
        throw ErreurSimple("Préférence inconnue : « " + cle + " ».");
    return cle;
}

}  // namespace

void enregistrerCommandesPreferences(TableCommandes& table, Services& services) {
    // Chaque changement, d'où qu'il vienne, est rediffusé à la vue.
    services.preferences.ecouter([&services](const std::string& cle, const json& valeur) {
        services.evenements.emettre("preferences.changement", json{{"cle", cle}, {"valeur", valeur}});
    });
    table.enregistrer("preferences.lire", [](const json& args, Services& s) -> json {
        auto v = s.preferences.lire(cleDemandee(args));
        return v ? json(*v) : json(nullptr);
    });
    table.enregistrer("preferences.definir", [](const json& args, Services& s) -> json {
        s.preferences.definir(cleDemandee(args), args.contains("valeur") ? args["valeur"] : json(nullptr));
        return nullptr;
    });
}

}  // namespace merivo
