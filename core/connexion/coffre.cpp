/*
 * Keeps named secrets in one encrypted file and, while unlocked, in memory. A key derived from the
 * password yields two subkeys: one encrypts the records, the other gives a small witness that
 * tells a wrong password from a damaged file. Creation and writes go through encoderClairCoffre
 * and ecrireFichier; opening checks the header, decrypts, then decodes with decoderClairCoffre.
 * cle_ and enregistrements_ change together under verrou_, and an empty cle_ means locked.
 * Listeners are told of a change once the lock is released.
 */
#include "connexion/coffre.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "commun/erreurs.h"
#include "commun/fichiers.h"
#include "connexion/erreurs_connexion.h"

namespace fs = std::filesystem;

namespace merivo {

namespace {

constexpr std::array<char, 8> signature{'M', 'R', 'V', 'C', 'O', 'F', 'F', 'R'};
// Written after the signature and covered by the associated data. Opening accepts this value
// alone, so a layout change needs a new number and a reading path for the old one.
constexpr std::uint8_t versionFormat = 1;
constexpr std::size_t tailleTemoin = 16;
constexpr std::size_t tailleNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
// 8 + 1 + 16 + 24 = 49 bytes: the witness starts at offset 9, the nonce at 25 and the ciphertext
// at 49. With the 16-byte tag, a file under 65 bytes cannot be a vault.
constexpr std::size_t tailleEntete = signature.size() + 1 + tailleTemoin + tailleNonce;
constexpr std::size_t tailleEtiquette = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Un coffre ne tient que quelques clés et une file de fiches : au-delà, le
// fichier n'est pas un coffre et n'est pas chargé en mémoire.
constexpr std::uintmax_t tailleMaxFichier = 64u * 1024u * 1024u;
// The context and the two identifiers enter the subkey derivation: changing any of them makes
// existing vaults impossible to open. The extra byte holds the string's final zero, which
// libsodium does not read.
constexpr char contexteSousCles[crypto_kdf_CONTEXTBYTES + 1] = "MRVCOFFR";
constexpr std::uint64_t idSousCleChiffrement = 1;
constexpr std::uint64_t idSousCleTemoin = 2;

// The code below writes 32 as a literal for key buffers; this stops the build if libsodium's sizes
// ever differ.
static_assert(crypto_kdf_KEYBYTES == 32 && crypto_aead_xchacha20poly1305_ietf_KEYBYTES == 32);

[[noreturn]] void nonDeverrouille() { throw ErreurSimple("COFFRE_VERROUILLE", "Coffre non déverrouillé."); }

ErreurCoffre endommage() {
    return ErreurCoffre("COFFRE_ENDOMMAGE",
                        "Le fichier du coffre est endommagé : il ne peut pas être déchiffré, même avec le bon mot "
                        "de passe. Il a été laissé tel quel ; ne réinitialisez pas le coffre si vous espérez le "
                        "récupérer, faites d'abord une copie de « vault.hold ».");
}

// Les deux sous-clés de la clé du coffre, dans l'ordre chiffrement, témoin.
std::pair<TamponProtege, TamponProtege> sousCles(const TamponProtege& cle) {
    // Separate subkeys matter because the witness is stored in the clear: it is computed from a
    // key that never encrypts the records.
    TamponProtege chiffrement(32), temoin(32);
    crypto_kdf_derive_from_key(chiffrement.donnees(), 32, idSousCleChiffrement, contexteSousCles, cle.donnees());
    crypto_kdf_derive_from_key(temoin.donnees(), 32, idSousCleTemoin, contexteSousCles, cle.donnees());
    return {std::move(chiffrement), std::move(temoin)};
}

// Keyed hash of a fixed message, so the same key gives the same witness on each write and each
// opening. The final zero of the message is left out of the hash.
std::array<std::uint8_t, tailleTemoin> calculerTemoin(const TamponProtege& sousCle) {
    std::array<std::uint8_t, tailleTemoin> t{};
    static constexpr char message[] = "temoin";
    crypto_generichash(t.data(), t.size(), reinterpret_cast<const unsigned char*>(message), sizeof(message) - 1,
                       sousCle.donnees(), sousCle.taille());
    return t;
}

// Least significant byte first, whatever the machine: 258 on 2 bytes gives 02 01. Higher bits are
// dropped silently, so the value must fit its field; ecrireEnsemble checks this for names and
// values. The pointer moves forward, ready for the next field.
void ajouterEntier(std::uint8_t*& p, std::uint64_t valeur, int octets) {
    for (int i = 0; i < octets; ++i) *p++ = static_cast<std::uint8_t>(valeur >> (8 * i));
}

void ajouterOctets(std::uint8_t*& p, std::string_view octets) {
    if (!octets.empty()) std::memcpy(p, octets.data(), octets.size());
    p += octets.size();
}

// Lecteur borné du clair : toute lecture hors limites rend faux.
struct Lecteur {
    std::span<const std::uint8_t> reste;
    // Inverse of ajouterEntier. On failure neither v nor the remaining bytes have moved.
    bool entier(std::uint64_t& v, int octets) {
        if (reste.size() < static_cast<std::size_t>(octets)) return false;
        v = 0;
        for (int i = 0; i < octets; ++i) v |= std::uint64_t(reste[i]) << (8 * i);
        reste = reste.subspan(octets);
        return true;
    }
    // The output is a view into the decrypted buffer, not a copy: it is valid only as long as that
    // buffer. The length comes from the file, hence the comparison before any slicing.
    bool octets(std::span<const std::uint8_t>& sortie, std::uint64_t n) {
        if (reste.size() < n) return false;
        sortie = reste.first(n);
        reste = reste.subspan(n);
        return true;
    }
};

// Données associées : signature, version et nonce. Le témoin n'en fait pas
// partie, pour qu'un témoin abîmé n'empêche pas d'ouvrir le coffre avec le
// bon mot de passe.
std::array<std::uint8_t, signature.size() + 1 + tailleNonce> donneesAssociees(const std::uint8_t* entete) {
    std::array<std::uint8_t, signature.size() + 1 + tailleNonce> a{};
    std::memcpy(a.data(), entete, signature.size() + 1);
    std::memcpy(a.data() + signature.size() + 1, entete + signature.size() + 1 + tailleTemoin, tailleNonce);
    return a;
}

std::string_view vue(std::span<const std::uint8_t> o) { return {reinterpret_cast<const char*>(o.data()), o.size()}; }

}  // namespace

// The size is computed first because the buffer is allocated once and filled without bounds
// checks: the sum and the writes below must list the same fields. A record "a" with a 3-byte value
// adds 2 + 1 + 4 + 3 = 10 bytes.
TamponProtege encoderClairCoffre(const EnregistrementsCoffre& enregistrements) {
    std::size_t taille = 2 + std::string_view(nomClientCoffre).size() + 4;
    for (auto& [nom, valeur] : enregistrements) taille += 2 + nom.size() + 4 + valeur.taille();
    TamponProtege clair(taille);
    std::uint8_t* p = clair.donnees();
    ajouterEntier(p, std::string_view(nomClientCoffre).size(), 2);
    ajouterOctets(p, nomClientCoffre);
    ajouterEntier(p, enregistrements.size(), 4);
    for (auto& [nom, valeur] : enregistrements) {
        ajouterEntier(p, nom.size(), 2);
        ajouterOctets(p, nom);
        ajouterEntier(p, valeur.taille(), 4);
        ajouterOctets(p, valeur.texte());
    }
    return clair;
}

// Accepts the clear text only if it is consumed exactly: another client name, a field that
// overruns or leftover bytes give nullopt. A repeated name keeps its last value.
std::optional<EnregistrementsCoffre> decoderClairCoffre(std::span<const std::uint8_t> clair) {
    Lecteur l{clair};
    std::uint64_t n = 0;
    std::span<const std::uint8_t> client;
    if (!l.entier(n, 2) || !l.octets(client, n) || vue(client) != nomClientCoffre) return std::nullopt;
    std::uint64_t nombre = 0;
    if (!l.entier(nombre, 4)) return std::nullopt;
    EnregistrementsCoffre lus;
    // An absurd count reserves no memory: the loop stops at the first read that runs past the end.
    for (std::uint64_t i = 0; i < nombre; ++i) {
        std::span<const std::uint8_t> nom, valeur;
        if (!l.entier(n, 2) || !l.octets(nom, n) || !l.entier(n, 4) || !l.octets(valeur, n)) return std::nullopt;
        lus.insert_or_assign(std::string(vue(nom)), TamponProtege(vue(valeur)));
    }
    if (!l.reste.empty()) return std::nullopt;
    return lus;
}

Coffre::Coffre(fs::path dossierDonnees, DerivationCle derivation)
    : chemin_(std::move(dossierDonnees) / nomFichierCoffre), derivation_(std::move(derivation)) {}

Coffre::~Coffre() = default;

// A missing file is a plain false, not an error; only a check that could not be made throws.
bool Coffre::existe() const {
    std::error_code ec;
    const bool r = fs::exists(chemin_, ec);
    if (ec)
        throw ErreurCoffre("COFFRE_INACCESSIBLE",
                           "La présence du coffre n'a pas pu être vérifiée : " + ec.message() + ".");
    return r;
}

bool Coffre::deverrouille() const {
    std::lock_guard v(verrou_);
    return cle_.has_value();
}

// A vault unlocked in memory is reported as such without looking at the disk. Otherwise the file
// decides, and the exception from existe passes through to the caller.
std::string Coffre::phase() const {
    if (deverrouille()) return "unlocked";
    return existe() ? "lock" : "init";
}

namespace {

// A missing derivation function is turned into a failure, so both cases end in the same
// DERIVATION_ECHEC. The key is returned closed: whoever reads it calls ouvrirLecture before and
// fermer after.
TamponProtege deriver(const DerivationCle& derivation, std::string_view motDePasse) {
    TamponProtege cle(32);
    const Verification derivee = derivation ? derivation(motDePasse, std::span<std::uint8_t, 32>(cle.donnees(), 32))
                                            : Verification(Echec{"aucune dérivation de clé n'est installée"});
    if (derivee.echoue())
        throw ErreurCoffre("DERIVATION_ECHEC", "La clé du coffre n'a pas pu être dérivée : " + derivee.message() + ".");
    cle.fermer();
    return cle;
}

}  // namespace

// The caller must hold verrou_ and have set cle_, which is dereferenced without a test. The
// records come as a parameter so that ecrireEnsemble can write a new set before adopting it.
void Coffre::ecrireFichier(const Enregistrements& enregistrements) const {
    const TamponProtege clair = encoderClairCoffre(enregistrements);
    const std::size_t taille = clair.taille();
    std::vector<std::uint8_t> fichier(tailleEntete + taille + tailleEtiquette);
    std::memcpy(fichier.data(), signature.data(), signature.size());
    fichier[signature.size()] = versionFormat;
    cle_->ouvrirLecture();
    auto [chiffrement, temoin] = sousCles(*cle_);
    cle_->fermer();
    auto t = calculerTemoin(temoin);
    std::memcpy(fichier.data() + signature.size() + 1, t.data(), t.size());
    std::uint8_t* nonce = fichier.data() + signature.size() + 1 + tailleTemoin;
    // A fresh nonce for each write: the key stays the same, and reusing a nonce with it would
    // break both the secrecy and the authentication of the cipher.
    randombytes_buf(nonce, tailleNonce);
    unsigned long long longueur = 0;
    // Must come after the version and the nonce are in place, since it copies them from the
    // header; otherwise the file could not be decrypted.
    const auto associees = donneesAssociees(fichier.data());
    crypto_aead_xchacha20poly1305_ietf_encrypt(fichier.data() + tailleEntete, &longueur, clair.donnees(),
                                               clair.taille(), associees.data(), associees.size(), nullptr, nonce,
                                               chiffrement.donnees());
    try {
        fs::create_directories(chemin_.parent_path());
        // Lisible par son seul propriétaire : une copie du fichier permettrait
        // d'éprouver des mots de passe hors du programme.
        ecrireFichierAtomique(chemin_, std::span<const std::uint8_t>(fichier), 0600);
    } catch (const std::exception& e) {
        throw ErreurCoffre("ECRITURE_ECHEC", std::string("Le coffre n'a pas pu être enregistré : ") + e.what());
    }
}

void Coffre::creer(std::string_view motDePasse) {
    // Starts at true so that a failed check counts as an existing vault.
    bool present = true;
    try {
        present = existe();
    } catch (const ErreurCoffre&) {
        // Existence inconnue : ne jamais risquer d'écraser un coffre.
    }
    if (present) throw VaultDejaInitialiseError();
    // Derived before taking the lock, so other calls are not held up meanwhile. The file may have
    // appeared in the interval, hence the second check under the lock.
    auto cle = deriver(derivation_, motDePasse);
    {
        std::lock_guard v(verrou_);
        std::error_code ec;
        if (fs::exists(chemin_, ec) || ec) throw VaultDejaInitialiseError();
        cle_ = std::move(cle);
        enregistrements_.clear();
        try {
            ecrireFichier(enregistrements_);
        } catch (...) {
            // Without a file on disk, keeping the key would show an unlocked vault that does not
            // exist.
            cle_.reset();
            throw;
        }
    }
    prevenir("phase");
}

// Works on local variables up to the last block: a wrong password or a damaged file leaves the
// current key and records as they were.
void Coffre::deverrouiller(std::string_view motDePasse) {
    std::optional<std::string> contenu;
    try {
        std::error_code ec;
        auto taille = fs::file_size(chemin_, ec);
        // On error file_size returns the largest possible value; without the test on ec, a missing
        // file would be declared damaged instead of absent.
        if (!ec && taille > tailleMaxFichier) throw endommage();
        contenu = lireFichierTexte(chemin_);
    } catch (const ErreurCoffre&) {
        throw;
    } catch (const std::exception& e) {
        throw ErreurCoffre("COFFRE_ILLISIBLE", std::string("Le fichier du coffre n'a pas pu être lu (") + e.what() +
                                                   "). Il a été laissé tel quel.");
    }
    if (!contenu) throw ErreurCoffre("COFFRE_ABSENT", "Aucun coffre n'existe sur ce poste.");
    const auto octets = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(contenu->data()),
                                                      contenu->size());
    // The size is tested first: every fixed offset used below relies on at least 65 bytes being
    // there.
    if (octets.size() < tailleEntete + tailleEtiquette ||
        std::memcmp(octets.data(), signature.data(), signature.size()) != 0)
        throw endommage();
    const std::uint8_t version = octets[signature.size()];
    if (version > versionFormat)
        throw ErreurCoffre("COFFRE_VERSION_INCONNUE",
                           "Ce coffre a été écrit par une version plus récente du programme ; mettez le programme à "
                           "jour pour l'ouvrir. Le fichier a été laissé tel quel.");
    if (version != versionFormat) throw endommage();

