// Commandes du coffre et de la connexion aux serveurs Tavik. Aucun secret ne
// sort d'ici, sauf vers le formulaire des paramètres qui les modifie
// (« coffre.jetons.edition »).
#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "connexion/adresse.h"
#include "connexion/erreurs_connexion.h"
#include "connexion/pays_courant.h"

namespace merivo {

namespace {

json etatCoffre(Services& s) {
    return json{{"phase", s.coffre.phase()},
                {"cleAcces", s.coffre.present(enregistrementCleAcces)},
                {"jetonCalage", s.coffre.present(enregistrementJetonCalage)}};
}

std::string texteArgument(const json& args, const char* nom) {
    if (!args.contains(nom) || !args[nom].is_string()) throw ErreurSimple(std::string("Argument « ") + nom + " » manquant.");
    return args[nom].get<std::string>();
}

// Une clé ou un jeton ne porte aucun caractère de contrôle (il partirait
// dans un en-tête HTTP).
std::string jetonArgument(const json& args) {
    auto v = texteArgument(args, "valeur");
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7f) throw ErreurSimple("La clé contient des caractères interdits.");
    return v;
}

std::string urlSocleCourante(Services& s) {
    auto v = s.preferences.lire(clePreferenceUrlSocle);
    if (v && v->is_string() && !v->get<std::string>().empty()) return v->get<std::string>();
    return s.adresses.socleParDefaut;
}

json configuration(Services& s) {
    const auto url = s.connexion.urlSocle().value_or(s.adresses.socleParDefaut);
    return json{{"url", url},
                {"hote", hoteUrl(url)},
                {"urlParDefaut", s.adresses.socleParDefaut},
                {"urlCalage", s.adresses.calage},
                {"hoteCalage", hoteUrl(s.adresses.calage)}};
}

}  // namespace

void enregistrerCommandesCoffre(TableCommandes& table, Services& services) {
    // Câblage de la connexion : adresse choisie (ou celle par défaut), adresse
    // fixe du calage, clés lues dans le coffre à chaque requête.
    services.connexion.definirUrlSocle(urlSocleCourante(services));
    services.connexion.definirUrlCalage(services.adresses.calage);
    services.connexion.definirLecteurBearerToken([&services] { return services.coffre.lire(enregistrementCleAcces); });
    services.connexion.definirLecteurCalageToken([&services] {
        auto jeton = services.coffre.lire(enregistrementJetonCalage);
        return jeton ? jeton : services.coffre.lire(enregistrementCleAcces);
    });
    // Tout changement d'adresse ou de clé invalide les requêtes que la vue garde en cache.
    services.preferences.ecouter([&services](const std::string& cle, const json& valeur) {
        // Un autre dossier d'études invalide aussi tout ce qui touche aux études,
        // dont les capsules, verdicts, domaine et réserves venus des serveurs.
        if (cle == clePreferenceDossierEtudes) {
            services.routeServeur.invalider();
            return;
        }
        if (cle != clePreferenceUrlSocle) return;
        // La même adresse enregistrée à nouveau ne change rien : pas d'invalidation.
        if (!services.connexion.definirUrlSocle(valeur.is_string() && !valeur.get<std::string>().empty()
                                                    ? valeur.get<std::string>()
                                                    : services.adresses.socleParDefaut))
            return;
        services.routeServeur.invalider();
        services.evenements.emettre("connexion.changement", configuration(services));
    });
    services.coffre.ecouter([&services](const std::string& changement) {
        if (changement != "phase" && changement != enregistrementCleAcces && changement != enregistrementJetonCalage)
            return;
        json etat;
        try {
            etat = etatCoffre(services);
        } catch (const ErreurDomaine&) {
            etat = json{{"phase", "init"}, {"cleAcces", false}, {"jetonCalage", false}};
        }
        services.evenements.emettre("coffre.changement", etat);
        services.routeServeur.invalider();
        services.evenements.emettre("connexion.changement", configuration(services));
    });

    table.enregistrer("coffre.etat", [](const json&, Services& s) { return etatCoffre(s); });
    table.enregistrer("coffre.creer", [](const json& args, Services& s) {
        s.coffre.creer(texteArgument(args, "motDePasse"));
        return etatCoffre(s);
    });
    table.enregistrer("coffre.deverrouiller", [](const json& args, Services& s) {
        s.coffre.deverrouiller(texteArgument(args, "motDePasse"));
        return etatCoffre(s);
    });
    table.enregistrer("coffre.verrouiller", [](const json&, Services& s) {
        s.coffre.verrouiller();
        return etatCoffre(s);
    });
    table.enregistrer("coffre.reinitialiser", [](const json&, Services& s) {
        s.coffre.reinitialiser();
        return etatCoffre(s);
    });
    table.enregistrer("coffre.jetons", [](const json&, Services& s) {
        return json{{"cleAcces", s.coffre.present(enregistrementCleAcces)},
                    {"jetonCalage", s.coffre.present(enregistrementJetonCalage)}};
    });
    // Seul le formulaire des paramètres lit les valeurs, pour les modifier.
    table.enregistrer("coffre.jetons.edition", [](const json&, Services& s) {
        auto cle = s.coffre.lire(enregistrementCleAcces);
        auto jeton = s.coffre.lire(enregistrementJetonCalage);
        return json{{"cleAcces", cle ? json(*cle) : json(nullptr)}, {"jetonCalage", jeton ? json(*jeton) : json(nullptr)}};
    });
    table.enregistrer("coffre.cleAcces.definir", [](const json& args, Services& s) -> json {
        s.coffre.ecrire(enregistrementCleAcces, jetonArgument(args));
        return nullptr;
    });
    // Un texte vide efface le jeton dédié : la clé du serveur sert alors au calage.
    table.enregistrer("coffre.jetonCalage.definir", [](const json& args, Services& s) -> json {
        s.coffre.ecrire(enregistrementJetonCalage, jetonArgument(args));
        return nullptr;
    });

    table.enregistrer("connexion.configuration", [](const json&, Services& s) { return configuration(s); });
    table.enregistrer("connexion.sante", [](const json&, Services& s) { return s.connexion.clientSocle()->lireSante(); });
    table.enregistrer("connexion.edition", [](const json&, Services& s) -> json {
        auto e = s.connexion.clientSocle()->lireEdition();
        return e ? json(*e) : json(nullptr);
    });
    table.enregistrer("connexion.formatCle", [](const json& args, Services&) {
        return verifierFormatCleAcces(texteArgument(args, "cle"));
    });
    // L'entrée « Actualiser » du menu : tout ce que le cœur garde des serveurs
    // est oublié, et la vue invalide ses requêtes à l'événement.
    table.enregistrer("connexion.rafraichir", [](const json&, Services& s) -> json {
        s.routeServeur.invalider();
        s.evenements.emettre("connexion.changement", configuration(s));
        return nullptr;
    });
    table.enregistrer("connexion.paysCourant", [](const json&, Services& s) {
        auto code = lirePaysCourant(s.confinement.dossierDonnees());
        return json{{"paysCourant", code ? json(*code) : json(nullptr)}, {"nom", code ? json(nomPays(*code)) : json(nullptr)}};
    });
}

}  // namespace merivo
