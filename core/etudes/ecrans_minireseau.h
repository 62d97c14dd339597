#pragma once
// Ce que les écrans de saisie du mini-réseau montrent sans le saisir : les
// formes de charge du catalogue, la bibliothèque des facteurs d'émission, le
// bilan de la consommation, le pré-dimensionnement de la grille, les montants
// d'investissement et le coût actualisé de l'énergie. Et les règles d'écran
// qui ne se réduisent pas à poser une valeur (renommage au choix d'une
// sous-préfecture, axe modifié qui fige la grille, bloc économique créé à la
// première saisie…), appliquées ici pour que la vue n'en porte aucune.
#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "etudes/etude_minireseau.h"

namespace merivo {

struct SousPrefecture;

// Allures journalières par défaut des postes (poids relatifs, heures UTC 0 à
// 23) : ménages, commerces, communautaire, productif.
inline constexpr std::array<std::array<double, 24>, 4> profilsParDefaut{{
    {1, 1, 1, 1, 1, 2, 5, 4, 2, 2, 2, 2, 2, 2, 2, 2, 3, 6, 14, 16, 15, 12, 8, 4},
    {0, 0, 0, 0, 0, 0, 2, 5, 8, 9, 9, 9, 8, 8, 8, 8, 8, 7, 6, 5, 3, 1, 0, 0},
    {4, 4, 4, 4, 4, 4, 4, 6, 7, 7, 7, 6, 6, 6, 6, 5, 4, 4, 6, 6, 5, 5, 4, 4},
    {0, 0, 0, 0, 0, 0, 0, 2, 8, 12, 13, 13, 11, 12, 12, 10, 5, 2, 0, 0, 0, 0, 0, 0},
}};

// Les quatre natures de poste, dans l'ordre des boutons d'ajout, avec leur
// allure journalière par défaut (poids relatifs, heures UTC 0 à 23).
struct TypePoste {
    std::string_view type;
    std::string_view cleLibelle;  // espace « etudes »
    std::array<double, 24> profil;
};
const std::array<TypePoste, 4>& typesPostes();

// Le facteur GIEC n'est pas publié par litre : il se dérive de trois
// constantes, gardées nommées pour que la dérivation reste lisible.
inline constexpr double facteurCo2GazoleKgParTj = 74100;
inline constexpr double pciGazoleTjParGg = 43.0;
inline constexpr double densiteGazoleKgParL = 0.84;

struct FacteurEmission {
    std::string id, libelle;
    double valeurKgParL = 0;
    std::string perimetre;  // combustion_co2, combustion_co2e, amont_combustion_co2e
    int annee = 0;
    std::string combustible, source, reference, note;
};
const std::vector<FacteurEmission>& bibliothequeFacteursEmission();

// Profil de la journée de tous les postes (kW, soit kWh dans l'heure) : un
// poste dont les poids sont tous nuls n'y ajoute rien.
std::array<double, 24> profilAgrege(const ChargeMinireseau& charge);
// "declare" quand les poids égalent exactement une forme du catalogue, sinon "saisi".
std::string origineProfil(const std::vector<double>& poids);

// Coût d'un kWh : sans décimale à partir de 100, trois en dessous (un coût en
// francs guinéens se lit à l'unité, un coût en euros au millième).
int decimalesCoutKwh(double valeur);
std::string formaterLcoe(double valeur);

// --- Règles d'écran ---------------------------------------------------------

// Le site prend le point et, quand le nom est vide ou celui de la
// sous-préfecture précédente, son libellé ; le calage choisi reste.
EtudeMinireseau choisirSousPrefecture(EtudeMinireseau etude, const SousPrefecture& sp);
// Pose les deux coordonnées ; un point autre que celui de la sous-préfecture
// choisie abandonne ce choix (l'étude devient un point libre).
EtudeMinireseau poserPoint(EtudeMinireseau etude, double latitudeDeg, double longitudeDeg);
EtudeMinireseau ajouterPoste(EtudeMinireseau etude, std::string_view type);
EtudeMinireseau retirerPoste(EtudeMinireseau etude, std::size_t indice);
// Un groupe ajouté repart toujours de {null, 0, 1}, sans données de carburant.
EtudeMinireseau ajouterGroupe(EtudeMinireseau etude);
EtudeMinireseau retirerGroupe(EtudeMinireseau etude);
// Sans groupe, une saisie de groupe ne fait rien.
EtudeMinireseau choisirFacteurEmission(EtudeMinireseau etude, std::string_view id);
EtudeMinireseau saisirFacteurEmission(EtudeMinireseau etude, std::optional<double> valeur);

// Une borne d'axe saisie : présente dans `valeurs` (nombre ou null) ou non
// donnée. Des valeurs toutes égales aux bornes actuelles ne changent rien
// (la grille reste automatique) ; sinon elles s'appliquent et la grille
// devient manuelle.
struct BornesSaisies {
    std::optional<std::optional<double>> min, max, pas;
};
EtudeMinireseau modifierAxe(EtudeMinireseau etude, std::string_view axe, const BornesSaisies& bornes);
// Crée le bloc économique (quatre membres null) à la première saisie.
EtudeMinireseau modifierEconomie(EtudeMinireseau etude, std::string_view membre, std::optional<double> valeur);

// --- Projections -----------------------------------------------------------

// Ce que chaque écran de saisie affiche de calculé, pour l'étude et son
// dernier résultat (même périmé : ses tailles restent celles du dernier calcul).
// `fraicheur` est celle du résultat, déjà établie par l'appelant : l'établir
// relit le fichier de ressource et resérialise toute l'entrée du moteur.
nlohmann::ordered_json projectionEcrans(const EtudeMinireseau& etude, const ResultatRange* resultat,
                                        const std::optional<std::string>& fraicheur, MemoFacteursPoa* memo = nullptr);

// Tables fixes des écrans : natures de poste, bibliothèque, monnaies.
nlohmann::ordered_json catalogueParcours();

}  // namespace merivo
