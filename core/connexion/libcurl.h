#pragma once
// libcurl chargé à la première requête ou adresse analysée, et non lié au
// programme : ses bibliothèques (OpenSSL, LDAP, SSH, RTMP…) se chargeaient à
// chaque lancement avant la première image, pour des serveurs que la plupart
// des séances ne contactent pas.
#include <curl/curl.h>

namespace merivo {

struct Libcurl {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_free) free;
};

// Chargé une fois, de n'importe quel fil. Lève une ErreurSimple (en français)
// si libcurl manque : une installation incomplète se dit, au lieu de faire
// passer chaque adresse pour invalide.
const Libcurl& libcurl();

}  // namespace merivo
