// Commandes du coffre. Aucun secret ne sort d'ici, sauf vers le formulaire des
// paramètres qui les modifie (« coffre.jetons.edition »).
#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"

namespace merivo {

namespace {

// Une clé ou un jeton ne porte aucun caractère de contrôle (il partirait
// dans un en-tête HTTP).
const std::string& jetonSansControle(const ojson& args) {
    const auto& v = args["valeur"].get_ref<const std::string&>();
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7f) throw ErreurSimple("CLE_INVALIDE", "La clé contient des caractères interdits.");
    return v;
}

DefinitionCommande commandeSecrete(std::string nom, const char* argument, Gestionnaire gestionnaire) {
    DefinitionCommande d{std::move(nom), Schema::objetStrict({champs::requis(argument, Schema::texte())}),
                         std::move(gestionnaire)};
    d.argumentsSecrets = true;
    return d;
}

}  // namespace

void enregistrerCommandesCoffre(TableCommandes& table, Services&) {
    table.enregistrer("coffre.etat", sansArguments(), [](const ojson&, Services& s) { return etatCoffre(s); });
    table.enregistrer(commandeSecrete("coffre.creer", "motDePasse", [](const ojson& args, Services& s) {
        s.coffre.creer(args["motDePasse"].get_ref<const std::string&>());
        return etatCoffre(s);
    }));
    table.enregistrer(commandeSecrete("coffre.deverrouiller", "motDePasse", [](const ojson& args, Services& s) {
        s.coffre.deverrouiller(args["motDePasse"].get_ref<const std::string&>());
        return etatCoffre(s);
    }));
    table.enregistrer("coffre.verrouiller", sansArguments(), [](const ojson&, Services& s) {
        s.coffre.verrouiller();
        return etatCoffre(s);
    });
    table.enregistrer("coffre.reinitialiser", sansArguments(), [](const ojson&, Services& s) {
        s.coffre.reinitialiser();
        return etatCoffre(s);
    });
    table.enregistrer("coffre.jetons", sansArguments(), [](const ojson&, Services& s) {
        return ojson{{"cleAcces", s.coffre.present(enregistrementCleAcces)},
                    {"jetonCalage", s.coffre.present(enregistrementJetonCalage)}};
    });
    // Seul le formulaire des paramètres lit les valeurs, pour les modifier ;
    // la réponse est effacée par la plateforme une fois remise à la vue.
    DefinitionCommande edition{"coffre.jetons.edition", sansArguments(), [](const ojson&, Services& s) {
                                   const CopieSecrete cle(s.coffre.lire(enregistrementCleAcces));
                                   const CopieSecrete jeton(s.coffre.lire(enregistrementJetonCalage));
                                   return ojson{{"cleAcces", cle.valeur ? ojson(*cle.valeur) : ojson(nullptr)},
                                               {"jetonCalage", jeton.valeur ? ojson(*jeton.valeur) : ojson(nullptr)}};
                               }};
    edition.argumentsSecrets = true;
    table.enregistrer(std::move(edition));
    table.enregistrer(commandeSecrete("coffre.cleAcces.definir", "valeur", [](const ojson& args, Services& s) -> ojson {
        s.coffre.ecrire(enregistrementCleAcces, jetonSansControle(args));
        return nullptr;
    }));
    // Un texte vide efface le jeton dédié : la clé du serveur sert alors au calage.
    table.enregistrer(commandeSecrete("coffre.jetonCalage.definir", "valeur", [](const ojson& args, Services& s) -> ojson {
        s.coffre.ecrire(enregistrementJetonCalage, jetonSansControle(args));
        return nullptr;
    }));
}

}  // namespace merivo
