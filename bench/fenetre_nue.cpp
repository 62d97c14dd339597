// Point de comparaison du démarrage : une fenêtre GTK avec une vue WebKitGTK
// et une page en ligne, sans rien de Merivo-3 (ni cœur, ni actifs, ni pont).
// Même taille de fenêtre que le programme. Se mesure comme lui, par
// premier_affichage, dans la même exécution.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(fenetre), 1280, 800);
    g_signal_connect(fenetre, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* vue = webkit_web_view_new();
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
