// Lecteur des fichiers d'étude (mini-réseau et PV). Au-delà de « ne plante
// pas » : un fichier que le lecteur accepte doit se réécrire, et sa relecture
// se réécrire à l'identique (à `modifieLe` près, fixé ici) ; sinon un
// enregistrement produirait un fichier que le programme ne rouvre plus.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "commun/erreurs.h"
#include "etudes/fichiers_etude.h"

namespace {

using namespace merivo;

std::string ecrit(const FichierEtudeMinireseau& f) {
    std::string t;
    ecrireTexteEtudeMinireseau([&](std::string_view m) { t += m; }, f.surface, f.rapport, "2026-01-01T00:00:00.000Z");
    return t;
}

std::string ecrit(const FichierEtudePv& f) {
    std::string t;
    ecrireTexteEtudePv([&](std::string_view m) { t += m; }, f.saisie, "2026-01-01T00:00:00.000Z");
    return t;
}

}  // namespace

template <class Fichier, class Lire>
std::optional<Fichier> lu(const std::string& texte, Lire lire) {
    try {
        return lire(texte);
    } catch (const ErreurEtude&) {
        return std::nullopt;  // refus propre : attendu pour la plupart des entrées
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    const std::string texte(reinterpret_cast<const char*>(donnees), taille);
    const auto lireMinireseau = [](const std::string& t) { return lireTexteEtudeMinireseau(t, "fuzz"); };
    const auto lirePv = [](const std::string& t) { return lireTexteEtudePv(t, "fuzz"); };
    // Hors des essais de lecture : une erreur de l'écriture ou de la relecture
    // d'un fichier accepté est une faute, qui doit remonter.
    if (const auto f = lu<FichierEtudeMinireseau>(texte, lireMinireseau); f && !nomEtudeRogne(f->surface.site.nom).empty()) {
        const auto premier = ecrit(*f);
        if (ecrit(lireMinireseau(premier)) != premier) std::abort();
    }
    if (const auto f = lu<FichierEtudePv>(texte, lirePv)) {
        const auto& nom = std::visit([](const auto& s) -> const std::string& { return s.site.nom; }, f->saisie);
        if (!nomEtudeRogne(nom).empty()) {
            const auto premier = ecrit(*f);
            if (ecrit(lirePv(premier)) != premier) std::abort();
        }
    }
    return 0;
}
