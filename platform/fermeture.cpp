// La garde de fermeture de la fenêtre principale sous GTK. La demande de
// fermeture (croix, Alt+F4, « Quitter ») est retenue le temps que la vue
// valide ses saisies, puis jugée sur l'état du cœur : sans étude modifiée la
// fenêtre part, sinon la vue pose sa question et rappelle fenetre.detruire
// quand la fenêtre peut partir. Une vue muette passé le délai reçoit à sa
// place une question native. Les décisions viennent du cœur
// (GardeFermetureFenetre) ; ici, ce que chacune fait.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>

#include "commun/erreurs.h"
#include "etudes/garde_fermeture.h"
#include "texte/traduction.h"
#include "theme_depart.h"
#include "programme.h"

namespace merivo::plateforme {

namespace {

using Decision = GardeFermetureFenetre::Decision;

// Réponse du bouton « Ne pas enregistrer » (« Annuler » et Échap rendent
// GTK_RESPONSE_CANCEL et GTK_RESPONSE_DELETE_EVENT).
constexpr gint reponseNePasEnregistrer = 1;

void journaliserEchecGarde(const std::exception& e) {
    try {
        static const Traducteur t(catalogueFr(), "common");
        programme->services->journal.ajouter(NiveauJournal::erreur, "Application", t("fermeture.garde_echec"), e.what());
    } catch (const std::exception&) {
    }
}

void fermerQuestion() {
    if (programme->question) gtk_widget_destroy(programme->question);
}

void detruireFenetre() {
    if (!programme || !programme->fenetre) return;
    programme->fermetureAccordee = true;
    fermerQuestion();
    gtk_widget_destroy(programme->fenetre);
}

// Les études modifiées selon le cœur, dans l'ordre du registre ; lève si le
// suivi ne peut pas répondre.
std::vector<EtudeAEnregistrer> etudesModifiees() {
    std::vector<EtudeAEnregistrer> etudes;
    for (auto m : programme->services->suivi.modulesModifies())
        etudes.push_back({m, programme->services->etudes.nomEtudeCourante(m)});
    return etudes;
}

void juger(bool enregistrer) {
    std::vector<EtudeAEnregistrer> etudes;
    try {
        etudes = etudesModifiees();
    } catch (const std::exception& e) {
        // La question ne peut pas se poser : la fenêtre se ferme, mais le
        // journal le dit (des modifications ont pu partir sans question).
        journaliserEchecGarde(e);
        return detruireFenetre();
    }
    if (etudes.empty()) return detruireFenetre();
    ojson modules = ojson::array();
    for (const auto& e : etudes) modules.push_back(ojson{{"module", idModule(e.module)}, {"nom", e.nom}});
    ojson donnees{{"modules", std::move(modules)}};
    if (enregistrer) donnees["enregistrer"] = true;
    emettreVersLaVue("fenetre.fermetureDemandee", donnees);
}

void appliquer(Decision decision);

void repondreQuestion(GtkDialog*, gint reponse, gpointer) {
    const ChoixFermeture choix = reponse == GTK_RESPONSE_ACCEPT         ? ChoixFermeture::enregistrer
                                 : reponse == reponseNePasEnregistrer ? ChoixFermeture::nePasEnregistrer
                                                                      : ChoixFermeture::annuler;
    fermerQuestion();
    appliquer(programme->garde.choix(choix));
}

void questionOubliee(GtkWidget*, gpointer) {
    if (!programme) return;
    programme->question = nullptr;
    programme->questionDessinee = false;
}

gboolean questionDessinee(GtkWidget*, cairo_t*, gpointer) {
    if (programme) programme->questionDessinee = true;
    return FALSE;
}

void ajouterFeuille(GtkWidget* widget, gpointer feuille) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(feuille),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), ajouterFeuille, feuille);
}

// La question prend le thème de la page, clair ou sombre, quand celui du
// système diffère : une question claire sur une page sombre éblouirait.
void accorderAuTheme(GtkWidget* dialogue) {
    const bool pageSombre = themeDepartCourant().classe == "dark";
    if (pageSombre == systemeGtkSombre()) return;
    if (GtkCssProvider* theme = gtk_css_provider_get_named("Adwaita", pageSombre ? "dark" : nullptr))
        ajouterFeuille(dialogue, theme);
}

