#pragma once
// Capsules de ressource des sous-préfectures : synthèse locale depuis la base
// incorporée et la série horaire de la maille, verdict de couverture tiré de
// la base, et cache du cœur qui garde les séries par maille et régénère un
// texte de capsule à la demande plutôt que de garder chaque texte.
#include <array>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ressource/base_lue.h"
#include "ressource/horaire.h"
#include "ressource/types.h"

namespace merivo {

inline constexpr std::array<std::string_view, 12> nomsMois{"janvier", "février", "mars",      "avril",
                                                          "mai",     "juin",    "juillet",   "août",
                                                          "septembre", "octobre", "novembre", "décembre"};

// Une saison par mois, biais = brut / calé - 1 : appliqué par la
// transposition, ce calage ramène `ghiBrut` sur `ghiCale`.
CalageSaisonnier calageDeSousPrefecture(const base_lue::SousPrefecture& sp);

// Moyenne des valeurs horaires de chaque mois, en kWh/m²/jour.
std::vector<double> climatologieDeSerie(const SerieHoraire& serie);

// Moyennes par mois et heure UTC (nullopt pour une case sans mesure) et la
// plus grande d'entre elles (0 quand il n'y en a aucune).
struct MoyennesMoisHeure {
    std::array<std::array<std::optional<double>, 24>, 12> moyennes{};
    double maximum = 0;
};
MoyennesMoisHeure moyennesMoisHeure(const SerieHoraire& serie);

// Le fichier de ressource d'une sous-préfecture, brut ou calé ; lève
// "maille <maille> absente de la base" quand sa maille manque.
FichierRessource fichierCapsule(const base_lue::Base& base, const base_lue::SousPrefecture& sp, bool cale,
                                SerieHorairePartagee serie);
// Le même, écrit en texte.
std::string synthetiserCapsule(const base_lue::Base& base, const base_lue::SousPrefecture& sp, bool cale,
                               SerieHorairePartagee serie);

// Couverture de calage d'une sous-préfecture, tirée de la base.
nlohmann::json construireVerdictSousPrefecture(const base_lue::Base& base, const base_lue::SousPrefecture& sp);

// Capsules de la base pour l'exécution. La vue ne reçoit qu'une poignée et un
// résumé ; le texte reste dans le cœur.
class CacheCapsules {
public:
    CacheCapsules(const base_lue::Base& base, CacheSeriesHoraires& series, std::size_t textesGardes = 2);

    struct Capsule {
        std::string poignee;
        nlohmann::json resume;
    };
    // Charge la série de la maille au besoin et rend poignée et résumé.
    Capsule capsuleSousPrefecture(std::string_view pcode, bool cale);

    // Texte de la capsule d'une poignée, régénéré depuis la série en cache
    // quand il n'est plus parmi les derniers textes gardés.
    std::shared_ptr<const std::string> texte(std::string_view poignee);
    // Le fichier lu, sans passer par le texte (identique à sa relecture).
    FichierRessource fichier(std::string_view poignee);

    // Verdict de couverture d'une sous-préfecture : le même enregistrement à
    // chaque appel.
    std::shared_ptr<const nlohmann::json> verdictSousPrefecture(std::string_view pcode);

private:
    struct Cle {
        const base_lue::SousPrefecture* sp;
        bool cale;
    };
    Cle decoderPoignee(std::string_view poignee) const;
    std::string poignee(const base_lue::SousPrefecture& sp, bool cale) const;

    const base_lue::Base& base_;
    CacheSeriesHoraires& series_;
    std::size_t textesGardes_;
    std::mutex verrou_;
    std::list<std::pair<std::string, std::shared_ptr<const std::string>>> textes_;  // le plus récent devant
    std::map<std::string, nlohmann::json, std::less<>> resumes_;
    std::map<std::string, std::shared_ptr<const nlohmann::json>, std::less<>> verdicts_;
};

// Le cache de l'exécution, sur la base et les fichiers incorporés.
CacheCapsules& cacheCapsules();

}  // namespace merivo
