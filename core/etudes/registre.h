#pragma once
// Registre des champs d'une étude de mini-réseau : pour chaque entrée, son
// étape, son onglet, sa nature (saisie ou remplie en amont) et la valeur
// qu'elle lit. La complétude du rail, les champs vides de chaque écran et la
// porte de calcul en dérivent tous.
#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "etudes/etude_minireseau.h"

namespace merivo {

inline constexpr std::array<std::string_view, 9> etapesParcours{"site",     "ressource",  "charge", "champ",    "stockage",
                                                                "groupe",   "simulation", "couts",  "resultats"};

enum class EtatValeur { sansObjet, vide, rempli };
enum class EtatCompletude { complet, partiel, vide, sansObjet };
const char* texteEtat(EtatCompletude e);  // "complet", "partiel", "vide", "sansObjet"
struct ChampRegistre;

// Ce que le registre lit : le document tel que la vue le reçoit, le fichier de
// ressource qui sert le site (ou rien) et le mode.
struct VueRegistre {
    // Partagé : la session l'écrit une fois par changement et la projection
    // le relit sans le recopier.
    std::shared_ptr<const nlohmann::ordered_json> saisie;
    const FichierRessource* fichier = nullptr;
    std::string mode = "brut";
    // État de chaque entrée du registre, lu une fois par projection.
    std::vector<EtatValeur> etats;
    void evaluer();
    EtatValeur etat(std::size_t indiceRegistre) const;
};
VueRegistre vueRegistre(const EtudeMinireseau& etude);
// La même, sur le JSON du document déjà écrit (`versJson` de l'étude).
VueRegistre vueRegistre(const EtudeMinireseau& etude, std::shared_ptr<const nlohmann::ordered_json> saisie);

struct ChampRegistre {
    std::string_view cle, etape, onglet;
    bool editable;  // faux : rempli en amont, jamais saisi
};
const std::vector<ChampRegistre>& registreChamps();

// Valeur lue par une entrée ; nullopt : absente. Les séries horaires ne sont
// pas recopiées : une entrée d'enregistrement lit le nombre d'heures.
std::optional<nlohmann::ordered_json> lireChamp(const ChampRegistre& champ, const VueRegistre& vue);
EtatValeur etatValeur(const std::optional<nlohmann::ordered_json>& valeur);
EtatCompletude etatOnglet(const std::vector<EtatValeur>& valeurs);
EtatCompletude etatEtape(const std::vector<EtatCompletude>& onglets);
std::vector<std::string_view> ongletsEtape(std::string_view etape);
// Lève « onglet non declare a l'etape <étape> : <onglet> » pour un onglet
// absent du registre : c'est une faute de programmation.
EtatCompletude completudeOnglet(std::string_view etape, std::string_view onglet, const VueRegistre& vue);
EtatCompletude completudeEtape(std::string_view etape, const VueRegistre& vue);
bool etapeAChamps(std::string_view etape);

struct ChampVide {
    std::string_view cle, etape, onglet;
    bool amont;  // registre « amont » (rempli par la ressource) plutôt que « saisie »
};
std::vector<ChampVide> champsVidesOnglet(std::string_view etape, std::string_view onglet, const VueRegistre& vue);
std::vector<ChampVide> champsVides(const VueRegistre& vue);

// Entrées qui bloquent le calcul : celles qui ne dépendent ni du site, ni des
// identifiants ni du texte de la ressource, ni du mode, ni de l'économie, ni
// de la monnaie. Calculé une fois, par une sonde sur deux études.
bool champBloquant(std::string_view cle);

// Verdicts des champs : null (accepté, ou le contrôle n'a pas tourné) ou la
// faute, en virgules décimales. Par étape, dans un ordre fixe de clés.
struct Verdict {
    std::string_view etape, cle;
    std::optional<std::string> faute;
};
// Les verdicts de chaque étape qui en a ; celle de la simulation rend aussi
// celui de la sélection, qui appartient à l'étape « couts ».
std::vector<Verdict> verdictsCharge(const EtudeMinireseau& etude, const VueRegistre& vue);
std::vector<Verdict> verdictsChamp(const EtudeMinireseau& etude, const VueRegistre& vue);
std::vector<Verdict> verdictsStockage(const EtudeMinireseau& etude);
std::vector<Verdict> verdictsGroupe(const EtudeMinireseau& etude);
std::vector<Verdict> verdictsSimulation(const EtudeMinireseau& etude);
// Tous, étape par étape.
std::vector<Verdict> verdictsChamps(const EtudeMinireseau& etude, const VueRegistre& vue);
std::vector<std::string_view> etapesRefusees(const std::vector<Verdict>& verdicts);

struct MotifPorte {
    std::string code;  // champs_a_remplir, valeur_refusee, ressource_non_resolue, calcul_non_ouvert
    std::vector<std::string_view> maillons;
};
struct PorteCalcul {
    bool peut = false;
    std::vector<MotifPorte> motifs;
};
PorteCalcul porteCalcul(const EtudeMinireseau& etude, const VueRegistre& vue, const std::vector<Verdict>& verdicts);
PorteCalcul porteCalcul(const EtudeMinireseau& etude);
// « saisie » pour champs_a_remplir et valeur_refusee, « amont » pour les autres.
const char* registreMotif(std::string_view code);

}  // namespace merivo
