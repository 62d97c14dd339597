// Commandes du pont des deux études PV : évaluer un document, lancer et
// annuler la simulation heure par heure de l'installation autonome.
#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "pv/evaluation.h"
#include "pv/session_simulation.h"

namespace merivo {

namespace {

std::string moduleDe(const json& args) {
    auto it = args.find("module");
    if (it == args.end() || !it->is_string() || (*it != "pv-champ" && *it != "pv-autonome"))
        throw ErreurAcces("ARGUMENTS_INVALIDES", "Module PV attendu : \"pv-champ\" ou \"pv-autonome\".");
    return it->get<std::string>();
}

const json& saisieDe(const json& args) {
    auto it = args.find("saisie");
    if (it == args.end()) throw ErreurAcces("ARGUMENTS_INVALIDES", "Document PV attendu (saisie).");
    return *it;
}

}  // namespace

void enregistrerCommandesPv(TableCommandes& table, Services&) {
    // Valeurs en vigueur, conception ou dimensionnement (ou leur refus motivé),
    // bilans et nomenclature d'un document ; le document n'est pas modifié.
    table.enregistrer("pv.evaluer", [](const json& args, Services& services) -> json {
        if (moduleDe(args) == "pv-champ") {
            const auto saisie = pv::saisiePvChampDepuisJson(saisieDe(args));
            return pv::versJson(pv::evaluerPvChamp(saisie), saisie);
        }
        const auto saisie = pv::saisiePvAutonomeDepuisJson(saisieDe(args));
        auto r = pv::versJson(pv::evaluerPvAutonome(saisie), saisie);
        // Comparée à celle d'une simulation, elle dit si celle-ci est périmée.
        r["empreinteSimulation"] = pv::empreinteSimulation(saisie);
        r["simulationEnCours"] = services.simulationsPvAutonome.enCours();
        return r;
    });

    // Simulation heure par heure sur les années réelles du site ; répond quand
    // elle est finie, refusée ou annulée (une nouvelle demande annule la
    // précédente).
    table.enregistrer("pv.simuler", [](const json& args, Services& services) -> json {
        const auto saisie = pv::saisiePvAutonomeDepuisJson(saisieDe(args));
        return services.simulationsPvAutonome.lancer(saisie);
    });
    table.enregistrer("pv.annulerSimulation", [](const json&, Services& services) -> json {
        services.simulationsPvAutonome.annuler();
        return nullptr;
    });
}

}  // namespace merivo
