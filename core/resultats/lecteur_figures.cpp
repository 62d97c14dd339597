/*
 * Draws the figure a view asks for and builds the resource card of a site. `dessiner` branches on
 * the source type and takes its data from the request itself, from a capsule summary obtained by
 * `resume`, from the sub-prefecture base or from the studies held in memory; PV figures go through
 * `dessinerPv`. The card carries its own bar source, which a view can hand back to `dessiner`
 * later. What cannot be drawn is refused by an exception, not by an empty figure. The reader keeps
 * references to its three collaborators, so they must outlive it.
 */
#include "resultats/lecteur_figures.h"

#include <cmath>

#include "commun/erreurs.h"
#include "etudes/bornes.h"
#include "etudes/ressource_site.h"
#include "figures/axes.h"
#include "figures/pv.h"
#include "pv/evaluation.h"
#include "resultats/vues.h"

namespace merivo {

namespace {

// Un membre qu'exige le type de la source (la table n'a contrôlé que les
// types, pas la présence).
template <class T>
const T& exige(const std::optional<T>& valeur, const char* chemin) {
    if (!valeur)
        throw ErreurEntree("ARGUMENTS_INVALIDES", std::string("Argument manquant : ") + chemin + ".",
                           nlohmann::json{{"chemin", chemin}});
    // The reference points inside the optional, so it is valid only as long as the source it was
    // read from; a caller must not keep it beyond the request.
    return *valeur;
}

// Tolerant reading: a value that is not an array, a short array or an entry that is not a number
// leaves the slots concerned at their starting value, and entries past the twelfth are ignored.
figures::Mensuel mensuelDepuisJson(const nlohmann::json& valeurs) {
    figures::Mensuel m;
    for (std::size_t i = 0; i < 12 && valeurs.is_array() && i < valeurs.size(); ++i)
        if (valeurs[i].is_number()) m[i] = valeurs[i].get<double>();
    return m;
}

MoyennesMoisHeure moyennesDepuisJson(const nlohmann::json& mh) {
    MoyennesMoisHeure r;
    // The grid is mandatory: `at` throws when the member is missing, whereas short rows and
    // non-numeric cells just leave their slots untouched.
    const auto& grille = mh.at("moyennes");
    for (std::size_t m = 0; m < 12 && m < grille.size(); ++m)
        for (std::size_t h = 0; h < 24 && h < grille[m].size(); ++h)
            if (grille[m][h].is_number()) r.moyennes[m][h] = grille[m][h].get<double>();
    // `contains` has to come first, because operator[] on a const JSON object must not be given an
    // absent key.
    if (mh.contains("maximum") && mh["maximum"].is_number()) r.maximum = mh["maximum"].get<double>();
    return r;
}

const SousPrefecture& sousPrefecture(const std::string& pcode) {
    const auto* sp = trouverSousPrefecture(pcode);
    if (!sp) throw ErreurEntree("SOUS_PREFECTURE_INCONNUE", "sous-préfecture absente");
    return *sp;
}

std::optional<std::vector<double>> douze(const std::array<double, 12>& v) { return std::vector<double>(v.begin(), v.end()); }

// Une figure qu'une étude PV ne possède pas (plus) : refus en français.
[[noreturn]] void figurePvAbsente() {
    // Being noreturn, this call lets `dessinerPv` dereference its pointers and optionals right
    // after the test that leads here.
    throw ErreurSimple("FIGURE_ABSENTE", "Cette figure n'existe plus pour l'étude : relancez le calcul.");
}

}  // namespace

nlohmann::json LecteurFigures::resume(const std::string& poignee) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "point|…" goes to the server route, any other handle to the capsule cache.
    if (poignee.rfind("point|", 0) == 0) {
        auto r = route_.resume(poignee);
        if (!r) throw capsuleInconnue(poignee);
        return std::move(*r);
    }
    return capsules_.resume(poignee);
}

// The two monthly figures evaluate the current entry again at each call, while the year, map and
// week figures read the simulation result already held, and are refused if there is none.
figures::Figure LecteurFigures::dessinerPv(const std::string& nom, double largeur) {
    if (nom == "champMois") {
        const auto saisie = etudes_.pvChamp().saisie();
        const auto e = pv::evaluerPvChamp(saisie, refusBornes(saisie));
        const auto* c = std::get_if<pv::ConfigurationStrings>(&e.conception);
        // A monthly production needs both a string configuration and exactly twelve plane values;
        // a design that ended in another alternative of the variant has no figure.
        if (!c || !e.hseParMoisPlan || e.hseParMoisPlan->size() != 12) figurePvAbsente();
        return figures::figureProductionMensuelleChamp(
            pv::calculerProductionMensuelle(c->puissanceDcKwc, *e.hseParMoisPlan, e.pertes.prReel), largeur);
    }
    if (nom == "mois") {
        const auto saisie = etudes_.pvAutonome().saisie();
        const auto e = pv::evaluerPvAutonome(saisie, refusBornes(saisie));
        const auto* r = e.dimensionnement ? std::get_if<pv::ResultatDimensionnementPvAutonome>(&*e.dimensionnement)
                                          : nullptr;
        if (!r) figurePvAbsente();
        return figures::figureProductionBesoinPv(*r, figures::legendesProductionBesoinEcran(), largeur);
    }
    // The name is checked before the simulation is fetched, so an unknown name is reported as a
    // bad argument even when no simulation exists.
    if (nom != "annees" && nom != "carte" && nom != "semaine")
        throw ErreurEntree("ARGUMENTS_INVALIDES", "Figure PV inconnue : « " + nom + " ».",
                           nlohmann::json{{"chemin", "args.figure.nom"}});
    const auto sim = etudes_.pvAutonome().resultatSimulation();
    if (!sim) figurePvAbsente();
    if (nom == "annees") return figures::figureAnneesSansCourant(sim->releve, largeur);
    if (nom == "carte") return figures::figureCarteNonServiePv(*sim, largeur);
    if (!sim->releve.semaineCritique) figurePvAbsente();
    return figures::figureSemainePv(*sim, largeur);
}

