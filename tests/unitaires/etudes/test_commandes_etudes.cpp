// Dossier d'études, liste, ouverture et enregistrement par le pont : le
// sélecteur de dossier est celui du cœur (réponses préparées), la vue ne
// passe jamais de chemin libre.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "commandes/services.h"
#include "commandes/table.h"
#include "essai/banc_commandes.h"
#include "etudes/fichiers_etude.h"

namespace {

using json = nlohmann::json;
using merivo::ModuleEtude;
namespace fs = std::filesystem;

// Un dossier où plus rien ne s'écrit, même pour root (attribut immuable),
// rendu normal en fin d'essai.
class DossierFige {
public:
    explicit DossierFige(fs::path d) : dossier_(std::move(d)) { poser(true); }
    ~DossierFige() { poser(false); }

private:
    void poser(bool fige) {
        if (::getuid() != 0) {
            fs::permissions(dossier_, fige ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
            return;
        }
        const int fd = ::open(dossier_.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        int attributs = 0;
        ::ioctl(fd, FS_IOC_GETFLAGS, &attributs);
        attributs = fige ? (attributs | FS_IMMUTABLE_FL) : (attributs & ~FS_IMMUTABLE_FL);
        ::ioctl(fd, FS_IOC_SETFLAGS, &attributs);
        ::close(fd);
    }
    fs::path dossier_;
};

class CommandesEtudesTest : public essai::BancCommandes {
protected:
    json enregistrer(const std::string& module, bool remplacer = false) {
        json args{{"module", module}};
        if (remplacer) args["remplacer"] = true;
        return ok("etudes.enregistrer", args);
    }
    void nommerChamp(const std::string& nom) { ok("pv.modifier", {{"module", "pv-champ"}, {"chemin", "site.nom"}, {"valeur", nom}}); }
    void choisirDossier() {
        reponses->preparer(etudes);
        EXPECT_EQ(ok("etudes.changerDossier"), etudes.string());
    }
    std::string premierMessageJournal() { return services.journal.lire().at(0).message; }

};

TEST_F(CommandesEtudesTest, SansNomRienNEstDemande) {
    EXPECT_EQ(enregistrer("pv-champ"), json({{"issue", "sansNom"}, {"nom", ""}}));
    nommerChamp("   ");
    EXPECT_EQ(enregistrer("pv-champ")["issue"], "sansNom");
    EXPECT_FALSE(reponses->derniereDemande());
    EXPECT_TRUE(services.journal.lire().empty());
}

TEST_F(CommandesEtudesTest, SelecteurAbandonneRienNEstEcrit) {
    nommerChamp("Kindia");
    reponses->preparer(std::nullopt);
    EXPECT_EQ(enregistrer("pv-champ"), json({{"issue", "sansDossier"}, {"nom", "Kindia"}}));
    EXPECT_EQ(reponses->derniereDemande()->nature, merivo::NatureDialogue::Dossier);
    EXPECT_EQ(ok("etudes.dossier"), nullptr);
    EXPECT_TRUE(fs::is_empty(etudes));
    EXPECT_TRUE(services.suivi.estModifie(ModuleEtude::pvChamp));
}

TEST_F(CommandesEtudesTest, PremierEnregistrementChoisitLeDossierPuisEcrit) {
    nommerChamp("  Kindia  ");
    reponses->preparer(etudes);
    const auto r = enregistrer("pv-champ");
    const auto chemin = merivo::joindreChemin(etudes.string(), "kindia.pv-champ.tavik.json");
    EXPECT_EQ(r, json({{"issue", "enregistre"}, {"nom", "Kindia"}, {"chemin", chemin}}));
    EXPECT_EQ(ok("etudes.dossier"), etudes.string());
    EXPECT_FALSE(services.suivi.estModifie(ModuleEtude::pvChamp));
    EXPECT_EQ(services.suivi.cheminEtude(ModuleEtude::pvChamp), chemin);
    const auto entree = services.journal.lire().at(0);
    EXPECT_EQ(entree.message, "Étude Kindia enregistrée dans le dossier d'études.");
    EXPECT_EQ(entree.detail, chemin);
    EXPECT_EQ(entree.source, "Étude");
    // Le nom écrit est rogné, dans l'identité comme dans la saisie.
    const auto f = merivo::lireEtudePv(chemin);
    EXPECT_EQ(std::get<merivo::pv::SaisiePvChamp>(f.saisie).site.nom, "Kindia");

    // La liste suit le dossier choisi (le confinement aussi).
    const auto liste = ok("etudes.lister");
    ASSERT_EQ(liste["etudes"].size(), 1u);
    EXPECT_EQ(liste["etudes"][0]["type"], "pv-champ");
    EXPECT_EQ(liste["etudes"][0]["chemin"], chemin);
}

TEST_F(CommandesEtudesTest, RemplacerLeFichierDUneAutreEtudeSeDemande) {
    choisirDossier();
    nommerChamp("Kindia");
    EXPECT_EQ(enregistrer("pv-champ")["issue"], "enregistre");
    // La même étude se réenregistre sans question.
    nommerChamp("Kindia ");
    EXPECT_EQ(enregistrer("pv-champ")["issue"], "enregistre");

    // Une étude neuve du même nom : question, puis remplacement accepté.
    ok("etudes.nouvelle", {{"module", "pv-champ"}});
    EXPECT_EQ(services.suivi.cheminEtude(ModuleEtude::pvChamp), std::nullopt);
    nommerChamp("KINDIA!");
    EXPECT_EQ(enregistrer("pv-champ"), json({{"issue", "confirmerRemplacement"}, {"nom", "KINDIA!"}}));
    EXPECT_TRUE(services.suivi.estModifie(ModuleEtude::pvChamp));
    EXPECT_EQ(enregistrer("pv-champ", true)["issue"], "enregistre");
    const auto f = merivo::lireEtudePv(etudes / "kindia.pv-champ.tavik.json");
    EXPECT_EQ(f.identite.nom, "KINDIA!");
}

TEST_F(CommandesEtudesTest, EcritureRefuseeLeModuleResteModifie) {
    choisirDossier();
    nommerChamp("Kindia");
    {
        DossierFige fige(etudes);
        const auto r = enregistrer("pv-champ");
        EXPECT_EQ(r["issue"], "echec");
        // Une phrase française qui nomme le fichier et la cause, pas le texte
        // anglais du système (« Permission denied », « Operation not permitted »).
        const auto detail = r["detail"].get<std::string>();
        EXPECT_NE(detail.find("kindia.pv-champ.tavik.json"), std::string::npos) << detail;
        EXPECT_NE(detail.find("dossier en lecture seule"), std::string::npos) << detail;
        EXPECT_EQ(detail.find("ermi"), std::string::npos) << detail;
        EXPECT_EQ(services.journal.lire().at(0).detail, detail);
    }
    EXPECT_TRUE(services.suivi.estModifie(ModuleEtude::pvChamp));
    EXPECT_EQ(services.suivi.cheminEtude(ModuleEtude::pvChamp), std::nullopt);
    EXPECT_EQ(premierMessageJournal(), "L'enregistrement de l'étude a échoué.");
    EXPECT_TRUE(fs::is_empty(etudes));
}

TEST_F(CommandesEtudesTest, OuvrirUneEtudeDuDossier) {
    choisirDossier();
    ok("parcours.modifier", {{"chemin", "site.nom"}, {"valeur", "Boffa"}});
    ok("parcours.modifier", {{"chemin", "cible.lpsp"}, {"valeur", 0.07}});
    EXPECT_EQ(enregistrer("minireseau")["issue"], "enregistre");
    ok("etudes.nouvelle", {{"module", "minireseau"}});
    EXPECT_EQ(ok("parcours.etat")["etude"]["site"]["nom"], "");

    const auto chemin = ok("etudes.lister")["etudes"][0]["chemin"].get<std::string>();
    const auto r = ok("etudes.ouvrir", {{"chemin", chemin}});
    EXPECT_EQ(r["module"], "minireseau");
    EXPECT_EQ(r["projection"]["etude"]["cible"]["lpsp"], 0.07);
    EXPECT_EQ(r["projection"]["etapeActive"], "site");
    EXPECT_FALSE(services.suivi.estModifie(ModuleEtude::minireseau));
    EXPECT_EQ(services.suivi.cheminEtude(ModuleEtude::minireseau), chemin);

    // Hors du dossier, ou pas un fichier d'étude : refusé avant toute lecture.
    donnees.ecrire("ailleurs.etude-v2.tavik.json", "{}");
    for (const auto& refuse : {(donnees.chemin() / "ailleurs.etude-v2.tavik.json").string(),
                               (etudes / "notes.txt").string(), etudes.string() + "/../x.etude-v2.tavik.json"}) {
        const auto e = appeler("etudes.ouvrir", {{"chemin", refuse}});
        EXPECT_EQ(e["erreur"]["type"], "ErreurAcces") << refuse;
    }
}

// Un pid qui n'existe plus : celui d'un fils déjà attendu.
pid_t pidMort() {
    const pid_t p = ::fork();
    if (p == 0) ::_exit(0);
    ::waitpid(p, nullptr, 0);
    return p;
}

// Un enregistrement d'étude tué net a pu laisser son temporaire (jusqu'à
// 30 Mo) dans le dossier d'études : retiré au démarrage et au changement de
// dossier, sans toucher ni aux fichiers de l'utilisateur ni à une écriture
// peut-être encore en cours (processus vivant).
TEST_F(CommandesEtudesTest, TemporairesDEtudesTuesRetires) {
    const std::string mort = std::to_string(pidMort()), vivant = std::to_string(::getpid());
    const auto planter = [&](const fs::path& dossier) {
        for (const auto& nom : {".kindia.etude-v2.tavik.json.tmp-1f2e-" + mort, ".kindia.etude-v2.tavik.json.tmp-3c4d-" + vivant,
                                std::string("kindia.etude-v2.tavik.json"), std::string(".notes.tmp-x-y")})
            std::ofstream(dossier / nom) << "x";
    };
    const auto restants = [](const fs::path& dossier) {
        std::set<std::string> noms;
        for (const auto& e : fs::directory_iterator(dossier)) noms.insert(e.path().filename().string());
        return noms;
    };
    const std::set<std::string> gardes{".kindia.etude-v2.tavik.json.tmp-3c4d-" + vivant, "kindia.etude-v2.tavik.json",
                                       ".notes.tmp-x-y"};

    choisirDossier();
    planter(etudes);
    {
        merivo::Services relance(donnees.chemin());  // le programme redémarre
        EXPECT_EQ(restants(etudes), gardes);
    }

    const auto autre = donnees.chemin().parent_path() / "Autres études";
    fs::create_directories(autre);
    planter(autre);
    reponses->preparer(autre);
    EXPECT_EQ(ok("etudes.changerDossier"), autre.string());
    EXPECT_EQ(restants(autre), gardes);
}

// Ce que la liste montre et ce que l'ouverture accepte suivent une seule
// règle : chaque entrée du tableau est seule dans le dossier, et la liste la
// montre exactement quand l'ouverture la lit. Un tube nommé comme une étude
// est refusé sur-le-champ (le lire attendrait un écrivain pour toujours).
TEST_F(CommandesEtudesTest, LaListeMontreCeQueLOuvertureAccepte) {
    choisirDossier();
    ok("pv.modifier", {{"module", "pv-autonome"}, {"chemin", "site.nom"}, {"valeur", "Modèle"}});
    EXPECT_EQ(enregistrer("pv-autonome")["issue"], "enregistre");
    const auto modele = etudes / "modele.pv-autonome.tavik.json";
    const auto dehors = donnees.chemin() / "dehors.pv-autonome.tavik.json";
    fs::copy_file(modele, dehors);
    const auto nom = "x.pv-autonome.tavik.json";
    struct Cas {
        const char* quoi;
        std::function<void(const fs::path&)> poser;
        bool etude;
    };
    const Cas cas[] = {
        {"fichier ordinaire", [&](const fs::path& p) { fs::copy_file(modele, p); }, true},
        {"lien vers une étude du dossier", [&](const fs::path& p) { fs::create_symlink("modele.pv-autonome.tavik.json", p); }, true},
        {"lien vers une étude hors du dossier", [&](const fs::path& p) { fs::create_symlink(dehors, p); }, false},
        {"lien vers un fichier du dossier qui n'est pas une étude",
         [&](const fs::path& p) {
             fs::copy_file(modele, etudes / "notes.txt");
             fs::create_symlink("notes.txt", p);
         },
         false},
        {"lien pendant", [&](const fs::path& p) { fs::create_symlink("absent.pv-autonome.tavik.json", p); }, false},
        {"tube nommé", [&](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        {"dossier", [&](const fs::path& p) { fs::create_directory(p); }, false},
    };
    for (const auto& c : cas) {
        fs::remove(modele.parent_path() / "notes.txt");
        const auto entree = etudes / nom;
        c.poser(entree);
        const auto chemin = merivo::joindreChemin(etudes.string(), nom);
        bool liste = false;
        const auto lignes = ok("etudes.lister")["etudes"];
        for (const auto& l : lignes) liste = liste || l["chemin"] == chemin;
        const auto r = appeler("etudes.ouvrir", {{"chemin", chemin}});
        EXPECT_EQ(liste, c.etude) << c.quoi;
        EXPECT_EQ(r.contains("ok"), c.etude) << c.quoi << " : " << r.dump().substr(0, 300);
        if (!c.etude) {
            EXPECT_EQ(r["erreur"]["type"], "ErreurAcces") << c.quoi;
            EXPECT_NE(r["erreur"]["message"].get<std::string>().find(nom), std::string::npos) << c.quoi;
        }
        fs::remove_all(entree);
    }
}

// Un nom de 300 caractères s'enregistre (le slug est coupé), paraît une fois
// dans la liste sous son nom entier et se rouvre.
TEST_F(CommandesEtudesTest, UnNomDeTroisCentsCaracteresSEnregistre) {
    choisirDossier();
    // 12 × 25 caractères (26 octets : « é ») ; le dernier blanc rogné.
    std::string nom;
    for (int i = 0; i < 12; ++i) nom += "Poste de santé de Kindia ";
    nom = merivo::nomEtudeRogne(nom);
    ok("parcours.modifier", {{"chemin", "site.nom"}, {"valeur", nom}});
    const auto r = enregistrer("minireseau");
    ASSERT_EQ(r["issue"], "enregistre") << r.dump();
    const auto liste = ok("etudes.lister")["etudes"];
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0]["nom"], nom);
    EXPECT_EQ(liste[0]["chemin"], r["chemin"]);
    ok("etudes.nouvelle", {{"module", "minireseau"}});
    EXPECT_EQ(ok("etudes.ouvrir", {{"chemin", r["chemin"]}})["projection"]["etude"]["site"]["nom"], nom);
}

// Une part de nuit qu'un fichier tient est acceptée à la lecture puis laissée
// au chargement des appareils : ni la vue ni le fichier récrit ne la portent,
// et l'étude rouverte n'est pas pour autant modifiée.
TEST_F(CommandesEtudesTest, LaPartDeNuitDUnFichierEstLaisseeAuChargement) {
    choisirDossier();
    ok("pv.modifier", {{"module", "pv-autonome"}, {"chemin", "site.nom"}, {"valeur", "Nuit"}});
    const auto chemin = enregistrer("pv-autonome")["chemin"].get<std::string>();
    auto fichier = json::parse(std::ifstream(chemin));
    fichier["saisie"]["appareils"][0]["partNuit"] = 0.9;
    std::ofstream(chemin) << fichier.dump();
    ok("etudes.nouvelle", {{"module", "pv-autonome"}});

    const auto r = ok("etudes.ouvrir", {{"chemin", chemin}});
    for (const auto& a : r["projection"]["saisie"]["appareils"]) EXPECT_FALSE(a.contains("partNuit")) << a.dump();
    EXPECT_FALSE(services.suivi.estModifie(ModuleEtude::pvAutonome));
    ok("pv.modifier", {{"module", "pv-autonome"}, {"chemin", "joursAutonomie"}, {"valeur", 2}});
    ASSERT_EQ(enregistrer("pv-autonome")["issue"], "enregistre");
    for (const auto& a : json::parse(std::ifstream(chemin))["saisie"]["appareils"]) EXPECT_FALSE(a.contains("partNuit")) << a.dump();
}

TEST_F(CommandesEtudesTest, LaVueNePoseJamaisLeDossier) {
    const auto r = appeler("preferences.definir", {{"cle", "dossierEtudes"}, {"valeur", "/"}});
    EXPECT_EQ(r["erreur"]["code"], "ARGUMENTS_INVALIDES");
    EXPECT_EQ(ok("etudes.dossier"), nullptr);
    EXPECT_EQ(appeler("etudes.lister")["erreur"]["code"], "DOSSIER_NON_CONFIGURE");
    EXPECT_FALSE(services.confinement.autorise(merivo::OperationFichier::EcrireTexte, "/etc/x.etude-v2.tavik.json"));
}

}  // namespace
