#include "connexion/transport_http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "commun/erreurs.h"
#include "connexion/adresse.h"
#include "connexion/erreurs_connexion.h"
#include "connexion/memoire_protegee.h"

namespace merivo {

namespace {

struct Collecte {
    std::string* corps;
    std::size_t plafond;
    bool depasse = false;
};

std::size_t recevoir(char* donnees, std::size_t taille, std::size_t nombre, void* opaque) {
    auto* c = static_cast<Collecte*>(opaque);
    const std::size_t n = taille * nombre;
    if (c->corps->size() + n > c->plafond) {
        c->depasse = true;
        return 0;  // interrompt le transfert
    }
    c->corps->append(donnees, n);
    return n;
}

struct LibereCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LibereListe {
    void operator()(curl_slist* l) const {
        // Les en-têtes portent la clé d'accès : effacés avant d'être rendus.
        for (auto* p = l; p; p = p->next)
            if (p->data) effacerMemoire(p->data, std::char_traits<char>::length(p->data));
        curl_slist_free_all(l);
    }
};

}  // namespace

ReponseHttp envoyerHttp(const RequeteHttp& requete, const ReglagesHttp& reglages, const std::string& endpoint) {
    if (auto adresse = verifierAdresseServeur(requete.url, true); adresse.echoue()) throw ErreurSimple("ADRESSE_REFUSEE", adresse.message());
    if (reglages.transport) return reglages.transport(requete);
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, LibereCurl> curl(curl_easy_init());
    if (!curl) throw ErreurReseauTavik("Requête impossible : libcurl indisponible.", endpoint, "injoignable");
    std::unique_ptr<curl_slist, LibereListe> entetes;
    std::unique_ptr<curl_slist, LibereListe> resolution;
    if (auto entree = epinglageLocal(requete.url)) {
        resolution.reset(curl_slist_append(nullptr, entree->c_str()));
        if (!resolution) throw std::bad_alloc();
    }
    for (const auto& e : requete.entetes) {
        auto* l = curl_slist_append(entetes.get(), e.c_str());
        if (!l) throw std::bad_alloc();
        entetes.release();
        entetes.reset(l);
    }

    ReponseHttp reponse;
    Collecte collecte{&reponse.corps, reglages.tailleMaxCorps};
    char erreur[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, requete.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // une redirection emporterait la clé ailleurs
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);        // appels depuis les fils de travail
    curl_easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(reglages.delaiConnexion.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(reglages.delaiTotal.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, reglages.debitMinimal);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(reglages.delaiInactivite.count()));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(reglages.tailleMaxCorps));
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // gzip admis ; le plafond vaut après décompression
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, recevoir);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &collecte);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erreur);
    if (entetes) curl_easy_setopt(c, CURLOPT_HTTPHEADER, entetes.get());
    if (resolution) curl_easy_setopt(c, CURLOPT_RESOLVE, resolution.get());
    if (requete.methode == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, requete.corps ? requete.corps->c_str() : "");
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(requete.corps ? requete.corps->size() : 0));
    }
    const CURLcode r = curl_easy_perform(c);
    if (r == CURLE_OK) {
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reponse.status);
        return reponse;
    }
    if (collecte.depasse || r == CURLE_FILESIZE_EXCEEDED)
        throw ErreurReseauTavik("Réponse de Tavik trop volumineuse sur " + endpoint + " : elle a été abandonnée.",
                                endpoint, "volume");
    const std::string detail = erreur[0] ? std::string(erreur) : "échec du transfert";
    // Délai total ou arrêt du flux : le serveur a été joint mais n'a pas
    // répondu à temps, ce que l'utilisateur doit distinguer d'un serveur éteint.
    if (r == CURLE_OPERATION_TIMEDOUT)
        throw ErreurReseauTavik("Le serveur Tavik n'a pas répondu à temps sur " + endpoint + " : " + detail + ".",
                                endpoint, "delai");
    throw ErreurReseauTavik("Le serveur Tavik n'a pas pu être joint sur " + endpoint + " : " + detail + ".", endpoint,
                            "injoignable");
}

}  // namespace merivo