figures::Figure LecteurFigures::dessiner(const SourceFigure& source, double largeur) {
    const auto& type = source.type;
    // A summary without `climatologieHep` does not throw here: operator[] yields null, which
    // `mensuelDepuisJson` reads as no values. The mean grid below is stricter and goes through
    // `at`.
    if (type == "climatologie")
        return figures::histogrammeMensuel(mensuelDepuisJson(resume(exige(source.poignee, "args.figure.poignee"))["climatologieHep"]), largeur);
    if (type == "moisHeure")
        return figures::grilleMoisHeure(moyennesDepuisJson(resume(exige(source.poignee, "args.figure.poignee")).at("moyennesMoisHeure")),
                                        largeur);
    if (type == "barresRessource") {
        figures::Mensuel valeurs;
        // The sub-prefecture code wins over `valeurs` when both are given; without a code the
        // values become mandatory.
        if (source.pcode) {
            const auto& sp = sousPrefecture(*source.pcode);
            const auto& v = source.calee.value_or(false) ? sp.ghiCale : sp.ghiBrut;
            for (std::size_t m = 0; m < 12; ++m) valeurs[m] = v[m];
        } else {
            const auto& v = exige(source.valeurs, "args.figure.valeurs");
            for (std::size_t m = 0; m < 12 && m < v.size(); ++m) valeurs[m] = v[m];
        }
        return figures::barresMensuelles(valeurs, largeur);
    }
    if (type == "schemaCouverture") {
        const double lat = exige(source.latitudeDeg, "args.figure.latitudeDeg");
        const double lon = exige(source.longitudeDeg, "args.figure.longitudeDeg");
        return figures::schemaCouverture(source.cellules, source.celluleSite, figures::PointSite{lat, lon});
    }
    if (type == "pv") return dessinerPv(exige(source.nom, "args.figure.nom"), largeur);
    if (type == "resultat") {
        const auto& nom = exige(source.nom, "args.figure.nom");
        std::optional<figures::Figure> figure;
        // `figure` is filled inside the callback and read just after, so the callback must run
        // before `lireResultat` returns. With no result it stays empty and the request gets the
        // same refusal as a figure that could not be made.
        etudes_.minireseau().lireResultat([&](const ResultatRange* range, const EtudeMinireseau& etude) {
            if (range) figure = resultats::figureVue(nom, source.marques.value_or(true), *range, etude, largeur);
        });
        if (!figure)
            throw ErreurEntree("ARGUMENTS_INVALIDES", "Le résultat n'a pas de figure « " + nom + " ».",
                               nlohmann::json{{"chemin", "args.figure.nom"}});
        return std::move(*figure);
    }
    throw ErreurInterne("figure inconnue : " + type);
}

nlohmann::ordered_json LecteurFigures::resumeRessource(const DemandeResumeRessource& d) {
    EntreeResumeRessource e;
    e.enCours = d.enCours;
    e.erreur = d.erreur;
    e.climatologieCorrigee = d.climatologieCorrigee;
    e.avecDetail = d.avecDetail;
    if (d.pcode) {
        const auto& sp = sousPrefecture(*d.pcode);
        e.sousPrefecture = &sp;
        e.pointPose = true;
        // Le mode de l'étude quand l'écran le donne, celui que le calcul
        // emploiera : la case cochée n'en décide qu'une fois le fichier de
        // ressource établi et lu.
        e.mode = d.mode.value_or(d.calee ? "cale" : "brut");
        // Values, coverage and bar source all follow `calee`, whatever mode the study gave, so
        // bars redrawn from `sourceBarres` show the same series as the card.
        e.valeurs = douze(d.calee ? sp.ghiCale : sp.ghiBrut);
        e.couverture = d.calee ? *capsules_.verdictSousPrefecture(sp.pcode) : nlohmann::json();
        e.sourceBarres = {{"type", "barresRessource"}, {"pcode", sp.pcode}, {"calee", d.calee}};
    } else if (d.latitudeDeg) {
        e.pointPose = true;
        e.couverture = d.couverture;
        // A point without values still counts as placed and keeps its coverage, but receives
        // neither mode nor bar source from this branch.
        if (d.valeurs) {
            e.valeurs = d.valeurs;
            e.mode = d.mode.value_or("brut");
            e.sourceBarres = {{"type", "barresRessource"}, {"valeurs", *d.valeurs}};
        }
    }
    // The qualification is required: inside the class the bare name would find this method and not
    // the free function.
    return merivo::resumeRessource(e);
}

nlohmann::ordered_json LecteurFigures::inspecteurClimatologie(const std::string& poignee) {
    return merivo::inspecteurClimatologie(resume(poignee), poignee);
}

}  // namespace merivo
