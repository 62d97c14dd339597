// Point d'entrée : le programme ne lit ni argument ni fichier de configuration.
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
    try {
        return merivo::run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erreur lors de l'exécution de l'application GTK/WebKit : %s\n", e.what());
        return 1;
    }
}
