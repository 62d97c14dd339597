// Commandes des figures et des panneaux de la ressource d'un site. La vue
// désigne une figure par une source (décrite ci-dessous, le plus souvent
// reçue telle quelle d'une projection) et la largeur de son bloc ; le cœur
// lit ses données à lui (capsules, base, verdicts) et rend le dessin.
//
// Sources : {type: "climatologie" | "moisHeure", poignee}
//           {type: "barresRessource", pcode, calee} ou {type: "barresRessource", poignee}
//           {type: "schemaCouverture", latitudeDeg, longitudeDeg}
//           {type: "resultat", nom, marques?, version?}  une figure du dernier
//           résultat du mini-réseau, telle que la nomment les vues de
//           résultats (resultats/vues.h) ; `version` ne sert que de clé au
//           cache de la vue.
//           {type: "pv", nom: "mois"|"annees"|"carte"|"semaine"|"champMois", version?}
//             figures des études PV tenues, lues sur l'étude du moment ;
//             `version` (révision de la projection ou numéro de simulation)
//             ne sert, là aussi, que de clé au cache de la vue.
#include <cmath>

#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "etudes/ressource_site.h"
#include "resultats/vues.h"
#include "figures/axes.h"
#include "figures/export.h"
#include "figures/pv.h"
#include "pv/evaluation.h"
#include "figures/ressource.h"
#include "ressource/capsule.h"
#include "etudes/bornes.h"

