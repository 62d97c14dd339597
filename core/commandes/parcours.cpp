// Commandes de l'étude de mini-réseau tenue par le cœur : la vue lit des
// projections et envoie des intentions ; le protocole est décrit dans
// etudes/etudes.h.
#include "commandes/services.h"
#include "commandes/table.h"
#include "commandes/arguments_etudes.h"

namespace merivo {

void enregistrerCommandesParcours(TableCommandes& table, Services&) {
    table.enregistrer("parcours.etat", [](const json&, Services& s) { return s.etudes.minireseau().etat(); });
    table.enregistrer("parcours.modifier", [](const json& args, Services& s) {
        return s.etudes.minireseau().modifier(texteRequis(args, "chemin"), valeurFacultative(args));
    });
    table.enregistrer("parcours.intention", [](const json& args, Services& s) {
        return s.etudes.minireseau().intention(texteRequis(args, "nom"), argumentsIntention(args));
    });
    table.enregistrer("parcours.nouvelle", [](const json&, Services& s) { return s.etudes.minireseau().nouvelle(); });
    table.enregistrer("parcours.calculer", [](const json&, Services& s) { return s.etudes.minireseau().calculer(); });
    table.enregistrer("parcours.annuler", [](const json&, Services& s) { return s.etudes.minireseau().annuler(); });
    table.enregistrer("parcours.resultat", [](const json&, Services& s) { return s.etudes.minireseau().resultat(); });
}

// Suivi des modifications : le fil d'Ariane (« non enregistrée ») et le
// compteur d'écran qui fait reconstruire une page.
void enregistrerCommandesSuivi(TableCommandes& table, Services& services) {
    auto prevenir = [&services] { services.evenements.emettre("suivi.changement", etatSuivi(services.suivi)); };
    services.suivi.ecouterEmpreintes(prevenir);
    services.suivi.ecouterCompteurs(prevenir);
    table.enregistrer("suivi.etat", [](const json&, Services& s) { return s.etudes.etatSuivi(); });
}

}  // namespace merivo
