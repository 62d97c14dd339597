/*
 * Holds the three kinds of study together, connects them to the data server and reports their
 * tracking state. An invalidation from the server route makes each study fetch its resource again.
 * The stand-alone PV simulation obtains its resource through a provider that uses the local
 * capsule cache for a sub-prefecture and the server for a free point.
 */
#include "etudes/etudes.h"

#include "commun/erreurs.h"
#include "connexion/route_serveur.h"
#include "etudes/analyse_ressource.h"
#include "etudes/fichiers_etude.h"
#include "ressource/capsule.h"

namespace merivo {

std::shared_ptr<const FichierRessource> capsulePourSimulation(const pv::SaisiePvAutonome& s, RouteServeur* route,
                                                              CacheCapsules& cache) {
    // The outer optional tells whether the member exists, the inner one whether a sub-prefecture
    // is chosen. This branch comes first and works without coordinates or a server route.
    if (s.site.sousPrefecture && *s.site.sousPrefecture) {
        const bool cale = s.ressource && s.ressource->mode == "cale";
        const auto capsule = cache.capsuleSousPrefecture(**s.site.sousPrefecture, cale);
        return std::make_shared<const FichierRessource>(cache.fichier(capsule.poignee));
    }
    if (!s.site.latitudeDeg || !s.site.longitudeDeg)
        throw ErreurSimple("POINT_ABSENT", "Aucun point posé : la simulation attend le site de l'étude.");
    if (!route) throw ErreurSimple("SERVEUR_ABSENT", "Le serveur de données n'est pas joignable ici.");
    const auto capsule = route->capsulePoint(*s.site.latitudeDeg, *s.site.longitudeDeg);
    const auto analyse = analyserTexte(route->texte(capsule.poignee));
    // A null file means the text could not be read, so the reader's message becomes the error
    // shown.
    if (!analyse->fichier) throw ErreurSimple("CAPSULE_ILLISIBLE", analyse->erreur);
    return analyse->fichier;
}

EtudesTenues::EtudesTenues(ContexteEtudes contexte)
    : contexte_(contexte), minireseau_(contexte), pvAutonome_(contexte), pvChamp_(contexte) {
    // Données actualisées, autre adresse, autre clé : les lectures au point
    // des études PV repartent comme la résolution du mini-réseau.
    if (contexte_.routeServeur)
        contexte_.routeServeur->ecouterInvalidation([this] {
            minireseau_.relancerResolution();
            pvAutonome_.relireRessource();
            pvChamp_.relireRessource();
        });
    pvAutonome_.definirFournisseur(
        [route = contexte_.routeServeur, &capsules = contexte_.capsules](const pv::SaisiePvAutonome& s) {
            return capsulePourSimulation(s, route, capsules);
        });
}

nlohmann::ordered_json etatSuivi(const SuiviModifications& suivi) {
    nlohmann::ordered_json modules;
    for (auto m : modulesEtude) {
        const auto e = suivi.entree(m);
        modules[std::string(idModule(m))] = {{"modifie", suivi.estModifie(m)},
                                             {"chemin", e.cheminEtude ? nlohmann::ordered_json(*e.cheminEtude)
                                                                      : nlohmann::ordered_json(nullptr)},
                                             {"compteurEcran", e.compteurEcran}};
    }
    return {{"modules", std::move(modules)}};
}

// The namespace qualifier is needed because the unqualified name would find this member function,
// which takes no argument.
nlohmann::ordered_json EtudesTenues::etatSuivi() const { return merivo::etatSuivi(contexte_.suivi); }

}  // namespace merivo

namespace merivo {

std::string EtudesTenues::nomEtudeCourante(ModuleEtude module) {
    switch (module) {
        case ModuleEtude::pvAutonome: return nomEtudeRogne(pvAutonome_.saisie().site.nom);
        case ModuleEtude::pvChamp: return nomEtudeRogne(pvChamp_.saisie().site.nom);
        case ModuleEtude::minireseau: {
            const auto m = minireseau_.lireMemoireMinireseau();
            return m.surface ? nomEtudeRogne(m.surface->site.nom) : std::string();
        }
    }
    // Reached only for a value outside the enumerators handled above.
    return {};
}

}  // namespace merivo
