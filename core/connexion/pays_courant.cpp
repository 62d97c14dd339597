#include "connexion/pays_courant.h"

#include <nlohmann/json.hpp>

#include <exception>

#include "commun/fichiers.h"
#include "connexion/client_tavik.h"

namespace merivo {

std::optional<std::string> lirePaysCourant(const std::filesystem::path& dossierDonnees) {
    try {
        auto texte = lireFichierTexte(dossierDonnees / "tavik-quenal-contexte.json");
        if (!texte || texte->size() > 1024 * 1024) return std::nullopt;
        auto j = nlohmann::json::parse(*texte, nullptr, false);
        if (j.is_discarded() || !j.is_object() || !j.contains("paysCourant")) return std::nullopt;
        return validerCodePays(j["paysCourant"]);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace merivo
