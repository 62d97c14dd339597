#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "connexion/adresse.h"
#include "texte/traduction.h"

namespace merivo {

namespace {

Schema cleConnue() { return Schema::enumeration({clePreferenceUrlSocle, clePreferenceDossierEtudes, clePreferenceTheme}); }

// Le dossier d'études ne s'écrit que par le sélecteur natif que le cœur ouvre
// (etudes.changerDossier) : la vue ne peut pas y poser un texte quelconque,
// que le confinement suivrait ensuite.
Schema cleModifiable() { return Schema::enumeration({clePreferenceUrlSocle, clePreferenceTheme}); }

}  // namespace

void enregistrerCommandesPreferences(TableCommandes& table, Services&) {
    using namespace champs;
    table.enregistrer("preferences.lire", Schema::objetStrict({requis("cle", cleConnue())}),
                      [](const ojson& args, Services& s) -> ojson {
                          auto v = s.preferences.lire(args["cle"].get<std::string>());
                          return v ? ojson(*v) : ojson(nullptr);
                      });
    // La valeur elle-même est contrôlée par le magasin, selon la clé.
    table.enregistrer("preferences.definir",
                      Schema::objetStrict({requis("cle", cleModifiable()), nullSiAbsent("valeur", Schema::valeurLibre())}),
                      [](const ojson& args, Services& s) -> ojson {
                          const auto cle = args["cle"].get<std::string>();
                          const auto& valeur = args["valeur"];
                          // Coller l'adresse du calage à la place de celle du serveur de
                          // données est l'erreur attendue : elle est dite telle, plutôt que
                          // de laisser ensuite chaque requête échouer sans dire pourquoi.
                          if (cle == clePreferenceUrlSocle && valeur.is_string() &&
                              hoteUrl(valeur.get<std::string>()) == hoteUrl(s.adresses.calage))
                              throw ErreurSimple("PREFERENCE_REFUSEE", Traducteur(catalogueFr(), "parametres")(
                                  "champs.url.meme_que_calage", {{"defaut", s.adresses.socleParDefaut}}));
                          s.preferences.definir(cle, valeur);
                          return nullptr;
                      });
}

}  // namespace merivo
