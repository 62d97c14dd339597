#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/journal.h"

namespace merivo {

namespace {

ojson listeJournal(const Journal& journal) {
    ojson liste = ojson::array();
    for (const auto& e : journal.lire()) liste.push_back(ojson(versJson(e)));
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

ojson ajouterDepuisVue(const ojson& args, Services& services) {
    std::optional<std::string> detail;
    if (args.contains("detail") && !args["detail"].is_null()) detail = args["detail"].get<std::string>();
    return versJson(services.journal.ajouter(*niveauDepuisTexte(args["niveau"].get<std::string>()),
                                             args["source"].get<std::string>(), args["message"].get<std::string>(),
                                             std::move(detail)));
}

}  // namespace

void enregistrerCommandesJournal(TableCommandes& table, Services&) {
    table.enregistrer("journal.lire", sansArguments(), [](const ojson&, Services& s) { return listeJournal(s.journal); });
    table.enregistrer("journal.ajouter", argumentsAjout(), ajouterDepuisVue);
    table.enregistrer("journal.vider", sansArguments(), [](const ojson&, Services& s) {
        s.journal.vider();
        return ojson(nullptr);
    });
}

}  // namespace merivo
