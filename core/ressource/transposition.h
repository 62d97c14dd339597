#pragma once
// Transposition de calage (climatologie brute → calée, séries horaires
// remises à l'échelle mois par mois) et facteurs du plan des modules (ciel
// isotrope, jour représentatif de chaque mois). Calculs purs, sans état.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ressource/types.h"

namespace merivo {

inline constexpr double toleranceHepAnnuelle = 0.01;  // kWh/m²/jour
inline constexpr std::array<int, 12> joursRepresentatifs{17, 47, 75, 105, 135, 162, 198, 228, 258, 288, 318, 344};
inline constexpr std::array<int, 12> joursDesMois{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// 12 facteurs 1 / (1 + biais), un par mois (CALAGE_INCOMPLET sinon).
std::vector<double> facteursMensuelsDeCalage(const CalageSaisonnier& calage);
// Facteur par nom de saison, dans l'ordre de première apparition ; une saison
// de même nom plus loin remplace la valeur.
std::vector<std::pair<std::string, double>> facteursParSaison(const CalageSaisonnier& calage);
std::vector<double> appliquerCalage(const std::vector<double>& climatologie, const CalageSaisonnier& calage);
// Climatologie calée, ou brute contrôlée quand il n'y a pas de calage.
std::vector<double> climatologieCalee(const std::vector<double>& climatologie, const CalageSaisonnier* calage);
std::vector<double> calculerFacteursParMois(const std::vector<double>& calee, const std::vector<double>& source);
std::vector<double> transposerSequence(const std::vector<double>& ghi, const std::vector<std::int32_t>& mois,
                                       const std::vector<double>& facteurs);
// Moyenne annuelle pondérée par les jours de chaque mois (année de 365 jours).
double hepAnnuelle(const std::vector<double>& valeurs);
void verifierHepAnnuelle(double valeurFichier, const std::vector<double>& calee);
TranspositionRessource transposerRessource(const RessourceFichier& ressource);
// La même sans les séries du site (`ghiSite` vides) : l'appelant les écrit
// avec la variante ci-dessous, dans des séries qu'il garde.
TranspositionRessource transposerClimatologie(const RessourceFichier& ressource);
void transposerSequence(std::span<const double> ghi, std::span<const std::int32_t> mois,
                        const std::vector<double>& facteurs, std::span<double> sortie);

// Plan des modules.
double declinaison(int jourAnnee);
double rapportDirectJournalier(double latitude, double declinaison, double inclinaison, double orientation);
void validerPlan(const PlanPoa& plan, double inclinaisonDeg);
std::vector<double> facteursPoa(const PlanPoa& plan, double inclinaisonDeg);
std::vector<double> appliquerFacteursHoraires(const std::vector<double>& ghi, const std::vector<std::int32_t>& mois,
                                              const std::vector<double>& facteurs);
void appliquerFacteursHoraires(std::span<const double> ghi, std::span<const std::int32_t> mois,
                               const std::vector<double>& facteurs, std::span<double> sortie);
// Copie des modules PV : seule la latitude est contrôlée (erreur simple).
std::vector<double> facteursPoaPv(const PlanPoaPv& plan);
std::vector<double> hseAuPlan(const std::vector<double>& valeurs, const PlanPoaPv& plan);

}  // namespace merivo