void poserQuestion() {
    std::vector<EtudeAEnregistrer> etudes;
    try {
        etudes = etudesModifiees();
    } catch (const std::exception&) {
        // Sans la liste, la question se pose quand même : fermer sans elle
        // risquerait justement la saisie qu'elle protège.
    }
    const auto q = questionFermeture(etudes);
    GtkWidget* dialogue = gtk_message_dialog_new(
        GTK_WINDOW(programme->fenetre), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", q.titre.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialogue), "%s", q.texte.c_str());
    gtk_window_set_title(GTK_WINDOW(dialogue), q.titre.c_str());
    gtk_window_set_position(GTK_WINDOW(dialogue), GTK_WIN_POS_CENTER_ON_PARENT);
    GtkWidget* annuler = gtk_dialog_add_button(GTK_DIALOG(dialogue), q.boutons[0].c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialogue), q.boutons[1].c_str(), reponseNePasEnregistrer);
    GtkWidget* enregistrer = gtk_dialog_add_button(GTK_DIALOG(dialogue), q.boutons[2].c_str(), GTK_RESPONSE_ACCEPT);
    // Des libellés du catalogue : un « _ » s'afficherait, il ne souligne rien.
    for (GtkWidget* b : {annuler, gtk_dialog_get_widget_for_response(GTK_DIALOG(dialogue), reponseNePasEnregistrer),
                         enregistrer})
        gtk_button_set_use_underline(GTK_BUTTON(b), FALSE);
    gtk_style_context_add_class(gtk_widget_get_style_context(enregistrer), GTK_STYLE_CLASS_SUGGESTED_ACTION);
    accorderAuTheme(dialogue);
    g_signal_connect(dialogue, "response", G_CALLBACK(repondreQuestion), nullptr);
    g_signal_connect(dialogue, "destroy", G_CALLBACK(questionOubliee), nullptr);
    g_signal_connect_after(dialogue, "draw", G_CALLBACK(questionDessinee), nullptr);
    programme->question = dialogue;
    programme->questionDessinee = false;
    gtk_widget_show_all(dialogue);
    // Entrée ne choisit rien à la place de la personne : le focus va à
    // « Annuler », comme dans la question de la vue.
    gtk_widget_grab_focus(annuler);
}

gboolean delaiEcoule(gpointer numero) {
    if (programme && programme->fenetre) appliquer(programme->garde.delaiEcoule(GPOINTER_TO_UINT(numero)));
    return G_SOURCE_REMOVE;
}

void appliquer(Decision decision) {
    switch (decision) {
        case Decision::rien:
            if (programme->question) gtk_window_present(GTK_WINDOW(programme->question));
            return;
        case Decision::viderSaisies:
            emettreVersLaVue("fenetre.viderSaisies", ojson::object());
            g_timeout_add(delaiSaisiesFermetureMs, delaiEcoule, GUINT_TO_POINTER(programme->garde.numeroAttente()));
            return;
        case Decision::juger:
            return juger(false);
        case Decision::jugerEtEnregistrer:
            return juger(true);
        case Decision::poserQuestion:
            return poserQuestion();
        case Decision::detruire:
            return detruireFenetre();
    }
}

gboolean saisiesVideesRecues(gpointer) {
    if (programme && programme->fenetre) appliquer(programme->garde.saisiesVidees());
    return G_SOURCE_REMOVE;
}

gboolean detruireFenetreDemandee(gpointer) {
    if (programme) detruireFenetre();
    return G_SOURCE_REMOVE;
}

// Exécute `f` sur le fil principal, seul à toucher GTK, pour une commande qui
// attend sur son fil de travail. L'attente est bornée : si la boucle
// principale s'arrête avant, le fil de travail ne doit pas bloquer l'arrêt
// du programme.
ojson surFilPrincipal(std::function<ojson()> f, const char* sansReponse) {
    struct Travail {
        std::function<ojson()> f;
        std::promise<ojson> resultat;
    };
    auto travail = std::make_shared<Travail>(Travail{std::move(f), {}});
    auto attendu = travail->resultat.get_future();
    g_idle_add(
        [](gpointer p) -> gboolean {
            std::unique_ptr<std::shared_ptr<Travail>> t(static_cast<std::shared_ptr<Travail>*>(p));
            try {
                (*t)->resultat.set_value((*t)->f());
            } catch (...) {
                (*t)->resultat.set_exception(std::current_exception());
            }
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Travail>(travail));
    if (attendu.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
        throw ErreurSimple("FENETRE_SANS_REPONSE", sansReponse);
    return attendu.get();
}

const char* libelleBouton(gint reponse) {
    GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(programme->question), reponse);
    return b ? gtk_button_get_label(GTK_BUTTON(b)) : "";
}

// La fenêtre principale telle qu'elle est à l'écran, question comprise, en
// PNG codé en base64 : la capture de WebDriver ne montre que la page.
std::string captureEcran() {
    GdkWindow* fenetre = gtk_widget_get_window(programme->fenetre);
    int x = 0, y = 0;
    gdk_window_get_origin(fenetre, &x, &y);
    GdkPixbuf* image = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y,
                                                  gdk_window_get_width(fenetre), gdk_window_get_height(fenetre));
    if (!image) throw ErreurSimple("CAPTURE_IMPOSSIBLE", "L'écran n'a pas pu être capturé.");
    gchar* png = nullptr;
    gsize taille = 0;
    const bool ecrite = gdk_pixbuf_save_to_buffer(image, &png, &taille, "png", nullptr, nullptr);
    g_object_unref(image);
    if (!ecrite) throw ErreurSimple("CAPTURE_IMPOSSIBLE", "L'écran n'a pas pu être capturé.");
    gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(png), taille);
    std::string texte = base64;
    g_free(base64);
    g_free(png);
    return texte;
}

}  // namespace

