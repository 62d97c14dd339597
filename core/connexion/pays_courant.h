#pragma once
// Le pays courant : clé "paysCourant" du fichier "tavik-quenal-contexte.json"
// du dossier de données, que le programme lit sans jamais l'écrire.
#include <filesystem>
#include <optional>
#include <string>

namespace merivo {

// Le code du pays s'il figure dans la table des pays ; rien sinon, ni quand le
// fichier manque ou ne se lit pas.
std::optional<std::string> lirePaysCourant(const std::filesystem::path& dossierDonnees);

}  // namespace merivo
