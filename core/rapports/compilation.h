#pragma once
// Compilation d'un rapport par le compilateur Typst livré à côté du programme
// (binaries/typst), lancé comme programme annexe.
//
// Le cœur écrit lui-même chaque ligne de commande : un vecteur d'arguments
// (jamais de shell) et des chemins absolus :
//   aperçu : typst compile --format svg R/apercu/apercu.typ R/apercu/apercu-{p}.svg
//   export : typst compile R/<slug>.typ <PDF choisi dans le dialogue>
//   veille : typst preparer --root R/apercu (à l'ouverture de l'atelier,
//            rien n'y est compilé)
// où R est le dossier « rapports » des données de l'application. La racine
// du compilateur est le dossier de la source : une brique Typst ne lit rien
// hors de ce dossier. Figures et images s'écrivent à côté de la source sous
// leur nom, qui doit être un nom simple (estNomFichierSimple) : sinon la
// compilation est refusée et rien n'est écrit, ni dans le dossier ni hors de
// lui.
//
// Un aperçu à la fois : une demande arrivée pendant une compilation attend,
// et seule la plus récente des demandes en attente se compile ; les autres
// rendent « remplacée » sans rien lancer. Des fichiers identiques à ceux de
// la dernière compilation réussie ne sont pas recompilés : ses pages
// resservent. Un export a son propre dossier et peut tourner pendant un
// aperçu.
//
// Le compilateur de l'aperçu lit, à la place de chaque image qu'il a mesurée
// (mesure.h), un remplaçant de quelques Ko qui lui donne la même place
// (images/remplacant.h), écrit
// sous le même nom dans le dossier dossierRemplacants de l'aperçu : une photo
// posée sur chaque page ne s'écrit plus en entier dans chacune. Les images
// elles-mêmes restent écrites à côté de la source, et l'export les compile.
//
// Les pages ne traversent pas le pont : les pages SVG partent ensemble, avec
// les images que leurs remplaçants désignent, au programme de tramage
// (trame_page.h), qui dessine chacune en PNG sur autant de fils que de
// processeurs, moins quand les pages en cours demanderaient ensemble trop de
// mémoire ; chaque page est publiée sous un identifiant tiré de l'empreinte
// de son SVG et de la largeur, que le schéma de l'application sert
// (pageApercu) ; seules les pages des deux derniers aperçus réussis le sont.
// Une page qui n'a pas changé garde son identifiant et n'est pas retramée :
// la vue ne recharge que les autres.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "rapports/images.h"
#include "rapports/rapport.h"
#include "rapports/trame_page.h"

namespace merivo {
class Confinement;
}

