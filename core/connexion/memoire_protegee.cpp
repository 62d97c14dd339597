#include "connexion/memoire_protegee.h"

#include <sodium.h>

#include <cstring>
#include <new>
#include <stdexcept>

#include "commun/erreurs.h"

namespace merivo {

namespace {
void initialiserSodium() {
    if (sodium_init() < 0) throw ErreurInterne("La bibliothèque de chiffrement n'a pas pu démarrer.");
}
}  // namespace

void effacerMemoire(void* zone, std::size_t taille) noexcept {
    if (zone && taille) sodium_memzero(zone, taille);
}

TamponProtege::TamponProtege(std::size_t taille) {
    initialiserSodium();
    if (taille == 0) return;
    donnees_ = static_cast<std::uint8_t*>(sodium_malloc(taille));
    if (!donnees_) throw std::bad_alloc();
    taille_ = taille;
}

TamponProtege::TamponProtege(std::string_view contenu) : TamponProtege(contenu.size()) {
    if (!contenu.empty()) std::memcpy(donnees_, contenu.data(), contenu.size());
}

TamponProtege::~TamponProtege() { liberer(); }

TamponProtege::TamponProtege(TamponProtege&& autre) noexcept : donnees_(autre.donnees_), taille_(autre.taille_) {
    autre.donnees_ = nullptr;
    autre.taille_ = 0;
}

TamponProtege& TamponProtege::operator=(TamponProtege&& autre) noexcept {
    if (this != &autre) {
        liberer();
        donnees_ = autre.donnees_;
        taille_ = autre.taille_;
        autre.donnees_ = nullptr;
        autre.taille_ = 0;
    }
    return *this;
}

void TamponProtege::liberer() noexcept {
    // sodium_free efface la zone avant de la rendre ; elle doit être accessible.
    if (donnees_) {
        sodium_mprotect_readwrite(donnees_);
        sodium_free(donnees_);
    }
    donnees_ = nullptr;
    taille_ = 0;
}

void TamponProtege::fermer() const noexcept {
    if (donnees_) sodium_mprotect_noaccess(donnees_);
}

void TamponProtege::ouvrirLecture() const noexcept {
    if (donnees_) sodium_mprotect_readonly(donnees_);
}

}  // namespace merivo
