// Schéma « merivo:// » : les actifs de l'interface, servis depuis la table
// incorporée avec une politique de sécurité stricte, et les pages de
// l'aperçu des rapports sous « apercu/ ».
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>
#include <vector>

#include "commandes/services.h"

#include "connexion/preferences.h"
#include "donnees/actifs.h"
#include "programme.h"

namespace merivo::plateforme {

namespace {

// Politique de sécurité du contenu : rien d'autre que nos propres actifs, et
// aucun script en ligne.
constexpr const char* politiqueContenu =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// Une page d'aperçu n'est qu'une image : rien ne s'y exécute ni ne s'y charge
// d'ailleurs, même ouverte seule.
constexpr const char* politiquePageApercu = "default-src 'none'; style-src 'unsafe-inline'; img-src data:; sandbox";

constexpr std::string_view prefixeApercu = "/apercu/";

constexpr std::string_view pageInterface = "/index.html";


void refuser(WebKitURISchemeRequest* requete, const char* message) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
    webkit_uri_scheme_request_finish_error(requete, e);
    g_error_free(e);
}

bool estPng(std::string_view contenu) { return contenu.starts_with("\x89PNG\r\n\x1a\n"); }

void repondrePage(WebKitURISchemeRequest* requete, std::shared_ptr<const std::string> page) {
    // Une page est toujours un PNG produit par le cœur : rien d'autre ne part
    // sous ce type, quoi que la vue demande.
    if (!page || !estPng(*page)) return refuser(requete, "page d'aperçu introuvable");
    auto* garde = new std::shared_ptr<const std::string>(std::move(page));
    GBytes* donnees = g_bytes_new_with_free_func(
        (*garde)->data(), (*garde)->size(),
        [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, garde);
    GInputStream* flux = g_memory_input_stream_new_from_bytes(donnees);
    WebKitURISchemeResponse* reponse = webkit_uri_scheme_response_new(flux, static_cast<gint64>((*garde)->size()));
    const char* type = "image/png";
    webkit_uri_scheme_response_set_content_type(reponse, type);
    SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(entetes, "Content-Security-Policy", politiquePageApercu);
    soup_message_headers_append(entetes, "Content-Type", type);
    soup_message_headers_append(entetes, "X-Content-Type-Options", "nosniff");
    // L'identifiant vient de l'empreinte du contenu : il ne désigne jamais
    // autre chose, la page peut rester en cache.
    soup_message_headers_append(entetes, "Cache-Control", "private, max-age=31536000, immutable");
    webkit_uri_scheme_response_set_http_headers(reponse, entetes);
    webkit_uri_scheme_request_finish_with_response(requete, reponse);
    g_object_unref(reponse);
    g_object_unref(flux);
    g_bytes_unref(donnees);
}

// Seuls les identifiants que le cœur a publiés sont servis : la vue ne donne
// jamais de chemin, et un identifiant inconnu ne mène à aucun fichier. Une
// page n'est publiée que tramée : le fil GTK ne l'attend jamais.
void servirPageApercu(WebKitURISchemeRequest* requete, std::string_view id) {
    repondrePage(requete, programme->services ? programme->services->rapports.pageApercu(id) : nullptr);
}

}  // namespace

// Le thème de départ, lu au moment où la page part : préférence du cœur et,
// pour « system », le réglage de GTK que la vue web lira elle aussi.
ThemeDepart themeDepartCourant() {
    std::optional<nlohmann::json> preference;
    try {
        if (programme->services) preference = programme->services->preferences.lire(clePreferenceTheme);
    } catch (const std::exception&) {
        // Préférences illisibles : la page part en clair, comme la vue le ferait.
    }
    return themeDepart(preference, systemeGtkSombre());
}

bool systemeGtkSombre() {
    gboolean prefereSombre = FALSE;
    gchar* nomTheme = nullptr;
    if (GtkSettings* reglages = gtk_settings_get_default())
        g_object_get(reglages, "gtk-application-prefer-dark-theme", &prefereSombre, "gtk-theme-name", &nomTheme, nullptr);
    const bool sombre = systemeSombre(prefereSombre, g_getenv("GTK_THEME"), nomTheme);
    g_free(nomTheme);
    return sombre;
}

void servirActif(WebKitURISchemeRequest* requete, gpointer) {
    const char* chemin = webkit_uri_scheme_request_get_path(requete);
    const char* uri = webkit_uri_scheme_request_get_uri(requete);
    // Seule l'hôte « app » existe : toute autre adresse de notre schéma est refusée.
    if (!g_str_has_prefix(uri, "merivo://app/") && g_strcmp0(uri, "merivo://app") != 0) return refuser(requete, "introuvable");
    const std::string_view demande = chemin ? chemin : "";
    if (demande.starts_with(prefixeApercu)) return servirPageApercu(requete, demande.substr(prefixeApercu.size()));
    const auto& table = *programme->contexte.actifs.table;
    auto resolu = resoudreActif(table, demande);
    if (!resolu) return refuser(requete, "actif introuvable");
    // Décompressé à chaque requête : rien n'est gardé en mémoire entre deux.
    auto* octets = new std::vector<std::uint8_t>(table.octetsBruts(*resolu->entree));
    // La page part avec le thème déjà posé : le premier écran s'affiche dans
    // le thème de la personne, sans passer par le clair.
    if (resolu->entree->chemin == pageInterface) {
        auto page = pageAvecTheme(std::string(octets->begin(), octets->end()), themeDepartCourant());
        octets->assign(page.begin(), page.end());
    }
    GBytes* donnees = g_bytes_new_with_free_func(
        octets->data(), octets->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
        octets);
    GInputStream* flux = g_memory_input_stream_new_from_bytes(donnees);
    WebKitURISchemeResponse* reponse = webkit_uri_scheme_response_new(flux, static_cast<gint64>(octets->size()));
    webkit_uri_scheme_response_set_content_type(reponse, resolu->typeMedia.c_str());
    SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(entetes, "Content-Security-Policy", politiqueContenu);
    // Le type doit aussi figurer dans les en-têtes : posés à part, ils
    // remplacent celui de la réponse, et avec « nosniff » une feuille de style
    // sans type est ignorée.
    soup_message_headers_append(entetes, "Content-Type", resolu->typeMedia.c_str());
    soup_message_headers_append(entetes, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(entetes, "Access-Control-Allow-Origin", "merivo://app");
    webkit_uri_scheme_response_set_http_headers(reponse, entetes);
    webkit_uri_scheme_request_finish_with_response(requete, reponse);
    g_object_unref(reponse);
    g_object_unref(flux);
    g_bytes_unref(donnees);
}

}  // namespace merivo::plateforme
