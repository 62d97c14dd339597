// Point de comparaison du démarrage : une fenêtre GTK avec une vue WebKitGTK
// et une page en ligne, sans rien de Merivo-3 (ni cœur, ni actifs, ni pont).
// Même taille de fenêtre et même chemin de rendu que le programme. Se mesure
// comme lui, par premier_affichage, dans la même exécution.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

#include "rendu.h"

int main(int argc, char** argv) {
    // Le programme décide son rendu avant GTK et WebKit ; la fenêtre nue fait
    // de même, sans quoi elle mesurerait un autre chemin que lui.
    const auto rendu = merivo::choisirRendu([](const char* nom) { return std::getenv(nom); }, "/dev/dri");
    merivo::appliquerChoixRendu(rendu);
    std::fprintf(stderr, "%s\n", merivo::messageRendu(rendu).c_str());
    gtk_init(&argc, &argv);
    GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(fenetre), 1280, 800);
    g_signal_connect(fenetre, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* vue = webkit_web_view_new();
    if (rendu.sansComposition)
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(vue)),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(fenetre), vue);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(vue),
                              "<!doctype html><html lang=fr><meta charset=utf-8><body style='font:16px sans-serif;"
                              "background:#f4f6f8;color:#122b4a;margin:2em'><h1>Fenêtre nue</h1>"
                              "<p>Une page sans programme derrière elle.</p></body></html>",
                              nullptr);
    gtk_widget_show_all(fenetre);
    gtk_main();
    return 0;
}
