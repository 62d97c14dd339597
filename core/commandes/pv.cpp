// Commandes du pont des deux études PV : évaluer un document, lancer et
// annuler la simulation heure par heure de l'installation autonome.
#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "pv/evaluation.h"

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
    table.enregistrer("pv.evaluer", [](const json& args, Services&) -> json {
        if (moduleDe(args) == "pv-champ") {
            const auto saisie = pv::saisiePvChampDepuisJson(saisieDe(args));
            return pv::versJson(pv::evaluerPvChamp(saisie), saisie);
        }
        const auto saisie = pv::saisiePvAutonomeDepuisJson(saisieDe(args));
        return pv::versJson(pv::evaluerPvAutonome(saisie), saisie);
    });
}

}  // namespace merivo
