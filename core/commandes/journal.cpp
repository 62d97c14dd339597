#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/journal.h"

namespace merivo {

namespace {

json listeJournal(const Journal& journal) {
    json liste = json::array();
    for (const auto& e : journal.lire()) liste.push_back(json(versJson(e)));
    return liste;
}

// Entrée venue de la vue (échec de fermeture de la fenêtre, par exemple) :
// seuls les niveaux et les sources du journal sont admis, et les textes sont
// gardés tels quels, la vue les affichant comme du texte.
Schema argumentsAjout() {
    using namespace champs;
    return Schema::objetStrict({
        requis("niveau", Schema::enumeration({"info", "succes", "avertissement", "erreur"})),
        requis("source", Schema::enumeration({"Application", "Partage", "Étude", "Rapport"})),
        requis("message", Schema::texteNonVide()),
        facultatif("detail", Schema::texte().ouNull()),
    });
}

json ajouterDepuisVue(const json& args, Services& services) {
    std::optional<std::string> detail;
    if (args.contains("detail") && !args["detail"].is_null()) detail = args["detail"].get<std::string>();
    return versJson(services.journal.ajouter(*niveauDepuisTexte(args["niveau"].get<std::string>()),
                                             args["source"].get<std::string>(), args["message"].get<std::string>(),
                                             std::move(detail)));
}

}  // namespace

void enregistrerCommandesJournal(TableCommandes& table, Services&) {
    table.enregistrer("journal.lire", sansArguments(), [](const json&, Services& s) { return listeJournal(s.journal); });
    table.enregistrer("journal.ajouter", argumentsAjout(), ajouterDepuisVue);
    table.enregistrer("journal.vider", sansArguments(), [](const json&, Services& s) {
        s.journal.vider();
        return json(nullptr);
    });
}

}  // namespace merivo
