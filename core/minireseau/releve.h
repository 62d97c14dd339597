#pragma once
// Relevé détaillé d'une configuration : la même répartition heure par heure
// que le dimensionnement, avec les bilans, les coupures, les statistiques et
// la semaine critique que montrent les écrans de résultats et le rapport.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "minireseau/dispatch.h"
#include "ressource/types.h"

namespace merivo {

// Bornes AAAA-MM de l'enregistrement relevé.
using PeriodeReleve = Periode;

struct EntreeReleve {
    std::span<const double> pvKw;
    std::span<const double> chargeKw;
    std::span<const std::int32_t> mois;
    std::span<const std::int32_t> heures;
    double capaciteUtileKwh = 0;
    double etaCharge = 1;
    double etaDecharge = 1;
    std::optional<double> puissanceChargeMaxKw;
    std::optional<double> puissanceDechargeMaxKw;
    std::optional<GroupeEntrees> groupe;
    PeriodeReleve periode;
    int anneeHorizon = 1;
};

inline constexpr double seuilCoupureKwh = 0.001;
inline constexpr std::array<int, 5> classesCoupureH{1, 3, 6, 12, 24};
inline constexpr double seuilVide = 0.01;
inline constexpr double seuilPlein = 0.99;
inline constexpr int heuresSemaine = 168;
inline constexpr int nombreClasses = 10;

int classeHistogramme(double fraction);

struct DateReleve {
    std::optional<int> annee;
    int mois = 1;
    int jour = 1;
    int heure = 0;
};

struct PireAnnee {
    std::optional<int> annee;
    double lpsp = 0;
};

struct BilanMoisReleve {
    int mois = 1;
    double demandeKwh = 0, pvDirectKwh = 0, stockageKwh = 0, groupeKwh = 0, nonServieKwh = 0;
    double productionKwh = 0, versStockageKwh = 0, ecretageKwh = 0, groupeProduitKwh = 0;
    double heuresGroupe = 0, heuresCoupure = 0;
    double lpsp = 0;
    std::optional<PireAnnee> pire;
};

struct BilanAnneeReleve {
    std::optional<int> annee;
    int heures = 0;
    double demandeKwh = 0, nonServieKwh = 0, lpsp = 0, groupeKwh = 0, productionKwh = 0, ecretageKwh = 0;
    int heuresCoupure = 0;
};

struct PireMois {
    std::optional<int> annee;
    int mois = 1;
    double lpsp = 0;
    double nonServieKwh = 0;
};

struct CoupureLongue {
    int heures = 0;
    double energieKwh = 0;
    DateReleve debut;
};

struct ClasseCoupure {
    std::optional<int> jusquaH;  // absent : classe ouverte au-delà de 24 h
    double nombreAn = 0;
};

struct Coupures {
    double heuresAn = 0;
    double nombreAn = 0;
    std::optional<CoupureLongue> plusLongue;
    std::array<ClasseCoupure, 6> classes;
};

struct StatsStockage {
    double capaciteKwh = 0, etatChargeMoyen = 0, partVide = 0, partPleine = 0, joursVideAn = 0;
    std::array<double, 10> histogramme{};
};

struct StatsGroupe {
    double heuresAn = 0, demarragesAn = 0, heuresMinimumAn = 0, chargeMoyenne = 0;
    std::array<double, 10> histogrammeCharge{};
};

struct SemaineCritique {
    std::string critere;  // "defaillance", "groupe" ou "stockage"
    DateReleve debut;
    std::vector<double> pvKw, chargeKw, etatChargeKwh, groupeKw, nonServieKw;
};

using Carte = std::array<std::array<double, 24>, 12>;

struct Releve {
    int anneeHorizon = 1;
    PeriodeReleve periode;
    double annees = 0;
    std::array<BilanMoisReleve, 12> parMois;
    std::vector<BilanAnneeReleve> parAnnee;
    std::optional<PireMois> pireMois;
    Coupures coupures;
    std::optional<StatsStockage> stockage;
    std::optional<StatsGroupe> groupe;
    Carte carteNonServieKwh{};
    std::optional<Carte> carteEtatCharge;
    std::optional<SemaineCritique> semaineCritique;
};

struct ResultatReleve {
    TotauxDispatch totaux;
    Releve releve;
};

// Les flux de chaque heure que la répartition du relevé garde pour ses
// cumuls. Un calcul peut garder ce tampon pour le suivant : ses séries ne
// changent de taille qu'avec l'enregistrement. Sans groupe, les quatre séries
// du groupe ne vaudraient que zéro : elles restent vides (5,5 Mo de moins sur
// vingt-cinq ans) et les cumuls n'y ajoutent rien.
struct FluxReleve {
    std::vector<double> nonServie, ecrete, pvStocke, dechargee, groupeServi, groupeProduit, manqueAvantGroupe, soc;
    std::vector<std::uint8_t> groupeMarche;

    void dimensionner(std::size_t n, bool avecGroupe);
};

// Le relevé en étapes nommées : une répartition heure par heure qui garde
// ses flux, puis des cumuls indépendants les uns des autres (chacun relit
// les flux dans l'ordre des heures, avec les mêmes additions qu'en une
// passe), qui peuvent se jouer côte à côte, puis l'assemblage.
class ReleveEnEtapes {
public:
    enum class Cumul : std::size_t { Mois, Annees, Coupures, Stockage, Groupe, Cartes, SemaineCritique };
    static constexpr std::size_t nombreCumuls = 7;

    // Contrôle les séries (SEQUENCE_INCOHERENTE) ; `entree` et `flux` doivent
    // vivre jusqu'à l'assemblage.
    ReleveEnEtapes(const EntreeReleve& entree, FluxReleve& flux);
    ~ReleveEnEtapes();
    ReleveEnEtapes(const ReleveEnEtapes&) = delete;
    ReleveEnEtapes& operator=(const ReleveEnEtapes&) = delete;

    void repartir();
    // Après `repartir`, chaque k de [0, nombreCumuls) une fois, dans
    // n'importe quel ordre et sur n'importe quel fil.
    void cumuler(std::size_t k);
    // Après tous les cumuls.
    ResultatReleve assembler();

private:
    struct Cumuls;
    const EntreeReleve& entree_;
    FluxReleve& flux_;
    std::optional<int> datation_;  // année de départ du relevé
    std::unique_ptr<Cumuls> cumuls_;
    TotauxDispatch totaux_;
};

// Les étapes à la suite, sur le fil appelant.
ResultatReleve simulerReleve(const EntreeReleve& entree);

// Année d'une borne AAAA-MM, absente pour toute autre écriture.
std::optional<int> anneeDebutPeriode(const std::string& borne);

// `groupeServi` vide : pas de groupe (service nul à chaque heure).
std::optional<SemaineCritique> chercherSemaineCritique(const EntreeReleve& entree, std::span<const double> nonServie,
                                                       std::span<const double> groupeServi,
                                                       std::span<const double> etatCharge, double capacite,
                                                       const std::function<DateReleve(std::size_t)>& dater);

}  // namespace merivo
