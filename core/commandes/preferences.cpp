#include "commandes/services.h"
#include "commandes/table.h"

namespace merivo {

namespace {

Schema cleConnue() { return Schema::enumeration({clePreferenceUrlSocle, clePreferenceDossierEtudes, clePreferenceTheme}); }

}  // namespace

void enregistrerCommandesPreferences(TableCommandes& table, Services&) {
    using namespace champs;
    table.enregistrer("preferences.lire", Schema::objetStrict({requis("cle", cleConnue())}),
                      [](const json& args, Services& s) -> json {
                          auto v = s.preferences.lire(args["cle"].get<std::string>());
                          return v ? json(*v) : json(nullptr);
                      });
    // La valeur elle-même est contrôlée par le magasin, selon la clé.
    table.enregistrer("preferences.definir",
                      Schema::objetStrict({requis("cle", cleConnue()), nullSiAbsent("valeur", Schema::valeurLibre())}),
                      [](const json& args, Services& s) -> json {
                          s.preferences.definir(args["cle"].get<std::string>(), args["valeur"]);
                          return nullptr;
                      });
}

}  // namespace merivo
