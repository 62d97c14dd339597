#include "connexion/transport_http.h"

#include "connexion/libcurl.h"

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

}  // namespace

EchecTransport echecTransport(int codeCurl, const std::string& hote) {
    const auto code = static_cast<CURLcode>(codeCurl);
    const auto serveur = "Le serveur Tavik (" + hote + ")";
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {"Le serveur Tavik est introuvable : le nom « " + hote +
                        " » ne se résout pas. Vérifiez la connexion à Internet et l'adresse du serveur dans les "
                        "paramètres.",
                    "injoignable"};
        case CURLE_COULDNT_CONNECT:
            return {serveur + " ne répond pas : il est arrêté ou le réseau le bloque. Réessayez plus tard.",
                    "injoignable"};
        case CURLE_OPERATION_TIMEDOUT:
            return {serveur + " n'a pas répondu à temps. Vérifiez la connexion à Internet, puis réessayez.", "delai"};
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return {"Connexion sécurisée refusée : le certificat du serveur Tavik (" + hote +
                        ") n'a pas pu être vérifié. Rien n'a été envoyé.",
                    "injoignable"};
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_USE_SSL_FAILED:
            return {"La connexion sécurisée au serveur Tavik (" + hote + ") n'a pas pu s'établir. Rien n'a été envoyé.",
                    "injoignable"};
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return {"La connexion avec le serveur Tavik (" + hote + ") a été coupée pendant l'échange. Réessayez.",
                    "injoignable"};
        default:
            return {"La communication avec le serveur Tavik (" + hote + ") a échoué. Réessayez plus tard.",
                    "injoignable"};
    }
}

namespace {

struct LibereCurl {
    void operator()(CURL* c) const { libcurl().easy_cleanup(c); }
};
struct LibereListe {
    void operator()(curl_slist* l) const {
        // Les en-têtes portent la clé d'accès : effacés avant d'être rendus.
        for (auto* p = l; p; p = p->next)
            if (p->data) effacerMemoire(p->data, std::char_traits<char>::length(p->data));
        libcurl().slist_free_all(l);
    }
};

}  // namespace

ReponseHttp envoyerHttp(const RequeteHttp& requete, const ReglagesHttp& reglages, const std::string& endpoint) {
    if (auto adresse = verifierAdresseServeur(requete.url, true); adresse.echoue()) throw ErreurSimple("ADRESSE_REFUSEE", adresse.message());
    if (reglages.transport) return reglages.transport(requete);
    static std::once_flag init;
    const Libcurl& lc = libcurl();
    std::call_once(init, [&lc] { lc.global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, LibereCurl> curl(lc.easy_init());
    if (!curl)
        throw ErreurReseauTavik("Requête impossible : le module réseau n'a pas pu démarrer.", endpoint, "injoignable");
    std::unique_ptr<curl_slist, LibereListe> entetes;
    std::unique_ptr<curl_slist, LibereListe> resolution;
    if (auto entree = epinglageLocal(requete.url)) {
        resolution.reset(lc.slist_append(nullptr, entree->c_str()));
        if (!resolution) throw std::bad_alloc();
    }
    for (const auto& e : requete.entetes) {
        auto* l = lc.slist_append(entetes.get(), e.c_str());
        if (!l) throw std::bad_alloc();
        entetes.release();
        entetes.reset(l);
    }

    ReponseHttp reponse;
    Collecte collecte{&reponse.corps, reglages.tailleMaxCorps};
    CURL* c = curl.get();
    lc.easy_setopt(c, CURLOPT_URL, requete.url.c_str());
    lc.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https,http");
    lc.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // une redirection emporterait la clé ailleurs
    lc.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    lc.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    lc.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);        // appels depuis les fils de travail
    lc.easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    lc.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(reglages.delaiConnexion.count()));
    lc.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(reglages.delaiTotal.count()));
    lc.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, reglages.debitMinimal);
    lc.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(reglages.delaiInactivite.count()));
    lc.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(reglages.tailleMaxCorps));
    lc.easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // gzip admis ; le plafond vaut après décompression
    lc.easy_setopt(c, CURLOPT_WRITEFUNCTION, recevoir);
    lc.easy_setopt(c, CURLOPT_WRITEDATA, &collecte);
    if (entetes) lc.easy_setopt(c, CURLOPT_HTTPHEADER, entetes.get());
    if (resolution) lc.easy_setopt(c, CURLOPT_RESOLVE, resolution.get());
    if (requete.methode == "POST") {
        lc.easy_setopt(c, CURLOPT_POST, 1L);
        lc.easy_setopt(c, CURLOPT_POSTFIELDS, requete.corps ? requete.corps->c_str() : "");
        lc.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(requete.corps ? requete.corps->size() : 0));
    }
    const CURLcode r = lc.easy_perform(c);
    if (r == CURLE_OK) {
        lc.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reponse.status);
        return reponse;
    }
    if (collecte.depasse || r == CURLE_FILESIZE_EXCEEDED)
        throw ErreurReseauTavik("La réponse du serveur Tavik sur " + endpoint + " est trop volumineuse : elle a été abandonnée.",
                                endpoint, "volume");
    // Délai ou arrêt du flux : le serveur a été joint mais n'a pas répondu à
    // temps, ce que l'utilisateur doit distinguer d'un serveur éteint.
    auto [phrase, motif] = echecTransport(static_cast<int>(r), hoteUrl(requete.url));
    // La phrase ne nomme que l'hôte : jamais l'adresse complète ni les
    // en-têtes (la clé d'accès).
    throw ErreurReseauTavik(phrase, endpoint, motif);
}

}  // namespace merivo
