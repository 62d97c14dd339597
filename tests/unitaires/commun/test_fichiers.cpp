#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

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

// Le producteur d'un fichier écrit par morceaux n'est appelé qu'une fois ;
// s'il échoue en cours de route, son exception remonte telle quelle et le
// dossier reste comme avant : l'original, sans temporaire.
TEST_F(FichiersTest, ParFluxUnSeulPassageEtEchecDuProducteur) {
    const auto f = dossier / "etude.json";
    int appels = 0;
    merivo::ecrireFichierAtomiqueParFlux(f, [&](const auto& ecrire) {
        ++appels;
        for (const char* morceau : {"{\"a\":", "", "1}"}) ecrire(morceau);
    });
    EXPECT_EQ(appels, 1);
    EXPECT_EQ(merivo::lireFichierTexte(f), "{\"a\":1}");
    EXPECT_THROW(merivo::ecrireFichierAtomiqueParFlux(f,
                                                      [&](const auto& ecrire) {
                                                          ++appels;
                                                          ecrire(std::string(1 << 20, 'x'));
                                                          throw std::runtime_error("document refusé");
                                                      }),
                 std::runtime_error);
    EXPECT_EQ(appels, 2);
    EXPECT_EQ(merivo::lireFichierTexte(f), "{\"a\":1}");
    EXPECT_EQ(std::distance(fs::directory_iterator(dossier), fs::directory_iterator()), 1);
}

TEST_F(FichiersTest, AbsentOuIllisible) {
    EXPECT_EQ(merivo::lireFichierTexte(dossier / "absent.json"), std::nullopt);
    // Un dossier à la place du fichier n'est pas « absent » : une erreur, pas du vide.
    fs::create_directories(dossier / "dossier.json");
    EXPECT_ANY_THROW(merivo::lireFichierTexte(dossier / "dossier.json"));
}

// Le texte lu est l'octet près celui du disque, quelle que soit sa taille
// (vide, autour des tailles de bloc, octets nuls, plusieurs Mo), et garde la
// marge de fin que l'analyseur rapide lit sans recopier le texte.
TEST_F(FichiersTest, LectureExacteEtMargeDeFin) {
    std::mt19937 alea(7);
    for (const std::size_t taille : {0u, 1u, 4095u, 4096u, 4097u, 65536u, 3'000'001u}) {
        std::string attendu(taille, '\0');
        for (auto& c : attendu) c = static_cast<char>(alea() & 0xFF);
        const auto f = dossier / ("t" + std::to_string(taille));
        merivo::ecrireFichierAtomique(f, attendu);
        const auto lu = merivo::lireFichierTexte(f);
        ASSERT_TRUE(lu) << taille;
        EXPECT_EQ(*lu, attendu) << taille;
        EXPECT_GE(lu->capacity(), lu->size() + merivo::margeLectureTexte) << taille;
    }
    // Un fichier qui annonce une taille nulle mais a un contenu (pseudo-
    // fichier du noyau) est lu jusqu'au bout.
    const auto etat = merivo::lireFichierTexte("/proc/self/status");
    ASSERT_TRUE(etat);
    EXPECT_NE(etat->find("Pid:"), std::string::npos);
    // Un élément du chemin qui n'est pas un dossier : absent, comme avant.
    merivo::ecrireFichierAtomique(dossier / "fichier", "x");
    EXPECT_EQ(merivo::lireFichierTexte(dossier / "fichier" / "dessous.json"), std::nullopt);
}

// Les fichiers de l'utilisateur suivent son umask ; un fichier demandé en
// 0600 ne devient jamais plus lisible.
TEST_F(FichiersTest, DroitsSuiventLUmask) {
    struct Cas {
        mode_t umask;
        unsigned demande;
        unsigned attendu;
    } cas[] = {{077, 0666, 0600}, {022, 0666, 0644}, {027, 0666, 0640}, {0, 0600, 0600}, {002, 0600, 0600}};
    const mode_t ancien = ::umask(022);
    for (const auto& k : cas) {
        ::umask(k.umask);
        const auto f = dossier / "reglages.json";
        merivo::ecrireFichierAtomique(f, "{}", k.demande);
        // Un fichier d'étude, écrit par morceaux, suit la même règle.
        const auto etude = dossier / "site.etude-v2.tavik.json";
        merivo::ecrireFichierAtomiqueParFlux(etude, [](const auto& ecrire) { ecrire("{}"); }, k.demande);
        for (const auto& ecrit : {f, etude}) {
            struct stat st {};
            ASSERT_EQ(::stat(ecrit.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, k.attendu)
                << ecrit.filename() << ", umask " << std::oct << k.umask << ", demandé " << k.demande;
        }
    }
    ::umask(ancien);
}

// Un pid qui n'existe plus : celui d'un fils déjà attendu.
pid_t pidMort() {
    const pid_t p = ::fork();
    if (p == 0) ::_exit(0);
    ::waitpid(p, nullptr, 0);
    return p;
}

std::size_t nombreDeFichiers(const fs::path& dossier) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dossier), fs::directory_iterator()));
}

