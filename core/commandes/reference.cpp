// Commandes du pont pour la base de référence : la vue reçoit des libellés et des
// moyennes déjà calculés, et confie la recherche au cœur.
#include "commandes/services.h"
#include "commandes/table.h"
#include "reference/base.h"
#include "reference/geometrie.h"
#include "reference/libelles.h"

namespace merivo {

namespace {

// Keeps the order of the ids. Starting from an explicit array means an empty list goes out as []
// and not as null.
ojson donneurs(const std::vector<std::string>& ids) {
    ojson liste = ojson::array();
    for (const auto& id : ids) liste.push_back({{"id", id}, {"libelle", libelleStation(id)}});
    return liste;
}

// Called by projectionBase for each sub-prefecture. Both annual means are computed here from the
// raw and calibrated series sent beside them, so a mean cannot drift from its series.
ojson projectionSousPrefecture(const SousPrefecture& sp) {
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

ojson projectionBase() {
    const auto& b = baseSousPrefectures();
    // With version "A" and data date "B" this gives "base-sous-prefectures:A:B". The same string
    // is sent as the edition and passed to libelleEdition, so identifier and label stay in step.
    const std::string edition = "base-sous-prefectures:" + b.versionCalage + ":" + b.dateDonnees;
    ojson mailles = ojson::object();
    for (const auto& [cle, m] : b.mailles) {
        // Keys must read "lat;lon": "9.5;-13.5" has its separator at index 3, giving 9.5 and
        // -13.5. std::stod throws on a half that does not start with a number, which would abandon
        // the whole projection.
        const auto pv = cle.find(';');
        const double lat = std::stod(cle.substr(0, pv));
        const double lon = std::stod(cle.substr(pv + 1));
        // The original key text is reused, not rebuilt from the two doubles, so no rounding can
        // alter it. An empty orlenne becomes an explicit null, which keeps the field present in
        // each entry.
        mailles[cle] = {{"fournisseur", m.fournisseur},
                        {"libelleFournisseur", libelleAncre(m.fournisseur)},
                        {"libelle", libelleCellule(lat, lon)},
                        {"orlenne", m.orlenne ? ojson(*m.orlenne) : ojson(nullptr)}};
    }
    ojson sps = ojson::array();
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

ojson projectionGeometrie() {
    const auto& g = geometriePays();
    ojson sps = ojson::object();
    // Traces are keyed by pcode, the identifier that projectionSousPrefecture and the search also
    // send, so the three replies can be joined on it.
    for (const auto& [pcode, trace] : g.sousPrefectures) sps[pcode] = trace;
    return ojson{{"cadre",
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
}

}  // namespace

void enregistrerCommandesReference(TableCommandes& table, Services&) {
    // La base ne change pas pendant l'exécution : sa projection est bâtie une fois.
    table.enregistrer("reference.base", sansArguments(), [](const ojson&, Services& s) {
        // Concurrent first calls wait here until one of them has filled the cache. If the build
        // throws, the flag stays unset and the next call tries again. The flag belongs to
        // Services, so a new instance rebuilds.
        std::call_once(s.projections.baseFaite, [&] { s.projections.base = projectionBase(); });
        // Returns a copy, so whatever the caller does to the reply leaves the cached projection
        // intact.
        return s.projections.base;
    });
    table.enregistrer("reference.rechercher",
                      Schema::objetStrict({champs::requis("requete", Schema::texte()),
                                           champs::facultatif("n", Schema::entier(0, 100000).ouNull())}),
                      [](const ojson& args, Services&) {
                          // A missing n and a null n both mean 8, while an explicit 0 is passed on
                          // as 0. The schema has already refused negatives, so the conversion to
                          // std::size_t cannot wrap.
                          const std::size_t n = args.contains("n") && !args["n"].is_null()
                                                    ? args["n"].get<std::size_t>()
                                                    : 8;
                          ojson pcodes = ojson::array();
                          // Keeps the order given by the search and sends only the codes; the
                          // details are already in the reference.base reply.
                          for (const auto* sp : rechercherSousPrefectures(args["requete"].get<std::string>(), n))
                              pcodes.push_back(sp->pcode);
                          return pcodes;
                      });
    table.enregistrer("reference.geometrie", sansArguments(), [](const ojson&, Services& s) {
        // Has its own flag, so asking for the base alone never builds the geometry, and the
        // reverse.
        std::call_once(s.projections.geometrieFaite, [&] { s.projections.geometrie = projectionGeometrie(); });
        return s.projections.geometrie;
    });
}

}  // namespace merivo
