#pragma once
// Le lecteur des figures et des panneaux de la ressource d'un site : la vue
// désigne une figure par une source (le plus souvent reçue telle quelle d'une
// projection) et la largeur de son bloc ; le lecteur lit ses données à lui
// (capsules, base, verdicts des serveurs, études tenues) et rend le dessin.
//
// Sources : {type: "climatologie" | "moisHeure", poignee}
//           {type: "barresRessource", pcode, calee} ou {type: "barresRessource", poignee}
//           {type: "schemaCouverture", latitudeDeg, longitudeDeg}
//           {type: "resultat", nom, marques?}  une figure du dernier résultat
//           du mini-réseau, telle que la nomment les vues de résultats
//           (resultats/vues.h).
//           {type: "pv", nom: "mois"|"annees"|"carte"|"semaine"|"champMois"}
//             figures des études PV tenues, lues sur l'étude du moment.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "connexion/route_serveur.h"
#include "etudes/etudes.h"
#include "figures/ressource.h"
#include "ressource/capsule.h"

namespace merivo {

struct SourceFigure {
    std::string type;
    std::optional<std::string> poignee, pcode, nom;
    std::optional<bool> calee, marques;
    std::optional<double> latitudeDeg, longitudeDeg;
};

struct FigureDecrite {
    figures::Figure figure;
    std::string nomFichier;  // proposé à l'export
};

// La carte de ressource demandée : d'une sous-préfecture {pcode, calee}, ou
// d'un point servi {poignee?, latitudeDeg, longitudeDeg}, avec les états que
// la vue connaît (lecture en cours, erreur).
struct DemandeCarteRessource {
    std::optional<std::string> pcode, poignee, erreur;
    std::optional<double> latitudeDeg, longitudeDeg;
    bool calee = false, enCours = false, climatologieCorrigee = false, avecDetail = false;
};

class LecteurFigures {
public:
    LecteurFigures(RouteServeur& route, CacheCapsules& capsules, EtudesTenues& etudes)
        : route_(route), capsules_(capsules), etudes_(etudes) {}

    // `largeur` 0 : la largeur d'export.
    FigureDecrite dessiner(const SourceFigure& source, double largeur);
    nlohmann::ordered_json carte(const DemandeCarteRessource& demande);
    nlohmann::ordered_json inspecteur(const std::string& poignee);
    // Couverture du calage d'un point posé ; le domaine et les réserves sont
    // demandés même en brut, et leur absence n'empêche pas la fiche.
    nlohmann::ordered_json couverture(double latitudeDeg, double longitudeDeg);

private:
    // Les deux routes d'une capsule : poignée de la base ou point servi.
    nlohmann::json resume(const std::string& poignee);
    FigureDecrite dessinerPv(const std::string& nom, double largeur);
    std::vector<figures::CelluleCouverte> cellulesDomaine(const nlohmann::json& verdict);

    RouteServeur& route_;
    CacheCapsules& capsules_;
    EtudesTenues& etudes_;
};

}  // namespace merivo
