#include "demarrage.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "config/identite.h"

namespace merivo {

ConstructeurApplication constructeurParDefaut() {
    ConstructeurApplication c;
    for (const char* nom : {"dialog", "fs", "store", "opener", "shell", "sql", "vault"}) c.enregistrer({nom});
    c.derivationCoffre = [](std::string_view motDePasse) { return derive_vault_key(motDePasse); };
    return c;
}

ContexteApplication generated_context(DescripteurActifs descripteur) {
    ContexteApplication c;
    c.nomProduit = identite::nomProduit;
    c.version = identite::versionApplication;
    c.identifiant = identite::identifiant;
    c.fenetre.titre = identite::nomProduit;
    c.actifs = descripteur;
    return c;
}

namespace {

struct Transfert {
    DescripteurActifs entree;
    std::optional<ContexteApplication> sortie;
};

void* construireContexte(void* p) {
    auto* t = static_cast<Transfert*>(p);
    try {
        t->sortie = generated_context(t->entree);
    } catch (...) {
        std::fputs("le contexte engendré de l'application a échoué pendant sa création\n", stderr);
        std::_Exit(101);
    }
    return nullptr;
}

}  // namespace

ContexteApplication creerContexteSurFil(DescripteurActifs descripteur) {
    Transfert transfert{descripteur, std::nullopt};
    pthread_attr_t attributs;
    pthread_attr_init(&attributs);
    pthread_attr_setstacksize(&attributs, taillePileContexte);
    pthread_t fil;
    const int r = pthread_create(&fil, &attributs, construireContexte, &transfert);
    pthread_attr_destroy(&attributs);
    if (r != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(r));
        std::abort();
    }
    // Nom limité à 15 caractères par le noyau.
    pthread_setname_np(fil, "creer-contexte");
    pthread_join(fil, nullptr);
    return std::move(*transfert.sortie);
}

}  // namespace merivo
