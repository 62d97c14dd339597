#pragma once
// Transport HTTP des requêtes vers les serveurs Tavik (libcurl). Forme sûre :
// https:// seulement (http:// vers la machine elle-même), certificats
// vérifiés, aucune redirection suivie, délais bornés, corps plafonnés.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace merivo {

struct ReponseHttp {
    long status = 0;
    std::string corps;
};

struct RequeteHttp {
    std::string methode = "GET";  // "GET" ou "POST"
    std::string url;
    std::vector<std::string> entetes;
    std::optional<std::string> corps;
};

struct ReglagesHttp {
    std::chrono::milliseconds delaiConnexion{10'000};
    // Une capsule de 8 Mo sur une liaison lente prend plusieurs minutes : le
    // délai total est large, et c'est le débit qui coupe la requête.
    std::chrono::milliseconds delaiTotal{600'000};
    // Un serveur qui, pendant tout ce délai, envoie moins de `debitMinimal`
    // octets par seconde en moyenne est abandonné : un filet de quelques
    // octets tiendrait sinon la requête jusqu'au délai total. 1 Kio/s reste
    // bien en dessous de ce qu'il faut pour une capsule en dix minutes.
    std::chrono::seconds delaiInactivite{30};
    long debitMinimal = 1024;
    // Une capsule de point tient environ 8 Mo de texte ; au-delà de ce
    // plafond, le corps est refusé plutôt que gardé en mémoire.
    std::size_t tailleMaxCorps = 64u * 1024u * 1024u;
    // Remplace libcurl une fois l'adresse contrôlée : le fuzzing rejoue ainsi
    // des réponses de serveur sans réseau. Vide dans le programme.
    std::function<ReponseHttp(const RequeteHttp&)> transport;
};

// Ce qu'un échec de libcurl (son CURLcode) veut dire pour la personne qui
// attend la réponse : une phrase française qui dit quoi faire, et son motif
// ("injoignable" ou "delai"). Le texte anglais de libcurl (« Could not
// resolve host: … ») n'est montré nulle part.
struct EchecTransport {
    std::string phrase;
    const char* motif;
};
EchecTransport echecTransport(int codeCurl, const std::string& hote);

// Envoie la requête ; lève ErreurReseauTavik quand aucune réponse complète
// n'a été reçue (réseau, délai, plafond dépassé) et ErreurSimple quand
// l'adresse n'a pas la forme sûre. `endpoint` ne sert qu'aux messages.
ReponseHttp envoyerHttp(const RequeteHttp& requete, const ReglagesHttp& reglages, const std::string& endpoint);

}  // namespace merivo
