#pragma once
// Résolution de la ressource d'une étude de mini-réseau : par la base
// incorporée pour une sous-préfecture (sans réseau), par le serveur de données
// pour un point libre. Les écritures sont idempotentes et ne touchent que ce
// que la signature de l'étude ignore : résoudre ne marque jamais l'étude
// modifiée.
//
// Différence voulue avec une résolution qui effacerait le texte en attendant
// le nouveau : le texte tenu reste jusqu'à ce qu'un autre le remplace (une
// étude de point libre rouverte hors ligne garde sa seule capsule, et un
// enregistrement pendant l'attente ne l'écrase pas par null). Il ne sert au
// calcul que s'il a été servi, pendant cette exécution, au site de l'étude
// (`texteSertLeSite`) : le texte d'un fichier rouvert n'est que gardé, la
// porte du calcul attend la réponse de la résolution.
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "etudes/contexte.h"
#include "etudes/etude_minireseau.h"
#include "reference/base.h"

namespace merivo {

// Identifiants d'une sous-préfecture : série de climatologie, série sol quand
// elle est calée, édition de la base, couverture tirée de la base quand elle
// est calée. Rien ne part sur le réseau.
RessourceEtude identifiantsSousPrefecture(const SousPrefecture& sp, bool calee,
                                          std::optional<SousPrefectureChoisie> choix, CacheCapsules& capsules);

// CouvertureSite d'un point, dans l'ordre de ses membres, depuis la
// couverture d'un verdict, ses saisons de calage et les réserves du calage
// (null tant qu'elles ne sont pas connues).
nlohmann::ordered_json couvertureEtude(const nlohmann::json& couverture, const nlohmann::json& saisons,
                                       const std::optional<nlohmann::json>& reserves);

// Erreur telle que la vue la montre : {type, code?, message, status?}.
nlohmann::json versJson(const std::exception& e);

struct IssueResolution {
    std::optional<FichierTavik> fichier;
    // Point libre : identifiants venus des serveurs (nul quand le verdict a
    // échoué, ils restent alors ce qu'ils étaient).
    std::optional<RessourceEtude> identifiants;
    std::optional<nlohmann::json> erreur;  // échec du fichier, sinon du verdict
    // Point libre : la résolution du verdict (localité, cellule), que
    // l'onglet de provenance montre ; nulle quand le verdict a échoué.
    std::optional<nlohmann::json> resolutionSite;
};

// Travail de fond d'une demande ; ne lève jamais. Sur la route du serveur, le
// verdict et la capsule sont repris deux fois après un échec ; `attendre`
// sépare deux tentatives et rend faux quand la demande est abandonnée
// (etudes/reprises.h). La capsule d'une sous-préfecture n'est jamais reprise.
IssueResolution resoudreRessource(const CleSite& cle, const ContexteEtudes& contexte,
                                  const std::function<bool(int reprise)>& attendre);

}  // namespace merivo
