#include "commandes/services.h"
#include "commandes/table.h"
#include "ressource/capsule.h"

namespace merivo {

void enregistrerCommandesRessource(TableCommandes& table, Services&) {
    using namespace champs;
    // Capsule d'une sous-préfecture de la base : la vue reçoit une poignée et
    // le résumé qu'elle affiche ; le texte (8 Mo) reste dans le cœur.
    table.enregistrer("ressource.capsuleSousPrefecture",
                      Schema::objetStrict({requis("pcode", Schema::texteNonVide()),
                                           requis("mode", Schema::enumeration({"cale", "brut"}))}),
                      [](const ojson& args, Services& s) {
                          auto capsule = s.capsules.capsuleSousPrefecture(args["pcode"].get<std::string>(),
                                                                          args["mode"] == "cale");
                          return ojson{{"poignee", std::move(capsule.poignee)}, {"resume", std::move(capsule.resume)}};
                      });
    table.enregistrer("ressource.verdictSousPrefecture",
                      Schema::objetStrict({requis("pcode", Schema::texteNonVide())}), [](const ojson& args, Services& s) {
                          return *s.capsules.verdictSousPrefecture(args["pcode"].get<std::string>());
                      });
}

}  // namespace merivo
