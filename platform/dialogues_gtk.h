#pragma once
// Dialogues de fichiers natifs de GTK (sélecteur de fichiers), ouverts pour le
// cœur sur le fil principal. Une commande, sur son fil de travail, attend la
// réponse de la personne ; à l'arrêt du programme, toute attente en cours
// reçoit « renoncé » pour que les fils de travail puissent finir.
#include <gtk/gtk.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "commun/dialogues.h"

namespace merivo {

class DialoguesGtk : public Dialogues {
public:
    // `fenetre` : la fenêtre parente du moment (nulle avant sa création).
    explicit DialoguesGtk(std::function<GtkWindow*()> fenetre) : fenetre_(std::move(fenetre)) {}
    ReponseDialogue demander(const DemandeDialogue& demande) override;
    // Répond « renoncé » à toutes les demandes encore ouvertes.
    void abandonnerTout();

private:
    struct Attente;
    static gboolean ouvrir(gpointer attente);
    static void repondre(GtkNativeDialog* dialogue, gint reponse, gpointer attente);
    void terminer(Attente* attente, ReponseDialogue reponse);

    std::function<GtkWindow*()> fenetre_;
    std::mutex verrou_;
    std::vector<Attente*> ouvertes_;
    bool arrete_ = false;
};

}  // namespace merivo
