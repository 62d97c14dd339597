#pragma once
// Le document d'une étude de mini-réseau, membre par membre, ses valeurs par
// défaut, les opérations que toute mise à jour exécute, la mémoire du module
// et sa signature pour le suivi des modifications.
//
// Un membre facultatif absent et un membre qui vaut null ne disent pas la même
// chose : absent veut dire « sans objet » (pas de groupe, pas de limite de
// puissance), null veut dire « encore à saisir ». La complétude et la porte de
// calcul reposent sur cette différence ; les types la gardent (std::optional
// pour l'un, pour l'autre, ou les deux imbriqués).
//
// Le texte de ressource (`fichierTavik`, environ 8 Mo) n'est jamais copié : le
// document en tient une poignée partagée, avec son analyse (fichier lu,
// empreinte du bloc de ressource, identité du site servi). `contenu` et `mode`
// ne sont pas stockés : ils se dérivent de cette analyse, et seulement quand le
// texte sert bien le site de l'étude.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "minireseau/calcul.h"
#include "minireseau/economie.h"
#include "minireseau/entrees.h"
#include "minireseau/grille_auto.h"
#include "pv/documents.h"

namespace merivo {

using PartageEtude = pv::PartageEtude;

struct SiteEtude {
    std::string nom;                     // "" pour une étude neuve
    std::optional<double> latitudeDeg;   // null tant qu'aucun point n'est posé
    std::optional<double> longitudeDeg;
    bool operator==(const SiteEtude&) const = default;
};

struct SousPrefectureChoisie {
    std::string pcode;
    bool calee = false;  // l'utilisateur a demandé la climatologie calée
    bool operator==(const SousPrefectureChoisie&) const = default;
};

// Identifiants de la ressource résolue. Tous écrits par la résolution, sauf
// `sousPrefecture`, que l'étape du site écrit.
struct RessourceEtude {
    std::optional<std::string> editionId;
    std::optional<std::string> serieClimatologie;
    std::optional<std::string> serieSol;
    std::optional<nlohmann::ordered_json> couverture;  // CouvertureSite, gardée telle que construite
    std::optional<SousPrefectureChoisie> sousPrefecture;  // null : point libre
    bool operator==(const RessourceEtude&) const = default;
};

struct PlanCapteursMinireseau {
    bool actif = true;
    double orientationDeg = 0;
    double fractionDiffuse = 0.35;
    double albedo = 0.2;
    bool operator==(const PlanCapteursMinireseau&) const = default;
};

// Trois états d'un membre facultatif qui peut aussi valoir null.
template <class T>
using FacultatifOuNul = std::optional<std::optional<T>>;

struct GroupeMinireseau {
    std::optional<double> puissanceKw;  // null : puissance à saisir
    double chargeMinimale = 0;
    double disponibilite = 1;
    FacultatifOuNul<double> consoDemiChargeLh, consoPleineChargeLh, prixLitreCarburant, facteurEmissionKgParL;
    FacultatifOuNul<std::string> facteurEmissionSource;
    bool operator==(const GroupeMinireseau&) const = default;
};

struct PlageGrille {
    std::optional<double> min, max, pas;  // null : borne à saisir
    bool operator==(const PlageGrille&) const = default;
};

struct GrilleBalayage {
    PlageGrille champ{70, 150, 10};
    PlageGrille stockage{150, 550, 50};
    std::optional<bool> automatique = true;  // membre « auto » du document
    bool operator==(const GrilleBalayage&) const = default;
};

// Identité du site qu'un texte de ressource sert : une sous-préfecture de la
// base (calée ou non) ou un point posé. Un texte ne sert au calcul que si
// elle égale celle de l'étude.
struct CleSite {
    std::optional<std::string> pcode;  // absent : point libre
    bool calee = false;
    double latitudeDeg = 0, longitudeDeg = 0;
    bool operator==(const CleSite&) const = default;
};

// Ce que l'analyse d'un texte de ressource en garde, une fois pour toutes.
struct AnalyseRessource {
    std::shared_ptr<const FichierRessource> fichier;  // nul quand le texte ne se lit pas
    std::string erreur;                               // message du lecteur, sinon vide
    // SHA-256 du JSON canonique de {ressource, corrections} : l'empreinte d'une
    // entrée du moteur le reprend au lieu de resérialiser les séries horaires.
    std::string empreinteRessource;
    std::optional<CleSite> identite;  // tirée des métadonnées ; absente si illisible
};

struct FichierTavik {
    // Le texte tel qu'il a été lu ou reçu, à réécrire tel quel. Nul sans
    // fichier, et pour une capsule synthétisée depuis la base : ses 8 Mo ne
    // servent qu'à l'enregistrement et se réécrivent alors, au caractère
    // près, depuis le fichier analysé (dont les séries sont celles du cache
    // des mailles), au lieu d'être tenus tant que l'étude reste ouverte.
    std::shared_ptr<const std::string> texteLu;
    // Présente avec un texte lu, et seule pour une capsule synthétisée.
    std::shared_ptr<const AnalyseRessource> analyse;
    // Le site pour lequel ce texte a été servi ; sans résolution (fichier
    // rouvert), celui que disent ses métadonnées.
    std::optional<CleSite> servi;
    // Texte lu dans un fichier d'étude : gardé pour que l'enregistrement le
    // réécrive au lieu de l'effacer, il ne sert jamais au calcul. L'étude
    // rouverte attend le texte que sa résolution sert, qui le remplace.
    bool garde = false;

