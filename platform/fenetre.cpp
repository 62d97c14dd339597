// La fenêtre principale et sa vue web : politique de navigation, titre,
// automatisation des essais de bout en bout. La garde de fermeture est dans
// fermeture.cpp.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "programme.h"

namespace merivo::plateforme {

namespace {

// Returning TRUE tells WebKit that the decision was made here, FALSE leaves it to the default
// handling. New windows are ignored whatever their address; a navigation to an http or file
// address, or to none at all, is ignored too.
gboolean deciderPolitique(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* req = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(req);
        // Ni navigation hors de nos pages, ni fichier déposé ouvert à la place
        // de l'interface.
        if (!uri || !g_str_has_prefix(uri, "merivo://app")) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

void copierTitre(WebKitWebView* vue, GParamSpec*, gpointer fenetre) {
    const char* titre = webkit_web_view_get_title(vue);
    // An empty or missing title changes nothing, so the window keeps the configured title until
    // the page sets its own.
    if (titre && *titre) gtk_window_set_title(GTK_WINDOW(fenetre), titre);
}

WebKitWebView* creerVue() {
    // Built with g_object_new because the web context, the content manager and the automation flag
    // can only be set at construction.
    auto* vue = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", programme->contexteWeb,
                                             "user-content-manager", programme->contenus,
                                             "is-controlled-by-automation", programme->automatisation, nullptr));
    WebKitSettings* reglages = webkit_web_view_get_settings(vue);
#ifdef NDEBUG
    webkit_settings_set_enable_developer_extras(reglages, FALSE);
#else
    webkit_settings_set_enable_developer_extras(reglages, TRUE);
#endif
    webkit_settings_set_enable_write_console_messages_to_stdout(reglages, programme->automatisation);
    webkit_settings_set_allow_file_access_from_file_urls(reglages, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(reglages, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(reglages, FALSE);
    // Sans processeur graphique, les calques composités seraient gardés en
    // double par le GL logiciel : la page se dessine directement.
    if (programme->sansComposition)
        webkit_settings_set_hardware_acceleration_policy(reglages, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(vue, "decide-policy", G_CALLBACK(deciderPolitique), nullptr);
    // Un fichier déposé n'ouvre rien.
    gtk_drag_dest_unset(GTK_WIDGET(vue));
    return vue;
}

// Runs when the page closes itself. gtk_widget_destroy emits no delete-event, so demandeFermeture
// is not consulted and control goes straight to fenetreDetruite.
void fermerFenetre(WebKitWebView*, gpointer) {
    if (programme->fenetre) gtk_widget_destroy(programme->fenetre);
}

// Une vue qui ne tourne plus ne répondra jamais : la fenêtre doit pouvoir
// se fermer quand même.
void vueArretee(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
    if (programme) programme->fermetureAccordee = true;
}

// Clearing both pointers keeps later code off destroyed widgets: fermerFenetre and
// poserFondFenetre test the window for null. Quitting the loop returns control to
// executerApplication, which then releases waiting dialogs and the worker pool.
void fenetreDetruite(GtkWidget*, gpointer) {
    programme->fenetre = nullptr;
    programme->vue = nullptr;
    gtk_main_quit();
}

}  // namespace

void poserFondFenetre() {
    // Acts only once both window and services exist. In a normal start the call from
    // creerFenetrePrincipale comes before the services and does nothing; under automation it is
    // the call from executerApplication that comes too early, before the window.
    if (!programme || !programme->fenetre || !programme->services) return;
    const auto fond = fondTheme(themeDepartCourant().classe);
    if (fond.empty()) return;
    GtkCssProvider* feuille = gtk_css_provider_new();
    const std::string regle = "window { background-color: " + fond + "; }";
    gtk_css_provider_load_from_data(feuille, regle.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(programme->fenetre), GTK_STYLE_PROVIDER(feuille),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference to the sheet, so only the local one is dropped.
    g_object_unref(feuille);
}

// Needs the web context and the content manager already in place, since creerVue reads both from
// the shared programme state.
WebKitWebView* creerFenetrePrincipale() {
    const auto& f = programme->contexte.fenetre;
    GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(fenetre), f.titre.c_str());
    gtk_window_set_default_size(GTK_WINDOW(fenetre), f.largeur, f.hauteur);
    GdkGeometry geometrie{};
    geometrie.min_width = f.largeurMin;
    geometrie.min_height = f.hauteurMin;
    gtk_window_set_geometry_hints(GTK_WINDOW(fenetre), nullptr, &geometrie, GDK_HINT_MIN_SIZE);
    // Raw RGBA pixels: 32 rows of 32 × 4 = 128 bytes, so the buffer must hold 4096 bytes. The
    // pixbuf does not copy them, so the icon data in the context must outlive it.
    GdkPixbuf* icone = gdk_pixbuf_new_from_data(programme->contexte.icone.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32,
                                                32, 32 * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(fenetre), icone);
    g_object_unref(icone);
    WebKitWebView* vue = creerVue();
    gtk_container_add(GTK_CONTAINER(fenetre), GTK_WIDGET(vue));
    g_signal_connect(vue, "notify::title", G_CALLBACK(copierTitre), fenetre);
    g_signal_connect(vue, "close", G_CALLBACK(fermerFenetre), nullptr);
    g_signal_connect(fenetre, "destroy", G_CALLBACK(fenetreDetruite), nullptr);
    g_signal_connect(fenetre, "delete-event", G_CALLBACK(demandeFermeture), nullptr);
    g_signal_connect(vue, "web-process-terminated", G_CALLBACK(vueArretee), nullptr);
    // Set before poserFondFenetre is called below, which would otherwise see a null window and
    // leave the background unset.
    programme->fenetre = fenetre;
    programme->vue = vue;
    webkit_web_view_load_uri(vue, pageDepart);
    // Sous l'automatisation, la fenêtre vient après le cœur : son fond se pose
    // ici ; sinon, dès que le cœur a lu les préférences (executerApplication).
    poserFondFenetre();
    gtk_widget_show_all(fenetre);
    gtk_window_present(GTK_WINDOW(fenetre));
    return vue;
}

namespace {

// WebKit's automation session drives the view returned here.
WebKitWebView* surCreationVue(WebKitAutomationSession*, gpointer) { return creerFenetrePrincipale(); }

// The end of the session stops the loop directly, without passing through demandeFermeture.
void surFermetureSession(WebKitAutomationSession*, gpointer) { gtk_main_quit(); }

}  // namespace

// Under automation executerApplication creates no window itself: it appears when the session emits
// create-web-view, which happens inside the event loop, once services and commands are installed.
void surAutomatisation(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, programme->contexte.nomProduit.c_str());
    webkit_application_info_set_version(info, 1, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(surCreationVue), nullptr);
    g_signal_connect(session, "will-close", G_CALLBACK(surFermetureSession), nullptr);
}

}  // namespace merivo::plateforme
