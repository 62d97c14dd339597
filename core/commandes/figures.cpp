// Commandes des figures et des panneaux de la ressource d'un site (le
// lecteur : resultats/lecteur_figures.h, qui décrit les sources). La vue
// reçoit une source le plus souvent telle quelle d'une projection ; `version`
// n'y sert que de clé au cache de dessins de la vue.
#include "commandes/services.h"
#include "commandes/table.h"
#include "etudes/ressource_site.h"
#include "figures/figure.h"

namespace merivo {

namespace {

// Absent and null both come back as nullopt. The order of the tests matters: a const JSON object
// must not be indexed with a missing key, and get<T>() throws on null for the types used here. A
// value present with the wrong type also throws, so callers count on the schema having run first.
template <class T>
std::optional<T> membreFacultatif(const ojson& args, const char* nom) {
    if (!args.contains(nom) || args[nom].is_null()) return std::nullopt;
    return args[nom].get<T>();
}

// One flat shape serves the six types, and only `type` is required. Nothing here ties a member to
// a type: {"type": "pv"} alone satisfies the required members, so whoever consumes the source has
// to cope with the absent ones.
Schema formeSource() {
    using namespace champs;
    return Schema::objetStrict(
        {requis("type", Schema::enumeration({"climatologie", "moisHeure", "barresRessource", "schemaCouverture", "resultat", "pv"})),
         facultatif("poignee", Schema::texteNonVide()), facultatif("pcode", Schema::texteNonVide()),
         facultatif("calee", Schema::booleen()), facultatif("latitudeDeg", Schema::nombre()),
         facultatif("longitudeDeg", Schema::nombre()), facultatif("nom", Schema::texteNonVide()),
         facultatif("marques", Schema::booleen()), facultatif("version", Schema::texte()),
         facultatif("valeurs", Schema::liste(Schema::nombre())),
         facultatif("cellules", Schema::liste(Schema::objetStrict({requis("latMin", Schema::nombre()),
                                                                   requis("lonMin", Schema::nombre()),
                                                                   facultatif("ancre", Schema::texte())}))),
         facultatif("celluleSite", Schema::objetStrict({requis("latMin", Schema::nombre()), requis("lonMin", Schema::nombre())}))});
}

// The initialiser is positional and must follow the field order of SourceFigure. `poignee`,
// `pcode` and `nom` share one type, as do the two flags and the two coordinates, so swapping
// neighbours still compiles and silently mixes the values. `version` is accepted by the schema but
// not carried over.
SourceFigure sourceDe(const ojson& f) {
    SourceFigure s{f["type"].get<std::string>(),   membreFacultatif<std::string>(f, "poignee"), membreFacultatif<std::string>(f, "pcode"),
                   membreFacultatif<std::string>(f, "nom"), membreFacultatif<bool>(f, "calee"),        membreFacultatif<bool>(f, "marques"),
                   membreFacultatif<double>(f, "latitudeDeg"), membreFacultatif<double>(f, "longitudeDeg"),
                   membreFacultatif<std::vector<double>>(f, "valeurs"), {}, std::nullopt};
    // Without `cellules` the list stays empty. A cell may omit `ancre`, which then becomes an
    // empty string: {"latMin": 10, "lonMin": -5} gives {10, -5, ""}.
    if (f.contains("cellules"))
        for (const auto& c : f["cellules"])
            s.cellules.push_back({c["latMin"].get<double>(), c["lonMin"].get<double>(), c.value("ancre", std::string())});
    // Only presence is tested, because the schema does not admit null for this member; indexing
    // into a null here would throw.
    if (f.contains("celluleSite"))
        s.celluleSite = figures::CelluleSite{f["celluleSite"]["latMin"].get<double>(), f["celluleSite"]["lonMin"].get<double>()};
    return s;
}

// Shares its member names with the schema of `ressource.carte`, so a new member has to be added in
// both places to reach the summary.
DemandeResumeRessource demandeResumeDe(const ojson& a) {
    DemandeResumeRessource d;
    d.pcode = membreFacultatif<std::string>(a, "pcode");
    d.erreur = membreFacultatif<std::string>(a, "erreur");
    d.mode = membreFacultatif<std::string>(a, "mode");
    d.valeurs = membreFacultatif<std::vector<double>>(a, "valeurs");
    // Null is kept as a JSON null here, whereas a null `erreur` turns into nullopt through
    // membreFacultatif.
    if (a.contains("couverture")) d.couverture = nlohmann::json(a["couverture"]);
    d.latitudeDeg = membreFacultatif<double>(a, "latitudeDeg");
    d.longitudeDeg = membreFacultatif<double>(a, "longitudeDeg");
    // An absent flag reads as false, so the summary cannot tell "not given" from "false"; sourceDe
    // keeps that difference for `calee`. value() falls back only when the key is absent and would
    // throw on null, which the schema does not allow for these four.
    d.calee = a.value("calee", false);
    d.enCours = a.value("enCours", false);
    d.climatologieCorrigee = a.value("climatologieCorrigee", false);
    d.avecDetail = a.value("avecDetail", false);
    return d;
}

}  // namespace

// The Services parameter goes unused at registration: each handler receives the services when it
// is called, so no reference to them is captured here.
void enregistrerCommandesFigures(TableCommandes& table, Services&) {
    using namespace champs;
    // {figure: source, largeur} → {svg, legende, note?, largeurMax, extensible}.
    table.enregistrer("figures.dessiner", Schema::objetStrict({requis("figure", formeSource()), facultatif("largeur", Schema::nombre())}),
                      [](const ojson& a, Services& s) {
                          // Without `largeur` the reader is given a width of 0.0, not an absent
                          // value.
                          return ojson(figures::versJson(s.lecteurFigures.dessiner(sourceDe(a["figure"]), a.value("largeur", 0.0))));
                      });
    // Every member is optional, so {} is a valid request and arrives with its flags at false.
    table.enregistrer(
        "ressource.carte",
        Schema::objetStrict({facultatif("pcode", Schema::texteNonVide()), facultatif("calee", Schema::booleen()),
                             facultatif("latitudeDeg", Schema::nombre()), facultatif("longitudeDeg", Schema::nombre()),
                             facultatif("valeurs", Schema::liste(Schema::nombre())),
                             facultatif("mode", Schema::enumeration({"cale", "brut"})),
                             facultatif("couverture", Schema::objetLibre().ouNull()),
                             facultatif("enCours", Schema::booleen()), facultatif("erreur", Schema::texte().ouNull()),
                             facultatif("climatologieCorrigee", Schema::booleen()),
                             facultatif("avecDetail", Schema::booleen())}),
        [](const ojson& a, Services& s) { return ojson(s.lecteurFigures.resumeRessource(demandeResumeDe(a))); });
    // The handle is read without a presence test, which holds only because the schema requires it.
    table.enregistrer("ressource.inspecteur", Schema::objetStrict({requis("poignee", Schema::texteNonVide())}),
                      [](const ojson& a, Services& s) { return ojson(s.lecteurFigures.inspecteurClimatologie(a["poignee"].get<std::string>())); });
    // La section de couverture d'un point, écrite de ce que les requêtes de
    // l'écran ont reçu (verdict, réserves, domaine) : rien n'est redemandé.
    table.enregistrer("ressource.couverture",
                      Schema::objetStrict({requis("latitudeDeg", Schema::nombre()), requis("longitudeDeg", Schema::nombre()),
                                           requis("verdict", Schema::objetLibre()),
                                           facultatif("reserves", Schema::objetLibre().ouNull()),
                                           facultatif("domaine", Schema::objetLibre().ouNull())}),
                      [](const ojson& a, Services&) {
                          // Brings absent and null down to the same JSON null, so couvertureCalage
                          // always gets its three documents. It matters for `reserves` and
                          // `domaine`; `verdict` is required.
                          const auto membre = [&](const char* nom) {
                              return a.contains(nom) ? nlohmann::json(a[nom]) : nlohmann::json();
                          };
                          return couvertureCalage(a["latitudeDeg"].get<double>(), a["longitudeDeg"].get<double>(),
                                                  membre("verdict"), membre("reserves"), membre("domaine"));
                      });
}

}  // namespace merivo
