// Ressource d'un point posé hors de la base, par le serveur de données et le
// service de calage. La vue ne reçoit qu'une poignée et un résumé : le texte
// de la capsule (plusieurs Mo) reste dans le cœur.
#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"

namespace merivo {

namespace {

std::optional<std::pair<double, double>> pointArgument(const json& args) {
    if (!args.is_object() || !args.contains("latitudeDeg") || !args.contains("longitudeDeg") ||
        !args["latitudeDeg"].is_number() || !args["longitudeDeg"].is_number())
        return std::nullopt;
    return std::pair{args["latitudeDeg"].get<double>(), args["longitudeDeg"].get<double>()};
}

}  // namespace

void enregistrerCommandesCapsulesPoint(TableCommandes& table, Services&) {
    table.enregistrer("ressource.modeCalage", [](const json&, Services& s) -> json {
        return jetonCalageNonBlanc(s.coffre.lire(enregistrementJetonCalage)) ? "cale" : "brut";
    });
    table.enregistrer("ressource.capsulePoint", [](const json& args, Services& s) {
        auto point = pointArgument(args);
        if (!point) throw ErreurSimple("capsule demandee sans point pose");
        auto c = s.routeServeur.capsulePoint(point->first, point->second);
        return json{{"poignee", std::move(c.poignee)}, {"resume", std::move(c.resume)}};
    });
    table.enregistrer("ressource.verdictPoint", [](const json& args, Services& s) {
        auto point = pointArgument(args);
        if (!point) throw ErreurSimple("verdict appele sans point pose");
        return s.routeServeur.verdictCouverture(point->first, point->second);
    });
    table.enregistrer("ressource.domaineCouverture", [](const json&, Services& s) { return s.routeServeur.domaine(); });
    table.enregistrer("ressource.reservesCalage", [](const json&, Services& s) { return s.routeServeur.reserves(); });
}

}  // namespace merivo
