#pragma once
// Fiches de partage : l'enregistrement anonymisé d'une étude que la file des
// contributions dépose sur le serveur de données après chaque enregistrement.
//
// Une demande de partage est l'objet envoyé tel quel, en JSON compact :
//   {"module": "minireseau" | "pv-autonome" | "pv-champ",
//    "format": "minireseau@1" | "pv-autonome@1" | "pv-champ@1",
//    "fiche":  la fiche du module}
// Chaque fiche est un objet dont les membres sont en minuscules séparées par
// « _ », dans un ordre fixe (celui du serveur qui les range) :
//   logiciel  {version, enregistre_le}  date UTC du moment de la construction,
//             AAAA-MM-JJ (un poste à l'heure de Conakry ou de Paris donne la
//             même date qu'un serveur en UTC)
//   lieu      {sous_prefecture: "GN" et 8 chiffres} | {point: {latitude_deg,
//             longitude_deg}} arrondis au dixième de degré | null
//   …         les saisies techniques et les prix de l'étude, puis `resultats`
//             (null quand il n'y a rien de sûr à partager)
//
// Ne partent jamais : le nom de l'étude ou du site, celui de la localité, les
// coordonnées exactes, les textes du rapport, les séries de la ressource, le
// dossier ni le nom du fichier. Les noms libres (appareils, postes de charge)
// sont coupés à 40 unités UTF-16 — la mesure du serveur — sans jamais couper
// une paire de substitution, pour que la fiche reste de l'UTF-8 valide.
//
// Les constructeurs sont purs : ils lisent leur entrée et ne changent rien ;
// la même fonction nourrit l'aperçu que l'utilisateur regarde.
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "etudes/etude_minireseau.h"
#include "pv/evaluation.h"

namespace merivo {

inline constexpr std::size_t longueurNomFicheMax = 40;

struct DemandePartage {
    std::string module;
    std::string format;
    nlohmann::ordered_json fiche;
};

nlohmann::ordered_json versJson(const DemandePartage& demande);
// Texte JSON compact, nombres écrits comme la vue les écrirait (550 et non
// 550.0, 1e-7), membres dans l'ordre : le corps exact de la requête.
std::string texteJson(const nlohmann::ordered_json& valeur);

// Outils des fiches, exposés pour leurs tests.
double arrondiDixieme(double x);  // Math.round(x × 10) / 10 : les moitiés vers le haut
// Les `unites` premières unités UTF-16 de `texte` (UTF-8 valide) ; une paire
// de substitution qui serait coupée est laissée entière dehors.
std::string couperUtf16(std::string_view texte, std::size_t unites);
std::string nomCourtFiche(std::string_view nom);
nlohmann::ordered_json finiOuNul(std::optional<double> x);
double borne01(double x);
// Un code de sous-préfecture : « GN » suivi d'exactement huit chiffres.
bool motifCodeSousPrefecture(std::string_view code);

nlohmann::ordered_json lieuFiche(const std::optional<std::string>& code, std::optional<double> latitudeDeg,
                                 std::optional<double> longitudeDeg);
nlohmann::ordered_json lieuFiche(const pv::SiteEtudePv& site);
nlohmann::ordered_json lieuFicheMinireseau(const EtudeMinireseau& etude);

struct EntreeFichePvAutonome {
    const pv::SaisiePvAutonome& saisie;
    const pv::ResultatDimensionnementPvAutonome* resultat = nullptr;
    std::optional<double> energieNonServie;  // probabilité de délestage d'une simulation fraîche
    std::string version;
    std::chrono::system_clock::time_point aujourdhui;
};

struct ConditionsFichePvChamp {
    double tMinC = 0, tMaxC = 0;
    std::optional<double> hseSaisie;  // la moyenne saisie, quand aucune valeur au plan n'est en vigueur
};

struct EntreeFichePvChamp {
    const pv::SaisiePvChamp& saisie;
    ConditionsFichePvChamp conditions;
    const pv::ConfigurationStrings* resultat = nullptr;  // null : conception indisponible
    const pv::BilanPertes* pertes = nullptr;
    const pv::ResultatNomenclature* nomenclature = nullptr;
    std::string version;
    std::chrono::system_clock::time_point aujourdhui;
};

struct EntreeFicheMinireseau {
    const EtudeMinireseau& surface;
    // La configuration retenue d'un résultat frais pour cette étude, ou rien.
    const ConfigurationRetenue* retenue = nullptr;
    std::string version;
    std::chrono::system_clock::time_point aujourdhui;
};

DemandePartage construireFichePvAutonome(const EntreeFichePvAutonome& entree);
DemandePartage construireFichePvChamp(const EntreeFichePvChamp& entree);
DemandePartage construireFicheMinireseau(const EntreeFicheMinireseau& entree);

nlohmann::ordered_json resultatsFichePvAutonome(const pv::ResultatDimensionnementPvAutonome* resultat,
                                                std::optional<double> lpsp);
nlohmann::ordered_json resultatsFichePvChamp(const pv::ConfigurationStrings* conception, const pv::BilanPertes* bilan,
                                             const pv::ResultatNomenclature* nomenclature);
nlohmann::ordered_json resultatsFicheMinireseau(const EtudeMinireseau& etude, const ConfigurationRetenue* retenue);


}  // namespace merivo
