// Commandes du moteur du mini-réseau : un calcul par étude à la fois, sur un
// fil de travail, annulable depuis la vue.
#include "commandes/services.h"
#include "commandes/table.h"
#include "minireseau/calcul.h"

namespace merivo {

void enregistrerCommandesMinireseau(TableCommandes& table, Services&) {
    using namespace champs;
    // {etude, entrees, fichierRessource?} → ResultatRange, {refus} ou {annule: true}.
    // L'entrée est lue par le lecteur du moteur, qui nomme le membre fautif
    // dans son refus.
    table.enregistrer("minireseau.calculer",
                      Schema::objetStrict({requis("etude", Schema::texteNonVide()),
                                           requis("entrees", Schema::objetLibre()),
                                           facultatif("fichierRessource", Schema::texte().ouNull())}),
                      [](const json& args, Services& services) {
                          return json(services.calculs.calculer(args["etude"].get<std::string>(), args));
                      });
    // {etude} → {annule: vrai quand un calcul tournait}.
    table.enregistrer("minireseau.annuler", Schema::objetStrict({requis("etude", Schema::texteNonVide())}),
                      [](const json& args, Services& services) {
                          return json{{"annule", services.calculs.annuler(args["etude"].get<std::string>())}};
                      });
}

}  // namespace merivo
