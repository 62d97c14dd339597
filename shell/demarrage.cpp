/*
 * Prepares what startup needs: the native service list with the vault's key derivation, and the
 * application context with its identity, icon and assets. The context is built on a separate
 * thread with a chosen stack size while the caller waits. Input and result share one struct on the
 * caller's stack, so the join must precede reading the result. If the thread cannot start or the
 * build throws, the process ends and no caller sees a partial context.
 */
#include "demarrage.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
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

namespace {

// Un soleil sur fond nuit, dessiné en code : pas de fichier image à livrer.
std::array<std::uint8_t, 32 * 32 * 4> dessinerIcone() {
    std::array<std::uint8_t, 32 * 32 * 4> px{};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double dx = x - 15.5, dy = y - 15.5, r2 = dx * dx + dy * dy;
            std::uint8_t* p = &px[static_cast<std::size_t>((y * 32 + x) * 4)];
            const bool soleil = r2 <= 7.5 * 7.5;
            // Rays follow the axes and diagonals between radii 10 and 14; the gap from 7.5 to 10
            // stays night. At x=15, y=2, r2 is 0.25+182.25=182.5, a ray; at y=6 it is 90.5,
            // background.
            const bool rayon = r2 > 10 * 10 && r2 <= 14 * 14 && (std::abs(dx) < 1.5 || std::abs(dy) < 1.5 ||
                                                               std::abs(std::abs(dx) - std::abs(dy)) < 1.5);
            if (soleil || rayon) {
                p[0] = 0xF5, p[1] = 0xB0, p[2] = 0x1A, p[3] = 0xFF;
            } else {
                p[0] = 0x12, p[1] = 0x2B, p[2] = 0x4A, p[3] = 0xFF;
            }
        }
    return px;
}

}  // namespace

ContexteApplication generated_context(DescripteurActifs descripteur) {
    ContexteApplication c;
    c.nomProduit = identite::nomProduit;
    c.version = identite::versionApplication;
    c.identifiant = identite::identifiant;
    c.fenetre.titre = identite::nomProduit;
    c.icone = dessinerIcone();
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
        // Ends the process without running static destructors or atexit handlers, while the main
        // thread is still blocked in the join.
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
    // pthread_create returns its error number instead of setting errno, hence strerror(r).
    if (r != 0) {
        // Message anglais voulu tel quel : c'est le texte d'arrêt du programme
        // que les outils de diagnostic cherchent, suivi de l'erreur du système.
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(r));
        std::abort();
    }
    // Nom limité à 15 caractères par le noyau.
    pthread_setname_np(fil, "creer-contexte");
    // The thread writes into the local transfert, so returning before this join would leave it a
    // dangling pointer.
    pthread_join(fil, nullptr);
    return std::move(*transfert.sortie);
}

}  // namespace merivo
