// Ressource d'un point posé hors de la base, par le serveur de données et le
// service de calage. La vue ne reçoit qu'une poignée et un résumé : le texte
// de la capsule (plusieurs Mo) reste dans le cœur.
#include "commandes/services.h"
#include "commandes/table.h"

namespace merivo {

namespace {

Schema pointPose() {
    using namespace champs;
    return Schema::objetStrict({requis("latitudeDeg", Schema::nombre()), requis("longitudeDeg", Schema::nombre())});
}

}  // namespace

void enregistrerCommandesCapsulesPoint(TableCommandes& table, Services&) {
    table.enregistrer("ressource.modeCalage", sansArguments(), [](const ojson&, Services& s) -> ojson {
        const CopieSecrete jeton(s.coffre.lire(enregistrementJetonCalage));
        return jetonCalageNonBlanc(jeton.valeur) ? "cale" : "brut";
    });
    table.enregistrer("ressource.capsulePoint", pointPose(), [](const ojson& args, Services& s) {
        auto c = s.routeServeur.capsulePoint(args["latitudeDeg"].get<double>(), args["longitudeDeg"].get<double>());
        return ojson{{"poignee", std::move(c.poignee)}, {"resume", std::move(c.resume)}};
    });
    table.enregistrer("ressource.verdictPoint", pointPose(), [](const ojson& args, Services& s) {
        return s.routeServeur.verdictCouverture(args["latitudeDeg"].get<double>(), args["longitudeDeg"].get<double>());
    });
    table.enregistrer("ressource.domaineCouverture", sansArguments(),
                      [](const ojson&, Services& s) { return s.routeServeur.domaine(); });
    table.enregistrer("ressource.reservesCalage", sansArguments(),
                      [](const ojson&, Services& s) { return s.routeServeur.reserves(); });
}

}  // namespace merivo
