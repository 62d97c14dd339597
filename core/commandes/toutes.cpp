/*
 * Fills the program's command table by handing the same table and the same services to one
 * registration function per domain. Those functions share no state through this code other than
 * these two references. Adding a domain takes two edits here, a declaration and a call.
 */
#include "commandes/services.h"
#include "commandes/table.h"

namespace merivo {

// Declared by hand, so no header ties these lines to their definitions. Each definition must be in
// namespace merivo with this exact parameter list, otherwise the mismatch shows up only at link
// time.
void enregistrerCommandesApplication(TableCommandes&, Services&);
void enregistrerCommandesJournal(TableCommandes&, Services&);
void enregistrerCommandesReference(TableCommandes&, Services&);
void enregistrerCommandesRessource(TableCommandes&, Services&);
void enregistrerCommandesPreferences(TableCommandes&, Services&);
void enregistrerCommandesCoffre(TableCommandes&, Services&);
void enregistrerCommandesConnexion(TableCommandes&, Services&);
void enregistrerCommandesCapsulesPoint(TableCommandes&, Services&);
void enregistrerCommandesPv(TableCommandes&, Services&);
void enregistrerCommandesParcours(TableCommandes&, Services&);
void enregistrerCommandesSuivi(TableCommandes&, Services&);
void enregistrerCommandesFigures(TableCommandes&, Services&);
void enregistrerCommandesRapport(TableCommandes&, Services&);
void enregistrerCommandesEtudes(TableCommandes&, Services&);
void enregistrerCommandesPartage(TableCommandes&, Services&);

// Chaque domaine ajoute sa ligne ici.
void enregistrerToutesLesCommandes(TableCommandes& table, Services& services) {
    // A declaration without its call still links, but that domain's commands are not registered by
    // this function. An exception from one call skips the calls below it.
    enregistrerCommandesApplication(table, services);
    enregistrerCommandesJournal(table, services);
    enregistrerCommandesReference(table, services);
    enregistrerCommandesRessource(table, services);
    enregistrerCommandesPreferences(table, services);
    enregistrerCommandesCoffre(table, services);
    enregistrerCommandesConnexion(table, services);
    enregistrerCommandesCapsulesPoint(table, services);
    enregistrerCommandesPv(table, services);
    enregistrerCommandesParcours(table, services);
    enregistrerCommandesSuivi(table, services);
    enregistrerCommandesFigures(table, services);
    enregistrerCommandesRapport(table, services);
    enregistrerCommandesEtudes(table, services);
    enregistrerCommandesPartage(table, services);
}

}  // namespace merivo
