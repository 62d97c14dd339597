/*
 * Checks, on a real temporary tree, which paths each file operation may reach. The fixture lays
 * out a data folder and a studies folder side by side, and the tests question a Confinement in
 * three ways: autorise answers yes or no, verifier gives back the approved path or throws, and
 * ecrire checks and then writes. Links are created on disk because the answer depends on where
 * they lead, not on how the path is spelled. The last two tests need no tree: one covers program
 * names and addresses, the other the data folder derived from the environment.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "acces/confinement.h"
#include "commun/erreurs.h"

namespace fs = std::filesystem;
using merivo::Confinement;
using Op = merivo::OperationFichier;

namespace {

struct Cas {
    const char* nom;
    Op operation;
    const char* chemin;  // "$D" = dossier de données, "$E" = dossier d'études
    bool attendu;
};

class ConfinementTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps two test programs running at once out of each other's tree;
        // within one process the tests reuse the same name, so TearDown has to empty it each time.
        racine = fs::temp_directory_path() / ("merivo-conf-" + std::to_string(::getpid()));
        fs::create_directories(racine / "donnees" / "rapports");
        fs::create_directories(racine / "etudes");
    }
    void TearDown() override { fs::remove_all(racine); }
    // Swaps only the leading marker and glues the rest on as text, without normalising.
    // "$E-voisin/a.json" thus becomes ".../etudes-voisin/a.json", a sibling that shares the prefix
    // of the studies folder without being inside it, and any ".." reaches autorise intact.
    fs::path resoudre(const std::string& modele) const {
        std::string s = modele;
        if (s.rfind("$D", 0) == 0) return (racine / "donnees").string() + s.substr(2);
        if (s.rfind("$E", 0) == 0) return (racine / "etudes").string() + s.substr(2);
        return s;
    }
    fs::path racine;
};

TEST_F(ConfinementTest, PorteesDesOperations) {
    Confinement c(racine / "donnees");
    c.definirDossierEtudes(racine / "etudes");
    // None of these files exists, so the answer has to come from the path and the operation alone.
    // The same study may be read or written as text, yet not written as bytes, tested for
    // existence or deleted.
    const Cas cas[] = {
        {"existe du coffre", Op::Existe, "$D/vault.hold", true},
        {"existe hors des données", Op::Existe, "$E/a.etude-v2.tavik.json", false},
        {"écrire une étude en texte", Op::EcrireTexte, "$E/a.etude-v2.tavik.json", true},
        {"écrire une étude en octets", Op::EcrireOctets, "$E/a.etude-v2.tavik.json", false},
        {"écrire une figure de rapport", Op::EcrireOctets, "$D/rapports/apercu/f.svg", true},
        {"créer le dossier d'aperçu", Op::CreerDossier, "$D/rapports/apercu", true},
        {"créer un dossier ailleurs", Op::CreerDossier, "$E/sous", false},
        {"supprimer une étude", Op::Supprimer, "$E/a.etude-v2.tavik.json", false},
        {"supprimer le coffre", Op::Supprimer, "$D/vault.hold", true},
        {"supprimer un fichier de rapport", Op::Supprimer, "$D/rapports/x.typ", true},
        {"supprimer les préférences", Op::Supprimer, "$D/preferences.json", false},
        {"remontée par ..", Op::EcrireOctets, "$D/rapports/../vault.hold", false},
        {"remontée hors des études", Op::EcrireTexte, "$E/../../etc/passwd", false},
        {"préfixe de texte trompeur", Op::EcrireTexte, "$E-voisin/a.json", false},
        {"chemin relatif", Op::LireTexte, "rapports/x", false},
        {"lire hors de toute portée", Op::LireTexte, "/etc/passwd", false},
        {"lire une étude", Op::LireTexte, "$E/a.etude-v2.tavik.json", true},
    };
    for (const auto& k : cas) EXPECT_EQ(c.autorise(k.operation, resoudre(k.chemin)), k.attendu) << k.nom;
}

TEST_F(ConfinementTest, LienSymboliqueNeFaitPasSortir) {
    Confinement c(racine / "donnees");
    fs::create_directories(racine / "ailleurs");
    // The path checked below is spelled under rapports, but x.svg would land in ailleurs.
    fs::create_directory_symlink(racine / "ailleurs", racine / "donnees" / "rapports" / "lien");
    EXPECT_FALSE(c.autorise(Op::EcrireOctets, racine / "donnees" / "rapports" / "lien" / "x.svg"));
}

// Un lien pendant est contrôlé par sa cible (écrire au travers la créerait) ;
// un octet NUL, qui couperait le chemin pour le système, et une boucle de
// liens sont refusés. L'écriture se fait sur le chemin approuvé.
TEST_F(ConfinementTest, LiensPendantsOctetNulEtBoucles) {
    Confinement c(racine / "donnees");
    const auto rapports = racine / "donnees" / "rapports";
    fs::create_directories(racine / "ailleurs");
    // The target is never created, which leaves the link dangling.
    fs::create_symlink(racine / "ailleurs" / "vole.svg", rapports / "dehors.svg");
    fs::create_symlink(racine / "ailleurs" / "sous", rapports / "dossier-pendant");
    // A relative target is resolved from the folder of the link, hence rapports/neuf.svg.
    fs::create_symlink("neuf.svg", rapports / "dedans.svg");
    fs::create_symlink(rapports / "b", rapports / "a");
    fs::create_symlink(rapports / "a", rapports / "b");
    // Folding the ".." as text gives donnees/rapports/x.svg, an allowed place, whereas the system
    // would stop at the NUL and see ailleurs/x. The NUL is built as a one-character string because
    // a literal would end there.
    const fs::path nul((racine / "ailleurs" / "x").string() + std::string(1, '\0') + "/../../donnees/rapports/x.svg");

    EXPECT_FALSE(c.autorise(Op::EcrireOctets, rapports / "dehors.svg"));
    EXPECT_FALSE(c.autorise(Op::EcrireOctets, rapports / "dossier-pendant" / "x.svg"));
    EXPECT_FALSE(c.autorise(Op::EcrireOctets, rapports / "a"));
    EXPECT_FALSE(c.autorise(Op::EcrireOctets, nul));
    EXPECT_THROW(c.verifier(Op::EcrireOctets, nul), merivo::ErreurAcces);
    EXPECT_EQ(c.verifier(Op::EcrireOctets, rapports / "dedans.svg"), rapports / "neuf.svg");

    const std::string svg = "<svg/>";
    const std::span<const std::uint8_t> octets(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size());
    EXPECT_THROW(c.ecrire(Op::EcrireOctets, rapports / "dehors.svg", octets), merivo::ErreurAcces);
    // Deleting inside rapports is permitted, but ecrire still refuses an operation that is not a
    // write.
    EXPECT_THROW(c.ecrire(Op::Supprimer, rapports / "x.svg", octets), merivo::ErreurAcces);
    EXPECT_FALSE(fs::exists(racine / "ailleurs" / "vole.svg"));
    EXPECT_EQ(c.ecrire(Op::EcrireOctets, rapports / "dedans.svg", octets), rapports / "neuf.svg");
    EXPECT_TRUE(fs::exists(rapports / "neuf.svg"));
}

TEST_F(ConfinementTest, SansDossierEtudesRienHorsDesDonnees) {
    Confinement c(racine / "donnees");
    EXPECT_FALSE(c.autorise(Op::EcrireTexte, racine / "etudes" / "a.json"));
    EXPECT_THROW(c.verifier(Op::EcrireTexte, racine / "etudes" / "a.json"), merivo::ErreurAcces);
    // The permission covers one file for one operation: the same PDF stays closed to a text write.
    c.autoriserFichierChoisi(Op::EcrireOctets, racine / "etudes" / "rapport.pdf");
    EXPECT_TRUE(c.autorise(Op::EcrireOctets, racine / "etudes" / "rapport.pdf"));
    EXPECT_FALSE(c.autorise(Op::EcrireTexte, racine / "etudes" / "rapport.pdf"));
}

TEST(Confinement, ProgrammesEtAdresses) {
    EXPECT_TRUE(Confinement::programmeAutorise("binaries/typst"));
    for (auto p : {"typst", "/bin/sh", "binaries/typst2", "../binaries/typst"})
        EXPECT_FALSE(Confinement::programmeAutorise(p)) << p;
    for (auto u : {"https://exemple.org/a", "http://exemple.org", "mailto:a@b", "tel:+224"})
        EXPECT_TRUE(Confinement::urlAutorisee(u)) << u;
    for (auto u : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", ""})
        EXPECT_FALSE(Confinement::urlAutorisee(u)) << u;
}

TEST(Confinement, DossierDonneesSuitXdg) {
    const char* ancien = std::getenv("XDG_DATA_HOME");
    // Copied at once, since setenv may invalidate the pointer getenv returned; afterwards that
    // pointer only tells whether the variable existed.
    std::string sauvegarde = ancien ? ancien : "";
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-essai", 1);
    EXPECT_EQ(merivo::dossierDonneesApplication(), fs::path("/tmp/xdg-essai/com.tavik.quenal"));
    // Computing the path must not create the folder.
    EXPECT_FALSE(fs::exists("/tmp/xdg-essai/com.tavik.quenal"));
    ::setenv("XDG_DATA_HOME", "relatif", 1);
    EXPECT_EQ(merivo::dossierDonneesApplication().filename(), "com.tavik.quenal");
    EXPECT_TRUE(merivo::dossierDonneesApplication().is_absolute());
    // A variable that was absent is removed again, not left as an empty string.
    if (ancien) ::setenv("XDG_DATA_HOME", sauvegarde.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
