#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "commun/fichiers.h"

namespace fs = std::filesystem;

namespace {

class FichiersTest : public ::testing::Test {
protected:
    void SetUp() override {
        dossier = fs::temp_directory_path() / ("merivo-fichiers-" + std::to_string(::getpid()));
        fs::create_directories(dossier);
    }
    void TearDown() override { fs::remove_all(dossier); }
    fs::path dossier;
};

TEST_F(FichiersTest, RemplacementCompletSansResteEtDroitsDemandes) {
    const auto f = dossier / "coffre.bin";
    merivo::ecrireFichierAtomique(f, "ancien contenu plus long");
    merivo::ecrireFichierAtomique(f, "neuf", 0600);
    EXPECT_EQ(merivo::lireFichierTexte(f), "neuf");
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dossier), fs::directory_iterator()), 1);
}

TEST_F(FichiersTest, EchecLaisseLOriginalIntact) {
    const auto f = dossier / "etude.json";
    merivo::ecrireFichierAtomique(f, "original");
    // Le dossier devient impossible à écrire : le remplacement échoue.
    fs::permissions(dossier, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    if (::geteuid() != 0) {
        EXPECT_THROW(merivo::ecrireFichierAtomique(f, "remplaçant"), std::system_error);
        EXPECT_EQ(merivo::lireFichierTexte(f), "original");
    }
    fs::permissions(dossier, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_THROW(merivo::ecrireFichierAtomique(dossier / "absent" / "x.json", "x"), std::system_error);
    EXPECT_EQ(merivo::lireFichierTexte(f), "original");
}

TEST_F(FichiersTest, AbsentOuIllisible) {
    EXPECT_EQ(merivo::lireFichierTexte(dossier / "absent.json"), std::nullopt);
    // Un dossier à la place du fichier n'est pas « absent » : une erreur, pas du vide.
    fs::create_directories(dossier / "dossier.json");
    EXPECT_ANY_THROW(merivo::lireFichierTexte(dossier / "dossier.json"));
}

}  // namespace
