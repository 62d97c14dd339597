// Commandes des deux études PV tenues par le cœur ; même forme que celles du
// mini-réseau, le module en argument (protocole : etudes/etudes.h).
#include "commandes/services.h"
#include "commandes/table.h"

namespace merivo {

std::optional<nlohmann::json> valeurModifiee(const json& args);
nlohmann::json argumentsIntention(const json& args);

void enregistrerCommandesPv(TableCommandes& table, Services&) {
    using namespace champs;
    const auto module = requis("module", Schema::enumeration({"pv-autonome", "pv-champ"}));
    // Appelle `f` sur la session du module demandé.
    auto surModule = [](auto f) {
        return [f](const json& args, Services& s) -> json {
            if (args["module"] == "pv-autonome") return f(s.etudes.pvAutonome(), args);
            return f(s.etudes.pvChamp(), args);
        };
    };
    const auto seul = Schema::objetStrict({module});
    table.enregistrer("pv.etat", seul, surModule([](auto& session, const json&) { return session.etat(); }));
    table.enregistrer(
        "pv.modifier",
        Schema::objetStrict({module, requis("chemin", Schema::texteNonVide()), facultatif("valeur", Schema::valeurLibre())}),
        surModule([](auto& session, const json& args) {
            return session.modifier(args["chemin"].get<std::string>(), valeurModifiee(args));
        }));
    table.enregistrer(
        "pv.intention",
        Schema::objetStrict({module, requis("nom", Schema::texteNonVide()), facultatif("args", Schema::objetLibre())}),
        surModule([](auto& session, const json& args) {
            return session.intention(args["nom"].get<std::string>(), argumentsIntention(args));
        }));
    table.enregistrer("pv.nouvelle", seul, surModule([](auto& session, const json&) { return session.nouvelle(); }));
    table.enregistrer("pv.calculer", seul, surModule([](auto& session, const json&) { return session.calculer(); }));
    table.enregistrer("pv.annuler", seul, surModule([](auto& session, const json&) { return session.annuler(); }));
    table.enregistrer("pv.resultat", seul, surModule([](auto& session, const json&) { return session.resultat(); }));
}

}  // namespace merivo
