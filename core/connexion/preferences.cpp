#include "connexion/preferences.h"

#include <exception>

#include "commun/erreurs.h"
#include "commun/fichiers.h"
#include "commun/json_borne.h"
#include "connexion/adresse.h"

namespace merivo {

using json = nlohmann::json;

Preferences::Preferences(std::filesystem::path dossierDonnees)
    : chemin_(std::move(dossierDonnees) / "preferences.json") {}

void Preferences::charger() {
    if (charge_) return;
    charge_ = true;
    try {
        auto texte = lireFichierTexte(chemin_);
        if (!texte) return;  // premier démarrage : tout vaut son défaut
        auto lu = imbricationJsonBornee(*texte, 64) ? nlohmann::ordered_json::parse(*texte, nullptr, false)
                                                    : nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
        if (lu.is_discarded() || !lu.is_object()) {
            chargement_ = Echec{"le fichier n'est pas un objet JSON"};
            return;
        }
        contenu_ = std::move(lu);
    } catch (const std::exception& e) {
        chargement_ = Echec{e.what()};
    }
}

std::optional<json> Preferences::lire(const std::string& cle) {
    std::lock_guard verrou(verrou_);
    charger();
    if (chargement_.echoue()) return std::nullopt;
    auto it = contenu_.find(cle);
    if (it == contenu_.end() || it->is_null()) return std::nullopt;
    return json(*it);
}

Verification Preferences::verifier(const std::string& cle, const json& valeur) {
    if (cle == clePreferenceTheme) {
        if (valeur.is_null() || valeur == "light" || valeur == "dark" || valeur == "system") return {};
        return Echec{"Thème inconnu : les valeurs admises sont « light », « dark » et « system »."};
    }
    if (cle == clePreferenceDossierEtudes) {
        if (valeur.is_null() || valeur.is_string()) return {};
        return Echec{"Le dossier d'études doit être un chemin."};
    }
    if (cle == clePreferenceUrlSocle) {
        if (valeur.is_null()) return {};
        if (!valeur.is_string()) return Echec{"L'adresse du serveur doit être un texte."};
        return verifierAdresseServeur(valeur.get<std::string>());
    }
    return Echec{"Préférence inconnue : « " + cle + " »."};
}

void Preferences::definir(const std::string& cle, const json& valeur) {
    if (auto v = verifier(cle, valeur); v.echoue()) throw ErreurSimple("PREFERENCE_REFUSEE", v.message());
    std::vector<Ecouteur> ecouteurs;
    {
        std::lock_guard verrou(verrou_);
        charger();
        ecouteurs = ecouteurs_;
    }
    // Les abonnés voient le nouveau choix avant l'écriture, comme la vue le
    // montre aussitôt ; hors verrou, pour qu'un abonné puisse relire.
    for (auto& e : ecouteurs) e(cle, valeur);
    std::lock_guard verrou(verrou_);
    if (chargement_.echoue())
        throw ErreurDonnees("FICHIER_ILLISIBLE", "Les préférences n'ont pas pu être lues (" + chargement_.message() +
                                                     ") ; le fichier est laissé tel quel et le réglage n'est pas "
                                                     "enregistré.");
    auto nouveau = contenu_;
    nouveau[cle] = valeur;
    try {
        std::filesystem::create_directories(chemin_.parent_path());
        ecrireFichierAtomique(chemin_, nouveau.dump(2));
    } catch (const std::exception& e) {
        throw ErreurSimple("PREFERENCES_NON_ENREGISTREES", std::string("Les préférences n'ont pas pu être enregistrées : ") + e.what());
    }
    contenu_ = std::move(nouveau);
}

void Preferences::ecouter(Ecouteur ecouteur) {
    std::lock_guard verrou(verrou_);
    ecouteurs_.push_back(std::move(ecouteur));
}

}  // namespace merivo
