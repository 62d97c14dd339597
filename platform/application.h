#pragma once
// Hôte natif : fenêtre GTK, vue WebKit, schéma des actifs, pont des commandes.
// Seul ce dossier inclut GTK et WebKit ; une autre plateforme remplacerait
// ces fichiers sans toucher au cœur.
#include "demarrage.h"

namespace merivo {

// Construit la fenêtre "main" et exécute la boucle d'événements. Rend le code
// de sortie du processus ; lève une exception si la plateforme ne peut pas
// démarrer.
int executerApplication(ContexteApplication contexte, ConstructeurApplication constructeur);

const TableEmbarquee& tableInterface();

}  // namespace merivo
