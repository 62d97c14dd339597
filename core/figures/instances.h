#pragma once
// Les figures fixes des vues de résultats, bâties sur les graphiques du kit
// avec leurs textes et leurs réglages.
#include <functional>
#include <string>

#include "figures/graphiques.h"
#include "minireseau/releve.h"

namespace merivo::figures {

// Temps passé dans chaque dixième de l'état de charge.
Figure histogrammeEtatCharge(const StatsStockage& stockage, double largeur = 0);
// Heures de marche du groupe dans chaque dixième de sa puissance nominale.
Figure histogrammeChargeGroupe(const StatsGroupe& groupe, double largeur = 0);
// Défaillance de chaque année civile du relevé face à la cible.
Figure graphiqueLpspAnnuel(const Releve& releve, double cible, double largeur = 0);

// Une barre par année du relevé (l'année, ou son rang quand le relevé n'en a
// pas), la pire année en accent, au plus neuf étiquettes lisibles sous les
// barres, et la légende « année » puis, s'il y en a une, « pire année ».
// Écrans du mini-réseau et de l'installation domestique la partagent.
struct BarreAnnee {
    double valeur;
    std::string titre;
};
DonneesBarres barresParAnnee(const Releve& releve,
                             const std::function<BarreAnnee(const BilanAnneeReleve&, const std::string& annee)>& barre,
                             std::string legendeAnnee,
                             const std::function<std::string(const std::string& anneePire)>& legendePire);
// État de charge moyen en fin d'heure (fractions), mois par heure.
Figure carteHoraireEtatCharge(const Carte& etatCharge, double largeur = 0);
// Énergie non servie par an (kWh), mois par heure.
Figure carteHoraireNonServie(const Carte& nonServieKwh, double largeur = 0);

// Quartiles d'un maximum : t/4, t/2, 3t/4.
std::array<double, 3> bornesQuartiles(double maximum);

}  // namespace merivo::figures