namespace merivo::rapports {

struct IssueProgramme {
    int code = -1;
    std::string erreurs;  // sortie d'erreur, bornée
    std::string sortie;   // sortie standard, quand elle est lue
    bool horsDelai = false;
    std::uint64_t memoireMaxKo = 0;  // sa plus grande mémoire résidente
};

// Ce qu'un programme lancé échange avec le cœur en plus de sa sortie
// d'erreur.
struct EchangesProgramme {
    // Son nom dans le message d'un lancement impossible.
    std::string nom = "le compilateur de rapports";
    // Écrits à la suite sur son entrée standard, qui se ferme ensuite ; sans
    // rien, elle est vide.
    std::vector<std::string_view> entree;
    // Sa sortie standard, lue jusqu'à cette taille (au-delà, il est tué) ;
    // à 0, elle est jetée.
    std::size_t sortieMax = 0;
    // « NOM=valeur » : remplacent dans son environnement la variable du même
    // nom, qu'il hérite sinon du cœur.
    std::vector<std::string> environnement;
};

// Lance `programme` avec ses arguments (sans shell) et attend sa fin ; le
// programme est tué au-delà du délai (code -1, horsDelai, erreurs expliquant
// l'arrêt). Lève ErreurSimple quand il ne peut pas être lancé.
IssueProgramme executerProgramme(const std::filesystem::path& programme, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds delai, const EchangesProgramme& echanges = {});

// Lance le compilateur `typst` comme executerProgramme, pour ce programme-ci :
// son numéro passe dans l'environnement (MERIVO_TYPST_POUR), si bien que le
// compilateur gardé en veille entre deux aperçus sert ce programme et part
// avec lui, et qu'aucune compilation ne lui survit, même tué. Un seul fil de
// travail : il répartit sinon la mise en page sur autant de fils que de
// processeurs, chacun décodant à nouveau l'image qu'un autre décode déjà ;
// une image de 50 millions de pixels sur 64 pages lui coûtait 1 Go à 8
// processeurs, 200 Mo à un seul fil, sans qu'un rapport ordinaire ne se
// compile moins vite. La veille, lancée par le compilateur, en hérite.
IssueProgramme executerTypst(const std::filesystem::path& typst, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds delai);

// Le compilateur livré : « binaries/typst » à côté de l'exécutable, ou dans
// un dossier parent (les exécutables d'essai vivent sous le dossier de
// construction, où le programme a le sien).
std::filesystem::path cheminTypstLivre();

// Le nom de fichier tiré du nom du site : chaque suite de caractères autres
// que lettres ASCII, chiffres et « - » devient un « - », en minuscules, sans
// tiret en tête ni en queue ; « etude » quand il ne reste rien.
std::string slugRapport(std::string_view nom);

// Les deux lignes de commande, chemins absolus.
std::vector<std::string> argumentsApercu(const std::filesystem::path& dossierApercu);
std::vector<std::string> argumentsExport(const std::filesystem::path& source, const std::filesystem::path& pdf);

// Le dossier des remplaçants des images, dans celui de l'aperçu, où
// binaries/typst les prend pour une compilation en pages SVG. Son nom, qui
// n'est pas un nom de fichier simple, ne peut pas être celui d'une image.
inline constexpr std::u8string_view dossierRemplacants = u8".remplaçants";

// Les noms des pages qu'écrit l'aperçu : « apercu- », des chiffres, « .svg ».
bool estPageApercu(std::string_view nom);

// Une page publiée : `id` est ce que le schéma sert, `empreinte` change avec
// l'image, si bien que la vue ne redessine que les pages qui ont changé.
struct PageApercu {
    std::string id;
    std::string empreinte;
};

struct ResultatApercu {
    std::vector<std::shared_ptr<const std::string>> pagesSvg;  // le SVG de chaque page, dans l'ordre
    std::vector<PageApercu> publiees;  // ses pages, dans l'ordre, telles que le schéma les sert
    std::optional<std::string> erreur;
    bool remplacee = false;  // une demande plus récente a pris sa place
};

class CompilateurRapports {
public:
    // `trame` : le programme de tramage des pages (trame_page.h), arrêté,
    // comme le compilateur, au-delà de `delai`.
    CompilateurRapports(std::filesystem::path typst, const Confinement& confinement,
                        std::chrono::milliseconds delai = std::chrono::minutes(2),
                        std::filesystem::path trame = cheminTrameLivre());

    // Pages tramées à `largeurPx` pixels de large.
    ResultatApercu compilerApercu(const RapportTypst& rapport, const std::vector<ImageRapport>& images,
                          int largeurPx = largeurPageTrameePx);
    // Les images telles que controleImages().preparer les a rendues, dont les
    // mesures servent telles quelles (la source est celle de `rapport`) :
    // l'atelier ne relit pas chaque image une seconde fois par aperçu.
    ResultatApercu compilerApercuPrepare(const RapportTypst& rapport, const ImagesPreparees& pretes,
                                         int largeurPx = largeurPageTrameePx);
    // Lance, sans l'attendre, le compilateur que binaries/typst garde en
    // veille pour les aperçus (« typst preparer ») : ouvert avec l'atelier,
    // il a chargé ses polices quand le premier aperçu part, 400 ms plus
    // tard. Rien n'y est compilé. Sans effet pendant qu'une préparation
    // tourne encore ; un échec n'est pas dit : le premier aperçu lancera la
    // veille lui-même, ou dira pourquoi il ne compile pas.
    void preparerApercu();
    // Écrit la source et ses fichiers dans « rapports », compile le PDF au
    // chemin choisi. Lève ErreurSimple « compilation Typst en echec : … ».
    void exporterRapportPdf(const RapportTypst& rapport, const std::vector<ImageRapport>& images, const std::string& slug,
                  const std::filesystem::path& pdf);

