#pragma once
// Les graphiques du kit : barres, carte mois × heure, semaine critique,
// production face au besoin, nappe d'admissibilité, coût face à la fiabilité
// et défaillance mensuelle. Chacun est une fonction pure des données et de la
// largeur mesurée de son bloc (0 : largeur initiale, celle de l'export).
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "figures/figure.h"
#include "minireseau/analyse.h"
#include "minireseau/releve.h"

namespace merivo::figures {

struct Barre {
    std::string cle;
    std::string etiquette;  // sous la barre ; vide : rien
    double valeur = 0;
    std::string titre;      // infobulle
    bool accent = false;
};

struct DonneesBarres {
    std::vector<Barre> barres;
    std::string unite;
    std::string aria;
    std::optional<double> reference;
    std::vector<EntreeLegende> legende;
    double hauteur = 200;
};
Figure graphiqueBarres(const DonneesBarres& d, double largeur = 0);

// Teintes des cartes : quatre crans, du plus clair au plus fort.
enum class Teinte { Manque, Tient };
const std::array<const char*, 4>& palettesFigure(Teinte teinte);

struct DonneesCarteMoisHeure {
    Carte valeurs{};
    Teinte teinte = Teinte::Tient;
    std::array<double, 3> bornes{};
    std::string aria;
    std::function<std::string(double)> formater;
    std::array<std::string, 4> legende;
};
Figure carteMoisHeure(const DonneesCarteMoisHeure& d, double largeur = 0);

// La semaine critique d'un relevé : puissances, puis état de charge quand il
// y a un stockage (`capaciteKwh`).
Figure graphiqueSemaineCritique(const SemaineCritique& semaine, std::optional<double> capaciteKwh, bool avecGroupe,
                                double largeur = 0);

struct DonneesProductionBesoin {
    std::array<double, 12> productionKwh{};
    std::array<double, 12> besoinKwh{};
    std::string aria;
    std::string legendeProduction, legendeBesoin, legendeDeficit;
};
Figure graphiqueProductionBesoin(const DonneesProductionBesoin& d, double largeur = 0);

// Nappe de défaillance de la grille balayée, admissible ou non face à la
// cible ; les marques ne paraissent que sur des tailles de la grille.
struct DonneesNappe {
    const std::vector<std::vector<double>>* grilleLpsp = nullptr;
    const GrilleMoteur* grille = nullptr;
    double cible = 0;
    std::optional<TaillesConfiguration> retenue;
    std::optional<TaillesConfiguration> optimum;
};
Figure nappeLpsp(const DonneesNappe& d, double largeur = 0);

struct DonneesCoutFiabilite {
    std::vector<PointGrille> front;
    std::optional<PointGrille> retenue;
    double cible = 0;
    std::string monnaie;
};
Figure graphiqueCoutFiabilite(const DonneesCoutFiabilite& d, double largeur = 0);

Figure graphiqueLpspMensuel(const std::array<BilanMoisReleve, 12>& mois, double cible, bool avecPire,
                            double largeur = 0);

// Date civile `jours` jours après une date du relevé (année 2001 quand elle
// est inconnue, en temps universel).
struct JourMois {
    int jour = 1;
    int mois = 1;
    bool operator==(const JourMois&) const = default;
};
JourMois dateDecalee(const DateReleve& date, int jours);

}  // namespace merivo::figures