    auto cle = deriver(derivation_, motDePasse);
    cle.ouvrirLecture();
    auto [chiffrement, sousCleTemoin] = sousCles(cle);
    cle.fermer();
    const auto temoin = calculerTemoin(sousCleTemoin);
    // Only serves to choose the error message; decryption alone decides whether the vault opens.
    const bool temoinJuste = sodium_memcmp(temoin.data(), octets.data() + signature.size() + 1, tailleTemoin) == 0;

    const std::size_t tailleClair = octets.size() - tailleEntete - tailleEtiquette;
    // A file of exactly 65 bytes holds no clear text; the buffer still gets one byte, and decoding
    // then refuses the empty content. That is why the decoder receives longueur and not the
    // buffer's size.
    TamponProtege clair(tailleClair == 0 ? 1 : tailleClair);
    unsigned long long longueur = 0;
    const auto associees = donneesAssociees(octets.data());
    const bool dechiffre =
        crypto_aead_xchacha20poly1305_ietf_decrypt(clair.donnees(), &longueur, nullptr, octets.data() + tailleEntete,
                                                   octets.size() - tailleEntete, associees.data(), associees.size(),
                                                   octets.data() + signature.size() + 1 + tailleTemoin,
                                                   chiffrement.donnees()) == 0;
    // Témoin faux et déchiffrement refusé : mauvais mot de passe. Témoin juste
    // mais déchiffrement refusé : le fichier est abîmé. Témoin faux mais
    // déchiffrement réussi : seul le témoin est abîmé, la clé est la bonne.
    if (!dechiffre) {
        if (!temoinJuste) throw ErreurCoffre("MOT_DE_PASSE_INCORRECT", "Mot de passe incorrect.");
        throw endommage();
    }

