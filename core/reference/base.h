#pragma once
// Base de référence des sous-préfectures : calage, stations donneuses, mailles
// horaires et 340 sous-préfectures. Données en lecture seule, incorporées au
// programme et lues une seule fois.
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace merivo {

struct StationCalage {
    std::string libelle;  // nom du lieu en français, accents gardés
    std::string pays;
};

struct MailleHoraire {
    std::string fournisseur;
    std::string fichier;  // "horaire/<lat>_<lon>.bin"
    std::string debut;    // "YYYY-MM"
    std::string fin;
    long heures = 0;
    std::optional<std::string> orlenne;  // absent pour les fournisseurs "gin_sp_…"
    std::string empreinte;               // SHA-256 du fichier décompressé, hexadécimal minuscule
};

struct TemperaturesConception {
    double froidC = 0;
    double chaudC = 0;
};

struct SousPrefecture {
    std::string pcode;
    std::string nom;
    std::string prefecture;
    std::string region;
    double lat = 0;
    double lon = 0;
    // Moyennes journalières mensuelles en kWh/m²/j, janvier d'abord.
    std::array<double, 12> ghiBrut{};
    std::array<double, 12> ghiCale{};
    std::array<double, 12> dniCale{};
    double fractionDiffuse = 0;
    double residuGhiP80Pct = 0;
    double residuDniP80Pct = 0;
    std::string confianceGhi;  // "haute_confiance" ou "incertitude_elevee"
    std::string confianceDni;
    std::vector<std::string> donneursGhi;  // le premier est l'ancre du calage
    std::vector<std::string> donneursDni;
    double ghiP50An = 0;
    double ghiP90An = 0;
    double ghiMinAn = 0;
    double ghiMaxAn = 0;
    std::string maille;  // "<lat>;<lon>" du coin sud-ouest
    TemperaturesConception temperatures;
};

struct BaseSousPrefectures {
    std::string versionCalage;
    std::string dateDonnees;
    std::string licence;
    std::string limites;
    std::string source;
    std::string sourceHoraire;
    std::map<std::string, StationCalage, std::less<>> stations;
    std::map<std::string, MailleHoraire, std::less<>> mailles;
    std::vector<SousPrefecture> sousPrefectures;  // par pcode croissant
};

// Lit le texte JSON d'une base (forme de stockage) ; lève une ErreurSimple si un
// champ manque ou n'a pas le bon type. Sert au chargement et aux tests.
BaseSousPrefectures lireBaseSousPrefectures(std::string_view texte);

// La base incorporée, lue au premier appel et gardée pour toute l'exécution.
const BaseSousPrefectures& baseSousPrefectures();

// Index par pcode, construit une fois sur la base incorporée.
const std::unordered_map<std::string_view, const SousPrefecture*>& sousPrefecturesParPcode();

// Enregistrement dont le pcode est exactement ce texte (casse comprise), sinon nul.
const SousPrefecture* trouverSousPrefecture(std::string_view pcode);

// Lectures par clé des stations et des mailles ; chaque appelant dit ce qu'une
// absence signifie pour lui.
const StationCalage* trouverStation(std::string_view id);
const MailleHoraire* trouverMaille(std::string_view cle);

// Jours de chaque mois d'une année de 365 jours : les seuls poids qui passent de
// valeurs mensuelles journalières à une valeur annuelle dans tout le programme.
inline constexpr std::array<int, 12> joursParMois{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Moyenne annuelle de valeurs mensuelles journalières, pondérée par les jours de
// chaque mois (30 jours au-delà du douzième), divisée par 365.
double moyenneAnnuelle(std::span<const double> valeurs);

}  // namespace merivo