gboolean demandeFermeture(GtkWidget*, GdkEvent*, gpointer) {
    if (!programme || programme->fermetureAccordee || !programme->services) return FALSE;
    appliquer(programme->garde.demandeFermeture());
    return TRUE;
}

void enregistrerCommandesFenetre(TableCommandes& table) {
    // La garde de fermeture a fini : études enregistrées, ou abandonnées à la
    // demande de la personne.
    table.enregistrer("fenetre.detruire", sansArguments(), [](const ojson&, Services&) {
        g_idle_add(detruireFenetreDemandee, nullptr);
        return ojson(nullptr);
    });
    // La vue a validé le champ actif et vu revenir ses saisies : la garde
    // juge sur l'état du cœur (ou, question native posée, le note).
    table.enregistrer("fenetre.saisiesVidees", sansArguments(), [](const ojson&, Services&) {
        g_idle_add(saisiesVideesRecues, nullptr);
        return ojson(nullptr);
    });
    // Demande de fermeture de la fenêtre principale, comme « Alt+F4 » : GTK
    // émet la demande de fermeture, que la garde pourra retenir.
    table.enregistrer("fenetre.fermer", sansArguments(), [](const ojson&, Services&) {
        return surFilPrincipal(
            [] {
                if (!programme || !programme->fenetre)
                    throw ErreurSimple("AUCUNE_FENETRE", "Aucune fenêtre à fermer.");
                gtk_window_close(GTK_WINDOW(programme->fenetre));
                return ojson(nullptr);
            },
            "La demande de fermeture est restée sans réponse.");
    });
}

void enregistrerCommandesEssaiFermeture(TableCommandes& table) {
    using namespace champs;
    // La question native telle qu'elle s'affiche (null sans question), et
    // sur demande l'écran une fois qu'elle y est dessinée.
    table.enregistrer("essai.questionFermeture", Schema::objetStrict({facultatif("capture", Schema::booleen())}),
                      [](const ojson& args, Services&) {
                          const bool capture = args.value("capture", false);
                          return surFilPrincipal(
                              [capture] {
                                  if (!programme || !programme->question) return ojson(nullptr);
                                  gchar *titre = nullptr, *texte = nullptr;
                                  g_object_get(programme->question, "text", &titre, "secondary-text", &texte, nullptr);
                                  ojson q{{"titre", titre ? titre : ""},
                                          {"texte", texte ? texte : ""},
                                          {"boutons",
                                           {libelleBouton(GTK_RESPONSE_CANCEL), libelleBouton(reponseNePasEnregistrer),
                                            libelleBouton(GTK_RESPONSE_ACCEPT)}},
                                          {"dessinee", programme->questionDessinee}};
                                  g_free(titre);
                                  g_free(texte);
                                  if (capture && programme->questionDessinee) q["image"] = captureEcran();
                                  return q;
                              },
                              "La fenêtre n'a pas répondu.");
                      });
    // Un clic sur un bouton de la question native, comme la personne le ferait.
    table.enregistrer(
        "essai.repondreQuestionFermeture",
        Schema::objetStrict({requis("choix", Schema::enumeration({"annuler", "ne_pas_enregistrer", "enregistrer"}))}),
        [](const ojson& args, Services&) {
            const auto choix = args["choix"].get<std::string>();
            const gint reponse = choix == "enregistrer"          ? GTK_RESPONSE_ACCEPT
                                 : choix == "ne_pas_enregistrer" ? reponseNePasEnregistrer
                                                                 : GTK_RESPONSE_CANCEL;
            return surFilPrincipal(
                [reponse] {
                    if (!programme || !programme->question)
                        throw ErreurSimple("AUCUNE_QUESTION", "Aucune question de fermeture n'est posée.");
                    gtk_button_clicked(
                        GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(programme->question), reponse)));
                    return ojson(nullptr);
                },
                "La fenêtre n'a pas répondu.");
        });
}

}  // namespace merivo::plateforme
