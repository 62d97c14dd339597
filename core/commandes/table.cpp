#include "commandes/table.h"

#include <algorithm>
#include <exception>

#include "commun/erreur_fichier.h"
#include "commandes/services.h"
#include "commun/erreurs.h"
#include "commun/json_borne.h"
#include "connexion/memoire_protegee.h"
#include "texte/format_fr.h"

namespace merivo {

// Sans cela, un mot de passe resterait lisible dans le tas bien après le
// verrouillage du coffre.
void effacerTextes(ojson& valeur) {
    if (valeur.is_string()) {
        auto& t = valeur.get_ref<std::string&>();
        effacerMemoire(t.data(), t.size());
    } else if (valeur.is_structured()) {
        for (auto& v : valeur) effacerTextes(v);
    }
}

ojson enveloppeErreur(const std::string& type, const std::string& code, const std::string& message) {
    ojson e{{"type", type}, {"message", message}};
    if (!code.empty()) e["code"] = code;
    return ojson{{"erreur", e}};
}

Schema sansArguments() { return Schema::objetStrict({}); }

void TableCommandes::enregistrer(DefinitionCommande definition) {
    auto nom = definition.nom;
    commandes_.insert_or_assign(std::move(nom), std::move(definition));
}

void TableCommandes::enregistrer(std::string nom, Schema args, Gestionnaire gestionnaire) {
    enregistrer(DefinitionCommande{nom, std::move(args), std::move(gestionnaire)});
}

std::variant<TableCommandes::Appel, ojson> TableCommandes::preparer(const std::string& texteRequete,
                                                                   const ContexteAppel& contexte) const {
    if (contexte.origine != origineApplication)
        return enveloppeErreur("ErreurAcces", "ORIGINE_REFUSEE", "Appel refusé : origine non autorisée.");
    // Aucune requête de la vue n'a besoin d'une imbrication profonde.
    if (!imbricationJsonBornee(texteRequete, 64))
        return enveloppeErreur("ErreurAcces", "REQUETE_MALFORMEE", "Requête malformée.");
    ojson requete = ojson::parse(texteRequete, nullptr, false);
    if (requete.is_discarded() || !requete.is_object() || !requete.contains("commande") ||
        !requete["commande"].is_string())
        return enveloppeErreur("ErreurAcces", "REQUETE_MALFORMEE", "Requête malformée.");
    const auto nom = requete["commande"].get<std::string>();
    auto it = commandes_.find(nom);
    if (it == commandes_.end())
        return enveloppeErreur("ErreurAcces", "COMMANDE_INCONNUE", "Commande inconnue : " + nom + ".");
    const auto& definition = it->second;
    const auto& fenetres = definition.fenetres;
    if (std::find(fenetres.begin(), fenetres.end(), contexte.fenetre) == fenetres.end())
        return enveloppeErreur("ErreurAcces", "COMMANDE_NON_AUTORISEE",
                               "Commande non autorisée pour cette fenêtre : " + nom + ".");
    ojson brut = ojson::object();
    if (auto a = requete.find("args"); a != requete.end() && !a->is_null()) brut = std::move(*a);
    try {
        definition.args.controler(brut, "args");
        return Appel{&definition, std::move(brut)};
    } catch (const JsonNonConforme& e) {
        if (definition.argumentsSecrets) effacerTextes(brut);
        auto env = enveloppeErreur("ErreurEntree", "ARGUMENTS_INVALIDES",
                                   "Arguments invalides pour « " + nom + " » : " + e.chemin() + ", " + e.attendu() + ".");
        env["erreur"]["chemin"] = e.chemin();
        return env;
    }
}

ojson TableCommandes::executer(Appel& appel, Services& services) const {
    struct Effacement {
        Appel& appel;
        ~Effacement() {
            if (appel.definition->argumentsSecrets) effacerTextes(appel.args);
        }
    } effacement{appel};
    try {
        return ojson{{"ok", appel.definition->gestionnaire(appel.args, services)}};
    } catch (const ErreurMinireseau& e) {
        // Un refus du moteur s'affiche dans ses propres mots, les seuls points
        // décimaux changés en virgules, à l'étape qui le montre.
        return enveloppeErreur(e.type(), e.code(), virguleDecimale(e.what()));
    } catch (const ErreurDomaine& e) {
        auto env = enveloppeErreur(e.type(), e.code(), e.what());
        for (auto& [cle, valeur] : e.details().items()) env["erreur"][cle] = valeur;
        return env;
    } catch (const std::system_error& e) {
        // Un échec du disque (plein, en lecture seule, nom trop long) n'est pas
        // une faute du programme : la phrase française dit le fichier et la
        // cause, comme toute erreur ordinaire.
        if (auto phrase = phraseErreurSysteme(e)) return enveloppeErreur("Error", "", *phrase);
        return enveloppeErreur("ErreurInterne", "FAUTE_INTERNE",
                               "Erreur interne du programme pendant « " + appel.definition->nom + " » : " + e.what());
    } catch (const std::exception& e) {
        // Un gestionnaire ne lit que des arguments contrôlés : ce qui arrive
        // ici est un défaut du programme, pas une faute de l'utilisateur.
        return enveloppeErreur("ErreurInterne", "FAUTE_INTERNE",
                               "Erreur interne du programme pendant « " + appel.definition->nom + " » : " + e.what());
    }
}

ojson TableCommandes::appeler(const std::string& texteRequete, const ContexteAppel& contexte,
                             Services& services) const {
    auto prepare = preparer(texteRequete, contexte);
    if (auto* refus = std::get_if<ojson>(&prepare)) return *refus;
    return executer(std::get<Appel>(prepare), services);
}

std::vector<std::string> TableCommandes::noms() const {
    std::vector<std::string> r;
    for (auto& [nom, _] : commandes_) r.push_back(nom);
    return r;
}

const DefinitionCommande* TableCommandes::definition(std::string_view nom) const {
    auto it = commandes_.find(nom);
    return it == commandes_.end() ? nullptr : &it->second;
}

}  // namespace merivo
