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

#include "reference/base.h"
#include "ressource/cache_textes.h"
#include "ressource/horaire.h"
#include "ressource/types.h"

namespace merivo {

inline constexpr std::array<std::string_view, 12> nomsMois{"janvier", "février", "mars",      "avril",
                                                          "mai",     "juin",    "juillet",   "août",
                                                          "septembre", "octobre", "novembre", "décembre"};

// Une saison par mois, biais = brut / calé - 1 : appliqué par la
// transposition, ce calage ramène `ghiBrut` sur `ghiCale`.
CalageSaisonnier calageDeSousPrefecture(const SousPrefecture& sp);

// Moyenne des valeurs horaires de chaque mois, en kWh/m²/jour.
std::vector<double> climatologieDeSerie(const SerieHoraire& serie);

// Moyennes par mois et heure UTC (nullopt pour une case sans mesure) et la
// plus grande d'entre elles (0 quand il n'y en a aucune).
struct MoyennesMoisHeure {
    std::array<std::array<std::optional<double>, 24>, 12> moyennes{};
    double maximum = 0;
};
MoyennesMoisHeure moyennesMoisHeure(const SerieHoraire& serie);

// "base-sous-prefectures:<versionCalage>:<dateDonnees>"
std::string editionBase(const BaseSousPrefectures& base);

// Le fichier de ressource d'une sous-préfecture, brut ou calé ; lève
// "maille <maille> absente de la base" quand sa maille manque.
FichierRessource fichierCapsule(const BaseSousPrefectures& base, const SousPrefecture& sp, bool cale,
                                SerieHorairePartagee serie);
// Le même, écrit en texte.
std::string synthetiserCapsule(const BaseSousPrefectures& base, const SousPrefecture& sp, bool cale,
                               SerieHorairePartagee serie);

// Résumé d'une capsule pour la vue, le même pour la route des sous-préfectures
// et la route des serveurs : climatologies, facteurs, saisons, périodes,
// heures, moyennes mois × heure et températures de conception. Chaque route
// y ajoute ce qui la désigne (code ou point, mode).
nlohmann::json resumeCapsule(const FichierRessource& fichier);

// Couverture de calage d'une sous-préfecture, tirée de la base.
nlohmann::json construireVerdictSousPrefecture(const BaseSousPrefectures& base, const SousPrefecture& sp);

// Capsules de la base pour l'exécution. La vue ne reçoit qu'une poignée et un
// résumé ; le texte reste dans le cœur.
class CacheCapsules {
public:
    CacheCapsules(const BaseSousPrefectures& base, CacheSeriesHoraires& series, std::size_t textesGardes = 2);
    CacheCapsules(const CacheCapsules&) = delete;
    CacheCapsules& operator=(const CacheCapsules&) = delete;

    // Charge la série de la maille au besoin et rend poignée et résumé.
    CapsuleServie capsuleSousPrefecture(std::string_view pcode, bool cale);
    // Résumé d'une poignée de la base (régénéré s'il n'est plus gardé) ;
    // lève pour une poignée inconnue.
    nlohmann::json resume(std::string_view poignee);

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
        const SousPrefecture* sp;
        bool cale;
    };
    Cle decoderPoignee(std::string_view poignee) const;
    std::string poignee(const SousPrefecture& sp, bool cale) const;
    const SousPrefecture* trouver(std::string_view pcode) const;

    const BaseSousPrefectures& base_;
    std::string edition_;
    std::map<std::string, const SousPrefecture*, std::less<>> parPcode_;
    CacheSeriesHoraires& series_;
    CacheTextes textes_;
    std::mutex verrou_;
    std::map<std::string, nlohmann::json, std::less<>> resumes_;
    std::map<std::string, std::shared_ptr<const nlohmann::json>, std::less<>> cacheVerdicts_;
};



}  // namespace merivo
