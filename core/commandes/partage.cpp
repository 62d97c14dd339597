// Commandes du partage : l'état que l'avis lit, l'avis lu, l'aperçu d'une
// fiche (bâtie par le cœur, jamais par la vue) et la mise en file qui suit un
// enregistrement réussi depuis une page.
#include <chrono>

#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "partage/apercus.h"
#include "partage/etudes_tenues.h"
#include "resultats/vues.h"

namespace merivo {

namespace {

Schema argumentsModule() {
    return Schema::objetStrict(
        {champs::requis("module", Schema::enumeration({"minireseau", "pv-autonome", "pv-champ"}))});
}

}  // namespace

void enregistrerCommandesPartage(TableCommandes& table, Services&) {
    table.enregistrer("partage.etat", sansArguments(), [](const ojson&, Services& s) { return s.partage.etat(); });
    table.enregistrer("partage.lireAvis", sansArguments(), [](const ojson&, Services& s) {
        s.partage.lireAvis();
        return s.partage.etat();
    });
    // {demande, confidentielle, rubriques} : ce que le prochain enregistrement
    // mettrait en file, et ce que l'aperçu en montre, déjà écrit.
    table.enregistrer("partage.apercu", argumentsModule(), [](const ojson& args, Services& s) -> ojson {
        const auto module = args["module"].get<std::string>();
        auto p = partageEtudeTenue(s.etudes, module, std::chrono::system_clock::now());
        if (!p) throw ErreurSimple("AUCUNE_ETUDE", "Aucune étude ouverte dans ce module.");
        return ojson{{"demande", versJson(p->demande)},
                    {"confidentielle", p->confidentielle},
                    {"rubriques", resultats::versJson(apercuPartage(p->demande))}};
    });
    table.enregistrer("partage.mettreEnFile", argumentsModule(), [](const ojson& args, Services& s) {
        partagerApresEnregistrement(s.etudes, s.partage, args["module"].get<std::string>());
        return s.partage.etat();
    });
}

}  // namespace merivo
