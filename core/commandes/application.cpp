#include "commandes/services.h"
#include "commandes/table.h"
#include "config/identite.h"
#include "minireseau/dimensionnement.h"

namespace merivo {

void enregistrerCommandesApplication(TableCommandes& table, Services&) {
    table.enregistrer("application.identite", sansArguments(), [](const ojson&, Services&) {
        return ojson{{"nom", identite::nomProduit},
                    {"version", identite::versionApplication},
                    {"identifiant", identite::identifiant},
                    // Les versions que le moteur écrit dans chaque résultat, et donc
                    // dans chaque rapport : « À propos » ne peut pas en dire d'autres.
                    {"versionMoteur", versionMoteur},
                    {"versionMethode", versionMethode}};
    });
    // Aller-retour minimal, utile au diagnostic du pont.
    table.enregistrer("application.echo", Schema::objetLibre(), [](const ojson& args, Services&) { return args; });
}

}  // namespace merivo
