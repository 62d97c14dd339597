// Fichier du coffre « vault.hold ». Un fichier abîmé ou forgé est refusé par
// une erreur du coffre, jamais par un plantage ; un coffre qui s'ouvre se
// réécrit et se rouvre avec les mêmes enregistrements.
// Premier octet pair : le reste est le fichier entier (en-tête, témoin,
// chiffré). Impair : le reste est le clair qu'un fichier déchiffré livre, car
// une mutation du chiffré ne passe jamais l'authentification.
#include <algorithm>
#include <fstream>

#include "commun/erreurs.h"
#include "connexion/coffre.h"
#include "outils_fuzz.h"

namespace {

// Clé fixe : l'Argon2 du programme ne laisserait passer qu'une entrée par
// seconde. Les entrées du corpus sont chiffrées sous cette clé.
merivo::DerivationCle derivationFixe() {
    return [](std::string_view, std::span<std::uint8_t, 32> sortie) {
        std::fill(sortie.begin(), sortie.end(), std::uint8_t{0x42});
        return merivo::Verification();
    };
}

constexpr const char* nomsConnus[] = {merivo::enregistrementCleAcces, merivo::enregistrementJetonCalage,
                                      merivo::enregistrementContributions, merivo::enregistrementAvisPartage};

bool memes(const merivo::EnregistrementsCoffre& a, const merivo::EnregistrementsCoffre& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.first == y.first && x.second.texte() == y.second.texte(); });
}

void fichierEntier(std::span<const std::uint8_t> octets) {
    fuzz::viderDossierJetable();
    std::ofstream(fuzz::dossierJetable() / merivo::nomFichierCoffre, std::ios::binary)
        .write(reinterpret_cast<const char*>(octets.data()), static_cast<std::streamsize>(octets.size()));
    merivo::Coffre coffre(fuzz::dossierJetable(), derivationFixe());
    try {
        coffre.deverrouiller("mot de passe");
    } catch (const merivo::ErreurDomaine&) {
        if (coffre.deverrouille()) fuzz::echec("coffre ouvert malgré le refus");
        return;
    }
    std::vector<std::optional<std::string>> avant;
    for (const char* nom : nomsConnus) avant.push_back(coffre.lire(nom));
    coffre.ecrire("fuzz", "valeur écrite");
    merivo::Coffre rouvert(fuzz::dossierJetable(), derivationFixe());
    rouvert.deverrouiller("mot de passe");
    for (std::size_t i = 0; i < std::size(nomsConnus); ++i)
        if (rouvert.lire(nomsConnus[i]) != avant[i]) fuzz::echec(std::string("enregistrement changé : ") + nomsConnus[i]);
    if (rouvert.lire("fuzz") != "valeur écrite") fuzz::echec("enregistrement écrit perdu");
}

void clair(std::span<const std::uint8_t> octets) {
    auto lus = merivo::decoderClairCoffre(octets);
    if (!lus) return;
    const auto encode = merivo::encoderClairCoffre(*lus);
    auto relus = merivo::decoderClairCoffre(encode.octets());
    if (!relus || !memes(*lus, *relus)) fuzz::echec("le clair réécrit ne se relit pas à l'identique");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille == 0) return 0;
    const std::span<const std::uint8_t> reste(donnees + 1, taille - 1);
    if (donnees[0] % 2 == 0)
        fichierEntier(reste);
    else
        clair(reste);
    return 0;
}
