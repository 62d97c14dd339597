#include "connexion/libcurl.h"

#include <dlfcn.h>

#include <optional>

#include "commun/erreurs.h"

namespace merivo {

namespace {

template <class F>
bool lier(void* bibliotheque, F& f, const char* nom) {
    f = reinterpret_cast<F>(dlsym(bibliotheque, nom));
    return f != nullptr;
}

std::optional<Libcurl> charger() {
    // La même version majeure que celle dont les en-têtes ont servi.
    void* b = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!b) return std::nullopt;
    Libcurl c{};
    const bool complet =
        lier(b, c.global_init, "curl_global_init") && lier(b, c.easy_init, "curl_easy_init") &&
        lier(b, c.easy_setopt, "curl_easy_setopt") && lier(b, c.easy_perform, "curl_easy_perform") &&
        lier(b, c.easy_getinfo, "curl_easy_getinfo") && lier(b, c.easy_cleanup, "curl_easy_cleanup") &&
        lier(b, c.slist_append, "curl_slist_append") &&
        lier(b, c.slist_free_all, "curl_slist_free_all") && lier(b, c.url, "curl_url") &&
        lier(b, c.url_cleanup, "curl_url_cleanup") && lier(b, c.url_set, "curl_url_set") &&
        lier(b, c.url_get, "curl_url_get") && lier(b, c.free, "curl_free");
    if (!complet) return std::nullopt;
    return c;
}

}  // namespace

const Libcurl& libcurl() {
    static const std::optional<Libcurl> c = charger();
    if (!c)
        throw ErreurSimple("LIBCURL_ABSENTE",
                           "La bibliothèque réseau libcurl (libcurl.so.4) est introuvable ou incomplète : "
                           "réinstallez le programme.");
    return *c;
}

}  // namespace merivo
