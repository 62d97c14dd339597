// Commandes des deux études PV tenues par le cœur ; même forme que celles du
// mini-réseau, le module en argument (protocole : etudes/etudes.h).
#include "commandes/arguments_etudes.h"
#include "commandes/services.h"
#include "commandes/table.h"

namespace merivo {

// Commandes des deux modules PV : même forme, le module en argument.
void enregistrerCommandesPv(TableCommandes& table, Services&) {
    // Appelle `f` sur la session du module demandé.
    auto surModule = [](auto f) {
        return [f](const json& args, Services& s) -> json {
            const auto module = texteRequis(args, "module");
            if (module == "pv-autonome") return f(s.etudes.pvAutonome(), args);
            if (module == "pv-champ") return f(s.etudes.pvChamp(), args);
            throw ErreurAcces("ARGUMENTS_INVALIDES", "Module PV attendu : \"pv-autonome\" ou \"pv-champ\".");
        };
    };
    table.enregistrer("pv.etat", surModule([](auto& session, const json&) { return session.etat(); }));
    table.enregistrer("pv.modifier", surModule([](auto& session, const json& args) {
                          return session.modifier(texteRequis(args, "chemin"), valeurFacultative(args));
                      }));
    table.enregistrer("pv.intention", surModule([](auto& session, const json& args) {
                          return session.intention(texteRequis(args, "nom"), argumentsIntention(args));
                      }));
    table.enregistrer("pv.nouvelle", surModule([](auto& session, const json&) { return session.nouvelle(); }));
    table.enregistrer("pv.calculer", surModule([](auto& session, const json&) { return session.calculer(); }));
    table.enregistrer("pv.annuler", surModule([](auto& session, const json&) { return session.annuler(); }));
    table.enregistrer("pv.resultat", surModule([](auto& session, const json&) { return session.resultat(); }));
}

}  // namespace merivo