namespace merivo {

namespace {

// Un membre qu'exige le type de la source (la table a contrôlé les types).
const json& membre(const json& source, const char* nom) {
    const auto it = source.find(nom);
    if (it == source.end() || it->is_null())
        throw ErreurEntree("ARGUMENTS_INVALIDES", std::string("Argument manquant : args.figure.") + nom + ".",
                           nlohmann::json{{"chemin", std::string("args.figure.") + nom}});
    return *it;
}

std::string texteArgument(const json& args, const char* nom) { return membre(args, nom).get<std::string>(); }
double nombreArgument(const json& args, const char* nom) { return membre(args, nom).get<double>(); }

Schema sourceFigure() {
    using namespace champs;
    return Schema::objetStrict({requis("type", Schema::enumeration({"climatologie", "moisHeure", "barresRessource",
                                                                    "schemaCouverture", "resultat", "pv"})),
                                facultatif("poignee", Schema::texteNonVide()), facultatif("pcode", Schema::texteNonVide()),
                                facultatif("calee", Schema::booleen()), facultatif("latitudeDeg", Schema::nombre()),
                                facultatif("longitudeDeg", Schema::nombre()), facultatif("nom", Schema::texteNonVide()),
                                facultatif("marques", Schema::booleen()), facultatif("version", Schema::texte())});
}

// Les deux routes d'une capsule : poignée de la base ou point servi.
nlohmann::json resumeDePoignee(Services& s, const std::string& poignee) {
    if (poignee.rfind("point|", 0) == 0) {
        auto r = s.routeServeur.resume(poignee);
        if (!r) throw capsuleInconnue(poignee);
        return std::move(*r);
    }
    return s.capsules.resume(poignee);
}

figures::Mensuel mensuelJson(const nlohmann::json& valeurs) {
    figures::Mensuel m;
    for (std::size_t i = 0; i < 12 && valeurs.is_array() && i < valeurs.size(); ++i)
        if (valeurs[i].is_number()) m[i] = valeurs[i].get<double>();
    return m;
}

MoyennesMoisHeure moyennesJson(const nlohmann::json& mh) {
    MoyennesMoisHeure r;
    const auto& grille = mh.at("moyennes");
    for (std::size_t m = 0; m < 12 && m < grille.size(); ++m)
        for (std::size_t h = 0; h < 24 && h < grille[m].size(); ++h)
            if (grille[m][h].is_number()) r.moyennes[m][h] = grille[m][h].get<double>();
    if (mh.contains("maximum") && mh["maximum"].is_number()) r.maximum = mh["maximum"].get<double>();
    return r;
}

const SousPrefecture& sousPrefecture(const std::string& pcode) {
    const auto* sp = trouverSousPrefecture(pcode);
    if (!sp) throw ErreurSimple("sous-préfecture absente");
    return *sp;
}

bool booleenArgument(const json& args, const char* nom) { return args.value(nom, false); }

// Le verdict d'un point et les mailles du domaine qu'il faut montrer avec :
// aucune en brut, celles du service de calage sinon (aucune s'il ne répond pas).
std::vector<figures::CelluleCouverte> cellulesDomaine(Services& s, const nlohmann::json& verdict) {
    std::vector<figures::CelluleCouverte> cellules;
    if (!verdict.contains("couverture") || !verdict["couverture"].is_object()) return cellules;
    nlohmann::json domaine;
    try {
        domaine = s.routeServeur.domaine();
    } catch (const std::exception&) {
        return cellules;
    }
    for (const auto& c : domaine.value("cellules", nlohmann::json::array()))
        cellules.push_back({c.value("latMin", 0.0), c.value("lonMin", 0.0), c.value("ancre", std::string())});
    return cellules;
}

struct FigureDecrite {
    figures::Figure figure;
    std::string nomFichier;
};

// Une figure qu'une étude PV ne possède pas (plus) : refus en français.
[[noreturn]] void figurePvAbsente() {
    throw ErreurSimple("Cette figure n'existe plus pour l'étude : relancez le calcul.");
}

FigureDecrite dessinerPv(const std::string& nom, double largeur, Services& s) {
    if (nom == "champMois") {
        const auto saisie = s.etudes.pvChamp().saisie();
        const auto e = pv::evaluerPvChamp(saisie, refusBornes(saisie));
        const auto* c = std::get_if<pv::ConfigurationStrings>(&e.conception);
        if (!c || !e.hseParMoisPlan || e.hseParMoisPlan->size() != 12) figurePvAbsente();
        return {figures::figureProductionMensuelleChamp(
                    pv::calculerProductionMensuelle(c->puissanceDcKwc, *e.hseParMoisPlan, e.pertes.prReel), largeur),
                "production-mensuelle.svg"};
    }
    if (nom == "mois") {
        const auto saisie = s.etudes.pvAutonome().saisie();
        const auto e = pv::evaluerPvAutonome(saisie, refusBornes(saisie));
        const auto* r = e.dimensionnement ? std::get_if<pv::ResultatDimensionnementPvAutonome>(&*e.dimensionnement)
                                          : nullptr;
        if (!r) figurePvAbsente();
        return {figures::figureProductionBesoinPv(*r, figures::legendesProductionBesoinEcran(), largeur), "pv-mois.svg"};
    }
    if (nom != "annees" && nom != "carte" && nom != "semaine")
        throw ErreurEntree("ARGUMENTS_INVALIDES", "Figure PV inconnue : « " + nom + " ».",
                           nlohmann::json{{"chemin", "args.figure.nom"}});
    const auto sim = s.etudes.pvAutonome().resultatSimulation();
    if (!sim) figurePvAbsente();
    if (nom == "annees") return {figures::figureAnneesSansCourant(sim->releve, largeur), "pv-annees.svg"};
    if (nom == "carte") return {figures::figureCarteNonServiePv(*sim, largeur), "pv-carte.svg"};
    if (!sim->releve.semaineCritique) figurePvAbsente();
    return {figures::figureSemainePv(*sim, largeur), "pv-semaine.svg"};
}

FigureDecrite dessiner(const json& source, double largeur, Services& s) {
    const auto type = texteArgument(source, "type");
    if (type == "climatologie")
        return {figures::histogrammeMensuel(mensuelJson(resumeDePoignee(s, texteArgument(source, "poignee"))["climatologieHep"]), largeur),
                "climatologie.svg"};
    if (type == "moisHeure")
        return {figures::grilleMoisHeure(moyennesJson(resumeDePoignee(s, texteArgument(source, "poignee")).at("moyennesMoisHeure")), largeur),
                "profil-horaire.svg"};
    if (type == "barresRessource") {
        figures::Mensuel valeurs;
        if (source.contains("pcode")) {
            const auto& sp = sousPrefecture(texteArgument(source, "pcode"));
            const auto& v = booleenArgument(source, "calee") ? sp.ghiCale : sp.ghiBrut;
            for (std::size_t m = 0; m < 12; ++m) valeurs[m] = v[m];
        } else {
            valeurs = mensuelJson(resumeDePoignee(s, texteArgument(source, "poignee"))["climatologieHep"]);
        }
        return {figures::barresMensuelles(valeurs, largeur), "ressource-mensuelle.svg"};
    }
    if (type == "schemaCouverture") {
        const double lat = nombreArgument(source, "latitudeDeg"), lon = nombreArgument(source, "longitudeDeg");
        const auto verdict = s.routeServeur.verdictCouverture(lat, lon);
        std::optional<figures::CelluleSite> cellule;
        const auto& r = verdict["resolution"];
        if (r.contains("celluleLatMin") && r["celluleLatMin"].is_number() && r["celluleLonMin"].is_number())
            cellule = figures::CelluleSite{r["celluleLatMin"].get<double>(), r["celluleLonMin"].get<double>()};
        return {figures::schemaCouverture(cellulesDomaine(s, verdict), cellule, figures::PointSite{lat, lon}),
                "couverture.svg"};
    }
    if (type == "pv") return dessinerPv(texteArgument(source, "nom"), largeur, s);
    if (type == "resultat") {
        const auto nom = texteArgument(source, "nom");
        std::optional<figures::Figure> figure;
        s.etudes.minireseau().lireResultat([&](const ResultatRange* range, const EtudeMinireseau& etude) {
            if (range) figure = resultats::figureVue(nom, booleenArgument(source, "marques") || !source.contains("marques"),
                                                     *range, etude, largeur);
        });
        if (!figure)
            throw ErreurEntree("ARGUMENTS_INVALIDES", "Le résultat n'a pas de figure « " + nom + " ».",
                               nlohmann::json{{"chemin", "args.figure.nom"}});
        return {std::move(*figure), nom + ".svg"};
    }
    throw ErreurInterne("figure inconnue : " + type);
}

double largeurArgument(const json& args) { return args.value("largeur", 0.0); }

std::optional<std::vector<double>> douze(const std::array<double, 12>& v) { return std::vector<double>(v.begin(), v.end()); }

}  // namespace

void enregistrerCommandesFigures(TableCommandes& table, Services&) {
    using namespace champs;
    // {figure: source, largeur} → {svg, legende, note?, largeurMax, extensible}.
    table.enregistrer("figures.dessiner",
                      Schema::objetStrict({requis("figure", sourceFigure()), facultatif("largeur", Schema::nombre())}),
                      [](const json& args, Services& s) {
        return json(figures::jsonFigure(dessiner(args["figure"], largeurArgument(args), s).figure));
    });
    // {figure: source} → {chemin} ou {annule: true} : la figure à sa largeur
    // d'export, en SVG autonome, là où la personne l'a choisi.
    table.enregistrer("figures.exporter", Schema::objetStrict({requis("figure", sourceFigure())}),
                      [](const json& args, Services& s) {
        const auto d = dessiner(args["figure"], 0, s);
        static const Traducteur t(catalogueFr());
        DemandeDialogue demande{NatureDialogue::Enregistrer, t("figure.dialogue_titre"), d.nomFichier,
                                {{t("figure.filtre_svg"), {"svg"}}}};
        const auto chemin = enregistrerParDialogue(s.dialogues.get(), demande, figures::empilerSvg(d.figure));
        return chemin ? json{{"chemin", chemin->string()}} : json{{"annule", true}};
    });

    // Carte de ressource d'une sous-préfecture {pcode, calee} ou d'un point
    // servi {poignee, latitudeDeg, longitudeDeg}, avec les états que la vue
    // connaît : {enCours, erreur}.
    table.enregistrer(
        "ressource.carte",
        Schema::objetStrict({facultatif("pcode", Schema::texteNonVide()), facultatif("calee", Schema::booleen()),
                             facultatif("poignee", Schema::texteNonVide()), facultatif("latitudeDeg", Schema::nombre()),
                             facultatif("longitudeDeg", Schema::nombre()), facultatif("enCours", Schema::booleen()),
                             facultatif("erreur", Schema::texte().ouNull()),
                             facultatif("climatologieCorrigee", Schema::booleen()),
                             facultatif("avecDetail", Schema::booleen())}),
        [](const json& args, Services& s) {
        EntreeCarteRessource e;
        e.enCours = booleenArgument(args, "enCours");
        if (args.contains("erreur") && args["erreur"].is_string()) e.erreur = args["erreur"].get<std::string>();
        e.climatologieCorrigee = booleenArgument(args, "climatologieCorrigee");
        e.avecDetail = booleenArgument(args, "avecDetail");
        if (args.contains("pcode")) {
            const auto& sp = sousPrefecture(texteArgument(args, "pcode"));
            const bool calee = booleenArgument(args, "calee");
            e.sousPrefecture = &sp;
            e.pointPose = true;
            e.mode = calee ? "cale" : "brut";
            e.valeurs = douze(calee ? sp.ghiCale : sp.ghiBrut);
            e.couverture = calee ? *s.capsules.verdictSousPrefecture(sp.pcode) : nlohmann::json();
            e.sourceBarres = {{"type", "barresRessource"}, {"pcode", sp.pcode}, {"calee", calee}};
        } else if (args.contains("latitudeDeg")) {
            const double lat = nombreArgument(args, "latitudeDeg"), lon = nombreArgument(args, "longitudeDeg");
            e.pointPose = true;
            if (!e.erreur) {
                try {
                    e.couverture = s.routeServeur.verdictCouverture(lat, lon)["couverture"];
                } catch (const std::exception& ex) {
                    e.erreur = ex.what();
                }
            }
            if (args.contains("poignee") && !e.enCours && !e.erreur) {
                const auto poignee = texteArgument(args, "poignee");
                const auto resume = resumeDePoignee(s, poignee);
                e.mode = resume.value("mode", "brut");
                std::vector<double> v;
                for (const auto& x : resume["climatologieHep"]) v.push_back(x.is_number() ? x.get<double>() : NAN);
                e.valeurs = v;
                e.sourceBarres = {{"type", "barresRessource"}, {"poignee", poignee}};
            }
        }
        return json(carteRessource(e));
    });
    table.enregistrer("ressource.inspecteur", Schema::objetStrict({requis("poignee", Schema::texteNonVide())}),
                      [](const json& args, Services& s) {
        const auto poignee = texteArgument(args, "poignee");
        return json(inspecteurRessource(resumeDePoignee(s, poignee), poignee));
    });
    // Couverture du calage d'un point posé ; le domaine et les réserves sont
    // demandés même en brut, et leur absence n'empêche pas la section.
    table.enregistrer("ressource.couverture",
                      Schema::objetStrict({requis("latitudeDeg", Schema::nombre()), requis("longitudeDeg", Schema::nombre())}),
                      [](const json& args, Services& s) {
        const double lat = nombreArgument(args, "latitudeDeg"), lon = nombreArgument(args, "longitudeDeg");
        nlohmann::json verdict;
        try {
            verdict = s.routeServeur.verdictCouverture(lat, lon);
        } catch (const std::exception&) {
            return json{{"etat", "erreur"}, {"texte", figures::textesEtudes()("nouvelle.erreur_verdict")}};
        }
        nlohmann::json reserves;
        try {
            reserves = s.routeServeur.reserves();
        } catch (const std::exception&) {
        }
        return json(couvertureCalage(lat, lon, verdict, reserves));
    });
}

}  // namespace merivo
