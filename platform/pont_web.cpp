// Transport du pont : un gestionnaire de messages WebKit « avec réponse »
// porte chaque requête de la vue à la table des commandes ; la commande tourne
// sur un fil de travail et sa réponse revient sur le fil principal. Les
// événements du cœur sont remis à la page par un appel de fonction.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

#include "connexion/memoire_protegee.h"
#include "programme.h"

namespace merivo::plateforme {

namespace {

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

}  // namespace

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
    if (auto* refus = std::get_if<ojson>(&prepare)) {
        JSCValue* v = jsc_value_new_string(jsc_value_get_context(valeur), refus->dump(-1, ' ', false, ojson::error_handler_t::replace).c_str());
        webkit_script_message_reply_return_value(reponse, v);
        g_object_unref(v);
        return TRUE;
    }
    auto* attente = new ReponseEnAttente{webkit_script_message_reply_ref(reponse),
                                        JSC_CONTEXT(g_object_ref(jsc_value_get_context(valeur))), {}, false};
    programme->pool->soumettre([appel = std::get<TableCommandes::Appel>(std::move(prepare)), attente]() mutable {
        // Un texte mal encodé venu d'un fichier ne doit pas faire tomber le programme.
        auto reponse = programme->table.executer(appel, *programme->services);
        attente->texte = reponse.dump(-1, ' ', false, ojson::error_handler_t::replace);
        attente->secrete = appel.definition->argumentsSecrets;
        if (attente->secrete) effacerTextes(reponse);
        g_idle_add(remettreReponse, attente);
    });
    return TRUE;
}

namespace {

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

}  // namespace

void emettreVersLaVue(const std::string& nom, const nlohmann::json& donnees) {
    ojson message{{"evenement", nom}, {"donnees", donnees}};
    auto* e = new EvenementEnAttente{"window.__merivoRecevoir && window.__merivoRecevoir(" +
                                     ojson(message.dump(-1, ' ', false, ojson::error_handler_t::replace)).dump() + ");"};
    g_idle_add(remettreEvenement, e);
}

}  // namespace merivo::plateforme
