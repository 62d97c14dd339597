#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "commun/erreurs.h"
#include "connexion/coffre.h"
#include "connexion/erreurs_connexion.h"
#include "derivation_cle.h"
#include "essai/dossier_essai.h"

namespace {

using merivo::Coffre;

// La vraie dérivation du programme : le format du fichier en dépend.
merivo::DerivationCle derivation() { return merivo::adapterDerivation(merivo::derive_vault_key); }

std::string codeDeverrouillage(Coffre& c, std::string_view mdp) {
    try {
        c.deverrouiller(mdp);
        return "";
    } catch (const merivo::ErreurCoffre& e) {
        return e.code();
    }
}

class CoffreTest : public ::testing::Test {
protected:
    essai::DossierEssai dossier;
    Coffre coffre{dossier.chemin(), derivation()};
};

TEST_F(CoffreTest, CycleCompletSurFichierReel) {
    std::vector<std::string> changements;
    coffre.ecouter([&](const std::string& c) { changements.push_back(c); });

    EXPECT_EQ(coffre.phase(), "init");
    EXPECT_FALSE(std::filesystem::exists(dossier.chemin()));  // rien n'est créé avant l'utilisateur
    coffre.creer("correct horse");
    EXPECT_EQ(coffre.phase(), "unlocked");
    EXPECT_TRUE(std::filesystem::exists(dossier / "vault.hold"));
    EXPECT_EQ(coffre.lire(merivo::enregistrementCleAcces), std::nullopt);
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(dossier / "vault.hold").permissions() & (perms::group_all | perms::others_all),
              perms::none);

    coffre.ecrire(merivo::enregistrementCleAcces, "tavik_ABCDEFGHIJKLMNOPQRSTUV");
    coffre.ecrire(merivo::enregistrementJetonCalage, "jeton-éàü");
    coffre.ecrire(merivo::enregistrementAvisPartage, "1");
    coffre.ecrire(merivo::enregistrementJetonCalage, "");  // effacer le jeton
    EXPECT_EQ(coffre.lire(merivo::enregistrementJetonCalage), std::nullopt);

    // Aucun secret en clair dans le fichier.
    const auto brut = dossier.lire("vault.hold");
    EXPECT_EQ(brut.find("tavik_ABC"), std::string::npos);
    EXPECT_EQ(brut.find("bearer-token"), std::string::npos);
    EXPECT_EQ(brut.substr(0, 8), "MRVCOFFR");

    coffre.verrouiller();
    EXPECT_EQ(coffre.phase(), "lock");
    EXPECT_EQ(coffre.lire(merivo::enregistrementCleAcces), std::nullopt);
    EXPECT_THROW(coffre.ecrire(merivo::enregistrementCleAcces, "x"), merivo::ErreurSimple);
    EXPECT_EQ(dossier.lire("vault.hold"), brut);  // l'écriture refusée n'a rien touché

    // Un nouveau démarrage : un autre objet, le même fichier.
    Coffre relu(dossier.chemin(), derivation());
    EXPECT_EQ(relu.phase(), "lock");
    EXPECT_EQ(codeDeverrouillage(relu, "correct horse "), "MOT_DE_PASSE_INCORRECT");
    EXPECT_EQ(relu.phase(), "lock");
    EXPECT_EQ(codeDeverrouillage(relu, "correct horse"), "");
    EXPECT_EQ(relu.phase(), "unlocked");
    EXPECT_EQ(relu.lire(merivo::enregistrementCleAcces), "tavik_ABCDEFGHIJKLMNOPQRSTUV");
    EXPECT_EQ(relu.lire(merivo::enregistrementAvisPartage), "1");
    EXPECT_EQ(relu.lire(merivo::enregistrementJetonCalage), std::nullopt);

