// La fenêtre principale et sa vue web : politique de navigation, titre,
// fermeture, automatisation des essais de bout en bout, et la commande qui
// demande la fermeture comme le ferait l'utilisateur.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <future>
#include <memory>

#include "commun/erreurs.h"
#include "texte/traduction.h"
#include "programme.h"

namespace merivo::plateforme {

namespace {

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
    if (titre && *titre) gtk_window_set_title(GTK_WINDOW(fenetre), titre);
}

WebKitWebView* creerVue() {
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

void fermerFenetre(WebKitWebView*, gpointer) {
    if (programme->fenetre) gtk_widget_destroy(programme->fenetre);
}

// La garde de fermeture : tant qu'une étude a des modifications non
// enregistrées, la demande de fermeture (croix, Alt+F4, « Quitter ») est
// retenue et la vue pose la question ; elle rappelle fenetre.detruire quand
// la fenêtre peut partir. Sans modification, la fenêtre se ferme sans détour.
// Délai laissé à la vue pour valider le champ actif avant que la garde juge
// quand même : une vue occupée ne doit pas rendre la fenêtre infermable.
constexpr guint delaiSaisiesMs = 2000;

gboolean saisiesSansReponse(gpointer numero) {
    if (programme && programme->fenetre && programme->demandeSaisies == GPOINTER_TO_UINT(numero) &&
        !programme->saisiesVidees) {
        programme->saisiesVidees = true;
        gtk_window_close(GTK_WINDOW(programme->fenetre));
    }
    return G_SOURCE_REMOVE;
}

gboolean demandeFermeture(GtkWidget*, GdkEvent*, gpointer) {
    if (!programme || programme->fermetureAccordee || !programme->services) return FALSE;
    // D'abord la vue valide le champ actif et attend ses saisies parties ;
    // elle redemande la fermeture par fenetre.saisiesVidees.
    if (!programme->saisiesVidees) {
        const unsigned numero = ++programme->demandeSaisies;
        emettreVersLaVue("fenetre.viderSaisies", ojson::object());
        g_timeout_add(delaiSaisiesMs, saisiesSansReponse, GUINT_TO_POINTER(numero));
        return TRUE;
    }
    programme->saisiesVidees = false;
    ojson modules = ojson::array();
    try {
        for (auto m : programme->services->suivi.modulesModifies())
            modules.push_back(ojson{{"module", idModule(m)}, {"nom", programme->services->etudes.nomEtudeCourante(m)}});
    } catch (const std::exception& e) {
        // La question ne peut pas se poser : la fenêtre se ferme, mais le
        // journal le dit (des modifications ont pu partir sans question).
        try {
            static const merivo::Traducteur t(merivo::catalogueFr(), "common");
            programme->services->journal.ajouter(merivo::NiveauJournal::erreur, "Application", t("fermeture.garde_echec"),
                                                 e.what());
        } catch (const std::exception&) {
        }
        return FALSE;
    }
    if (modules.empty()) return FALSE;
    emettreVersLaVue("fenetre.fermetureDemandee", ojson{{"modules", std::move(modules)}});
    return TRUE;
}

// Une vue qui ne tourne plus ne répondra jamais : la fenêtre doit pouvoir
// se fermer quand même.
void vueArretee(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
    if (programme) programme->fermetureAccordee = true;
}

void fenetreDetruite(GtkWidget*, gpointer) {
    programme->fenetre = nullptr;
    programme->vue = nullptr;
    gtk_main_quit();
}

}  // namespace

void poserFondFenetre() {
    if (!programme || !programme->fenetre || !programme->services) return;
    const auto fond = fondTheme(themeDepartCourant().classe);
    if (fond.empty()) return;
    GtkCssProvider* feuille = gtk_css_provider_new();
    const std::string regle = "window { background-color: " + fond + "; }";
    gtk_css_provider_load_from_data(feuille, regle.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(programme->fenetre), GTK_STYLE_PROVIDER(feuille),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(feuille);
}

WebKitWebView* creerFenetrePrincipale() {
    const auto& f = programme->contexte.fenetre;
    GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(fenetre), f.titre.c_str());
    gtk_window_set_default_size(GTK_WINDOW(fenetre), f.largeur, f.hauteur);
    GdkGeometry geometrie{};
    geometrie.min_width = f.largeurMin;
    geometrie.min_height = f.hauteurMin;
    gtk_window_set_geometry_hints(GTK_WINDOW(fenetre), nullptr, &geometrie, GDK_HINT_MIN_SIZE);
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

WebKitWebView* surCreationVue(WebKitAutomationSession*, gpointer) { return creerFenetrePrincipale(); }

void surFermetureSession(WebKitAutomationSession*, gpointer) { gtk_main_quit(); }

}  // namespace

void surAutomatisation(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, programme->contexte.nomProduit.c_str());
    webkit_application_info_set_version(info, 1, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(surCreationVue), nullptr);
    g_signal_connect(session, "will-close", G_CALLBACK(surFermetureSession), nullptr);
}

