// Commandes de la connexion aux serveurs Tavik : configuration montrée à la
// vue, santé et édition du serveur, essai de la clé par le catalogue, format
// d'une clé, rafraîchissement.
#include "commandes/services.h"
#include "commandes/table.h"
#include "connexion/pays_courant.h"
#include "reference/libelles.h"

namespace merivo {

void enregistrerCommandesConnexion(TableCommandes& table, Services&) {
    table.enregistrer("connexion.configuration", sansArguments(),
                      [](const ojson&, Services& s) { return configurationConnexion(s); });
    table.enregistrer("connexion.sante", sansArguments(),
                      [](const ojson&, Services& s) { return s.connexion.clientSocle()->lireSante(); });
    table.enregistrer("connexion.edition", sansArguments(), [](const ojson&, Services& s) -> ojson {
        auto e = s.connexion.clientSocle()->lireEdition();
        return e ? ojson(*e) : ojson(nullptr);
    });
    // L'identifiant de l'édition servie et la date qu'il porte (JJ/MM/AAAA),
    // ou null quand aucune édition n'est publiée.
    table.enregistrer("connexion.identifiantEdition", sansArguments(), [](const ojson&, Services& s) -> ojson {
        auto e = s.connexion.clientSocle()->lireEdition();
        if (!e) return nullptr;
        const auto id = e->at("edition_id").get<std::string>();
        const auto date = dateDepuisEdition(id);
        return ojson{{"identifiant", id}, {"date", date ? ojson(*date) : ojson(nullptr)}};
    });
    // Le test de la clé : lire tout le catalogue des séries. Seul le nombre
    // de séries lues part vers la vue, pas les séries elles-mêmes.
    table.enregistrer("connexion.catalogue", sansArguments(), [](const ojson&, Services& s) {
        return ojson{{"series", s.connexion.clientSocle()->listerSeries().size()}};
    });
    DefinitionCommande formatCle{"connexion.formatCle", Schema::objetStrict({champs::requis("cle", Schema::texte())}),
                                 [](const ojson& args, Services&) {
                                     return verifierFormatCleAcces(args["cle"].get_ref<const std::string&>());
                                 }};
    formatCle.argumentsSecrets = true;
    table.enregistrer(std::move(formatCle));
    // L'entrée « Actualiser » du menu : tout ce que le cœur garde des serveurs
    // est oublié, et la vue invalide ses requêtes à l'événement.
    table.enregistrer("connexion.rafraichir", sansArguments(), [](const ojson&, Services& s) -> ojson {
        s.routeServeur.invalider();
        s.evenements.emettre("connexion.changement", configurationConnexion(s));
        return nullptr;
    });
    table.enregistrer("connexion.paysCourant", sansArguments(), [](const ojson&, Services& s) {
        auto code = lirePaysCourant(s.confinement.dossierDonnees());
        return ojson{{"paysCourant", code ? ojson(*code) : ojson(nullptr)}, {"nom", code ? ojson(nomPays(*code)) : ojson(nullptr)}};
    });
}

}  // namespace merivo
