#pragma once
// Compilation d'un rapport par le compilateur Typst livré à côté du programme
// (binaries/typst), lancé comme programme annexe.
//
// Le cœur écrit lui-même chaque ligne de commande : un vecteur d'arguments
// (jamais de shell), des chemins absolus, et `--root` le dossier du rapport,
// pour qu'une brique Typst ne lise rien hors de ce dossier :
//   aperçu : typst compile --root R/apercu --format svg R/apercu/apercu.typ R/apercu/apercu-{p}.svg
//   export : typst compile --root R R/<slug>.typ <PDF choisi dans le dialogue>
// où R est le dossier « rapports » des données de l'application. Figures et
// images s'écrivent à côté de la source sous leur nom, qui doit être un nom
// simple (estNomFichierSimple) : sinon la compilation est refusée et rien
// n'est écrit, ni dans le dossier ni hors de lui.
//
// Un aperçu à la fois : une demande arrivée pendant une compilation attend,
// et seule la plus récente des demandes en attente se compile ; les autres
// rendent « remplacée » sans rien lancer. Un export a son propre dossier et
// peut tourner pendant un aperçu.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rapports/rapport.h"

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
// que lettres ASCII, chiffres et « - » devient un « - », en minuscules ;
// « etude » quand il ne reste rien.
std::string slugRapport(std::string_view nom);

// Lignes de commande, chemins absolus.
std::vector<std::string> argumentsApercu(const std::filesystem::path& dossierApercu);
std::vector<std::string> argumentsExport(const std::filesystem::path& dossierRapports, const std::filesystem::path& source,
                                         const std::filesystem::path& pdf);

struct ResultatApercu {
    std::vector<std::string> pages;  // SVG de chaque page, dans l'ordre
    std::optional<std::string> erreur;
    bool remplacee = false;  // une demande plus récente a pris sa place
};

class CompilateurRapports {
public:
    CompilateurRapports(std::filesystem::path typst, const Confinement& confinement,
                        std::chrono::milliseconds delai = std::chrono::minutes(2));

    ResultatApercu apercu(const RapportTypst& rapport, const std::vector<ImageRapport>& images);
    // Écrit la source et ses fichiers dans « rapports », compile le PDF au
    // chemin choisi. Lève ErreurSimple « compilation Typst en echec : … ».
    void exporter(const RapportTypst& rapport, const std::vector<ImageRapport>& images, const std::string& slug,
                  const std::filesystem::path& pdf);

    const std::filesystem::path& typst() const { return typst_; }

private:
    // Contrôle tous les noms avant d'écrire quoi que ce soit.
    void ecrireFichiers(const std::filesystem::path& dossier, const RapportTypst& rapport,
                        const std::vector<ImageRapport>& images, const std::string& nomSource);

    std::filesystem::path typst_;
    const Confinement& confinement_;
    std::chrono::milliseconds delai_;
    std::mutex verrou_;
    std::condition_variable signal_;
    std::uint64_t derniereDemande_ = 0;
    bool apercuEnCours_ = false;
    std::mutex verrouExport_;
};

}  // namespace merivo::rapports
