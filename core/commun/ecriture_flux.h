#pragma once
// Écriture atomique d'un fichier produit par morceaux : un fichier d'étude de
// 30 Mo passe du document au disque sans exister entier en mémoire. Mêmes
// garanties que ecrireFichierAtomique (fichiers.h) : fichier temporaire du
// même dossier, fsync, renommage, fsync du dossier ; un arrêt à n'importe
// quel moment laisse l'ancien fichier ou le nouveau, complet.
#include <filesystem>
#include <functional>
#include <string_view>

namespace merivo {

using ProducteurTexte = std::function<void(const std::function<void(std::string_view)>& ecrire)>;

// `produire` reçoit la fonction qui ajoute un morceau au fichier. Une
// exception du producteur ou du disque supprime le temporaire et laisse le
// fichier d'origine intact ; les erreurs du disque sont des std::system_error.
void ecrireFichierAtomiqueParFlux(const std::filesystem::path& chemin, const ProducteurTexte& produire,
                                  unsigned mode = 0644);

}  // namespace merivo