    relu.reinitialiser();
    EXPECT_EQ(relu.phase(), "init");
    EXPECT_FALSE(std::filesystem::exists(dossier / "vault.hold"));
    EXPECT_NO_THROW(relu.reinitialiser());  // sans fichier : ne lève pas
    relu.creer("autre mot de passe");
    EXPECT_EQ(relu.lire(merivo::enregistrementCleAcces), std::nullopt);

    EXPECT_EQ(changements, (std::vector<std::string>{"phase", "bearer-token", "calage-token", "avis-partage",
                                                     "calage-token", "phase"}));
}

// Une copie chiffrée laissée par une écriture interrompue (de ce processus ou
// d'un programme tué) ne survit pas à la réinitialisation ; les temporaires
// d'un autre fichier ne sont pas touchés.
TEST_F(CoffreTest, ReinitialiserRetireLesCopiesInterrompues) {
    coffre.creer("premier mot");
    const std::string moi = std::to_string(::getpid());
    for (const auto& nom : {".vault.hold.tmp-0a1b-" + moi, ".preferences.json.tmp-0c1d-" + moi})
        dossier.ecrire(nom, dossier.lire("vault.hold"));
    coffre.reinitialiser();
    EXPECT_FALSE(std::filesystem::exists(dossier / (".vault.hold.tmp-0a1b-" + moi)));
    EXPECT_FALSE(std::filesystem::exists(dossier / "vault.hold"));
    EXPECT_TRUE(std::filesystem::exists(dossier / (".preferences.json.tmp-0c1d-" + moi)));
}

TEST_F(CoffreTest, CreerSurUnCoffreExistantRefuse) {
    coffre.creer("premier mot");
    coffre.verrouiller();
    const auto avant = dossier.lire("vault.hold");
    try {
        coffre.creer("second mot");
        FAIL();
    } catch (const merivo::VaultDejaInitialiseError& e) {
        EXPECT_STREQ(e.what(),
                     "Un coffre sécurisé existe déjà sur ce poste. Réinitialisez-le avant d'en créer un nouveau.");
    }
    EXPECT_EQ(dossier.lire("vault.hold"), avant);
    EXPECT_EQ(coffre.phase(), "lock");
}

// Mauvais mot de passe et fichier abîmé se distinguent : seul le premier dit
// « mot de passe incorrect » ; dans tous les cas le fichier reste intact.
TEST_F(CoffreTest, FichierAbimeDistingueDuMauvaisMotDePasse) {
    coffre.creer("le bon mot");
    coffre.ecrire(merivo::enregistrementCleAcces, "tavik_cle_secrete_de_vingt_car");
    coffre.verrouiller();
    const auto sain = dossier.lire("vault.hold");

    auto modifie = [&](std::size_t position) {
        auto s = sain;
        s[position] = static_cast<char>(s[position] ^ 0x01);
        return s;
    };
    struct Cas {
        const char* nom;
        std::string contenu;
        const char* code;
    } cas[] = {
        {"vide", "", "COFFRE_ENDOMMAGE"},
        {"tronqué", sain.substr(0, 40), "COFFRE_ENDOMMAGE"},
        {"tronqué après l'en-tête", sain.substr(0, sain.size() - 5), "COFFRE_ENDOMMAGE"},
        {"signature", modifie(0), "COFFRE_ENDOMMAGE"},
        {"version future", modifie(8).replace(8, 1, std::string(1, '\x07')), "COFFRE_VERSION_INCONNUE"},
        {"nonce", modifie(30), "COFFRE_ENDOMMAGE"},
        {"chiffré", modifie(60), "COFFRE_ENDOMMAGE"},
        {"étiquette", modifie(sain.size() - 1), "COFFRE_ENDOMMAGE"},
        {"texte quelconque", "{\"pas\":\"un coffre\"}", "COFFRE_ENDOMMAGE"},
    };
    for (auto& k : cas) {
        dossier.ecrire("vault.hold", k.contenu);
        Coffre c(dossier.chemin(), derivation());
        EXPECT_EQ(codeDeverrouillage(c, "le bon mot"), k.code) << k.nom;
        EXPECT_EQ(c.phase(), "lock") << k.nom;
        EXPECT_EQ(dossier.lire("vault.hold"), k.contenu) << k.nom;
    }
    dossier.ecrire("vault.hold", sain);
    Coffre c(dossier.chemin(), derivation());
    EXPECT_EQ(codeDeverrouillage(c, "le mauvais"), "MOT_DE_PASSE_INCORRECT");
    EXPECT_EQ(codeDeverrouillage(c, "le bon mot"), "");
}