namespace {

// Demande de fermeture de la fenêtre principale, comme « Alt+F4 » : GTK émet
// la demande de fermeture (que la garde de fermeture pourra retenir), puis
// détruit la fenêtre. Faite sur le fil principal, seul à toucher GTK.
gboolean fermerFenetreDemandee(gpointer p) {
    std::unique_ptr<std::shared_ptr<std::promise<bool>>> resultat(static_cast<std::shared_ptr<std::promise<bool>>*>(p));
    const bool ouverte = programme && programme->fenetre;
    if (ouverte) gtk_window_close(GTK_WINDOW(programme->fenetre));
    (*resultat)->set_value(ouverte);
    return G_SOURCE_REMOVE;
}

gboolean fermerApresSaisies(gpointer) {
    if (programme && programme->fenetre) {
        ++programme->demandeSaisies;  // la réponse est venue : le délai de secours n'a plus d'objet
        programme->saisiesVidees = true;
        gtk_window_close(GTK_WINDOW(programme->fenetre));
    }
    return G_SOURCE_REMOVE;
}

gboolean detruireFenetreDemandee(gpointer) {
    if (programme && programme->fenetre) {
        programme->fermetureAccordee = true;
        gtk_widget_destroy(programme->fenetre);
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

void enregistrerCommandesFenetre(TableCommandes& table) {
    // La garde de fermeture a fini : études enregistrées, ou abandonnées à la
    // demande de la personne.
    table.enregistrer("fenetre.detruire", sansArguments(), [](const ojson&, Services&) {
        g_idle_add(detruireFenetreDemandee, nullptr);
        return ojson(nullptr);
    });
    // La vue a validé le champ actif et vu revenir ses saisies : la demande
    // de fermeture retenue reprend, et la garde juge sur l'état du cœur.
    table.enregistrer("fenetre.saisiesVidees", sansArguments(), [](const ojson&, Services&) {
        g_idle_add(fermerApresSaisies, nullptr);
        return ojson(nullptr);
    });
    table.enregistrer("fenetre.fermer", sansArguments(), [](const ojson&, Services&) {
        // La commande s'exécute sur un fil de travail : elle attend que le fil
        // principal ait transmis la demande, pour pouvoir en rendre l'échec.
        // L'attente est bornée : si la boucle principale s'arrête avant, le
        // fil de travail ne doit pas bloquer l'arrêt du programme.
        auto resultat = std::make_shared<std::promise<bool>>();
        auto attendu = resultat->get_future();
        g_idle_add(fermerFenetreDemandee, new std::shared_ptr<std::promise<bool>>(resultat));
        if (attendu.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            throw ErreurSimple("FERMETURE_SANS_REPONSE", "La demande de fermeture est restée sans réponse.");
        if (!attendu.get()) throw ErreurSimple("AUCUNE_FENETRE", "Aucune fenêtre à fermer.");
        return ojson(nullptr);
    });
}

}  // namespace merivo::plateforme
