// Commandes du pont pour la base de référence : la vue reçoit des libellés et des
// moyennes déjà calculés, et confie la recherche au cœur.
#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "reference/base.h"
#include "reference/geometrie.h"
#include "reference/libelles.h"

namespace merivo {

namespace {

json donneurs(const std::vector<std::string>& ids) {
    json liste = json::array();
    for (const auto& id : ids) liste.push_back({{"id", id}, {"libelle", libelleStation(id)}});
    return liste;
}

json projectionSousPrefecture(const SousPrefecture& sp) {
    // Le repère de la carte est posé par le cœur : la vue n'a rien à projeter.
    const auto point = projeterPoint(sp.lat, sp.lon);
    return {
        {"pcode", sp.pcode},
        {"nom", sp.nom},
        {"libelle", libelleSousPrefecture(sp)},
        {"prefecture", sp.prefecture},
        {"region", sp.region},
        {"lat", sp.lat},
        {"lon", sp.lon},
        {"maille", sp.maille},
        {"pointCarte", {{"x", point.x}, {"y", point.y}}},
        {"ghiBrut", sp.ghiBrut},
        {"ghiCale", sp.ghiCale},
        {"moyenneBrute", moyenneAnnuelle(sp.ghiBrut)},
        {"moyenneCalee", moyenneAnnuelle(sp.ghiCale)},
        {"fractionDiffuse", sp.fractionDiffuse},
        {"residuGhiP80Pct", sp.residuGhiP80Pct},
        {"residuDniP80Pct", sp.residuDniP80Pct},
        {"confianceGhi", sp.confianceGhi},
        {"confianceDni", sp.confianceDni},
        {"donneursGhi", donneurs(sp.donneursGhi)},
        {"donneursDni", donneurs(sp.donneursDni)},
        {"ghiP50An", sp.ghiP50An},
        {"ghiP90An", sp.ghiP90An},
        {"ghiMinAn", sp.ghiMinAn},
        {"ghiMaxAn", sp.ghiMaxAn},
        {"temperatures", {{"froidC", sp.temperatures.froidC}, {"chaudC", sp.temperatures.chaudC}}},
    };
}

json projectionBase() {
    const auto& b = baseSousPrefectures();
    const std::string edition = "base-sous-prefectures:" + b.versionCalage + ":" + b.dateDonnees;
    json mailles = json::object();
    for (const auto& [cle, m] : b.mailles) {
        const auto pv = cle.find(';');
        const double lat = std::stod(cle.substr(0, pv));
        const double lon = std::stod(cle.substr(pv + 1));
        mailles[cle] = {{"fournisseur", m.fournisseur},
                        {"libelleFournisseur", libelleAncre(m.fournisseur)},
                        {"libelle", libelleCellule(lat, lon)},
                        {"orlenne", m.orlenne ? json(*m.orlenne) : json(nullptr)}};
    }
    json sps = json::array();
    for (const auto& sp : b.sousPrefectures) sps.push_back(projectionSousPrefecture(sp));
    return {{"versionCalage", b.versionCalage},
            {"dateDonnees", b.dateDonnees},
            {"edition", edition},
            {"libelleEdition", libelleEdition(edition)},
            {"licence", b.licence},
            {"limites", b.limites},
            {"source", b.source},
            {"sourceHoraire", b.sourceHoraire},
            {"mailles", mailles},
            {"sousPrefectures", sps}};
}

}  // namespace

void enregistrerCommandesReference(TableCommandes& table, Services&) {
    // La base ne change pas pendant l'exécution : sa projection est bâtie une fois.
    table.enregistrer("reference.base", [](const json&, Services&) {
        static const json projection = projectionBase();
        return projection;
    });
    table.enregistrer("reference.rechercher", [](const json& args, Services&) {
        if (!args.is_object() || !args.contains("requete") || !args["requete"].is_string())
            throw ErreurSimple("Requête de recherche invalide.");
        std::size_t n = 8;
        if (args.contains("n") && !args["n"].is_null()) {
            if (!args["n"].is_number_integer() || args["n"].get<long long>() < 0)
                throw ErreurSimple("Nombre de résultats invalide.");
            n = static_cast<std::size_t>(args["n"].get<long long>());
        }
        json pcodes = json::array();
        for (const auto* sp : rechercherSousPrefectures(args["requete"].get<std::string>(), n)) pcodes.push_back(sp->pcode);
        return pcodes;
    });
    table.enregistrer("reference.geometrie", [](const json&, Services&) {
        static const json projection = [] {
            const auto& g = geometriePays();
            json sps = json::object();
            for (const auto& [pcode, trace] : g.sousPrefectures) sps[pcode] = trace;
            return json{{"cadre",
                         {{"lonMin", g.cadre.lonMin},
                          {"latMax", g.cadre.latMax},
                          {"cosLat", g.cadre.cosLat},
                          {"echelle", g.cadre.echelle},
                          {"largeur", g.cadre.largeur},
                          {"hauteur", g.cadre.hauteur}}},
                        {"pays", g.pays},
                        {"prefectures", g.prefectures},
                        {"sousPrefectures", sps},
                        {"contourDomaine", contourDomaine()}};
        }();
        return projection;
    });
}

}  // namespace merivo