    auto lus = decoderClairCoffre(std::span<const std::uint8_t>(clair.donnees(), longueur));
    if (!lus) throw endommage();
    {
        std::lock_guard v(verrou_);
        cle_ = std::move(cle);
        enregistrements_ = std::move(*lus);
    }
    prevenir("phase");
}

void Coffre::verrouiller() {
    {
        std::lock_guard v(verrou_);
        // Les tampons protégés s'effacent en se libérant.
        cle_.reset();
        enregistrements_.clear();
    }
    prevenir("phase");
}

void Coffre::reinitialiser() {
    {
        std::lock_guard v(verrou_);
        cle_.reset();
        enregistrements_.clear();
        std::error_code ec;
        fs::remove(chemin_, ec);  // un fichier déjà absent n'est pas un échec
        // Une copie chiffrée laissée par une écriture interrompue survivrait
        // sinon à la réinitialisation. Le verrou tenu exclut toute écriture
        // du coffre en cours dans ce processus.
        effacerTemporairesDe(chemin_);
    }
    prevenir("phase");
}

void Coffre::ecrire(const std::string& nom, std::string_view texte) { ecrireEnsemble({{nom, texte}}); }

// The whole batch goes into a single file write, so either all values are saved or none. The lock
// is held from the size check to the swap, so two concurrent writes cannot lose each other's
// values.
void Coffre::ecrireEnsemble(const std::vector<std::pair<std::string, std::string_view>>& valeurs) {
    // Un nom répété garde sa dernière valeur, comme deux écritures successives.
    std::map<std::string, std::string_view, std::less<>> ecrites;
    for (const auto& [nom, texte] : valeurs) ecrites.insert_or_assign(nom, texte);
    {
        std::lock_guard v(verrou_);
        if (!cle_) nonDeverrouille();
        // Un fichier que l'ouverture refuserait (plus gros que la taille admise,
        // ou longueurs hors de leurs champs) ferait perdre tout le coffre au
        // prochain démarrage : l'écriture est refusée avant de rien toucher.
        std::uintmax_t taille = tailleEntete + tailleEtiquette + 2 + std::string_view(nomClientCoffre).size() + 4;
        bool horsChamps = false;
        for (auto& [n, valeur] : enregistrements_)
            if (!ecrites.contains(n)) taille += 2 + n.size() + 4 + valeur.taille();
        for (const auto& [nom, texte] : ecrites) {
            taille += 2 + nom.size() + 4 + texte.size();
            horsChamps = horsChamps || nom.size() > 0xFFFFu || texte.size() > 0xFFFFFFFFu;
        }
        if (horsChamps || taille > tailleMaxFichier)
            throw ErreurCoffre("ECRITURE_ECHEC",
                               "Le coffre n'a pas été enregistré : il dépasserait la taille qu'un coffre peut "
                               "avoir. Rien n'a été modifié.");
        // Le fichier d'abord : en cas d'échec, la mémoire reste ce que le disque contient.
        Enregistrements nouveaux;
        // Kept values are copied rather than moved, because the current map must survive a failed
        // write.
        for (auto& [n, valeur] : enregistrements_)
            if (!ecrites.contains(n)) nouveaux.emplace(n, TamponProtege(valeur.texte()));
        for (const auto& [nom, texte] : ecrites) nouveaux.emplace(nom, TamponProtege(texte));
        ecrireFichier(nouveaux);
        enregistrements_ = std::move(nouveaux);
    }
    for (const auto& [nom, texte] : ecrites) prevenir(nom);
}

