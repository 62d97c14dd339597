#pragma once
// Modèle de charge horaire et lois de vieillissement linéaires, partagés par
// le moteur du mini-réseau et la simulation horaire du PV résidentiel.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ressource/types.h"

namespace merivo {

struct PosteCharge {
    std::string nom;
    double energieJourKwh = 0;
    std::vector<double> profil24;  // poids relatifs, indexés par l'heure UTC du pas
};

struct CroissanceCharge {
    std::vector<double> facteurParAnnee;  // un par année d'horizon, le premier vaut 1
};

struct ChargeMinireseau {
    std::vector<PosteCharge> postes;
    std::vector<double> facteurParMois;  // 12, janvier d'abord
    CroissanceCharge croissance;
};

struct SerieCharge {
    std::vector<double> serieKw;
    std::array<double, 24> profilJourneeKw{};  // avant facteurs mensuels
    double energieJourSimuleeKwh = 0;
    double pointeKw = 0;
};

// Refuse une déclaration de charge inexploitable (CHARGE_INVALIDE).
void verifierCharge(const std::vector<PosteCharge>& postes, const std::vector<double>& facteurParMois);

// Charge de chaque pas d'une séquence (seuls sa longueur, ses mois et ses
// heures comptent).
SerieCharge serieChargeHoraire(const std::vector<PosteCharge>& postes, const std::vector<double>& facteurParMois,
                               std::span<const std::int32_t> mois, std::span<const std::int32_t> heures);

inline SerieCharge serieChargeHoraire(const std::vector<PosteCharge>& postes, const std::vector<double>& facteurParMois,
                                      const SerieHoraire& sequence) {
    return serieChargeHoraire(postes, facteurParMois, sequence.mois, sequence.heures);
}

// Facteur de croissance de l'année d'horizon `annee` (comptée depuis 1).
double facteurCroissance(const CroissanceCharge& croissance, int annee);

// Charge d'une année d'horizon à une échelle donnée : même forme, niveau
// multiplié par croissance × échelle.
SerieCharge serieChargeAnnee(const ChargeMinireseau& charge, std::span<const std::int32_t> mois,
                             std::span<const std::int32_t> heures, int annee, double echelle = 1);
// La même, écrite dans `sortie` : sa série garde sa mémoire d'un appel à
// l'autre quand la séquence garde sa longueur.
void remplirChargeAnnee(const ChargeMinireseau& charge, std::span<const std::int32_t> mois,
                        std::span<const std::int32_t> heures, int annee, double echelle, SerieCharge& sortie);

inline SerieCharge serieChargeAnnee(const ChargeMinireseau& charge, const SerieHoraire& sequence, int annee,
                                    double echelle = 1) {
    return serieChargeAnnee(charge, sequence.mois, sequence.heures, annee, echelle);
}

// 1 − taux × (année − 1) : le champ et le stockage vieillissent linéairement.
inline double facteurVieillissement(double taux, double annee) { return 1 - taux * (annee - 1); }
inline double capaciteVieillie(double capaciteKwh, double taux, double annee) {
    return capaciteKwh * facteurVieillissement(taux, annee);
}

// Moyenne de la série pour chaque heure du jour (0 pour une heure sans pas).
std::array<double, 24> moyenneParHeure(std::span<const double> serie, std::span<const std::int32_t> heures);

}  // namespace merivo
