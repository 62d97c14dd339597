#pragma once
// Petits calculs PV communs aux deux études (autonome, champ). Fonctions pures ;
// leurs refus sont des ErreurSimple au message français, que l'appelant
// transforme en « pas de résultat » ou en « conception indisponible ».
#include <cstdint>
#include <string>
#include <vector>

#include "pv/documents.h"

namespace merivo::pv {

// Jours du mois i (0 = janvier), année de 365 jours.
int joursDuMois(int i);

double calculerProductibleJour(double kWc, double hse, double pr);
double calculerProductibleAnnuel(double kWc, double hse, double pr);
std::vector<double> calculerProductionMensuelle(double kWc, const std::vector<double>& hse12, double pr);
// Plus petit entier non inférieur à kWc × 1000 / Wc.
std::int64_t calculerNombreModules(double kWc, double Wc);
double calculerPuissanceCreteKwc(double n, double Wc);
double calculerPerteTemperature(double gammaPctParC, double tCelluleC);

struct DetailPerte {
    std::string cle;
    double fraction;
    double facteur;
    double apresKwh;  // l'énergie de l'année qui reste après ce poste et ceux d'avant
};

struct BilanPertes {
    double prReel;
    std::vector<DetailPerte> detail;
    double productibleAnnuelKwh;
    // Le productible de l'année sans aucune perte, d'où part la cascade des
    // postes : l'écran, la fiche et le rapport la lisent ici.
    double productionSansPertesKwh;
};

struct EntreeBilanPertes {
    std::vector<PostePerte> pertes;
    double puissanceKwc;
    double hseMoyenneJour;
};

BilanPertes calculerBilanPertes(const EntreeBilanPertes& entree);

// Un compte (modules, strings, onduleurs…) tiré d'un calcul en virgule
// flottante : convertir un double non fini, ou hors de la plage des entiers
// exacts, est un comportement indéfini en C++ ; on refuse plutôt, avec un motif
// lisible (« nombre de modules non calculable (résultat infini) »).
std::int64_t compteDepuis(double x, const std::string& quoi);

// Math.min / Math.max : un NaN l'emporte, quel que soit l'ordre des opérandes.
double minJs(double a, double b);
double maxJs(double a, double b);

}  // namespace merivo::pv
