#include "reference/geometrie.h"

#include <nlohmann/json.hpp>

#include "commun/erreurs.h"
#include "donnees/embarquees.h"

namespace merivo {

namespace {

// Le fichier porte, à côté des quatre champs de la géométrie, le contour du
// schéma du domaine : une seule lecture sert les deux.
struct FichierGeometrie {
    GeometriePays geometrie;
    std::string contourDomaine;
};

const FichierGeometrie& fichierGeometrie() {
    static const FichierGeometrie fichier = [] {
        const auto octets = donneeEmbarquee("/reference/geometrie-pays.json");
        if (!octets) throw ErreurDonnees("DONNEES_ENDOMMAGEES", "La géométrie du pays manque aux données incorporées.");
        try {
            // Ordonné : l'ordre des sous-préfectures est celui du fichier.
            const auto j = nlohmann::ordered_json::parse(octets->begin(), octets->end());
            FichierGeometrie f;
            const auto& c = j.at("cadre");
            f.geometrie.cadre = {c.at("lonMin").get<double>(), c.at("latMax").get<double>(),
                                 c.at("cosLat").get<double>(), c.at("echelle").get<double>(),
                                 c.at("largeur").get<double>(), c.at("hauteur").get<double>()};
            f.geometrie.pays = j.at("pays").get<std::string>();
            f.geometrie.prefectures = j.at("prefectures").get<std::string>();
            for (const auto& [pcode, trace] : j.at("sousPrefectures").items())
                f.geometrie.sousPrefectures.emplace_back(pcode, trace.get<std::string>());
            f.contourDomaine = j.at("contourDomaine").get<std::string>();
            return f;
        } catch (const nlohmann::json::exception& e) {
            throw ErreurDonnees("DONNEES_ENDOMMAGEES", std::string("Géométrie du pays illisible : ") + e.what());
        }
    }();
    return fichier;
}

}  // namespace

const GeometriePays& geometriePays() { return fichierGeometrie().geometrie; }

const std::string& contourDomaine() { return fichierGeometrie().contourDomaine; }

PointCarte projeterPoint(double lat, double lon) {
    const auto& c = cadreCarte;
    return {(lon - c.lonMin) * c.cosLat * c.echelle, (c.latMax - lat) * c.echelle};
}

double xDomaine(double lon) { return (lon - lonMinDomaine) * echelleDomaine; }

double yDomaine(double lat) { return (latMaxDomaine - lat) * echelleDomaine; }

bool dansCadreDomaine(double lon, double lat) {
    return lonMinDomaine <= lon && lon <= lonMaxDomaine && latMinDomaine <= lat && lat <= latMaxDomaine;
}

bool celluleDansCadreDomaine(double lonMin, double latMin) {
    return lonMin + 1 > lonMinDomaine && lonMin < lonMaxDomaine && latMin + 1 > latMinDomaine && latMin < latMaxDomaine;
}

}  // namespace merivo
