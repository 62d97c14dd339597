#pragma once
// Ce dont les études tenues par le cœur ont besoin hors d'elles-mêmes : le
// suivi des modifications, la voie des événements vers la vue, la route des
// serveurs pour un point libre et l'édition courante du serveur de données.
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "etudes/suivi_modifications.h"

namespace merivo {

class RouteServeur;
class CacheCapsules;
struct ResultatRange;
struct EtudeMinireseau;

struct ContexteEtudes {
    SuiviModifications& suivi;
    // Appelée hors de tout verrou, depuis n'importe quel fil.
    std::function<void(const std::string& nom, const nlohmann::json& donnees)> emettre;
    // Absente (essais) : un point libre ne se résout pas, avec un message clair.
    RouteServeur* routeServeur = nullptr;
    // Capsules des sous-préfectures de l'exécution.
    CacheCapsules& capsules;
    // Identifiant de l'édition courante du serveur de données, ou rien ; peut
    // lever (serveur injoignable).
    std::function<std::optional<std::string>()> editionServeur;
    // Les rubriques de la synthèse d'un résultat, déjà écrites. Jointes à
    // l'événement d'un calcul posé : F9 montre toujours la synthèse, qui
    // arrive ainsi avec le résultat au lieu d'être redemandée aussitôt.
    // Appelée sous le verrou de la session : ne lit que ses arguments.
    std::function<nlohmann::json(const ResultatRange&, const EtudeMinireseau&)> syntheseResultat;
    // Délai avant la première reprise d'une lecture échouée aux serveurs
    // (doublé ensuite, etudes/reprises.h). Absent : les reprises se suivent
    // sans attendre.
    std::function<std::chrono::milliseconds()> delaiReprise = {};
};

}  // namespace merivo
