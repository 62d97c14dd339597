#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "commun/journal.h"

namespace merivo {

namespace {

json listeJournal(const Journal& journal) {
    json liste = json::array();
    for (const auto& e : journal.lire()) liste.push_back(json(versJson(e)));
    return liste;
}

const char* const sourcesJournal[] = {"Application", "Partage", "Étude", "Rapport"};

// Entrée venue de la vue (échec de fermeture de la fenêtre, par exemple) :
// seuls les niveaux et les sources du journal sont admis, et les textes sont
// gardés tels quels, la vue les affichant comme du texte.
json ajouterDepuisVue(const json& args, Services& services) {
    if (!args.is_object()) throw ErreurSimple("Entrée de journal invalide.");
    const auto niveau = niveauDepuisTexte(args.value("niveau", std::string{}));
    const auto source = args.value("source", std::string{});
    const auto* message = args.contains("message") ? &args["message"] : nullptr;
    bool sourceConnue = false;
    for (const char* s : sourcesJournal) sourceConnue = sourceConnue || source == s;
    if (!niveau || !sourceConnue || !message || !message->is_string() || message->get<std::string>().empty())
        throw ErreurSimple("Entrée de journal invalide.");
    std::optional<std::string> detail;
    if (args.contains("detail") && !args["detail"].is_null()) {
        if (!args["detail"].is_string()) throw ErreurSimple("Entrée de journal invalide.");
        detail = args["detail"].get<std::string>();
    }
    return versJson(services.journal.ajouter(*niveau, source, message->get<std::string>(), std::move(detail)));
}

}  // namespace

void enregistrerCommandesJournal(TableCommandes& table, Services& services) {
    // Chaque changement pousse la liste entière (300 entrées au plus) : la vue
    // n'a pas à la redemander.
    services.journal.abonner([&services] {
        services.evenements.emettre("journal.changement", json{{"entrees", listeJournal(services.journal)}});
    });
    table.enregistrer("journal.lire", [](const json&, Services& s) { return listeJournal(s.journal); });
    table.enregistrer("journal.ajouter", ajouterDepuisVue);
    table.enregistrer("journal.vider", [](const json&, Services& s) {
        s.journal.vider();
        return json(nullptr);
    });
}

}  // namespace merivo
