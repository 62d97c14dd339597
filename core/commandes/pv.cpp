// Commandes du pont des deux études PV : évaluer un document, lancer et
// annuler la simulation heure par heure de l'installation autonome.
#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "pv/evaluation.h"
#include "pv/session_simulation.h"

namespace merivo {

namespace {

// Le document envoyé par la vue est lu par le lecteur des études ; un membre
// fautif est un argument invalide, nommé comme la table nomme les siens.
template <class Lire>
auto lireSaisie(const json& args, Lire lire) {
    try {
        return lire(args["saisie"], "args.saisie");
    } catch (const JsonNonConforme& e) {
        throw ErreurEntree("ARGUMENTS_INVALIDES", "Document PV invalide : " + e.chemin() + ", " + e.attendu() + ".",
                           nlohmann::json{{"chemin", e.chemin()}});
    }
}

pv::SaisiePvAutonome saisieAutonome(const json& args) {
    return lireSaisie(args, [](const json& j, const std::string& r) { return pv::saisiePvAutonomeDepuisJson(j, r); });
}

pv::SaisiePvChamp saisieChamp(const json& args) {
    return lireSaisie(args, [](const json& j, const std::string& r) { return pv::saisiePvChampDepuisJson(j, r); });
}

}  // namespace

void enregistrerCommandesPv(TableCommandes& table, Services&) {
    using namespace champs;
    // Valeurs en vigueur, conception ou dimensionnement (ou leur refus motivé),
    // bilans et nomenclature d'un document ; le document n'est pas modifié.
    table.enregistrer("pv.evaluer",
                      Schema::objetStrict({requis("module", Schema::enumeration({"pv-champ", "pv-autonome"})),
                                           requis("saisie", Schema::objetLibre())}),
                      [](const json& args, Services& services) -> json {
                          if (args["module"] == "pv-champ") {
                              const auto saisie = saisieChamp(args);
                              return pv::versJson(pv::evaluerPvChamp(saisie), saisie);
                          }
                          const auto saisie = saisieAutonome(args);
                          auto r = pv::versJson(pv::evaluerPvAutonome(saisie), saisie);
                          // Comparée à celle d'une simulation, elle dit si celle-ci est périmée.
                          r["empreinteSimulation"] = pv::empreinteSimulation(saisie);
                          r["simulationEnCours"] = services.simulationsPvAutonome.enCours();
                          return r;
                      });

    // Simulation heure par heure sur les années réelles du site ; répond quand
    // elle est finie, refusée ou annulée (une nouvelle demande annule la
    // précédente).
    table.enregistrer("pv.simuler", Schema::objetStrict({requis("saisie", Schema::objetLibre())}),
                      [](const json& args, Services& services) -> json {
                          return services.simulationsPvAutonome.lancer(saisieAutonome(args));
                      });
    table.enregistrer("pv.annulerSimulation", sansArguments(), [](const json&, Services& services) -> json {
        services.simulationsPvAutonome.annuler();
        return nullptr;
    });
}

}  // namespace merivo