    // Le contrôle des images confiées à ce compilateur : compilerApercu et
    // exporterRapportPdf écrivent les images telles qu'on les leur donne,
    // passées d'abord par son preparer.
    ControleImages& controleImages() { return controleImages_; }

    // Le PNG d'une page publiée par l'un des deux derniers aperçus réussis ;
    // nul pour tout autre identifiant. Ne bloque jamais : une page n'est
    // publiée que tramée, le fil GTK peut la demander.
    std::shared_ptr<const std::string> pageApercu(std::string_view id) const;

    const std::filesystem::path& typst() const { return typst_; }

private:
    // Contrôle tous les noms avant d'écrire quoi que ce soit. `siChange` :
    // un fichier au contenu déjà identique n'est pas réécrit (aperçu : le
    // compilateur que binaries/typst garde en veille garde alors ce qu'il en
    // avait tiré).
    void ecrireFichiers(const std::filesystem::path& dossier, const RapportTypst& rapport,
                        const std::vector<ImageRapport>& images, const std::string& nomSource, bool siChange);
    // Les pages SVG d'un aperçu (lignes 1 à 7 de sa compilation), sans rien
    // tramer ; `remplacee` quand une demande plus récente a pris sa place.
    struct Compilation {
        std::vector<std::shared_ptr<const std::string>> pages;
        std::optional<std::string> erreur;
        // Les images que les pages portent sous leurs remplaçants.
        std::vector<std::shared_ptr<const ImageRemplacee>> remplacees;
    };
    // `mesures` : celles des images, ou nul pour les demander au contrôle.
    using Mesures = std::vector<std::optional<images::MesureImage>>;
    std::shared_ptr<const Compilation> compiler(const RapportTypst& rapport, const std::vector<ImageRapport>& images,
                                                const Mesures* mesures, bool& remplacee);
    std::shared_ptr<const Compilation> compilerFichiers(const RapportTypst& rapport,
                                                        const std::vector<ImageRapport>& images, const Mesures* mesures);
    ResultatApercu apercu(const RapportTypst& rapport, const std::vector<ImageRapport>& images, const Mesures* mesures,
                          int largeurPx);
    // Trame les pages et les publie ; les pages d'avant restent servies
    // comme « précédentes ». Lève ErreurSimple quand une page ne se dessine
    // pas ou que le tramage échoue : rien n'est alors publié.
    std::vector<PageApercu> publier(const std::vector<std::shared_ptr<const std::string>>& pages, int largeurPx,
                                    const std::vector<std::shared_ptr<const ImageRemplacee>>& remplacees);
    // Écrit les remplaçants dans `dossier`, dont tout autre fichier part.
    void ecrireRemplacants(const std::filesystem::path& dossier,
                           const std::vector<std::shared_ptr<const ImageRemplacee>>& remplacees);
    // Le PNG publié d'une page d'id donné, parmi les pages servies ; appelé
    // sous verrouPages_.
    std::shared_ptr<const std::string> pageDejaPubliee(std::string_view id) const;

    std::filesystem::path typst_;
    std::filesystem::path trame_;
    const Confinement& confinement_;
    std::chrono::milliseconds delai_;
    ControleImages controleImages_;
    RemplacantsApercu remplacants_;
    std::mutex verrou_;
    std::condition_variable signal_;
    std::uint64_t derniereDemande_ = 0;
    bool apercuEnCours_ = false;
    // La dernière compilation réussie et l'empreinte de ses fichiers.
    std::shared_ptr<const Compilation> derniere_;
    std::string empreinteDerniere_;
    std::mutex verrouExport_;
    // Pages servies : celles du dernier aperçu réussi et du précédent, que la
    // vue peut encore être en train de charger quand le suivant arrive.
    mutable std::mutex verrouPages_;
    std::map<std::string, std::shared_ptr<const std::string>, std::less<>> pagesCourantes_, pagesPrecedentes_;
    std::mutex verrouPreparation_;
    bool preparationEnCours_ = false;
    std::jthread filPreparation_;  // en dernier : attendu avant que le reste ne parte
};

}  // namespace merivo::rapports
