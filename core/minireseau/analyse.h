#pragma once
// Lecture d'un résultat gardé : points coûtés de la grille, front de Pareto,
// nappe annotée et sa frontière, échelle de cibles et avertissements. Tout se
// recalcule à l'affichage avec les poids de coût actuels de l'étude.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "minireseau/dimensionnement.h"
#include "minireseau/economie.h"

namespace merivo {

struct PointGrille {
    double champKwc = 0, stockageKwh = 0, lpsp = 0, cout = 0;
};

struct CelluleNappe {
    double champKwc = 0, stockageKwh = 0, lpsp = 0;
    bool tient = false;
    std::string cran;
};

struct SegmentFrontiere {
    std::string sens;  // "horizontale" ou "verticale"
    std::size_t i = 0, j = 0;
    bool operator==(const SegmentFrontiere&) const = default;
};

struct Avertissement {
    std::string code;
    std::string niveau;                // "erreur", "attention", "information"
    std::optional<std::string> etape;  // étape de l'étude à revoir
    nlohmann::ordered_json parametres = nlohmann::ordered_json::object();
};

// Ce que les avertissements lisent de l'étude, en plus du résultat.
struct ContexteAvertissements {
    std::optional<bool> couvert;              // de la couverture de calage du site
    std::string mode;                         // "cale" ou "brut"
    std::optional<std::string> confianceGhi;  // de la sous-préfecture dans la base
    DonneesEconomie economie;
};

std::vector<PointGrille> pointsGrille(const std::vector<std::vector<double>>& lpsp, const GrilleMoteur& axes,
                                      double coutParKwc, double coutParKwhUtile);
std::vector<PointGrille> frontPareto(const std::vector<PointGrille>& points);
std::optional<PointGrille> moinsCherSousCible(const std::vector<PointGrille>& points, double cible);
std::vector<double> echelleCibles(double cible);
std::string cranMarge(double lpsp, double cible);
std::vector<std::vector<CelluleNappe>> nappeAnnotee(const std::vector<std::vector<double>>& lpsp,
                                                    const GrilleMoteur& axes, double cible);
std::vector<SegmentFrontiere> frontiereNappe(const std::vector<std::vector<bool>>& valeurs);
int rangNiveauAvertissement(const std::string& niveau);
std::string etapeParMaillon(const std::string& maillon);
std::vector<Avertissement> listerAvertissements(const ResultatDimensionnement& resultat,
                                                const ContexteAvertissements& etude,
                                                const std::optional<std::string>& fraicheur, double cibleLpsp);
int compterAvertissements(const std::vector<Avertissement>& avertissements);

}  // namespace merivo
