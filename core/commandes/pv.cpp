// Commandes des deux études PV tenues par le cœur ; même forme que celles du
// mini-réseau, le module en argument (protocole : etudes/etudes.h).
#include "commandes/services.h"
#include "commandes/table.h"
#include "etudes/session_pv.h"
#include "resultats/vues_pv.h"

namespace merivo {

// Defined in core/commandes/parcours.cpp, outside its anonymous namespace so that they can be
// linked from here. A signature changed there must be changed here too, or the link fails.
std::optional<nlohmann::json> valeurModifiee(const ojson& args);
nlohmann::json argumentsIntention(const ojson& args);

void enregistrerCommandesPv(TableCommandes& table, Services&) {
    using namespace champs;
    // Part of the form of each command below, since every handler picks its session by reading
    // args["module"] without a presence test.
    const auto module = requis("module", Schema::enumeration({"pv-autonome", "pv-champ"}));
    // Appelle `f` sur la session du module demandé.
    auto surModule = [](auto f) {
        // `f` is captured by copy because the returned handler outlives this call. It is a generic
        // lambda instantiated once per session type, so both sessions must offer the method it
        // calls.
        return [f](const ojson& args, Services& s) -> ojson {
            // Whatever is not "pv-autonome" goes to the other session. A third module added to the
            // enumeration without a branch here would silently act on pvChamp.
            if (args["module"] == "pv-autonome") return f(s.etudes.pvAutonome(), args);
            return f(s.etudes.pvChamp(), args);
        };
    };
    const auto seul = Schema::objetStrict({module});
    table.enregistrer("pv.etat", seul, surModule([](auto& session, const ojson&) { return session.etat(); }));
    table.enregistrer(
        "pv.modifier",
        Schema::objetStrict({module, requis("chemin", Schema::texteNonVide()), facultatif("valeur", Schema::valeurLibre())}),
        surModule([](auto& session, const ojson& args) {
            return session.modifier(args["chemin"].get<std::string>(), valeurModifiee(args));
        }));
    // Both forms include `module` again, as the same arguments object carries the selector, the
    // intention's name and its `args`.
    table.enregistrer(
        "pv.intention",
        // Le module choisit sa table d'intentions, le nom la forme de `args`.
        Schema::selon("module", {{"pv-autonome", formeIntentions(SessionPvAutonome::intentions(), {module})},
                                 {"pv-champ", formeIntentions(SessionPvChamp::intentions(), {module})}}),
        surModule([](auto& session, const ojson& args) {
            // An intention sent without `args` receives an empty object, not null.
            return session.intention(args["nom"].get<std::string>(), argumentsIntention(args));
        }));
    table.enregistrer("pv.nouvelle", seul, surModule([](auto& session, const ojson&) { return session.nouvelle(); }));
    table.enregistrer("pv.calculer", seul, surModule([](auto& session, const ojson&) { return session.calculer(); }));
    table.enregistrer("pv.annuler", seul, surModule([](auto& session, const ojson&) { return session.annuler(); }));
    // Les rubriques d'une étape, écrites par le cœur : la page les dessine.
    table.enregistrer(
        "pv.vue",
        Schema::objetStrict({module, requis("vue", Schema::enumeration({"site", "consommation", "cible", "module", "onduleur",
                                                                         "pertes", "resultat", "simulation", "nomenclature"}))}),
        [](const ojson& args, Services& s) -> ojson {
            const auto vue = args["vue"].get<std::string>();
            // surModule does not fit here, as the two projections take different arguments. The
            // list of views is common to both modules, so a pair such as "pv-champ" with
            // "simulation" passes the enumerations and reaches the projection.
            if (args["module"] == "pv-champ") {
                auto& session = s.etudes.pvChamp();
                // Read into a local before saisie(), because the evaluation order of call
                // arguments is unspecified. Should the input change in between, the answer carries
                // the earlier revision.
                const auto revision = session.revision();
                return ojson(resultats::projectionVuePvChamp(session.saisie(), vue, revision));
            }
            auto& session = s.etudes.pvAutonome();
            const auto revision = session.revision();
            // Taken once, so that the figures shown and the number sent with them describe the
            // same simulation. With none held, `montree` stays empty and the number is 0.
            const auto tenue = session.simulationTenue();
            std::optional<resultats::SimulationMontree> montree;
            if (tenue)
                montree.emplace(resultats::SimulationMontree{*tenue->resultat, tenue->tauxMensuel,
                                                             tenue->capaciteNominaleKwh, tenue->profondeurDecharge,
                                                             tenue->heuresDeLaBase});
            return ojson(resultats::projectionVuePvAutonome(session.saisie(), vue, montree, revision,
                                                           tenue ? tenue->numero : 0));
        });
    table.enregistrer("pv.resultat", seul, surModule([](auto& session, const ojson&) { return session.resultat(); }));
}

}  // namespace merivo
