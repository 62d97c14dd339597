#pragma once
// Compilation d'un rapport par le compilateur Typst livré à côté du programme
// (binaries/typst), lancé comme programme annexe.
//
// Le cœur écrit lui-même chaque ligne de commande : un vecteur d'arguments
// (jamais de shell), des chemins absolus, et `--root` le dossier du rapport,
// pour qu'une brique Typst ne lise rien hors de ce dossier :
//   aperçu : typst veille --root R/apercu, gardé en vie, à qui chaque aperçu
//            demande {"entree": R/apercu/apercu.typ, "sortie": R/apercu/apercu.pdf, "format": "pdf"}
//   export : typst compile --root R R/<slug>.typ <PDF choisi dans le dialogue>
// où R est le dossier « rapports » des données de l'application. Figures et
// images s'écrivent à côté de la source sous leur nom, qui doit être un nom
// simple (estNomFichierSimple) : sinon la compilation est refusée et rien
// n'est écrit, ni dans le dossier ni hors de lui.
//
// La veille existe parce que lancer Node et charger le compilateur coûte
// plus que compiler le rapport, et qu'un compilateur vivant ne refait que ce
// qui a changé. Elle est relancée si elle meurt et tuée si une compilation
// dépasse le délai, comme le serait une compilation isolée.
//
// Un aperçu à la fois : une demande arrivée pendant une compilation attend,
// et seule la plus récente des demandes en attente se compile ; les autres
// rendent « remplacée » sans rien lancer. Un export a son propre dossier et
// peut tourner pendant un aperçu.
//
// Les pages ne traversent pas le pont : chaque page du PDF est tramée en PNG
// par le cœur (trame_page.h), en parallèle, et publiée sous un identifiant
// tiré de l'empreinte de ses pixels, que le schéma de l'application sert
// (pageApercu) ; seules les pages des deux derniers aperçus réussis le sont.
// Une page qui n'a pas changé à l'œil garde son identifiant : la vue ne
// recharge que les autres.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rapports/rapport.h"
#include "rapports/trame_page.h"

namespace merivo {
class Confinement;
}

namespace merivo::rapports {

struct IssueProgramme {
    int code = -1;
    std::string erreurs;  // sortie d'erreur, bornée
};

// Lance `programme` avec ses arguments (sans shell) et attend sa fin ; le
// programme est tué au-delà du délai (code -1, erreurs expliquant l'arrêt).
// Lève ErreurSimple quand il ne peut pas être lancé.
IssueProgramme executerProgramme(const std::filesystem::path& programme, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds delai);

// Le compilateur livré : « binaries/typst » à côté de l'exécutable, ou dans
// un dossier parent (les exécutables d'essai vivent sous le dossier de
// construction, où le programme a le sien).
std::filesystem::path cheminTypstLivre();

// Le nom de fichier tiré du nom du site : chaque suite de caractères autres
// que lettres ASCII, chiffres et « - » devient un « - », en minuscules, sans
// tiret en tête ni en queue ; « etude » quand il ne reste rien.
std::string slugRapport(std::string_view nom);

// Lignes de commande et demande d'aperçu, chemins absolus.
std::vector<std::string> argumentsVeille(const std::filesystem::path& dossierApercu);
std::string demandeApercu(const std::filesystem::path& dossierApercu);
std::vector<std::string> argumentsExport(const std::filesystem::path& dossierRapports, const std::filesystem::path& source,
                                         const std::filesystem::path& pdf);

// Un programme gardé en vie qui répond ligne pour ligne : une demande écrite
// sur son entrée, une réponse JSON {"code", "erreurs"} lue sur sa sortie.
// Lancé à la première demande (ou par demarrer), relancé à la suivante s'il
// est mort ; tué quand une réponse dépasse le délai. Il peut partir de
// lui-même au repos (fin normale, code 0) : la demande qu'il n'a pas lue est
// alors renvoyée à un programme neuf. Une demande à la fois.
class ProgrammeEnVeille {
public:
    ProgrammeEnVeille(std::filesystem::path programme, std::vector<std::string> arguments);
    ~ProgrammeEnVeille();
    ProgrammeEnVeille(const ProgrammeEnVeille&) = delete;
    ProgrammeEnVeille& operator=(const ProgrammeEnVeille&) = delete;

    // Lance le programme s'il ne vit pas, sans attendre une demande en
    // cours. Lève ErreurSimple quand il ne peut pas être lancé.
    void demarrer();
    IssueProgramme demander(const std::string& demande, std::chrono::milliseconds delai);
    // Le numéro du processus vivant, 0 sans processus (pour les essais).
    int processus() const;

private:
    void demarrerSansVerrou();
    // `partiAuRepos` : sa sortie s'est fermée sur une fin normale, sans réponse.
    IssueProgramme attendreReponse(std::chrono::milliseconds delai, bool& partiAuRepos);
    void arreterSansVerrou();
    bool vivanteSansVerrou();

