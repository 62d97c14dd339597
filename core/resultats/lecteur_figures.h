#pragma once
// Le lecteur des figures et des panneaux de la ressource d'un site : la vue
// désigne une figure par une source (le plus souvent reçue telle quelle d'une
// projection) et la largeur de son bloc ; le lecteur lit ses données à lui
// (capsules, base, verdicts des serveurs, études tenues) et rend le dessin.
//
// Sources : {type: "climatologie" | "moisHeure", poignee}
//           {type: "barresRessource", pcode, calee} ou {type: "barresRessource", valeurs}
//           {type: "schemaCouverture", latitudeDeg, longitudeDeg, cellules, celluleSite?}
//             tout ce que le schéma dessine y est : rien n'est demandé aux serveurs.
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
    std::optional<std::vector<double>> valeurs;
    std::vector<figures::CelluleCouverte> cellules;
    std::optional<figures::CelluleSite> celluleSite;
};

// La carte de ressource demandée : d'une sous-préfecture {pcode, calee}, ou
// d'un point {latitudeDeg, longitudeDeg} avec ce que l'écran en tient (les
// douze valeurs de sa ressource, la couverture de son verdict), et sur les
// deux routes le mode de l'étude et les états de son fichier de ressource
// (établissement en cours, erreur). Une sous-préfecture sans mode prend
// celui de sa case de calage. La carte s'écrit de ces seules données, sans
// rien demander aux serveurs.
struct DemandeResumeRessource {
    std::optional<std::string> pcode, erreur, mode;
    std::optional<double> latitudeDeg, longitudeDeg;
    std::optional<std::vector<double>> valeurs;
    nlohmann::json couverture;
    bool calee = false, enCours = false, climatologieCorrigee = false, avecDetail = false;
};

class LecteurFigures {
public:
    LecteurFigures(RouteServeur& route, CacheCapsules& capsules, EtudesTenues& etudes)
        : route_(route), capsules_(capsules), etudes_(etudes) {}

    // `largeur` 0 : la largeur de départ du kit, celle des rapports.
    figures::Figure dessiner(const SourceFigure& source, double largeur);
    nlohmann::ordered_json resumeRessource(const DemandeResumeRessource& demande);
    nlohmann::ordered_json inspecteurClimatologie(const std::string& poignee);

private:
    // Les deux routes d'une capsule : poignée de la base ou point servi.
    nlohmann::json resume(const std::string& poignee);
    figures::Figure dessinerPv(const std::string& nom, double largeur);

    RouteServeur& route_;
    CacheCapsules& capsules_;
    EtudesTenues& etudes_;
};

}  // namespace merivo
