#pragma once
// Bornes physiques des champs saisis des trois études : une seule table, lue
// par les intentions qui écrivent (refus au champ, étude inchangée), par les
// projections (le refus d'une valeur tenue, montré sous son champ), par la
// porte du calcul et par les évaluations PV. Les moteurs ne bornent rien
// eux-mêmes : ce qu'aucune installation réelle ne peut avoir s'arrête ici,
// avant eux ; l'inhabituel mais possible passe.
#include <nlohmann/json.hpp>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "etudes/modules.h"
#include "pv/documents.h"

namespace merivo {

inline constexpr double sansBorne = std::numeric_limits<double>::infinity();

// Une borne de la table. `chemin` suit l'écriture des chemins de la vue, « [] »
// valant chaque élément d'une liste (« appareils[].quantite »).
struct BorneChamp {
    ModuleEtude module;
    std::string_view chemin;
    std::string_view libelle;  // tel que l'écran le nomme
    std::string_view etape;    // étape où le champ se saisit (porte du mini-réseau)
    double min, max;
    bool minInclus, maxInclus;
    std::string_view raison;  // pourquoi une valeur au-delà n'existe pas
};
const std::vector<BorneChamp>& tableBornes();

// Une valeur tenue hors de ses bornes, au chemin concret de son champ.
struct HorsBornes {
    std::string chemin;   // « charge.postes[2].energieJourKwh »
    std::string etape;
    std::string message;  // phrase montrée sous le champ, qui le nomme
    std::string identite;  // règle et valeurs en cause : même faute, même identité
};

// Toutes les valeurs hors bornes du document (tel que la vue le reçoit), dans
// l'ordre de la table ; une valeur absente ou null (encore à saisir) n'est
// pas jugée. Les règles entre deux champs (Vmp sous Voc, Imp au plus Isc)
// donnent une entrée pour chacun des deux champs.
std::vector<HorsBornes> valeursHorsBornes(ModuleEtude module, const nlohmann::ordered_json& document);

// Refuse le passage de `avant` à `apres` quand il ajoute une valeur hors
// bornes : ErreurEntree VALEUR_HORS_BORNES, la phrase du champ, son chemin en
// détail. Une valeur déjà tenue hors bornes (fichier ancien) ne bloque pas
// les autres saisies, ni le retrait de la ligne qui la porte.
void refuserHorsBornes(ModuleEtude module, const nlohmann::ordered_json& avant, const nlohmann::ordered_json& apres);

// Refuse une valeur saisie pour le champ au chemin de la table, avant toute
// règle qui l'arrondirait (une durée de -3 ans n'est pas « 1 an »).
void refuserValeur(ModuleEtude module, std::string_view chemin, double valeur);

// { chemin: phrase } pour la projection.
nlohmann::ordered_json versJson(const std::vector<HorsBornes>& fautes);

// Motif d'un calcul refusé : la phrase du premier champ hors bornes, qui le
// nomme ; rien quand tout est dans les bornes.
std::optional<std::string> motifHorsBornes(const std::vector<HorsBornes>& fautes);

// Le motif d'un document PV, pour ses évaluations (écrans, rapport, fiche,
// figures) : elles refusent toutes de la même phrase.
std::optional<std::string> refusBornes(const pv::SaisiePvAutonome& saisie);
std::optional<std::string> refusBornes(const pv::SaisiePvChamp& saisie);

}  // namespace merivo
