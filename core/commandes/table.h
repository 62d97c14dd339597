#pragma once
// Le pont entre la vue web et le cœur : une table de commandes nommées
// « domaine.action ». La table est aussi la liste d'autorisation : une
// commande absente, ou appelée par une autre fenêtre ou une autre origine,
// est refusée avant que quoi que ce soit ne s'exécute.
//
// Enregistrer une commande :
//
//     table.enregistrer("ressource.capsuleSousPrefecture",
//                       Schema::objetStrict({champs::requis("pcode", Schema::texteNonVide()),
//                                            champs::requis("mode", Schema::enumeration({"cale", "brut"}))}),
//                       [](const ojson& args, Services& s) {
//                           return ... args["pcode"].get<std::string>() ...;
//                       });
//
// - Le schéma décrit `args` (voir commun/schema.h) ; la table le contrôle
//   avant le gestionnaire. Une forme fausse est refusée avec le code
//   ARGUMENTS_INVALIDES et le membre `chemin` (« args.mode ») sans que le
//   gestionnaire tourne. Des `args` absents ou null valent {}.
// - Le gestionnaire reçoit la valeur contrôlée (les membres d'un objet non
//   strict que le schéma ne cite pas sont abandonnés) et la lit sans la
//   vérifier à nouveau. Un document profond (saisie d'une étude, entrée du
//   moteur) est déclaré `objetLibre` et lu par son lecteur, qui porte aussi
//   le chemin du membre fautif.
// - `sansArguments()` pour une commande qui n'en prend aucun.
// - Une commande dont les arguments portent un secret (mot de passe, clé)
//   le déclare avec `argumentsSecrets` : la table efface ses copies des
//   arguments une fois la commande exécutée.
// - Le gestionnaire lève une ErreurDomaine pour refuser ; elle devient
//   l'enveloppe {erreur: {type, code, message, …détails}}. Toute autre
//   exception est une faute interne (ErreurInterne, FAUTE_INTERNE).
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "commun/json.h"
#include "commun/schema.h"

namespace merivo {

struct Services;

struct ContexteAppel {
    std::string fenetre;  // étiquette de la fenêtre appelante ("main")
    std::string origine;  // origine de la page appelante
};

using Gestionnaire = std::function<ojson(const ojson& args, Services& services)>;

struct DefinitionCommande {
    std::string nom;
    Schema args;
    Gestionnaire gestionnaire;
    std::vector<std::string> fenetres{"main"};
    // Arguments, et réponse le cas échéant, portant un mot de passe ou une clé.
    bool argumentsSecrets = false;
};

// Forme des arguments d'une commande qui n'en prend aucun.
Schema sansArguments();

// Origine des pages servies par le programme lui-même.
inline constexpr const char* origineApplication = "merivo://app";

class TableCommandes {
public:
    void enregistrer(DefinitionCommande definition);
    void enregistrer(std::string nom, Schema args, Gestionnaire gestionnaire);

    // Une requête décodée, autorisée et dont les arguments ont la forme
    // déclarée, prête à s'exécuter sur un fil de travail.
    struct Appel {
        const DefinitionCommande* definition;
        ojson args;
    };
    // Décode et contrôle une requête {commande, args} ; en cas de refus, rend
    // l'enveloppe d'erreur à renvoyer telle quelle.
    std::variant<Appel, ojson> preparer(const std::string& texteRequete, const ContexteAppel& contexte) const;
    // Exécute un appel préparé ; rend {ok: valeur} ou {erreur: {type, code, message, …}}.
    // Les arguments d'une commande à secrets sont effacés ensuite.
    ojson executer(Appel& appel, Services& services) const;
    // Les deux à la suite (tests, appels synchrones).
    ojson appeler(const std::string& texteRequete, const ContexteAppel& contexte, Services& services) const;

    std::vector<std::string> noms() const;
    const DefinitionCommande* definition(std::string_view nom) const;

private:
    std::map<std::string, DefinitionCommande, std::less<>> commandes_;
};

ojson enveloppeErreur(const std::string& type, const std::string& code, const std::string& message);

// Efface chaque texte d'une valeur (arguments ou réponse d'une commande à
// secrets) avant que sa mémoire ne soit rendue.
void effacerTextes(ojson& valeur);

// Toutes les commandes du programme.
void enregistrerToutesLesCommandes(TableCommandes& table, Services& services);

}  // namespace merivo
