#pragma once
// Du côté des études tenues par le cœur : la demande de partage d'une étude
// telle qu'elle est à cet instant, et ce que l'enregistrement réussi d'une
// étude depuis sa page doit faire ensuite (la mettre en file, ou demander son
// retrait quand elle est confidentielle). Un enregistrement fait par la garde
// de fermeture ne partage rien : il n'appelle pas cette accroche.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "partage/fiches.h"

namespace merivo {

class EtudesTenues;
class ServicePartage;

struct PartageEtudeTenue {
    std::string uid;
    bool confidentielle = false;
    DemandePartage demande;  // bâtie même pour une étude confidentielle (l'aperçu la tait)
};

// `module` : "minireseau", "pv-autonome" ou "pv-champ". Rien quand l'étude
// n'a pas encore d'identité de partage.
std::optional<PartageEtudeTenue> partageEtudeTenue(EtudesTenues& etudes, std::string_view module,
                                                   std::chrono::system_clock::time_point maintenant);

// À appeler après chaque enregistrement réussi depuis la page d'une étude.
void partagerApresEnregistrement(EtudesTenues& etudes, ServicePartage& partage, std::string_view module);

}  // namespace merivo
