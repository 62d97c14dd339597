#include "commandes/table.h"

#include <algorithm>
#include <exception>

#include "commun/erreurs.h"
#include "commun/json_borne.h"

namespace merivo {

json enveloppeErreur(const std::string& type, const std::string& code, const std::string& message) {
    json e{{"type", type}, {"message", message}};
    if (!code.empty()) e["code"] = code;
    return json{{"erreur", e}};
}

void TableCommandes::enregistrer(DefinitionCommande definition) {
    auto nom = definition.nom;
    commandes_[nom] = std::move(definition);
}

void TableCommandes::enregistrer(std::string nom, Gestionnaire gestionnaire) {
    enregistrer(DefinitionCommande{nom, std::move(gestionnaire)});
}

std::variant<TableCommandes::Appel, json> TableCommandes::preparer(const std::string& texteRequete,
                                                                   const ContexteAppel& contexte) const {
    if (contexte.origine != origineApplication)
        return enveloppeErreur("ErreurAcces", "ORIGINE_REFUSEE", "Appel refusé : origine non autorisée.");
    // Aucune requête de la vue n'a besoin d'une imbrication profonde.
    if (!imbricationJsonBornee(texteRequete, 64))
        return enveloppeErreur("ErreurAcces", "REQUETE_MALFORMEE", "Requête malformée.");
    json requete = json::parse(texteRequete, nullptr, false);
    if (requete.is_discarded() || !requete.is_object() || !requete.contains("commande") ||
        !requete["commande"].is_string())
        return enveloppeErreur("ErreurAcces", "REQUETE_MALFORMEE", "Requête malformée.");
    const auto nom = requete["commande"].get<std::string>();
    auto it = commandes_.find(nom);
    if (it == commandes_.end())
        return enveloppeErreur("ErreurAcces", "COMMANDE_INCONNUE", "Commande inconnue : " + nom + ".");
    const auto& fenetres = it->second.fenetres;
    if (std::find(fenetres.begin(), fenetres.end(), contexte.fenetre) == fenetres.end())
        return enveloppeErreur("ErreurAcces", "COMMANDE_NON_AUTORISEE",
                               "Commande non autorisée pour cette fenêtre : " + nom + ".");
    json args = requete.contains("args") ? requete["args"] : json::object();
    if (args.is_null()) args = json::object();
    return Appel{&it->second, std::move(args)};
}

json TableCommandes::executer(const Appel& appel, Services& services) const {
    try {
        return json{{"ok", appel.definition->gestionnaire(appel.args, services)}};
    } catch (const ErreurDomaine& e) {
        auto env = enveloppeErreur(e.type(), e.code(), e.what());
        for (auto& [cle, valeur] : e.details().items()) env["erreur"][cle] = valeur;
        return env;
    } catch (const json::exception&) {
        return enveloppeErreur("ErreurAcces", "ARGUMENTS_INVALIDES",
                               "Arguments invalides pour " + appel.definition->nom + ".");
    } catch (const std::exception& e) {
        return enveloppeErreur("Error", "", e.what());
    }
}

json TableCommandes::appeler(const std::string& texteRequete, const ContexteAppel& contexte,
                             Services& services) const {
    auto prepare = preparer(texteRequete, contexte);
    if (auto* refus = std::get_if<json>(&prepare)) return *refus;
    return executer(std::get<Appel>(prepare), services);
}

std::vector<std::string> TableCommandes::noms() const {
    std::vector<std::string> r;
    for (auto& [nom, _] : commandes_) r.push_back(nom);
    return r;
}

}  // namespace merivo