// Chaque octet du fichier, altéré un à un : jamais « mot de passe incorrect »
// avec le bon mot de passe, jamais d'arrêt ; un témoin abîmé seul n'empêche
// pas d'ouvrir, et l'écriture suivante le répare.
// Une dérivation rapide suffit ici : le format ne dépend pas d'Argon2.
TEST(CoffreFormat, ToutOctetAltereEstDetecte) {
    auto rapide = [](std::string_view mdp, std::span<std::uint8_t, 32> sortie) -> merivo::Verification {
        std::fill(sortie.begin(), sortie.end(), 0);
        for (std::size_t i = 0; i < mdp.size(); ++i) sortie[i % 32] ^= static_cast<std::uint8_t>(mdp[i] + i);
        return {};
    };
    essai::DossierEssai dossier;
    Coffre c(dossier.chemin(), rapide);
    c.creer("mot");
    c.ecrire(merivo::enregistrementCleAcces, "tavik_0123456789abcdefghij");
    c.verrouiller();
    const auto sain = dossier.lire("vault.hold");
    for (std::size_t i = 0; i < sain.size(); ++i) {
        auto altere = sain;
        altere[i] = static_cast<char>(altere[i] ^ 0x80);
        dossier.ecrire("vault.hold", altere);
        Coffre essai(dossier.chemin(), rapide);
        const auto code = codeDeverrouillage(essai, "mot");
        if (i >= 9 && i < 25) {
            EXPECT_EQ(code, "") << i;
            EXPECT_EQ(essai.lire(merivo::enregistrementCleAcces), "tavik_0123456789abcdefghij");
            EXPECT_EQ(codeDeverrouillage(essai, "mauvais"), "MOT_DE_PASSE_INCORRECT") << i;
        } else if (i == 8)
            EXPECT_EQ(code, "COFFRE_VERSION_INCONNUE") << i;
        else
            EXPECT_EQ(code, "COFFRE_ENDOMMAGE") << i;
    }
}

TEST_F(CoffreTest, FichierIllisibleEtAbsent) {
    EXPECT_EQ(codeDeverrouillage(coffre, "x"), "COFFRE_ABSENT");
    // Un dossier à la place du fichier : illisible, pas « mot de passe incorrect ».
    std::filesystem::create_directories(dossier / "vault.hold");
    EXPECT_EQ(codeDeverrouillage(coffre, "x"), "COFFRE_ILLISIBLE");
    EXPECT_THROW(coffre.creer("mot de passe"), merivo::VaultDejaInitialiseError);
}

// La file des contributions : une lecture impossible n'est pas une file vide.
TEST_F(CoffreTest, LectureStricteDeLaFile) {
    EXPECT_THROW(coffre.lireStrict(merivo::enregistrementContributions), merivo::ErreurSimple);
    EXPECT_EQ(coffre.lire(merivo::enregistrementContributions), std::nullopt);
    coffre.creer("mot de passe");
    EXPECT_EQ(coffre.lireStrict(merivo::enregistrementContributions), std::nullopt);
    coffre.ecrire(merivo::enregistrementContributions, R"({"u1":{"action":"retirer"}})");
    EXPECT_EQ(coffre.lireStrict(merivo::enregistrementContributions), R"({"u1":{"action":"retirer"}})");
    coffre.verrouiller();
    EXPECT_THROW(coffre.lireStrict(merivo::enregistrementContributions), merivo::ErreurSimple);
}

