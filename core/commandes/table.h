#pragma once
// Le pont entre la vue web et le cœur : une table de commandes nommées
// « domaine.action ». La table est aussi la liste d'autorisation : une
// commande absente, ou appelée par une autre fenêtre ou une autre origine,
// est refusée avant que quoi que ce soit ne s'exécute.
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <string>
#include <vector>

namespace merivo {

struct Services;

// Ordonné : l'ordre des membres choisi par le cœur (saisons, maillons…) est
// celui que la vue parcourt.
using json = nlohmann::ordered_json;

struct ContexteAppel {
    std::string fenetre;  // étiquette de la fenêtre appelante ("main")
    std::string origine;  // origine de la page appelante
};

using Gestionnaire = std::function<json(const json& args, Services& services)>;

struct DefinitionCommande {
    std::string nom;
    Gestionnaire gestionnaire;
    std::vector<std::string> fenetres{"main"};
};

// Origine des pages servies par le programme lui-même.
inline constexpr const char* origineApplication = "merivo://app";

class TableCommandes {
public:
    void enregistrer(DefinitionCommande definition);
    void enregistrer(std::string nom, Gestionnaire gestionnaire);

    // Une requête décodée et autorisée, prête à s'exécuter sur un fil de travail.
    struct Appel {
        const DefinitionCommande* definition;
        json args;
    };
    // Décode et contrôle une requête {commande, args} ; en cas de refus, rend
    // l'enveloppe d'erreur à renvoyer telle quelle.
    std::variant<Appel, json> preparer(const std::string& texteRequete, const ContexteAppel& contexte) const;
    // Exécute un appel préparé ; rend {ok: valeur} ou {erreur: {type, code, message, …}}.
    json executer(const Appel& appel, Services& services) const;
    // Les deux à la suite (tests, appels synchrones).
    json appeler(const std::string& texteRequete, const ContexteAppel& contexte, Services& services) const;

    std::vector<std::string> noms() const;

private:
    std::map<std::string, DefinitionCommande, std::less<>> commandes_;
};

json enveloppeErreur(const std::string& type, const std::string& code, const std::string& message);

// Toutes les commandes du programme.
void enregistrerToutesLesCommandes(TableCommandes& table, Services& services);

}  // namespace merivo