// The caller must already hold verrou_. An empty value reads as absent, and the result is an
// ordinary string outside the protected buffers.
std::optional<std::string> Coffre::lireTenu(const std::string& nom) const {
    auto it = enregistrements_.find(nom);
    if (it == enregistrements_.end() || it->second.vide()) return std::nullopt;
    return std::string(it->second.texte());
}

// A locked vault and a missing name both give nullopt; lireStrict throws in the first case.
std::optional<std::string> Coffre::lire(const std::string& nom) const {
    std::lock_guard v(verrou_);
    if (!cle_) return std::nullopt;
    return lireTenu(nom);
}

std::optional<std::string> Coffre::lireStrict(const std::string& nom) const {
    // Un seul verrou : le coffre ne peut pas se fermer entre le contrôle et la lecture.
    std::lock_guard v(verrou_);
    if (!cle_) nonDeverrouille();
    return lireTenu(nom);
}

bool Coffre::present(const std::string& nom) const {
    std::lock_guard v(verrou_);
    auto it = enregistrements_.find(nom);
    return cle_ && it != enregistrements_.end() && !it->second.vide();
}

std::vector<std::string> Coffre::nomsCommencantPar(std::string_view prefixe) const {
    std::lock_guard v(verrou_);
    std::vector<std::string> noms;
    if (!cle_) return noms;
    // The map is sorted, so names sharing a prefix are neighbours: start at the first name not
    // below it, stop at the first that differs. An empty prefix lists everything, including names
    // whose value is empty.
    for (auto it = enregistrements_.lower_bound(prefixe); it != enregistrements_.end() && it->first.starts_with(prefixe);
         ++it)
        noms.push_back(it->first);
    return noms;
}

void Coffre::ecouter(Ecouteur ecouteur) {
    std::lock_guard v(verrou_);
    ecouteurs_.push_back(std::move(ecouteur));
}

// Listeners run on the calling thread, on a copy of the list and without the lock, so they can
// query the vault or register another listener. An exception from one skips the rest and reaches
// the caller, though the change is already made.
void Coffre::prevenir(const std::string& changement) {
    std::vector<Ecouteur> ecouteurs;
    {
        std::lock_guard v(verrou_);
        ecouteurs = ecouteurs_;
    }
    for (auto& e : ecouteurs) e(changement);
}

}  // namespace merivo
