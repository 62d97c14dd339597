// Point d'entrée : le programme ne lit ni argument ni fichier de configuration.
#include <malloc.h>

#include <cstdio>
#include <exception>

#include "application.h"
#include "demarrage.h"

namespace merivo {

int run() {
    ConstructeurApplication constructeur = constructeurParDefaut();
    DescripteurActifs descripteur{&tableInterface()};
    ContexteApplication contexte = creerContexteSurFil(descripteur);
    return executerApplication(std::move(contexte), std::move(constructeur));
}

}  // namespace merivo

int main() {
    // Avant tout fil : glibc donne sinon une arène par fil qui alloue, et
    // chaque ouverture d'une étude de 30 Mo, lue sur un fil du groupe de
    // travail, laissait ~60 Mo retenus dans la sienne. Deux arènes suffisent
    // au programme (le calcul alloue ses séries une fois pour toutes).
    mallopt(M_ARENA_MAX, 2);
    try {
        return merivo::run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erreur lors de l'exécution de l'application GTK/WebKit : %s\n", e.what());
        return 1;
    }
}
