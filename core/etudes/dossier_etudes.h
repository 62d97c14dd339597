#pragma once
// Le dossier d'études : la liste de chaque format (la plus récente d'abord,
// les fichiers illisibles comptés), leur fusion pour l'accueil, et le cache
// qui évite de relire 30 Mo par étude à chaque affichage de l'accueil. Un
// fichier n'est relu que quand son chemin, sa date de modification ou sa
// taille changent.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "etudes/modules.h"

namespace merivo {

struct LigneEtude {
    std::string chemin;
    std::string nomFichier;
    std::string nom;  // identite.nom
    ModuleEtude type = ModuleEtude::minireseau;
    std::string modifieLe;
    std::optional<double> latitudeDeg, longitudeDeg;
    // "cale" ou "brut" ; rien quand l'étude n'a pas de ressource.
    std::optional<std::string> mode;
};

struct ListeEtudes {
    std::vector<LigneEtude> etudes;     // la plus récente d'abord
    std::vector<std::string> invalides;  // noms des fichiers illisibles
};

// Une entrée du dossier d'études qui s'ouvre comme une étude.
struct EntreeEtude {
    ModuleEtude module = ModuleEtude::minireseau;
    std::filesystem::path fichier;  // ce qui se lit : l'entrée, ou la cible de son lien
};

// La seule règle qui dit ce qu'est une étude du dossier ; la liste et
// l'ouverture la suivent toutes deux, pour que la liste ne montre jamais ce
// que l'ouverture refuserait. Une entrée dont le nom porte le suffixe d'une
// étude est acceptée si c'est un fichier ordinaire, ou un lien symbolique
// vers un fichier ordinaire du même dossier portant le suffixe du même
// module. Un lien vers ailleurs ferait lire, au nom du dossier, un fichier
// que l'utilisateur n'y a pas mis ; un tube nommé ou un périphérique
// bloquerait la lecture. `dossier` est canonique (liens résolus). Rend la
// phrase du refus sinon.
std::variant<EntreeEtude, std::string> examinerEntreeEtude(const std::filesystem::path& dossier,
                                                           const std::string& nom);

class DossierEtudes {
public:
    // Les études du mini-réseau du dossier (un niveau, noms finissant par
    // « .etude-v2.tavik.json ») ; lève std::system_error quand le dossier
    // lui-même ne se lit pas. Un fichier illisible est compté, jamais fatal.
    // Les lignes dans l'ordre donné par le système, puis un tri stable sur
    // `modifieLe` (texte), décroissant.
    ListeEtudes listerEtudesMinireseau(const std::filesystem::path& dossier);
    // La même chose avec les études PV (« .pv-autonome.tavik.json » et
    // « .pv-champ.tavik.json »).
    ListeEtudes listerEtudesPv(const std::filesystem::path& dossier);

private:
    struct Lu {
        std::filesystem::file_time_type date;
        std::uintmax_t taille = 0;
        std::optional<LigneEtude> ligne;  // rien : illisible
    };
    using Cache = std::map<std::string, Lu>;
    // La liste des entrées du dossier que `retenir` garde, d'après le module
    // que porte leur nom ; `cache` est celui de leur format.
    ListeEtudes listerFormat(const std::filesystem::path& dossier, bool (*retenir)(ModuleEtude), Cache& cache);
    std::optional<LigneEtude> lire(const std::filesystem::path& chemin, const std::string& texteChemin,
                                   const std::string& nomFichier, ModuleEtude module);

    std::mutex verrou_;
    // Pour chaque format, les fichiers du dernier dossier lu.
    Cache cacheMinireseau_, cachePv_;
};

// La liste d'un dossier pour l'accueil : les lignes du mini-réseau suivies de
// celles du PV, retriées (tri stable) sur `modifieLe`, décroissant ; les
// fichiers illisibles des deux formats, ceux du mini-réseau d'abord.
ListeEtudes fusionnerListesEtudes(ListeEtudes minireseau, ListeEtudes pv);

// Un élément du dossier, joint au dossier, porte-t-il ce chemin (comparé
// comme texte) ? Fichiers et dossiers comptent ; faux quand le dossier ne se
// lit pas.
bool fichierDansDossier(const std::string& dossier, const std::string& chemin);

nlohmann::ordered_json versJson(const LigneEtude& ligne);

}  // namespace merivo
