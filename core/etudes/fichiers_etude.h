#pragma once
// Les fichiers d'étude : un fichier JSON par étude, dans le dossier d'études
// que l'utilisateur a choisi.
//
// ─── Deux formats ───────────────────────────────────────────────────────────
//
// Mini-réseau, « quenal.etude-v2@1 », nom <slug>.etude-v2.tavik.json :
//   { "formatVersion": "quenal.etude-v2@1",
//     "identite": { "nom": <nom du site, sans blancs autour>, "slug": <slug> },
//     "modifieLe": "2026-03-14T09:26:53.589Z",
//     "surface": <l'étude : site, ressource, contenu, mode, fichierTavik,
//                 horizon, champ, plan, charge, stockage, groupe?, grille,
//                 cible, selection, economie?, monnaie, echellesCharge?,
//                 partage?>,
//     "rapport": <état du rapport, seulement s'il y en a un> }
//
// PV, « quenal.etude-pv@1 », nom <slug>.pv-autonome.tavik.json ou
// <slug>.pv-champ.tavik.json :
//   { "formatVersion", "identite", "modifieLe",
//     "module": "pv-autonome" | "pv-champ", "saisie": <le document> }
//
// Mise en page : deux espaces par niveau, chaque membre et chaque élément sur
// sa ligne ([] et {} pour les vides), membres dans l'ordre du document,
// caractères non ASCII écrits tels quels, nombres dans leur plus courte
// écriture qui se relit à l'identique (celle de String(x)), pas de fin de
// ligne finale. Un membre absent n'est pas écrit ; null n'est écrit que là où
// le document tient null.
//
// Un fichier de mini-réseau pèse 25 à 35 Mo : l'essentiel est la ressource
// du site, son texte (`fichierTavik`, ~8 Mo) et les deux enregistrements
// horaires de 25 ans recopiés dans `contenu`. D'où trois règles :
//   - l'écriture va directement du document au disque par un tampon, sans
//     bâtir l'arbre JSON ni le texte entier ;
//   - la lecture jette les séquences horaires de `contenu` au fil de l'analyse
//     (après en avoir contrôlé chaque valeur) : elles se dérivent du texte de
//     ressource, que le document garde par une poignée partagée ;
//   - le remplacement est atomique (fichier temporaire, fsync, renommage,
//     fsync du dossier) : un arrêt brutal laisse l'ancien fichier ou le
//     nouveau, complet, jamais un mélange.
//
// Le lecteur contrôle les types, les énumérations, les longueurs fixes (24
// valeurs d'un profil, 12 facteurs mensuels, 12 heures de pointe) et les
// deux longueurs minimales de l'identité ; il remplit les valeurs par défaut
// et abandonne les membres inconnus. Il ne contrôle ni bornes ni cohérence :
// le moteur et les écrans s'en chargent. Un nombre non fini n'entre jamais
// (l'analyseur JSON refuse le débordement) et ne sort jamais (l'écrivain
// refuse d'écrire un document qui ne se relirait pas).
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "etudes/etude_minireseau.h"
#include "etudes/modules.h"
#include "pv/documents.h"

