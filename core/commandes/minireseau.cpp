// Commandes du moteur du mini-réseau : un calcul par étude à la fois, sur un
// fil de travail, annulable depuis la vue.
#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "minireseau/calcul.h"

namespace merivo {

namespace {

std::string etudeDe(const json& args) {
    if (!args.is_object() || !args.contains("etude") || !args["etude"].is_string())
        throw ErreurSimple("identifiant d'étude attendu");
    return args["etude"].get<std::string>();
}

}  // namespace

void enregistrerCommandesMinireseau(TableCommandes& table, Services&) {
    // {etude, entrees, fichierRessource?} → ResultatRange, {refus} ou {annule: true}.
    table.enregistrer("minireseau.calculer", [](const json& args, Services& services) {
        return json(services.calculs.calculer(etudeDe(args), args));
    });
    // {etude} → {annule: vrai quand un calcul tournait}.
    table.enregistrer("minireseau.annuler", [](const json& args, Services& services) {
        return json{{"annule", services.calculs.annuler(etudeDe(args))}};
    });
}

}  // namespace merivo
