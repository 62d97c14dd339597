#pragma once
// Les documents des deux études PV (autonome, champ) et leurs valeurs par
// défaut. Un membre facultatif absent n'est pas un zéro : il reste absent
// jusqu'au fichier et jusqu'aux calculs, qui savent le distinguer.
#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merivo::pv {

struct SiteEtudePv {
    std::string nom;
    std::optional<double> latitudeDeg;   // null tant qu'aucun point n'est posé
    std::optional<double> longitudeDeg;
    // Trois états : membre absent, null (aucune sous-préfecture choisie), code.
    std::optional<std::optional<std::string>> sousPrefecture;
};

struct PlanPanneaux {
    double inclinaisonDeg = 10;
    double orientationDeg = 0;  // 0 = face à l'équateur
};

struct TemperaturesSite {
    double froidC = 0;
    double chaudC = 0;
};

struct RessourcePv {
    std::vector<double> hepParMois;                   // 12 valeurs, kWh/m²/j
    std::optional<TemperaturesSite> temperatures;     // null quand la source n'en donne pas
    std::string mode = "brut";                        // "cale" ou "brut"
    std::optional<double> fractionDiffuse;
    std::optional<std::string> base;
};

struct Appareil {
    std::string nom;
    double puissanceW = 0;
    double heuresParJour = 0;
    double quantite = 1;
    std::string moment = "jour_nuit";  // "jour", "soir", "jour_nuit"
    std::optional<double> partNuit;    // accepté à la lecture, jamais utilisé
};

struct PartageEtude {
    std::string uid;
    bool confidentielle = false;
};

struct CoutsPvAutonome {
    double kwcInstalle = 0;
    double kwhBatterie = 0;
    double onduleurParKw = 0;
    double kwhEvite = 0;
};

struct SaisiePvAutonome {
    SiteEtudePv site;
    PlanPanneaux plan;
    std::optional<RessourcePv> ressource;
    std::vector<Appareil> appareils;
    double joursAutonomie = 1;
    std::string batterie = "lithium";  // "lithium" ou "plomb"
    double moduleWc = 550;
    std::string monnaie = "GNF";
    CoutsPvAutonome couts;
    std::optional<PartageEtude> partage;
};

struct PostePerte {
    std::string cle;
    double fraction = 0;
};

struct ModulePv {
    double puissanceCreteW = 0;
    double vocV = 0;
    double iscA = 0;
    double vmpV = 0;
    double impA = 0;
    double betaVocPctParC = 0;
    double betaVmpPctParC = 0;
    std::optional<double> noctC;
    std::optional<double> fusibleMaxA;
    std::optional<double> gammaPmaxPctParC;
};

struct OnduleurPv {
    double puissanceAcNomW = 0;
    double tensionDcMaxV = 0;
    double mpptMinV = 0;
    double mpptMaxV = 0;
    double courantMpptMaxA = 0;
    double nombreMppt = 0;
    double puissanceDcMaxW = 0;
};

struct NomenclatureCablage {
    double longueurStringM = 0;
    double longueurPrincipalDcM = 0;
    double longueurAcM = 0;
    double chuteMaxDcPct = 0;
    double chuteMaxAcPct = 0;
    std::string materiau = "cuivre";  // "cuivre" ou "aluminium"
    double tensionAcV = 0;
    bool triphase = true;
    double facteurDeratage = 0;
    double longueurModuleM = 0;  // conservée et partagée, lue par aucun calcul
    double largeurModuleM = 0;
};

struct TemperaturesSaisies {
    double tMinC = 15;
    double tMaxC = 40;
};

struct SaisiePvChamp {
    SiteEtudePv site;
    PlanPanneaux plan;
    std::optional<RessourcePv> ressource;
    double kWcCible = 50;
    TemperaturesSaisies temperaturesSaisies;
    double hseMoyenneSaisie = 5.2;
    ModulePv module;
    OnduleurPv onduleur;
    std::vector<PostePerte> pertes;
    NomenclatureCablage nomenclature;
    std::optional<PartageEtude> partage;
};

// Prix unitaires par défaut, par monnaie : les quatre premières colonnes sont
// celles de l'installation autonome, les deux dernières les poids de choix du
// mini-réseau (par kWc, par kWh utile). Une seule table pour les trois
// modules : un changement de monnaie convertit partout les mêmes défauts.
enum class ClePrix { kwcInstalle, kwhBatterie, onduleurParKw, kwhEvite, selectionKwc, selectionKwhUtile };

struct PrixMonnaie {
    const char* monnaie;
    double kwcInstalle, kwhBatterie, onduleurParKw, kwhEvite, selectionKwc, selectionKwhUtile;
    double valeur(ClePrix cle) const;
};

// Ordre de la liste des monnaies.
inline constexpr std::array<std::string_view, 4> monnaies{"GNF", "USD", "EUR", "XOF"};

// nullptr pour une monnaie inconnue.
const PrixMonnaie* prixParMonnaie(std::string_view monnaie);

// Le défaut de la nouvelle monnaie quand la valeur est exactement le défaut
// de l'ancienne ; sinon la valeur telle quelle : un prix saisi n'est jamais
// converti par un taux que le programme ne connaît pas.
double convertirPrixDefaut(double valeur, ClePrix cle, std::string_view ancienne, std::string_view nouvelle);

// Colonnes « installation autonome » ; nullopt pour une monnaie inconnue.
std::optional<CoutsPvAutonome> prixPvAutonomeParMonnaie(const std::string& monnaie);

std::vector<PostePerte> pertesParDefaut();
SaisiePvAutonome saisiePvAutonomeParDefaut();
SaisiePvChamp saisiePvChampParDefaut();

// Lecture et écriture JSON, dans l'ordre des membres du document. La lecture
// contrôle les types (nombres, énumérations, 12 valeurs mensuelles) et lève
// JsonNonConforme avec le chemin du membre fautif sous `racine` ; l'appelant
// en fait l'erreur de son contexte (argument de la vue, fichier d'étude).
// Elle ne borne pas les nombres : la valeur saisie est gardée telle quelle.
SaisiePvAutonome saisiePvAutonomeDepuisJson(const nlohmann::json& j, const std::string& racine = "saisie");
SaisiePvChamp saisiePvChampDepuisJson(const nlohmann::json& j, const std::string& racine = "saisie");
nlohmann::ordered_json versJson(const SaisiePvAutonome& s);
nlohmann::ordered_json versJson(const SaisiePvChamp& s);
nlohmann::ordered_json versJson(const RessourcePv& r);

}  // namespace merivo::pv