TEST_F(CoffreTest, EchecDeDerivationNeDonneJamaisDeCle) {
    Coffre c(dossier.chemin(), [](std::string_view, std::span<std::uint8_t, 32>) {
        return merivo::Verification(merivo::Echec{"mémoire insuffisante"});
    });
    try {
        c.creer("mot de passe");
        FAIL();
    } catch (const merivo::ErreurCoffre& e) {
        EXPECT_EQ(e.code(), "DERIVATION_ECHEC");
    }
    EXPECT_EQ(c.phase(), "init");
    EXPECT_FALSE(std::filesystem::exists(dossier / "vault.hold"));
}

}  // namespace

namespace {

// Un enregistrement qui rendrait le fichier trop gros pour être relu est
// refusé : le coffre sur disque et en mémoire reste celui d'avant, et se
// rouvre.
TEST(CoffreFormat, EcritureTropVolumineuseRefuseeSansPerdreLeCoffre) {
    auto rapide = [](std::string_view mdp, std::span<std::uint8_t, 32> sortie) -> merivo::Verification {
        std::fill(sortie.begin(), sortie.end(), static_cast<std::uint8_t>(mdp.size()));
        return {};
    };
    essai::DossierEssai dossier;
    Coffre c(dossier.chemin(), rapide);
    c.creer("mot");
    c.ecrire(merivo::enregistrementContributions, R"({"u1":{"action":"retirer"}})");
    const auto avant = dossier.lire("vault.hold");

    const std::string enorme(64u * 1024u * 1024u, 'x');
    try {
        c.ecrire(merivo::enregistrementContributions, enorme);
        FAIL() << "écriture acceptée";
    } catch (const merivo::ErreurCoffre& e) {
        EXPECT_EQ(e.code(), "ECRITURE_ECHEC");
    }
    EXPECT_THROW(c.ecrire(std::string(70000, 'n'), "1"), merivo::ErreurCoffre);  // nom trop long pour le format
    EXPECT_EQ(dossier.lire("vault.hold"), avant);
    EXPECT_EQ(c.lireStrict(merivo::enregistrementContributions), R"({"u1":{"action":"retirer"}})");

    c.verrouiller();
    Coffre relu(dossier.chemin(), rapide);
    EXPECT_EQ(codeDeverrouillage(relu, "mot"), "");
    EXPECT_EQ(relu.lire(merivo::enregistrementContributions), R"({"u1":{"action":"retirer"}})");
}

}  // namespace

namespace {

// Deux écritures du même contenu ne rejouent jamais le même nonce : le chiffré
// change entièrement, l'en-tête fixe (signature, version, témoin) reste.
TEST(CoffreFormat, NonceNeufAChaqueEcriture) {
    auto rapide = [](std::string_view, std::span<std::uint8_t, 32> sortie) -> merivo::Verification {
        std::fill(sortie.begin(), sortie.end(), 7);
        return {};
    };
    essai::DossierEssai dossier;
    Coffre c(dossier.chemin(), rapide);
    c.creer("mot");
    std::vector<std::string> fichiers;
    for (int i = 0; i < 3; ++i) {
        c.ecrire(merivo::enregistrementCleAcces, "tavik_MEMECLEAVINGTCARACTERES");
        fichiers.push_back(dossier.lire("vault.hold"));
    }
    for (std::size_t i = 1; i < fichiers.size(); ++i) {
        ASSERT_EQ(fichiers[i].size(), fichiers[0].size());
        EXPECT_EQ(fichiers[i].substr(0, 25), fichiers[0].substr(0, 25));
        EXPECT_NE(fichiers[i].substr(25, 24), fichiers[0].substr(25, 24));
        EXPECT_NE(fichiers[i].substr(49), fichiers[0].substr(49));
    }
    EXPECT_NE(fichiers[2].substr(25, 24), fichiers[1].substr(25, 24));
}

}  // namespace
