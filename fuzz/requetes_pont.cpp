// Requêtes du pont : tout texte que la page peut poster. La table répond
// toujours par une enveloppe sérialisable, et jamais par une faute interne :
// les arguments sont contrôlés avant le gestionnaire, qui ne refuse que par
// des erreurs du domaine.
// Une entrée est une suite de requêtes séparées par "\n=====\n", jouées sur
// le même état (créer le coffre, y écrire, le fermer, le rouvrir…).
#include <variant>

#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "outils_fuzz.h"

namespace {

using merivo::ojson;

// Tout l'état d'une exécution, neuf pour chaque entrée : aucune n'hérite du
// coffre ou des préférences d'une autre.
constexpr const char* adresseFermee = "http://127.0.0.1:9";

struct Banc {
    merivo::Services services{fuzz::dossierJetable()};
    merivo::TableCommandes table;
    Banc() {
        // Clé fixe : l'Argon2 du programme ne laisserait passer qu'une entrée par seconde.
        services.deriverCleCoffre = [](std::string_view, std::span<std::uint8_t, 32> sortie) {
            std::fill(sortie.begin(), sortie.end(), std::uint8_t{0x42});
            return merivo::Verification();
        };
        merivo::enregistrerToutesLesCommandes(table, services);
        // Aucun appel ne sort de la machine : un port local fermé refuse
        // aussitôt, même après une adresse choisie par une requête (cet
        // abonné passe après celui du câblage des services).
        services.connexion.definirUrlSocle(adresseFermee);
        services.connexion.definirUrlCalage(adresseFermee);
        services.preferences.ecouter(
            [this](const std::string&, const nlohmann::json&) { services.connexion.definirUrlSocle(adresseFermee); });
    }
};

void enveloppeValide(const ojson& reponse) {
    const bool ok = reponse.is_object() && reponse.size() == 1 &&
                    (reponse.contains("ok") ||
                     (reponse.contains("erreur") && reponse["erreur"].is_object() &&
                      reponse["erreur"].contains("type") && reponse["erreur"]["type"].is_string() &&
                      reponse["erreur"].contains("message") && reponse["erreur"]["message"].is_string()));
    if (!ok) fuzz::echec("enveloppe mal formée : " + reponse.dump(-1, ' ', false, ojson::error_handler_t::replace));
    try {
        (void)reponse.dump();
    } catch (const ojson::exception& e) {
        fuzz::echec(std::string("réponse non sérialisable : ") + e.what());
    }
}

void jouer(Banc& banc, const std::string& requete) {
    auto prepare = banc.table.preparer(requete, {"main", merivo::origineApplication});
    if (const auto* refus = std::get_if<ojson>(&prepare)) {
        enveloppeValide(*refus);
        return;
    }
    const ojson reponse = banc.table.executer(std::get<merivo::TableCommandes::Appel>(prepare), banc.services);
    enveloppeValide(reponse);
    if (reponse.contains("erreur") && reponse["erreur"]["type"] == "ErreurInterne")
        fuzz::echec(reponse["erreur"]["message"].get<std::string>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    constexpr std::string_view separateur = "\n=====\n";
    constexpr int requetesMax = 16;
    fuzz::viderDossierJetable();
    Banc banc;
    std::string_view reste = fuzz::texte(donnees, taille);
    for (int n = 0; n < requetesMax; ++n) {
        const auto fin = reste.find(separateur);
        jouer(banc, std::string(reste.substr(0, fin)));
        if (fin == std::string_view::npos) break;
        reste.remove_prefix(fin + separateur.size());
    }
    return 0;
}
