#include "connexion/adresse.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "connexion/libcurl.h"

namespace merivo {

namespace {

struct LibereUrl {
    void operator()(CURLU* u) const { libcurl().url_cleanup(u); }
};
struct LibereTexte {
    void operator()(char* t) const { libcurl().free(t); }
};
using Texte = std::unique_ptr<char, LibereTexte>;

std::unique_ptr<CURLU, LibereUrl> analyser(std::string_view adresse) {
    std::unique_ptr<CURLU, LibereUrl> u(libcurl().url());
    if (!u) return nullptr;
    const std::string copie(adresse);
    // Sans CURLU_GUESS_SCHEME : une adresse sans schéma n'est pas une adresse.
    if (libcurl().url_set(u.get(), CURLUPART_URL, copie.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return nullptr;
    return u;
}

std::optional<std::string> partie(CURLU* u, CURLUPart p, unsigned drapeaux = 0) {
    char* t = nullptr;
    if (libcurl().url_get(u, p, &t, drapeaux) != CURLUE_OK || !t) return std::nullopt;
    Texte garde(t);
    return std::string(t);
}

bool hoteLocal(const std::string& hote) {
    // « localhost » ne part jamais au DNS : le transport l'épingle sur la
    // boucle locale (voir epinglageLocal).
    if (hote == "localhost") return true;
    // Une adresse littérale analysée comme telle : « 127.0.0.999 » ou
    // « 127.300.0.1 » ne sont pas des adresses mais des noms, qu'une réponse
    // DNS forgée enverrait ailleurs avec la clé d'accès en clair.
    in_addr v4{};
    if (::inet_pton(AF_INET, hote.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    if (hote.size() > 2 && hote.front() == '[' && hote.back() == ']') {
        in6_addr v6{};
        const std::string sansCrochets = hote.substr(1, hote.size() - 2);
        return ::inet_pton(AF_INET6, sansCrochets.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;
}

}  // namespace

Verification verifierAdresseServeur(std::string_view adresse, bool requeteAdmise) {
    auto u = analyser(adresse);
    if (!u) return Echec{"Adresse du serveur illisible : « " + std::string(adresse) + " »."};
    auto schema = partie(u.get(), CURLUPART_SCHEME).value_or("");
    auto hote = partie(u.get(), CURLUPART_HOST).value_or("");
    if (hote.empty()) return Echec{"Adresse du serveur sans hôte : « " + std::string(adresse) + " »."};
    if (partie(u.get(), CURLUPART_USER) || partie(u.get(), CURLUPART_PASSWORD) ||
        (!requeteAdmise && partie(u.get(), CURLUPART_QUERY)) || partie(u.get(), CURLUPART_FRAGMENT))
        return Echec{"L'adresse du serveur ne peut porter ni identifiants, ni requête, ni fragment."};
    if (schema == "https") return {};
    if (schema == "http" && hoteLocal(hote)) return {};
    return Echec{"Adresse refusée : le serveur doit être joint en https:// (http:// seulement sur cette machine)."};
}

std::optional<std::string> epinglageLocal(std::string_view adresse) {
    auto u = analyser(adresse);
    if (!u || partie(u.get(), CURLUPART_HOST).value_or("") != "localhost") return std::nullopt;
    auto port = partie(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!port) return std::nullopt;
    return "localhost:" + *port + ":127.0.0.1,[::1]";
}

std::string hoteUrl(std::string_view adresse) {
    auto u = analyser(adresse);
    if (!u) return std::string(adresse);
    auto hote = partie(u.get(), CURLUPART_HOST);
    if (!hote) return std::string(adresse);
    // libcurl rend le nom tel que tapé ; or « Calage.tavik.example » est la
    // même machine que « calage.tavik.example », et la comparaison avec
    // l'adresse du calage ne doit pas se laisser tromper par la casse.
    std::ranges::transform(*hote, hote->begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Le port n'est rendu que s'il figure dans l'adresse et n'est pas celui du
    // schéma (« https://h:443 » s'affiche « h », comme le lirait un navigateur).
    if (auto port = partie(u.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT)) return *hote + ":" + *port;
    return *hote;
}

std::string encoderComposantUri(std::string_view texte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : texte) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos)
            r += static_cast<char>(c);
        else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

std::string sansBarresFinales(std::string_view adresse) {
    while (!adresse.empty() && adresse.back() == '/') adresse.remove_suffix(1);
    return std::string(adresse);
}

}  // namespace merivo
