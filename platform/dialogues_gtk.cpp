/*
 * Turns a file dialog into a blocking call for a worker thread. The worker queues a request and
 * waits on a future, an idle callback opens the dialog on the GTK main loop, and the dialog's
 * response signal fulfils the promise. The list of open requests and the stop flag share one mutex
 * and settle who answers: whoever takes a request off the list gives its reply, so a promise is
 * set once.
 */
#include "dialogues_gtk.h"

#include <algorithm>
#include <string>

namespace merivo {

struct DialoguesGtk::Attente {
    DialoguesGtk* proprietaire;
    DemandeDialogue demande;
    std::promise<ReponseDialogue> promesse;
    GtkFileChooserNative* dialogue = nullptr;
    bool repondue = false;
};

// Must not be called from the GTK main thread: it would block the very loop that has to open the
// dialog and deliver the answer.
ReponseDialogue DialoguesGtk::demander(const DemandeDialogue& demande) {
    auto* attente = new Attente{this, demande, {}};
    auto futur = attente->promesse.get_future();
    {
        std::lock_guard v(verrou_);
        // Tested under the same lock as the insertion: a request is either refused here or already
        // listed when abandonnerTout swaps the list, so no worker is left waiting after shutdown.
        if (arrete_) {
            delete attente;
            return std::nullopt;
        }
        ouvertes_.push_back(attente);
    }
    // GTK ne se touche que depuis le fil principal.
    g_idle_add(&DialoguesGtk::ouvrir, attente);
    return futur.get();
}

gboolean DialoguesGtk::ouvrir(gpointer p) {
    auto* attente = static_cast<Attente*>(p);
    const auto& d = attente->demande;
    const GtkFileChooserAction action = d.nature == NatureDialogue::Enregistrer ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : d.nature == NatureDialogue::Ouvrir   ? GTK_FILE_CHOOSER_ACTION_OPEN
                                                                                : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    const char* accepter = d.nature == NatureDialogue::Enregistrer ? "_Enregistrer"
                           : d.nature == NatureDialogue::Ouvrir    ? "_Ouvrir"
                                                                   : "_Choisir";
    GtkFileChooserNative* dialogue =
        gtk_file_chooser_native_new(d.titre.c_str(), attente->proprietaire->fenetre_(), action, accepter, "_Annuler");
    auto* selecteur = GTK_FILE_CHOOSER(dialogue);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialogue), TRUE);
    if (d.nature == NatureDialogue::Enregistrer) {
        // GTK demande lui-même avant d'écraser un fichier existant.
        gtk_file_chooser_set_do_overwrite_confirmation(selecteur, TRUE);
        if (!d.nomPropose.empty()) gtk_file_chooser_set_current_name(selecteur, d.nomPropose.c_str());
    }
    for (const auto& f : d.filtres) {
        GtkFileFilter* filtre = gtk_file_filter_new();
        gtk_file_filter_set_name(filtre, f.nom.c_str());
        // Extensions are given without their dot: "pdf" becomes the pattern "*.pdf".
        for (const auto& e : f.extensions) gtk_file_filter_add_pattern(filtre, ("*." + e).c_str());
        gtk_file_chooser_add_filter(selecteur, filtre);
    }
    attente->dialogue = dialogue;
    g_signal_connect(dialogue, "response", G_CALLBACK(&DialoguesGtk::repondre), attente);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialogue));
    return G_SOURCE_REMOVE;
}

void DialoguesGtk::repondre(GtkNativeDialog* dialogue, gint reponse, gpointer p) {
    auto* attente = static_cast<Attente*>(p);
    ReponseDialogue choix;
    // Cancelling or closing the dialog leaves the choice empty, the same answer a request gets at
    // shutdown.
    if (reponse == GTK_RESPONSE_ACCEPT) {
        if (char* nom = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialogue))) {
            choix = std::filesystem::path(nom);
            g_free(nom);
        }
    }
    attente->proprietaire->terminer(attente, std::move(choix));
}

void DialoguesGtk::terminer(Attente* attente, ReponseDialogue reponse) {
    {
        std::lock_guard v(verrou_);
        const auto it = std::find(ouvertes_.begin(), ouvertes_.end(), attente);
        if (it == ouvertes_.end()) return;  // déjà abandonnée à l'arrêt
        ouvertes_.erase(it);
    }
    // The future's shared state outlives the promise, so the record can be deleted just below even
    // if the worker has not woken yet.
    attente->promesse.set_value(std::move(reponse));
    if (attente->dialogue) g_object_unref(attente->dialogue);
    delete attente;
}

void DialoguesGtk::abandonnerTout() {
    std::vector<Attente*> ouvertes;
    {
        std::lock_guard v(verrou_);
        arrete_ = true;
        // Once the shared list is emptied, a late response finds nothing in terminer and returns
        // without setting the promise a second time.
        ouvertes.swap(ouvertes_);
    }
    // Les dialogues eux-mêmes disparaissent avec la boucle de GTK ; seules les
    // commandes qui les attendent ont besoin d'une réponse.
    for (auto* a : ouvertes) a->promesse.set_value(std::nullopt);
}

}  // namespace merivo