namespace merivo {

inline constexpr std::string_view formatEtudeMinireseau = "quenal.etude-v2@1";
inline constexpr std::string_view suffixeEtudeMinireseau = ".etude-v2.tavik.json";
inline constexpr std::string_view formatEtudePv = "quenal.etude-pv@1";
// Un seul format PV pour deux modules : le suffixe du nom dit lequel, sans
// ouvrir le fichier.
struct SuffixeEtudePv {
    ModuleEtude module;
    std::string_view suffixe;
};
inline constexpr std::array<SuffixeEtudePv, 2> suffixesEtudePv = {{
    {ModuleEtude::pvAutonome, ".pv-autonome.tavik.json"},
    {ModuleEtude::pvChamp, ".pv-champ.tavik.json"},
}};

// Le plus long slug : le nom du fichier (slug et suffixe) et celui de son
// temporaire d'écriture tiennent dans les 255 octets qu'un système de
// fichiers accorde à un nom. Un slug n'a que des caractères ASCII : un octet
// chacun.
inline constexpr std::size_t longueurMaxNomFichier = 255;
std::size_t longueurMaxSlug();

// Suffixe du fichier d'une étude du module.
std::string_view suffixeEtude(ModuleEtude module);
// Le module d'un nom de fichier d'étude, d'après son suffixe (casse comprise).
std::optional<ModuleEtude> moduleDeNomFichier(std::string_view nomFichier);

// Décomposition canonique, marques combinantes U+0300–U+036F ôtées,
// minuscules Unicode complètes, toute suite d'autres caractères que a–z et
// 0–9 remplacée par « - », tirets de bord ôtés. « Kindia – Centre Élevé »
// → « kindia-centre-eleve » ; un nom sans lettre latine ni chiffre → "".
// Au-delà de longueurMaxSlug(), coupé entre deux mots quand la coupe n'en
// perd pas plus de la moitié, sinon au milieu d'un mot ; jamais de tiret au
// bout. Deux noms qui ne diffèrent qu'au-delà de la coupe donnent le même
// fichier, et la règle de remplacement de l'enregistrement s'applique.
std::string slugEtude(std::string_view texte);

// Le slug sous lequel une étude s'écrit : celui du nom, ou, quand le nom n'a
// aucune lettre latine ni chiffre (« 科纳克里 »), « etude- » suivi de huit
// chiffres hexadécimaux tirés du nom : le fichier reste lisible (un slug vide
// serait refusé à la relecture) et deux tels noms ne se remplacent pas.
std::string slugFichierEtude(std::string_view nom);

// Nom sans blancs autour (ceux de String.prototype.trim).
std::string nomEtudeRogne(std::string_view nom);

// Séparateur « \ » quand le dossier en contient un, sinon « / » ; jamais doublé.
std::string joindreChemin(std::string_view dossier, std::string_view nom);

// Chemins cibles ; ErreurEtude DOSSIER_NON_CONFIGURE sans dossier.
std::string cheminEtudeMinireseau(const std::optional<std::string>& dossier, std::string_view nom);
std::string cheminEtudePv(const std::optional<std::string>& dossier, ModuleEtude module, std::string_view nom);

// Instant UTC en ISO 8601 avec millisecondes et « Z ».
std::string instantIso(std::chrono::system_clock::time_point instant);

struct IdentiteEtude {
    std::string nom;
    std::string slug;
};

struct FichierEtudeMinireseau {
    IdentiteEtude identite;
    std::string modifieLe;
    EtudeMinireseau surface;
    std::optional<nlohmann::ordered_json> rapport;  // EtatRapport contrôlé, défauts remplis
    // Tels que le fichier les dit (la liste du dossier ne garde pas le texte).
    std::string mode = "brut";
    bool avecRessource = false;
};

using SaisiePv = std::variant<pv::SaisiePvAutonome, pv::SaisiePvChamp>;

struct FichierEtudePv {
    IdentiteEtude identite;
    std::string modifieLe;
    ModuleEtude module = ModuleEtude::pvAutonome;
    SaisiePv saisie;
};

// Les enveloppes telles qu'elles s'écrivent : identité faite du nom du site
// sans blancs autour et du slug donné, instant d'écriture, document tel quel
// (son nom de site non rogné). Le rapport n'est écrit que s'il est donné.
FichierEtudeMinireseau envelopperEtudeMinireseau(EtudeMinireseau etude, std::string slug, std::string modifieLe,
                                                 std::optional<nlohmann::ordered_json> rapport = std::nullopt);
FichierEtudePv envelopperEtudePv(SaisiePv saisie, std::string slug, std::string modifieLe);

// Reçoit le texte par morceaux (fichier, chaîne, empreinte).
using SortieTexte = std::function<void(std::string_view)>;

// Écrit l'enveloppe complète. Lève ErreurEtude FICHIER_INVALIDE quand le
// document ne se relirait pas (nombre non fini, nom vide).
void ecrireTexteEtudeMinireseau(const SortieTexte& sortie, const EtudeMinireseau& etude,
                                const std::optional<nlohmann::ordered_json>& rapport, std::string_view modifieLe);
void ecrireTexteEtudePv(const SortieTexte& sortie, const SaisiePv& saisie, std::string_view modifieLe);

// Écriture atomique au chemin donné (déjà approuvé par le confinement).
// Nom vide : ErreurEtude FICHIER_INVALIDE ; échec du disque : std::system_error.
void ecrireFichierEtudeMinireseau(const std::filesystem::path& chemin, const EtudeMinireseau& etude,
                                  const std::optional<nlohmann::ordered_json>& rapport, std::string_view modifieLe);
void ecrireFichierEtudePv(const std::filesystem::path& chemin, const SaisiePv& saisie, std::string_view modifieLe);

// Écriture complète : dossier contrôlé, nom contrôlé (le mini-réseau contrôle
// le dossier d'abord, le PV le nom d'abord), chemin calculé, fichier écrit ;
// rend le chemin écrit.
std::string ecrireEtudeMinireseau(const std::optional<std::string>& dossier, const EtudeMinireseau& etude,
                                  const std::optional<nlohmann::ordered_json>& rapport);
std::string ecrireEtudePv(const std::optional<std::string>& dossier, const SaisiePv& saisie);

struct OptionsLecture {
    // Faux pour la liste du dossier : le texte de ressource est contrôlé puis
    // jeté, sans être analysé (ni gardé : 8 Mo par fichier).
    bool garderRessource = true;
    // Faux : l'analyse par nlohmann seule, celle qui tranche quand l'analyse
    // rapide ne le peut pas ; sert de point de comparaison aux mesures et aux
    // essais.
    bool analyseRapide = true;
};

// Lecture d'un texte déjà en mémoire ; `chemin` n'entre que dans les
// messages. Lève ErreurEtude FICHIER_INVALIDE (JSON invalide, format non
// respecté). Le texte est consommé.
FichierEtudeMinireseau lireTexteEtudeMinireseau(std::string texte, std::string_view chemin, OptionsLecture options = {});
FichierEtudePv lireTexteEtudePv(std::string texte, std::string_view chemin);

// Lecture d'un fichier ; une erreur du disque passe telle quelle
// (std::system_error), un fichier absent aussi.
FichierEtudeMinireseau lireEtudeMinireseau(const std::filesystem::path& chemin, OptionsLecture options = {});
FichierEtudePv lireEtudePv(const std::filesystem::path& chemin);

// Contrôle d'une valeur JSON déjà analysée ; rien quand elle ne respecte pas
// son format. Ne lève jamais.
std::optional<FichierEtudeMinireseau> validerFichierEtudeMinireseau(const nlohmann::json& valeur);
std::optional<FichierEtudePv> validerFichierEtudePv(const nlohmann::json& valeur);

// État du rapport gardé dans un fichier, contrôlé et complété de ses défauts ;
// lève JsonNonConforme.
nlohmann::ordered_json etatRapportDepuisJson(const nlohmann::json& valeur, const std::string& chemin = "rapport");

}  // namespace merivo