    bool present() const { return texteLu || analyse; }
    // Le texte à enregistrer (nul sans fichier).
    std::shared_ptr<const std::string> texte() const;
    // Une capsule se reconnaît à son analyse, partagée tant qu'une étude la tient.
    bool operator==(const FichierTavik& a) const {
        return texteLu == a.texteLu && (texteLu || analyse == a.analyse) && servi == a.servi && garde == a.garde;
    }
};

struct EtudeMinireseau {
    SiteEtude site;
    RessourceEtude ressource;
    FichierTavik fichierTavik;  // porte aussi `contenu` et `mode`, dérivés
    HorizonMoteur horizon;
    ParametresChampMinireseau champ;  // jamais de `plan` ici : il s'ajoute à l'assemblage
    PlanCapteursMinireseau plan;
    ChargeMinireseau charge;
    StockageMinireseau stockage;
    std::optional<GroupeMinireseau> groupe;  // absent : pas de groupe
    GrilleBalayage grille;
    CibleMinireseau cible;
    SelectionMinireseau selection;
    std::optional<EconomieMinireseau> economie;  // absent jusqu'à la première saisie économique
    std::string monnaie = "GNF";
    std::optional<std::vector<double>> echellesCharge;
    std::optional<PartageEtude> partage;
};

// Un document neuf, toutes valeurs par défaut ; `groupe`, `economie` et
// `partage` absents.
EtudeMinireseau etudeMinireseauParDefaut();

// Valeurs d'un axe : vide quand une borne manque, que le pas n'est pas
// positif ou que min dépasse max ; sinon floor((max − min) / pas) + 1 valeurs.
// Le nombre est compté avant toute allocation : au-delà de ce que le moteur
// peut balayer, l'axe est refusé (ErreurMinireseau GRILLE_INVALIDE) plutôt que
// d'allouer des milliards de valeurs.
std::vector<double> valeursAxe(const PlageGrille& plage);

// Partage : l'identifiant, une fois créé, ne change plus.
EtudeMinireseau assurerPartage(EtudeMinireseau etude);
EtudeMinireseau fixerConfidentialite(EtudeMinireseau etude, bool confidentielle);

// Changement de monnaie : les deux poids de choix encore égaux au défaut de
// l'ancienne monnaie prennent celui de la nouvelle ; rien d'autre n'est
// converti.
EtudeMinireseau changerMonnaie(EtudeMinireseau etude, const std::string& monnaie);

// Nouvelle durée : n = max(1, arrondi), la croissance passe à n facteurs (le
// premier vaut 1, les suivants gardent l'ancien facteur de leur année, ou le
// dernier de l'ancienne liste). Borné par l'horizon du moteur avant toute
// allocation.
EtudeMinireseau changerDuree(EtudeMinireseau etude, double annees);

// Ce que le pré-dimensionnement de la grille lit de l'étude (grille
// automatique, champ d'équilibre et journée la plus chargée des écrans).
DonneesPreDimensionnement donneesPreDimensionnement(const EtudeMinireseau& etude);

// Ce que toute mise à jour exécute après la modification elle-même : la grille
// automatique, puis l'identité de partage.
EtudeMinireseau normaliser(EtudeMinireseau etude, MemoFacteursPoa* memo = nullptr);

// Contenu dérivé du texte de ressource, quand celui-ci se lit et a été servi
// au site de l'étude pendant cette exécution ; sinon rien (contenu vide, mode
// « brut »). Un texte seulement gardé d'un fichier rouvert n'en donne pas.
const FichierRessource* fichierEffectif(const EtudeMinireseau& etude);
std::string modeEffectif(const EtudeMinireseau& etude);
std::optional<CleSite> cleSite(const EtudeMinireseau& etude);
bool texteSertLeSite(const EtudeMinireseau& etude);
// Le texte tenu est celui du site de l'étude, servi ou seulement gardé :
// l'enregistrement en écrit le contenu, et ses identifiants restent.
bool texteDuSite(const EtudeMinireseau& etude);
const FichierRessource* fichierDuSite(const EtudeMinireseau& etude);

// JSON du document sans ce que la ressource remplit (`contenu`, `mode`,
// `fichierTavik`), membres dans l'ordre du document. C'est ce que la vue
// reçoit et ce que `modifier` relit.
nlohmann::ordered_json versJson(const EtudeMinireseau& etude);

// Relit un document écrit par `versJson(EtudeMinireseau)` (ou la partie correspondante d'un
// fichier) ; lève JsonNonConforme avec le chemin du membre fautif, que
// l'appelant traduit dans l'erreur de son domaine.
// Les membres inconnus sont ignorés. Le texte de ressource n'est pas lu ici.
EtudeMinireseau etudeMinireseauDepuisJson(const nlohmann::json& j, const std::string& chemin = "surface");

// Mémoire du module, une par exécution.
struct MemoireMinireseau {
    std::optional<EtudeMinireseau> surface;
    std::optional<ResultatRange> resultatRange;
    std::string etapeActive = "site";
    std::optional<nlohmann::ordered_json> etatRapport;
};

// Signature pour le suivi des modifications : le document sans ce que la
// résolution de la ressource écrit (texte, contenu, mode, identifiants,
// couverture) mais avec le choix de sous-préfecture, puis « | » et l'état du
// rapport. Résoudre une ressource ne marque donc jamais l'étude modifiée.
// `saisie`, quand il est donné, est le versJson de la surface, déjà écrit.
// Un état de rapport inchangé n'est pas resérialisé (il peut porter des images
// de plusieurs Mo) : la session garde sa dernière forme.
class MemoSignatureRapport {
public:
    std::string forme(const nlohmann::ordered_json& etatRapport);

private:
    std::mutex verrou_;
    std::optional<nlohmann::ordered_json> dernier_;
    std::string derniereForme_ = "null";
};

// Sans `memo`, l'état du rapport est resérialisé à chaque appel.
std::string signatureMemoire(const MemoireMinireseau& memoire, const nlohmann::ordered_json* saisie = nullptr,
                             MemoSignatureRapport* memo = nullptr);

}  // namespace merivo
