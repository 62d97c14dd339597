#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "ressource/capsule.h"

namespace merivo {

namespace {

std::string texteArgument(const json& args, const char* nom) {
    if (!args.is_object()) return {};
    const auto it = args.find(nom);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void enregistrerCommandesRessource(TableCommandes& table, Services&) {
    // Capsule d'une sous-préfecture de la base : la vue reçoit une poignée et
    // le résumé qu'elle affiche ; le texte (8 Mo) reste dans le cœur.
    table.enregistrer("ressource.capsuleSousPrefecture", [](const json& args, Services&) {
        const auto pcode = texteArgument(args, "pcode");
        if (pcode.empty()) throw ErreurSimple("sous-préfecture absente");
        const auto mode = texteArgument(args, "mode");
        if (mode != "cale" && mode != "brut") throw ErreurSimple("mode de calage inconnu : " + mode);
        auto capsule = cacheCapsules().capsuleSousPrefecture(pcode, mode == "cale");
        return json{{"poignee", std::move(capsule.poignee)}, {"resume", std::move(capsule.resume)}};
    });
    table.enregistrer("ressource.verdictSousPrefecture", [](const json& args, Services&) {
        const auto pcode = texteArgument(args, "pcode");
        if (pcode.empty()) throw ErreurSimple("sous-préfecture absente");
        return *cacheCapsules().verdictSousPrefecture(pcode);
    });
}

}  // namespace merivo
