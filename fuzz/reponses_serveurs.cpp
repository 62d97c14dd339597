// Réponses du serveur de données et du service de calage, à travers le
// client et la route des points posés. Un corps hostile devient une erreur
// typée ; ce qui est accepté traverse le pont (JSON sérialisable), et une
// capsule acceptée se relit comme fichier de ressource.
// Forme d'une entrée : un octet qui choisit l'appel (et le mode calé), puis
// les réponses successives séparées par "\n=====\n" ; chacune commence par
// son statut sur trois chiffres suivi d'une espace (200 sinon). La dernière
// sert aux requêtes suivantes.
#include <cctype>
#include <functional>

#include "commun/erreurs.h"
#include "connexion/client_tavik.h"
#include "connexion/erreurs_connexion.h"
#include "connexion/route_serveur.h"
#include "outils_fuzz.h"

namespace {

using nlohmann::json;

constexpr std::string_view separateur = "\n=====\n";

std::vector<merivo::ReponseHttp> decouper(std::string_view texte) {
    std::vector<merivo::ReponseHttp> r;
    for (;;) {
        const auto fin = texte.find(separateur);
        std::string_view partie = texte.substr(0, fin);
        merivo::ReponseHttp reponse{200, {}};
        if (partie.size() >= 4 && partie[3] == ' ' && std::isdigit(static_cast<unsigned char>(partie[0])) &&
            std::isdigit(static_cast<unsigned char>(partie[1])) && std::isdigit(static_cast<unsigned char>(partie[2]))) {
            reponse.status = (partie[0] - '0') * 100 + (partie[1] - '0') * 10 + (partie[2] - '0');
            partie.remove_prefix(4);
        }
        reponse.corps = std::string(partie);
        r.push_back(std::move(reponse));
        if (fin == std::string_view::npos) return r;
        texte.remove_prefix(fin + separateur.size());
    }
}

// Ce qui part vers la vue doit se sérialiser.
void serialisable(const json& valeur) {
    try {
        (void)valeur.dump();
    } catch (const json::exception& e) {
        fuzz::echec(std::string("valeur non sérialisable : ") + e.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille == 0) return 0;
    constexpr int nombreAppels = 12;
    const int appel = donnees[0] % nombreAppels;
    const bool modeCale = (donnees[0] / nombreAppels) % 2 == 1;
    const auto reponses = decouper(fuzz::texte(donnees + 1, taille - 1));
    std::size_t suivante = 0;

    merivo::ReglagesHttp reglages;
    reglages.transport = [&](const merivo::RequeteHttp&) {
        return reponses[std::min(suivante++, reponses.size() - 1)];
    };
    merivo::Connexion connexion(reglages);
    connexion.definirUrlSocle("https://socle.essai");
    connexion.definirUrlCalage("https://calage.essai");
    connexion.definirLecteurBearerToken([] { return std::optional<std::string>("tavik_cle_de_fuzzing_0000000"); });
    connexion.definirLecteurCalageToken([] { return std::optional<std::string>("jeton"); });
    merivo::RouteServeur route(connexion, [modeCale] { return modeCale; });

    try {
        const auto client = connexion.clientSocle();
        switch (appel) {
            case 0: serialisable(client->lireEdition().value_or(nullptr)); break;
            case 1: serialisable(client->lireSante()); break;
            case 2: serialisable(client->resoudreLocalite(9.5, -13.7)); break;
            case 3: serialisable(client->listerSeries({{"grandeur", "ghi"}})); break;
            case 4: serialisable(json(client->telechargerCapsule(9.5, -13.7, false))); break;
            case 5: serialisable(connexion.lireCouvertureCalage(9.5, -13.7)); break;
            case 6: serialisable(connexion.lireDomaineCalage()); break;
            case 7: serialisable(connexion.lireReservesCalage()); break;
            case 8: serialisable(route.verdictCouverture(9.5, -13.7)); break;
            case 9: {
                auto capsule = route.capsulePoint(9.5, -13.7);
                serialisable(capsule.resume);
                if (!route.texte(capsule.poignee)) fuzz::echec("capsule acceptée mais texte perdu");
                break;
            }
            case 10: serialisable(route.domaine()); break;
            case 11: serialisable(route.reserves()); break;
        }
    } catch (const merivo::ErreurDomaine& e) {
        serialisable(e.details());
        if (merivo::messageErreurConnexion(e).empty()) fuzz::echec("erreur sans message");
    }
    return 0;
}
