#pragma once
// Le calcul lancé par « Calculer » : lecture du fichier de ressource,
// assemblage de l'entrée, moteur, empreinte et durée. C'est le seul endroit où
// les refus du moteur sont rattrapés : ils deviennent un message lisible.
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "commun/pool_travail.h"

#include "minireseau/dimensionnement.h"

namespace merivo {

struct ResultatRange {
    ResultatDimensionnement resultat;
    std::string empreinte;  // SHA-256 du JSON canonique de la demande
    CibleMinireseau cible;
    GrilleMoteur grille;
    double dureeMs = 0;
};

struct IssueCalcul {
    std::optional<ResultatRange> range;
    std::optional<std::string> refus;  // message, virgules décimales
    bool annule = false;
};

// `demande` : {entrees, fichierRessource?}. Lève ce que lèvent la lecture,
// l'assemblage et le moteur.
ResultatRange dimensionnerEtude(const nlohmann::json& demande, const OptionsCalcul& options = {});

// Ne lève jamais.
IssueCalcul lancerCalcul(const nlohmann::json& demande, const OptionsCalcul& options = {});

nlohmann::ordered_json jsonIssue(const IssueCalcul& issue);

// Un calcul à la fois par étude, annulable. Les étapes de tous les calculs
// se partagent un même pool, créé au premier calcul : des études lancées
// ensemble ne multiplient pas les fils.
class GestionnaireCalculs {
public:
    nlohmann::ordered_json calculer(const std::string& etude, const nlohmann::json& demande);
    bool annuler(const std::string& etude);

private:
    PoolTravail& pool();

    std::mutex verrou_;
    std::map<std::string, std::stop_source> enCours_;
    std::unique_ptr<PoolTravail> pool_;
};

}  // namespace merivo
