#include "commandes/services.h"

#include "commun/erreurs.h"
#include "commun/fichiers.h"
#include "connexion/adresse.h"

namespace merivo {

namespace {

std::string urlSocleCourante(Preferences& preferences, const std::string& parDefaut) {
    auto v = preferences.lire(clePreferenceUrlSocle);
    if (v && v->is_string() && !v->get<std::string>().empty()) return v->get<std::string>();
    return parDefaut;
}

nlohmann::json listeJournal(const Journal& journal) {
    nlohmann::json liste = nlohmann::json::array();
    for (const auto& e : journal.lire()) liste.push_back(versJson(e));
    return liste;
}

// Le confinement suit le dossier d'études (préférence "dossierEtudes"). Un
// enregistrement d'étude tué net a pu y laisser un temporaire, de la taille
// d'une étude (30 Mo) : il est retiré dès que le dossier est connu, au
// démarrage comme au changement de dossier.
void suivreDossierEtudes(Confinement& confinement, const nlohmann::json& valeur) {
    if (!valeur.is_string() || valeur.get<std::string>().empty()) {
        confinement.definirDossierEtudes(std::nullopt);
        return;
    }
    const std::filesystem::path dossier(valeur.get<std::string>());
    confinement.definirDossierEtudes(dossier);
    effacerTemporairesPerimes(dossier);
}

}  // namespace

nlohmann::json etatCoffre(Services& s) {
    return nlohmann::json{{"phase", s.coffre.phase()},
                          {"cleAcces", s.coffre.present(enregistrementCleAcces)},
                          {"jetonCalage", s.coffre.present(enregistrementJetonCalage)}};
}

nlohmann::json configurationConnexion(Services& s) {
    const auto url = s.connexion.urlSocle().value_or(s.adresses.socleParDefaut);
    return nlohmann::json{{"url", url},
                          {"hote", hoteUrl(url)},
                          {"urlParDefaut", s.adresses.socleParDefaut},
                          {"urlCalage", s.adresses.calage},
                          {"hoteCalage", hoteUrl(s.adresses.calage)},
                          {"courrielJetonsCalage", courrielJetonsCalage}};
}

Services::Services(std::filesystem::path dossierDonnees, AdressesServeurs adressesServeurs,
                   CacheSeriesHoraires::Lecteur lecteurHoraire)
    : adresses(std::move(adressesServeurs)),
      confinement(std::move(dossierDonnees)),
      coffre(confinement.dossierDonnees(),
             [this](std::string_view m, std::span<std::uint8_t, 32> s) {
                 return deriverCleCoffre ? deriverCleCoffre(m, s) : Verification(Echec{"aucune dérivation de clé n'est installée"});
             }),
      routeServeur(connexion, [this] {
          const CopieSecrete jeton(coffre.lire(enregistrementJetonCalage));
          return jetonCalageNonBlanc(jeton.valeur);
      }),
      series(baseSousPrefectures().mailles, std::move(lecteurHoraire)) {
    // Un enregistrement interrompu par un arrêt brutal a pu laisser un
    // temporaire (préférences, copie chiffrée du coffre) : retiré au démarrage.
    effacerTemporairesPerimes(confinement.dossierDonnees());

    // Connexion : adresse choisie (ou celle par défaut), adresse fixe du
    // calage, clés lues dans le coffre à chaque requête.
    connexion.definirUrlSocle(urlSocleCourante(preferences, adresses.socleParDefaut));
    connexion.definirUrlCalage(adresses.calage);
    connexion.definirLecteurBearerToken([this] { return coffre.lire(enregistrementCleAcces); });
    connexion.definirLecteurCalageToken([this] {
        auto jeton = coffre.lire(enregistrementJetonCalage);
        return jeton ? jeton : coffre.lire(enregistrementCleAcces);
    });

    // Le confinement suit le dossier d'études choisi, dès le départ.
    if (const auto d = preferences.lire(clePreferenceDossierEtudes)) suivreDossierEtudes(confinement, *d);

    preferences.ecouter([this](const std::string& cle, const nlohmann::json& valeur) {
        // Chaque changement, d'où qu'il vienne, est rediffusé à la vue.
        evenements.emettre("preferences.changement", nlohmann::json{{"cle", cle}, {"valeur", valeur}});
        // Un autre dossier d'études invalide tout ce qui touche aux études,
        // dont les capsules, verdicts, domaine et réserves venus des serveurs.
        if (cle == clePreferenceDossierEtudes) {
            suivreDossierEtudes(confinement, valeur);
            routeServeur.invalider();
            return;
        }
        if (cle != clePreferenceUrlSocle) return;
        // La même adresse enregistrée à nouveau ne change rien : pas d'invalidation.
        if (!connexion.definirUrlSocle(valeur.is_string() && !valeur.get<std::string>().empty()
                                           ? valeur.get<std::string>()
                                           : adresses.socleParDefaut))
            return;
        partage.conditionsChangees();
        routeServeur.invalider();
        evenements.emettre("connexion.changement", configurationConnexion(*this));
    });

    // Tout changement de phase ou de clé invalide les requêtes que la vue
    // garde en cache.
    coffre.ecouter([this](const std::string& changement) {
        if (changement != "phase" && changement != enregistrementCleAcces && changement != enregistrementJetonCalage)
            return;
        // Le partage suit l'ouverture du coffre et la clé d'accès.
        if (changement != enregistrementJetonCalage) partage.conditionsChangees();
        nlohmann::json etat;
        try {
            etat = etatCoffre(*this);
        } catch (const ErreurDomaine&) {
            etat = nlohmann::json{{"phase", "init"}, {"cleAcces", false}, {"jetonCalage", false}};
        }
        evenements.emettre("coffre.changement", etat);
        routeServeur.invalider();
        evenements.emettre("connexion.changement", configurationConnexion(*this));
    });

    partage.ecouter([this](const nlohmann::ordered_json& etat) { evenements.emettre("partage.changement", etat); });

    // Chaque changement du journal pousse la liste entière (300 entrées au
    // plus) : la vue n'a pas à la redemander.
    journal.abonner([this] { evenements.emettre("journal.changement", nlohmann::json{{"entrees", listeJournal(journal)}}); });

    // Le fil d'Ariane et les pages suivent le suivi des modifications tenu
    // ici : chaque empreinte ou compteur d'écran changé leur est poussé.
    auto prevenirSuivi = [this] { evenements.emettre("suivi.changement", etatSuivi(suivi)); };
    suivi.ecouterEmpreintes(prevenirSuivi);
    suivi.ecouterCompteurs(prevenirSuivi);
}

}  // namespace merivo