    std::filesystem::path programme_;
    std::vector<std::string> arguments_;
    mutable std::mutex verrou_;
    int pid_ = 0;
    int canal_ = -1;    // entrée et sortie du programme
    int erreurs_ = -1;  // sa sortie d'erreur
    std::string lu_;    // sortie reçue après la dernière réponse complète
};

// Une page publiée : `id` est ce que le schéma sert, `empreinte` change avec
// l'image, si bien que la vue ne redessine que les pages qui ont changé.
struct PageApercu {
    std::string id;
    std::string empreinte;
};

struct ResultatApercu {
    std::shared_ptr<const std::string> pdf;  // le document compilé
    std::vector<PageApercu> publiees;  // ses pages, dans l'ordre, telles que le schéma les sert
    std::optional<std::string> erreur;
    bool remplacee = false;  // une demande plus récente a pris sa place
};

class CompilateurRapports {
public:
    CompilateurRapports(std::filesystem::path typst, const Confinement& confinement,
                        std::chrono::milliseconds delai = std::chrono::minutes(2));

    // Pages tramées à `largeurPx` pixels de large.
    ResultatApercu apercu(const RapportTypst& rapport, const std::vector<ImageRapport>& images,
                          int largeurPx = largeurPageTrameePx);
    // Écrit la source et ses fichiers dans « rapports », compile le PDF au
    // chemin choisi. Lève ErreurSimple « compilation Typst en echec : … ».
    void exporter(const RapportTypst& rapport, const std::vector<ImageRapport>& images, const std::string& slug,
                  const std::filesystem::path& pdf);

    // Lance la veille de l'aperçu sans attendre : elle se prépare pendant
    // que l'atelier s'ouvre. Un échec se verra au premier aperçu.
    void prechauffer();

    // Une édition de l'atelier vient d'arriver : la mémoire du dernier
    // tramage attend le calme pour être rendue. Rendue pendant une frappe,
    // elle verrouillait l'allocateur des centaines de ms sous charge, et les
    // éditions, servies sur le fil GTK, s'espaçaient assez pour que la vue
    // lance une compilation au milieu de la frappe.
    void signalerEdition();

    // Le PNG d'une page publiée par l'un des deux derniers aperçus réussis ;
    // nul pour tout autre identifiant. Ne bloque jamais : une page n'est
    // publiée que tramée, le fil GTK peut la demander.
    std::shared_ptr<const std::string> pageApercu(std::string_view id) const;

    const std::filesystem::path& typst() const { return typst_; }

private:
    // Contrôle tous les noms avant d'écrire quoi que ce soit. `siChange` :
    // un fichier au contenu déjà identique n'est pas réécrit (aperçu : le
    // compilateur en veille garde alors ce qu'il en avait tiré).
    void ecrireFichiers(const std::filesystem::path& dossier, const RapportTypst& rapport,
                        const std::vector<ImageRapport>& images, const std::string& nomSource, bool siChange);
    ProgrammeEnVeille& veille();
    // Trame les pages du PDF et les publie ; les pages d'avant restent
    // servies comme « précédentes ». Lève ErreurSimple quand le PDF ou une
    // page ne se dessine pas.
    std::vector<PageApercu> publier(std::shared_ptr<const std::string> pdf, int largeurPx);
    // Le PNG publié d'une page d'id donné, parmi les pages servies ; appelé
    // sous verrouPages_.
    std::shared_ptr<const std::string> pageDejaPubliee(std::string_view id) const;

    std::filesystem::path typst_;
    const Confinement& confinement_;
    std::chrono::milliseconds delai_;
    std::mutex verrou_;
    std::condition_variable signal_;
    std::uint64_t derniereDemande_ = 0;
    bool apercuEnCours_ = false;
    std::mutex verrouExport_;
    std::mutex verrouVeille_;
    std::unique_ptr<ProgrammeEnVeille> veille_;
    // Pages servies : celles du dernier aperçu réussi et du précédent, que la
    // vue peut encore être en train de charger quand le suivant arrive.
    mutable std::mutex verrouPages_;
    std::map<std::string, std::shared_ptr<const std::string>, std::less<>> pagesCourantes_, pagesPrecedentes_;
    // Instant de la dernière édition ; déclaré avant le fil qui le lit, donc
    // détruit après lui.
    std::atomic<std::chrono::steady_clock::rep> derniereEdition_{0};
    // Mémoire du dernier tramage rendue au système, hors du chemin de la
    // réponse ; attendu par le suivant (ou à la destruction).
    std::jthread rangement_;
};

}  // namespace merivo::rapports
