// « Afficher dans l'Explorateur » : le gestionnaire de fichiers du bureau
// montre des chemins, par le service D-Bus FileManager1 (ShowItems), ou à
// défaut par xdg-open sur le dossier. Aucun interpréteur de commandes : les
// chemins passent comme arguments, jamais comme texte à interpréter.
#include <gio/gio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commun/erreurs.h"
#include "programme.h"

namespace merivo::plateforme {

namespace {

bool parFileManager1(const std::vector<std::string>& chemins) {
    GError* erreur = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &erreur);
    if (!bus) {
        g_clear_error(&erreur);
        return false;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& c : chemins) {
        gchar* uri = g_filename_to_uri(c.c_str(), nullptr, nullptr);
        if (uri) g_variant_builder_add(&uris, "s", uri);
        g_free(uri);
    }
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                              "org.freedesktop.FileManager1", "ShowItems",
                                              g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                              5000, nullptr, &erreur);
    g_object_unref(bus);
    if (!r) {
        g_clear_error(&erreur);
        return false;
    }
    g_variant_unref(r);
    return true;
}

void parXdgOpen(const std::string& chemin) {
    // Le dossier qui contient l'élément, ou le dossier lui-même.
    std::error_code ec;
    const std::filesystem::path p(chemin);
    const auto dossier = std::filesystem::is_directory(p, ec) ? p : p.parent_path();
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(dossier.c_str()), nullptr};
    GError* erreur = nullptr;
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &erreur)) {
        const std::string message = erreur ? erreur->message : "xdg-open introuvable";
        g_clear_error(&erreur);
        throw ErreurSimple("EXPLORATEUR_INDISPONIBLE", "Le gestionnaire de fichiers n'a pas pu s'ouvrir : " + message);
    }
}

}  // namespace

void afficherDansExplorateur(const std::vector<std::string>& chemins) {
    if (chemins.empty()) return;
    if (parFileManager1(chemins)) return;
    parXdgOpen(chemins.front());
}

}  // namespace merivo::plateforme
