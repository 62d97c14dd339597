#pragma once
// Le coffre chiffré "vault.hold" : seul endroit où vivent les secrets (clé
// d'accès au serveur de données, jeton du service de calage, file des
// contributions et avis de partage). Verrouillé à chaque démarrage ; la clé
// n'existe en mémoire que pendant qu'il est ouvert, en mémoire gardée.
//
// Format du fichier (version 1), entiers petit-boutistes :
//   0   "MRVCOFFR"            signature, 8 octets
//   8   version               1 octet (1)
//   9   témoin                16 octets : BLAKE2b de « temoin » sous une
//                             sous-clé de la clé du coffre
//   25  nonce                 24 octets, tiré à chaque écriture
//   49  chiffré               XChaCha20-Poly1305 (IETF) sous une autre
//                             sous-clé ; données associées : signature,
//                             version et nonce
// Clair : nom du client (u16 + octets), nombre d'enregistrements (u32), puis
// pour chacun nom (u16 + octets) et valeur (u32 + octets).
// Le témoin distingue un mauvais mot de passe (témoin différent) d'un fichier
// abîmé (témoin juste, déchiffrement refusé) : le second ne doit jamais
// pousser l'utilisateur à réinitialiser et à perdre son coffre. Un témoin
// abîmé seul n'empêche pas d'ouvrir : le déchiffrement tranche.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "commun/resultat.h"
#include "connexion/memoire_protegee.h"

namespace merivo {

inline constexpr const char* nomFichierCoffre = "vault.hold";
inline constexpr const char* nomClientCoffre = "tavik-quenal";
inline constexpr const char* enregistrementCleAcces = "bearer-token";
inline constexpr const char* enregistrementJetonCalage = "calage-token";
inline constexpr const char* enregistrementContributions = "contributions-en-attente";
inline constexpr const char* enregistrementAvisPartage = "avis-partage";

// La dérivation du programme : écrit les 32 octets de la clé dans `sortie`,
// ou échoue avec son message (jamais de clé partielle).
using DerivationCle = std::function<Verification(std::string_view motDePasse, std::span<std::uint8_t, 32> sortie)>;

// Adapte une dérivation qui rend un std::variant<clé de 32 octets, erreur
// portant `message`> ; la copie de la clé faite en route est effacée.
template <class Fonction>
DerivationCle adapterDerivation(Fonction f) {
    return [f](std::string_view motDePasse, std::span<std::uint8_t, 32> sortie) -> Verification {
        auto r = f(motDePasse);
        if (r.index() != 0) return Echec{std::get<1>(r).message};
        auto& cle = std::get<0>(r);
        static_assert(sizeof(cle) == 32);
        std::copy(cle.begin(), cle.end(), sortie.begin());
        effacerMemoire(cle.data(), cle.size());
        return {};
    };
}

// Le clair d'un coffre : client, puis enregistrements triés par nom.
using EnregistrementsCoffre = std::map<std::string, TamponProtege, std::less<>>;
TamponProtege encoderClairCoffre(const EnregistrementsCoffre& enregistrements);
// Rien quand le clair n'a pas la forme d'un coffre (longueurs hors du texte,
// autre client, octets en trop) ; un nom répété garde sa dernière valeur.
std::optional<EnregistrementsCoffre> decoderClairCoffre(std::span<const std::uint8_t> clair);

class Coffre {
public:
    // « phase » (ouverture, fermeture, réinitialisation) ou le nom d'un
    // enregistrement écrit.
    using Ecouteur = std::function<void(const std::string& changement)>;

    Coffre(std::filesystem::path dossierDonnees, DerivationCle derivation);
    ~Coffre();

    const std::filesystem::path& chemin() const { return chemin_; }

    // Lève ErreurCoffre COFFRE_INACCESSIBLE quand l'existence ne peut pas
    // être établie (droits, système de fichiers).
    bool existe() const;
    // "init" (pas de fichier), "lock" (fichier, coffre fermé) ou "unlocked".
    std::string phase() const;
    bool deverrouille() const;

    // Crée un coffre vide et le laisse ouvert ; VaultDejaInitialiseError si le
    // fichier existe (ou si son existence ne peut pas être établie).
    void creer(std::string_view motDePasse);
    // Lève ErreurCoffre ; l'état tenu est inchangé en cas d'échec.
    void deverrouiller(std::string_view motDePasse);
    // Oublie la clé (effacée) et les enregistrements ; ne touche pas au fichier.
    void verrouiller();
    // Oublie tout puis supprime le fichier ; n'échoue jamais.
    void reinitialiser();

    // Réécrit aussitôt le fichier ; « Coffre non déverrouillé. » s'il est fermé.
    // Une valeur vide se relit comme absente.
    void ecrire(const std::string& nom, std::string_view texte);
    // Plusieurs enregistrements en une seule écriture du fichier : tous ou
    // aucun. Déplacer une valeur sous un autre nom en remplaçant l'ancienne
    // ne fait ainsi jamais grossir le coffre de sa copie, et une interruption
    // ne laisse ni la valeur en double ni la valeur perdue.
    void ecrireEnsemble(const std::vector<std::pair<std::string, std::string_view>>& valeurs);
    // Lecture indulgente : rien quand le coffre est fermé, l'enregistrement
    // absent ou vide.
    std::optional<std::string> lire(const std::string& nom) const;
    // Lecture stricte : lève « Coffre non déverrouillé. » quand le coffre est
    // fermé, pour qu'une lecture impossible (la file des contributions) ne
    // soit jamais prise pour une valeur vide que l'écriture suivante écraserait.
    std::optional<std::string> lireStrict(const std::string& nom) const;
    bool present(const std::string& nom) const;
    // Les noms des enregistrements qui commencent par `prefixe`, triés ;
    // aucun quand le coffre est fermé.
    std::vector<std::string> nomsCommencantPar(std::string_view prefixe) const;

    void ecouter(Ecouteur ecouteur);

private:
    using Enregistrements = EnregistrementsCoffre;
    void ecrireFichier(const Enregistrements& enregistrements) const;  // sous verrou, clé tenue
    void prevenir(const std::string& changement);
    std::optional<std::string> lireTenu(const std::string& nom) const;  // sous verrou

    std::filesystem::path chemin_;
    DerivationCle derivation_;
    mutable std::mutex verrou_;
    std::optional<TamponProtege> cle_;  // tenue seulement pendant que le coffre est ouvert
    Enregistrements enregistrements_;
    std::vector<Ecouteur> ecouteurs_;
};

}  // namespace merivo
