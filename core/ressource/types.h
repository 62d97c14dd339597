#pragma once
// Enregistrements de la ressource solaire : série horaire d'une maille,
// fichier de ressource « tavik-ressource-1 » lu ou à écrire, calage
// saisonnier, plan des modules et résultat de la transposition.
//
// Une série horaire de 25 ans pèse environ 3,5 Mo : elle n'existe qu'une fois
// en mémoire et circule par `SerieHorairePartagee` (pointeur partagé vers une
// série constante) entre le cache des mailles, les fichiers lus, la capsule
// et le moteur. Personne ne la modifie après sa construction.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commun/json.h"

namespace merivo {

// Séquence horaire : trois tableaux parallèles, indice = heure.
struct SerieHoraire {
    std::vector<std::int32_t> mois;    // mois UTC, 1 à 12
    std::vector<std::int32_t> heures;  // heure UTC, 0 à 23
    std::vector<double> ghi;           // éclairement global horizontal, W/m²

    std::size_t taille() const noexcept { return ghi.size(); }
    bool operator==(const SerieHoraire&) const = default;
};

using SerieHorairePartagee = std::shared_ptr<const SerieHoraire>;

// Bornes d'une période, textes AAAA-MM.
struct Periode {
    std::string debut;
    std::string fin;
    bool operator==(const Periode&) const = default;
};

// Enregistrement horaire d'un fichier : sa période et sa séquence partagée.
struct EnregistrementHoraire {
    Periode periode;
    SerieHorairePartagee sequence;

    bool operator==(const EnregistrementHoraire& autre) const {
        if (periode != autre.periode) return false;
        if (sequence == autre.sequence) return true;
        if (!sequence || !autre.sequence) return false;
        return *sequence == *autre.sequence;
    }
};

// Une saison de calage : le mois m prend le facteur 1 / (1 + biais).
// Les mois restent des nombres tels que lus : un mois 1,5 ou 13 venu d'un
// fichier doit pouvoir être refusé par la transposition avec sa valeur.
struct SaisonCalage {
    std::string nom;
    std::vector<double> mois;
    double biais = 0;
    bool operator==(const SaisonCalage&) const = default;
};

struct CalageSaisonnier {
    std::vector<SaisonCalage> saisons;
    bool operator==(const CalageSaisonnier&) const = default;
};

// Facteurs mensuels d'une correction ; une liste absente se lit vide.
struct CorrectionMensuelle {
    std::vector<double> facteurs;
    bool operator==(const CorrectionMensuelle&) const = default;
};

struct CorrectionsRessource {
    std::optional<CorrectionMensuelle> thermique;
    std::optional<CorrectionMensuelle> salissure;
    bool operator==(const CorrectionsRessource&) const = default;
};

// Températures de conception portées par le fichier, avec leur fenêtre
// (distinctes des températures d'une sous-préfecture de la base).
struct TemperaturesConceptionRessource {
    double froidC = 0;
    double chaudC = 0;
    Periode fenetre;
    bool operator==(const TemperaturesConceptionRessource&) const = default;
};

// Bloc `ressource` d'un fichier. Les nombres d'en-tête qui ne sont pas des
// nombres se lisent NaN : la transposition et le moteur les refusent.
struct RessourceFichier {
    std::vector<double> climatologieHep;        // 12 valeurs, kWh/m²/jour, brutes
    std::vector<double> climatologieSourceHep;  // 12 valeurs, de la série source
    // Absent : pas de membre ; `calageNul` : membre présent et nul, gardé tel
    // quel à la réécriture. Dans les deux cas, la ressource n'est pas calée.
    std::optional<CalageSaisonnier> calage;
    bool calageNul = false;
    EnregistrementHoraire enregistrementType;
    EnregistrementHoraire enregistrementContraignant;
    std::optional<ojson> selectionContraignante;  // porté sans être interprété
    std::optional<TemperaturesConceptionRessource> temperaturesConception;
    double hepAnnuelleReconstituee = 0;
    Periode domaineValidite;

    bool operator==(const RessourceFichier&) const = default;
};

// Le fichier de ressource lu : métadonnées gardées telles qu'écrites (ordre
// des membres et membres supplémentaires compris).
struct FichierRessource {
    ojson metadonnees = ojson::object();
    RessourceFichier ressource;
    CorrectionsRessource corrections;

    bool operator==(const FichierRessource&) const = default;
};

// Plan des modules de la copie du mini-réseau ; l'inclinaison est passée à
// part, elle appartient au champ PV.
struct PlanPoa {
    double latitudeDeg = 0;
    double orientationDeg = 0;  // 0 = face à l'équateur
    double fractionDiffuse = 0;
    double albedo = 0;
};

// Plan de la copie des deux modules PV : diffus et albédo facultatifs
// (0,35 et 0,2 par défaut).
struct PlanPoaPv {
    double latitudeDeg = 0;
    double inclinaisonDeg = 0;
    double orientationDeg = 0;
    std::optional<double> fractionDiffuse;
    std::optional<double> albedo;
};

// Série transposée d'un enregistrement : les mois et heures restent ceux de
// la série source, partagée et non copiée.
struct SerieSite {
    std::vector<double> ghiSite;  // W/m²
    SerieHorairePartagee source;

    const std::vector<std::int32_t>& mois() const { return source->mois; }
    const std::vector<std::int32_t>& heures() const { return source->heures; }
};

struct TranspositionRessource {
    std::vector<double> climatologieCaleeHep;  // 12 valeurs
    std::vector<double> facteursParMois;       // 12 rapports calée / source
    SerieSite type;
    SerieSite contraignant;
};

// Capsule rendue à la vue, qu'elle vienne de la base ou du serveur de
// données : une poignée et un résumé. Le texte reste dans le cœur ; la vue
// le désigne par la poignée.
struct CapsuleServie {
    std::string poignee;
    nlohmann::json resume;
};

}  // namespace merivo