TEST_F(FichiersTest, TemporairesPerimesRetires) {
    const std::string moi = std::to_string(::getpid()), mort = std::to_string(pidMort());
    for (const auto& nom : {".vault.hold.tmp-1f2e-" + mort, ".preferences.json.tmp-aa-" + mort,
                            ".vault.hold.tmp-3c4d-" + moi, std::string(".preferences.json.tmp-bb-1"), std::string("vault.hold"),
                            std::string(".cache.tmp-"), std::string(".notes.tmp-x-y"), std::string("a.tmp-1-2")})
        std::ofstream(dossier / nom) << "x";
    // Au démarrage : seuls ceux d'un processus disparu (le pid 1 vit toujours,
    // et ce processus peut être en train d'écrire).
    EXPECT_EQ(merivo::effacerTemporairesPerimes(dossier), 2u);
    EXPECT_FALSE(fs::exists(dossier / (".vault.hold.tmp-1f2e-" + mort)));
    EXPECT_TRUE(fs::exists(dossier / (".vault.hold.tmp-3c4d-" + moi)));
    EXPECT_TRUE(fs::exists(dossier / ".preferences.json.tmp-bb-1"));
    // Sous le verrou d'un fichier : aussi ceux de ce processus, pour ce fichier seulement.
    EXPECT_EQ(merivo::effacerTemporairesDe(dossier / "vault.hold"), 1u);
    EXPECT_EQ(nombreDeFichiers(dossier), 5u);
    EXPECT_EQ(merivo::effacerTemporairesPerimes(dossier / "absent"), 0u);
}

// Le dossier d'études est un dossier de l'utilisateur : seul un nom que nos
// écritures ont pu donner y est retiré. Un fichier de l'utilisateur qui n'en
// a que l'allure, ou un lien à ce nom, reste, même si le « pid » est mort.
TEST_F(FichiersTest, NettoyageNeRetireQueNosTemporaires) {
    const std::string mort = std::to_string(pidMort());
    const auto cible = dossier / "rapport.pdf";
    std::ofstream(cible) << "à garder";
    for (const auto& nom : {".budget.tmp-sauvegarde-" + mort, ".budget.tmp-2024-01-" + mort, "..tmp-ab-" + mort,
                            ".budget.tmp-AB-" + mort, ".budget.tmp-0123456789abcdef0-" + mort,
                            ".budget.tmp- ab-" + mort})
        std::ofstream(dossier / nom) << "x";
    fs::create_symlink(cible, dossier / (".rapport.pdf.tmp-ab-" + mort));
    fs::create_directory(dossier / (".archives.tmp-cd-" + mort));
    const auto avant = nombreDeFichiers(dossier);
    // Le seul vrai temporaire périmé de ce dossier.
    std::ofstream(dossier / (".site.etude-v2.tavik.json.tmp-9f0e1d2c3b4a5968-" + mort)) << "x";
    EXPECT_EQ(merivo::effacerTemporairesPerimes(dossier), 1u);
    EXPECT_EQ(nombreDeFichiers(dossier), avant);
    EXPECT_TRUE(fs::is_symlink(dossier / (".rapport.pdf.tmp-ab-" + mort)));
    EXPECT_EQ(merivo::lireFichierTexte(cible), "à garder");
}

// Des écritures tuées net (SIGKILL) à des instants quelconques : le fichier
// reste toujours une version complète, et après le nettoyage du démarrage il
// ne reste aucun temporaire.
TEST_F(FichiersTest, ArretsBrutauxPendantLesEcritures) {
    const auto f = dossier / "vault.hold";
    const auto version = [](int n) {
        std::string ligne = "version " + std::to_string(n) + "\n";
        std::string t;
        while (t.size() < 256 * 1024) t += ligne;
        return t;
    };
    const auto complete = [](const std::string& t) {
        const auto ligne = t.substr(0, t.find('\n') + 1);
        if (ligne.size() < 2 || t.size() % ligne.size() != 0) return false;
        for (std::size_t i = 0; i < t.size(); i += ligne.size())
            if (t.compare(i, ligne.size(), ligne) != 0) return false;
        return true;
    };
    merivo::ecrireFichierAtomique(f, version(0), 0600);
    std::mt19937 alea(2024);
    std::uniform_int_distribution<int> attente(0, 4000);  // microsecondes
    std::size_t restes = 0;
    for (int i = 0; i < 300; ++i) {
        // Le fils dit quand il écrit : sur une machine chargée, un fils tué
        // avant sa première écriture ne mettrait rien à l'épreuve.
        int tube[2];
        ASSERT_EQ(::pipe(tube), 0);
        const pid_t fils = ::fork();
        ASSERT_GE(fils, 0);
        if (fils == 0) {
            ::close(tube[0]);
            try {
                for (int n = 1;; ++n) {
                    merivo::ecrireFichierAtomique(f, version(n), 0600);
                    if (n == 1) (void)!::write(tube[1], "x", 1);
                }
            } catch (...) {
            }
            ::_exit(1);
        }
        ::close(tube[1]);
        char signal = 0;
        ASSERT_EQ(::read(tube[0], &signal, 1), 1) << "le fils n'a pas écrit";
        ::close(tube[0]);
        ::usleep(static_cast<useconds_t>(attente(alea)));
        ::kill(fils, SIGKILL);
        int statut = 0;
        ::waitpid(fils, &statut, 0);
        ASSERT_TRUE(WIFSIGNALED(statut)) << "le fils a cessé d'écrire de lui-même";
        const auto contenu = merivo::lireFichierTexte(f);
        ASSERT_TRUE(contenu && complete(*contenu)) << "fichier partiel après l'arrêt " << i;
        restes = nombreDeFichiers(dossier) - 1;
    }
    std::cout << "temporaires laissés par 300 arrêts brutaux : " << restes << "\n";
    merivo::effacerTemporairesPerimes(dossier);
    EXPECT_EQ(nombreDeFichiers(dossier), 1u);
}

}  // namespace
