// Les échecs du disque montrés à l'utilisateur : une phrase française qui
// nomme le fichier et la cause, jamais le texte anglais du système.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "commun/erreur_fichier.h"
#include "commun/fichiers.h"
#include "essai/dossier_essai.h"

namespace fs = std::filesystem;
using merivo::ActeFichier;

namespace {

// The cause depends on the act as well as the code: EACCES reads "accès refusé" for Lire but
// blames a read-only folder for Ecrire, and ENOENT is a missing file for Lire but a missing folder
// for Ecrire and Lister.
TEST(ErreurFichier, CauseSelonLeCodeEtLeGeste) {
    // The EOVERFLOW row covers a code whose phrase carries only its number. That 75 is the Linux
    // value, so the row holds only where errno numbers match.
    const std::tuple<int, ActeFichier, const char*> cas[] = {
        {ENAMETOOLONG, ActeFichier::Ecrire, "nom de fichier trop long"},
        {ENOSPC, ActeFichier::Ecrire, "disque plein"},
        {EDQUOT, ActeFichier::Remplacer, "quota de disque atteint"},
        {EROFS, ActeFichier::Ecrire, "disque en lecture seule"},
        {EACCES, ActeFichier::Ecrire, "dossier en lecture seule (droits insuffisants)"},
        {EPERM, ActeFichier::Remplacer, "dossier en lecture seule (droits insuffisants)"},
        {EACCES, ActeFichier::Lire, "accès refusé"},
        {ENOENT, ActeFichier::Lire, "fichier introuvable"},
        {ENOENT, ActeFichier::Ecrire, "dossier introuvable"},
        {ENOENT, ActeFichier::Lister, "dossier introuvable"},
        {EISDIR, ActeFichier::Lire, "c'est un dossier, pas un fichier"},
        {ELOOP, ActeFichier::Lire, "boucle de liens symboliques"},
        {EIO, ActeFichier::Lire, "erreur matérielle du support"},
        {EMFILE, ActeFichier::Lire, "trop de fichiers ouverts"},
        {EOVERFLOW, ActeFichier::Lire, "erreur du système (code 75)"},
    };
    for (const auto& [code, acte, cause] : cas) {
        const std::error_code ec(code, std::generic_category());
        EXPECT_EQ(merivo::causeErreurFichier(ec, acte), cause) << code;
        // Le même code vu par std::filesystem (catégorie système) dit la même chose.
        EXPECT_EQ(merivo::causeErreurFichier(std::error_code(code, std::system_category()), acte), cause) << code;
        const merivo::ErreurFichier e(ec, acte, "/études/kindia.json");
        const std::string phrase = e.what();
        EXPECT_NE(phrase.find("« /études/kindia.json »"), std::string::npos) << phrase;
        // The cause has to close the sentence, directly followed by the full stop, so nothing may
        // be appended after it.
        EXPECT_TRUE(phrase.ends_with(std::string(cause) + ".")) << phrase;
        // strerror gives the system's own wording for the same code, which must not leak into the
        // phrase.
        EXPECT_EQ(phrase.find(std::strerror(code)), std::string::npos) << phrase;
        // Equality of error_code compares category and value, so the exception has to keep the
        // generic category it was given.
        EXPECT_EQ(e.code(), ec);
    }
}

// De vrais échecs, pris sur le disque : le message dit le fichier que
// l'utilisateur connaît (jamais le temporaire d'écriture) et la cause.
TEST(ErreurFichier, EchecsReelsDuDisque) {
    essai::DossierEssai d;
    fs::create_directories(d.chemin());
    const auto tube = d.chemin() / "tube.json";
    // This pipe is the only entry the test itself creates in the folder, which is why the final
    // count is 1.
    ASSERT_EQ(::mkfifo(tube.c_str(), 0600), 0);
    // One byte over the usual 255-byte limit for a name.
    const auto long256 = d.chemin() / std::string(256, 'a');
    // 250 bytes fit within 255, but a temporary named like ".<name>.tmp-..." already needs 1 + 250
    // + 5 = 256 before its suffix.
    const auto presqueTropLong = d.chemin() / std::string(250, 'b');
    // Each act is wrapped in a lambda so that it runs inside the loop's try, not while the table
    // is being built.
    const std::tuple<const char*, std::function<void()>, fs::path, const char*> cas[] = {
        {"nom de 256 octets", [&] { merivo::ecrireFichierAtomique(long256, "x"); }, long256, "nom de fichier trop long"},
        // Le fichier lui-même tiendrait, pas son temporaire.
        {"temporaire trop long", [&] { merivo::ecrireFichierAtomique(presqueTropLong, "x"); }, presqueTropLong,
         "nom de fichier trop long"},
        {"dossier absent", [&] { merivo::ecrireFichierAtomique(d.chemin() / "absent" / "x.json", "x"); },
         d.chemin() / "absent" / "x.json", "dossier introuvable"},
        // Un tube nommé : réponse immédiate, sans attendre un écrivain.
        {"tube nommé", [&] { merivo::lireFichierTexte(tube); }, tube, "ce n'est pas un fichier ordinaire"},
        {"dossier lu comme un fichier", [&] { merivo::lireFichierTexte(d.chemin()); }, d.chemin(),
         "c'est un dossier, pas un fichier"},
    };
    for (const auto& [quoi, geste, chemin, cause] : cas) {
        try {
            geste();
            // Reached only if the act returned normally. The failure is recorded without stopping
            // the loop, so the remaining cases still run.
            ADD_FAILURE() << quoi << " : aucune erreur";
        } catch (const merivo::ErreurFichier& e) {
            const std::string phrase = e.what();
            EXPECT_NE(phrase.find("« " + chemin.string() + " »"), std::string::npos) << quoi << " : " << phrase;
            EXPECT_NE(phrase.find(cause), std::string::npos) << quoi << " : " << phrase;
            EXPECT_EQ(phrase.find(".tmp-"), std::string::npos) << quoi << " : " << phrase;
        }
    }
    // When reading, an absent file is an empty result and not an exception, unlike the failures in
    // the table above.
    EXPECT_EQ(merivo::lireFichierTexte(d.chemin() / "absent.json"), std::nullopt);
    // Rien n'est resté du côté des écritures échouées.
    EXPECT_EQ(std::distance(fs::directory_iterator(d.chemin()), fs::directory_iterator()), 1);
}

TEST(ErreurFichier, PhraseDesErreursDeLaBibliothequeStandard) {
    const fs::filesystem_error f("directory iterator cannot open directory", "/e/absent",
                                 std::error_code(ENOENT, std::system_category()));
    // The sentence is rebuilt from the exception's path and code; the English text passed to its
    // constructor does not appear.
    EXPECT_EQ(merivo::phraseErreurSysteme(f), "Le fichier « /e/absent » n'est pas accessible : fichier introuvable.");
    // A plain runtime_error carries neither path nor code, so no sentence is produced.
    EXPECT_EQ(merivo::phraseErreurSysteme(std::runtime_error("autre")), std::nullopt);
}

}  // namespace
