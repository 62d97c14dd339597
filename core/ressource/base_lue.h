#pragma once
// Lecture minimale de la base de référence incorporée, limitée à ce dont la
// ressource a besoin (mailles, sous-préfectures, stations). Les accesseurs
// complets de la base vivent dans reference/ ; celle-ci pourra s'y appuyer
// quand ils seront disponibles.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace merivo::base_lue {

struct MailleHoraire {
    std::string cle;  // "9;-8"
    std::string fournisseur;
    std::string fichier;  // "horaire/9_-8.bin"
    std::string debut;    // "2001-01"
    std::string fin;      // "2025-12"
    std::int64_t heures = 0;
    std::string empreinte;  // SHA-256 attendu du contenu décompressé
};

struct Station {
    std::string libelle;
    std::string pays;
};

struct Temperatures {
    double froidC = 0;
    double chaudC = 0;
};

struct SousPrefecture {
    std::string pcode;
    std::string nom;
    double lat = 0;
    double lon = 0;
    std::vector<double> ghiBrut;
    std::vector<double> ghiCale;
    double residuGhiP80Pct = 0;
    double residuDniP80Pct = 0;
    std::vector<std::string> donneursGhi;
    std::vector<std::string> donneursDni;
    std::string maille;
    Temperatures temperatures;
};

struct Base {
    std::string versionCalage;
    std::string dateDonnees;
    std::map<std::string, Station, std::less<>> stations;
    std::map<std::string, MailleHoraire, std::less<>> mailles;
    std::vector<SousPrefecture> sousPrefectures;
    std::map<std::string, std::size_t, std::less<>> indexPcode;

    const SousPrefecture* trouverSousPrefecture(std::string_view pcode) const;
    const MailleHoraire* trouverMaille(std::string_view cle) const;
    // "base-sous-prefectures:<versionCalage>:<dateDonnees>"
    std::string editionBase() const;
};

// Analyse le texte JSON de la base ; lève une exception s'il est illisible.
Base lireBase(std::string_view texteJson);

// La base incorporée, analysée une fois au premier appel.
const Base& baseEmbarquee();

}  // namespace merivo::base_lue
