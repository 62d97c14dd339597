#include "application.h"

#include <gtk/gtk.h>
#include <sqlite3.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "commun/erreurs.h"
#include "commun/pool_travail.h"
#include "connexion/memoire_protegee.h"
#include "donnees/actifs.h"

namespace merivo {

namespace {

// Politique de sécurité du contenu : rien d'autre que nos propres actifs, et
// aucun script en ligne.
constexpr const char* politiqueContenu =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

constexpr const char* schema = "merivo";
// La page "index.html" est servie à la racine, que le routeur lit comme l'accueil.
constexpr const char* pageDepart = "merivo://app/";
constexpr const char* nomGestionnaire = "merivo";

struct Programme {
    ContexteApplication contexte;
    ConstructeurApplication constructeur;
    std::unique_ptr<Services> services;
    TableCommandes table;
    std::unique_ptr<PoolTravail> pool;
    WebKitWebContext* contexteWeb = nullptr;
    WebKitUserContentManager* contenus = nullptr;
    GtkWidget* fenetre = nullptr;
    WebKitWebView* vue = nullptr;
    bool automatisation = false;
};

Programme* programme = nullptr;

void servirActif(WebKitURISchemeRequest* requete, gpointer) {
    const char* chemin = webkit_uri_scheme_request_get_path(requete);
    const char* uri = webkit_uri_scheme_request_get_uri(requete);
    // Seule l'hôte « app » existe : toute autre adresse de notre schéma est refusée.
    if (!g_str_has_prefix(uri, "merivo://app/") && g_strcmp0(uri, "merivo://app") != 0) {
        GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "introuvable");
        webkit_uri_scheme_request_finish_error(requete, e);
        g_error_free(e);
        return;
    }
    const auto& table = *programme->contexte.actifs.table;
    auto resolu = resoudreActif(table, chemin ? chemin : "");
    if (!resolu) {
        GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "actif introuvable");
        webkit_uri_scheme_request_finish_error(requete, e);
        g_error_free(e);
        return;
    }
    // Décompressé à chaque requête : rien n'est gardé en mémoire entre deux.
    auto* octets = new std::vector<std::uint8_t>(table.octetsBruts(*resolu->entree));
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

std::string origineDe(WebKitWebView* vue) {
    const char* uri = webkit_web_view_get_uri(vue);
    if (!uri) return {};
    std::string u = uri;
    if (u.rfind("merivo://app/", 0) == 0 || u == "merivo://app") return "merivo://app";
    return u.substr(0, u.find('/', u.find("://") == std::string::npos ? 0 : u.find("://") + 3));
}

struct ReponseEnAttente {
    WebKitScriptMessageReply* reponse;
    // Le contexte JavaScript de la page appelante : la réponse y est créée,
    // sans machine virtuelle neuve à chaque appel.
    JSCContext* contexteJs;
    std::string texte;
    bool secrete = false;  // réponse portant un secret, effacée une fois remise
};

gboolean remettreReponse(gpointer p) {
    auto* r = static_cast<ReponseEnAttente*>(p);
    JSCValue* valeur = jsc_value_new_string(r->contexteJs, r->texte.c_str());
    if (r->secrete) effacerMemoire(r->texte.data(), r->texte.size());
    webkit_script_message_reply_return_value(r->reponse, valeur);
    g_object_unref(valeur);
    g_object_unref(r->contexteJs);
    webkit_script_message_reply_unref(r->reponse);
    delete r;
    return G_SOURCE_REMOVE;
}

gboolean recevoirMessage(WebKitUserContentManager*, JSCValue* valeur, WebKitScriptMessageReply* reponse,
                         gpointer) {
    if (!jsc_value_is_string(valeur)) {
        webkit_script_message_reply_return_error_message(reponse, "requête attendue sous forme de texte JSON");
        return TRUE;
    }
    // Le texte de la requête peut porter un mot de passe : chaque copie faite
    // ici est effacée dès que la table l'a lue.
    char* brut = jsc_value_to_string(valeur);
    std::string texte = brut;
    effacerMemoire(brut, std::strlen(brut));
    g_free(brut);
    ContexteAppel appelant{"main", origineDe(programme->vue)};
    auto prepare = programme->table.preparer(texte, appelant);
    effacerMemoire(texte.data(), texte.size());
    if (auto* refus = std::get_if<json>(&prepare)) {
        JSCValue* v = jsc_value_new_string(jsc_value_get_context(valeur), refus->dump(-1, ' ', false, json::error_handler_t::replace).c_str());
        webkit_script_message_reply_return_value(reponse, v);
        g_object_unref(v);
        return TRUE;
    }
    auto* attente = new ReponseEnAttente{webkit_script_message_reply_ref(reponse),
                                        JSC_CONTEXT(g_object_ref(jsc_value_get_context(valeur))), {}, false};
    programme->pool->soumettre([appel = std::get<TableCommandes::Appel>(std::move(prepare)), attente]() mutable {
        // Un texte mal encodé venu d'un fichier ne doit pas faire tomber le programme.
        auto reponse = programme->table.executer(appel, *programme->services);
        attente->texte = reponse.dump(-1, ' ', false, json::error_handler_t::replace);
        attente->secrete = appel.definition->argumentsSecrets;
        if (attente->secrete) effacerTextes(reponse);
        g_idle_add(remettreReponse, attente);
    });
    return TRUE;
}

struct EvenementEnAttente {
    std::string script;
};

gboolean remettreEvenement(gpointer p) {
    auto* e = static_cast<EvenementEnAttente*>(p);
    if (programme->vue)
        webkit_web_view_evaluate_javascript(programme->vue, e->script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    delete e;
    return G_SOURCE_REMOVE;
}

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
    g_signal_connect(vue, "decide-policy", G_CALLBACK(deciderPolitique), nullptr);
    // Un fichier déposé n'ouvre rien.
    gtk_drag_dest_unset(GTK_WIDGET(vue));
    return vue;
}

void fermerFenetre(WebKitWebView*, gpointer) {
    if (programme->fenetre) gtk_widget_destroy(programme->fenetre);
}

void fenetreDetruite(GtkWidget*, gpointer) {
    programme->fenetre = nullptr;
    programme->vue = nullptr;
    gtk_main_quit();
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
    programme->fenetre = fenetre;
    programme->vue = vue;
    webkit_web_view_load_uri(vue, pageDepart);
    gtk_widget_show_all(fenetre);
    gtk_window_present(GTK_WINDOW(fenetre));
    return vue;
}

WebKitWebView* surCreationVue(WebKitAutomationSession*, gpointer) { return creerFenetrePrincipale(); }

void surFermetureSession(WebKitAutomationSession*, gpointer) { gtk_main_quit(); }

void surAutomatisation(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, programme->contexte.nomProduit.c_str());
    webkit_application_info_set_version(info, 1, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(surCreationVue), nullptr);
    g_signal_connect(session, "will-close", G_CALLBACK(surFermetureSession), nullptr);
}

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

