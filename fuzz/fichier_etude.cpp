// Lecteur des fichiers d'étude (mini-réseau, PV autonome, PV champ). Au-delà
// de « ne plante pas » : un fichier que le lecteur accepte doit se réécrire,
// et sa relecture se réécrire à l'identique (à `modifieLe` près, fixé ici) ;
// sinon un enregistrement produirait un fichier que le programme ne rouvre
// plus. La lecture de la liste du dossier (texte de ressource jeté) accepte
// exactement ce que l'ouverture accepte : la page d'accueil ne montre pas une
// étude qui refuse de s'ouvrir, ni ne cache une étude lisible.
#include <cstdint>
#include <optional>
#include <string>

#include "commun/erreurs.h"
#include "etudes/fichiers_etude.h"
#include "outils_fuzz.h"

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
    const auto lireListe = [](const std::string& t) {
        return lireTexteEtudeMinireseau(t, "fuzz", {.garderRessource = false});
    };
    const auto lirePv = [](const std::string& t) { return lireTexteEtudePv(t, "fuzz"); };
    // Hors des essais de lecture : une erreur de l'écriture ou de la relecture
    // d'un fichier accepté est une faute, qui doit remonter.
    const auto f = lu<FichierEtudeMinireseau>(texte, lireMinireseau);
    const auto ligne = lu<FichierEtudeMinireseau>(texte, lireListe);
    if (f.has_value() != ligne.has_value())
        fuzz::echec(f ? "étude ouverte mais absente de la liste" : "étude listée mais impossible à ouvrir");
    if (f && (ligne->identite.nom != f->identite.nom || ligne->identite.slug != f->identite.slug ||
              ligne->modifieLe != f->modifieLe || ligne->mode != f->mode || ligne->avecRessource != f->avecRessource))
        fuzz::echec("la liste et l'ouverture ne lisent pas la même étude");
    if (f && !nomEtudeRogne(f->surface.site.nom).empty()) {
        const auto premier = ecrit(*f);
        if (ecrit(lireMinireseau(premier)) != premier) fuzz::echec("étude de mini-réseau relue autrement qu'écrite");
    }
    if (const auto p = lu<FichierEtudePv>(texte, lirePv)) {
        const auto& nom = std::visit([](const auto& s) -> const std::string& { return s.site.nom; }, p->saisie);
        if (!nomEtudeRogne(nom).empty()) {
            const auto premier = ecrit(*p);
            if (ecrit(lirePv(premier)) != premier) fuzz::echec("étude PV relue autrement qu'écrite");
        }
    }
    return 0;
}