void enregistrerCommandesFenetre(TableCommandes& table) {
    table.enregistrer("fenetre.fermer", sansArguments(), [](const json&, Services&) {
        // La commande s'exécute sur un fil de travail : elle attend que le fil
        // principal ait transmis la demande, pour pouvoir en rendre l'échec.
        // L'attente est bornée : si la boucle principale s'arrête avant, le
        // fil de travail ne doit pas bloquer l'arrêt du programme.
        auto resultat = std::make_shared<std::promise<bool>>();
        auto attendu = resultat->get_future();
        g_idle_add(fermerFenetreDemandee, new std::shared_ptr<std::promise<bool>>(resultat));
        if (attendu.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            throw ErreurSimple("La demande de fermeture est restée sans réponse.");
        if (!attendu.get()) throw ErreurSimple("Aucune fenêtre à fermer.");
        return json(nullptr);
    });
}

// Installation des services natifs, dans leur ordre d'enregistrement.
void installerServices(const ConstructeurApplication& constructeur) {
    for (const auto& s : constructeur.services()) {
        if (s.nom == "sql") {
            // Présent mais sans base : aucune commande ne l'atteint.
            if (sqlite3_initialize() != SQLITE_OK) throw std::runtime_error("service SQL indisponible");
        }
    }
}

}  // namespace

int executerApplication(ContexteApplication contexte, ConstructeurApplication constructeur) {
    Programme p;
    programme = &p;
    p.contexte = std::move(contexte);
    p.constructeur = std::move(constructeur);
    // Interrupteur réservé aux tests de bout en bout : jamais actif par défaut,
    // car quiconque atteint le port de l'inspecteur piloterait le programme.
    const char* auto_ = std::getenv("MERIVO_AUTOMATISATION");
    p.automatisation = auto_ && std::string(auto_) == "1";

    int argc = 0;
    if (!gtk_init_check(&argc, nullptr)) throw std::runtime_error("impossible d'ouvrir l'affichage GTK");
    installerServices(p.constructeur);
    p.services = std::make_unique<Services>(dossierDonneesApplication());
    p.services->deriverCleCoffre = adapterDerivation(p.constructeur.derivationCoffre);
    p.services->evenements.abonner([](const std::string& nom, const json& donnees) {
        json message{{"evenement", nom}, {"donnees", donnees}};
        auto* e = new EvenementEnAttente{"window.__merivoRecevoir && window.__merivoRecevoir(" +
                                         json(message.dump(-1, ' ', false, json::error_handler_t::replace)).dump() + ");"};
        g_idle_add(remettreEvenement, e);
    });
    enregistrerToutesLesCommandes(p.table, *p.services);
    enregistrerCommandesFenetre(p.table);
    p.pool = std::make_unique<PoolTravail>();

    // Contexte éphémère : la vue ne garde rien sur disque, tout l'état vit dans le cœur.
    p.contexteWeb = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(p.contexteWeb, schema, servirActif, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(p.contexteWeb),
                                                          schema);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        webkit_web_context_get_security_manager(p.contexteWeb), schema);
    p.contenus = webkit_user_content_manager_new();
    g_signal_connect(p.contenus, "script-message-with-reply-received::merivo", G_CALLBACK(recevoirMessage), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(p.contenus, nomGestionnaire, nullptr);

    if (p.automatisation) {
        webkit_web_context_set_automation_allowed(p.contexteWeb, TRUE);
        g_signal_connect(p.contexteWeb, "automation-started", G_CALLBACK(surAutomatisation), nullptr);
    } else {
        creerFenetrePrincipale();
    }
    gtk_main();
    p.pool.reset();
    programme = nullptr;
    return 0;
}

}  // namespace merivo
