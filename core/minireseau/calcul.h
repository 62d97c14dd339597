#pragma once
// Ce qu'un calcul de mini-réseau rend à l'étude qui l'a demandé : le résultat
// avec l'empreinte de l'entrée qui l'a produit, la cible et la grille
// utilisées, sa durée ; ou son refus lisible, ou son annulation.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "minireseau/dimensionnement.h"

namespace merivo {

struct ResultatRange {
    ResultatDimensionnement resultat;
    std::string empreinte;  // empreinte de l'entrée du moteur utilisée
    CibleMinireseau cible;
    GrilleMoteur grille;
    double dureeMs = 0;
};

struct IssueCalcul {
    std::optional<ResultatRange> range;
    std::optional<std::string> refus;  // message, virgules décimales
    bool annule = false;
};

nlohmann::ordered_json versJson(const ResultatRange& range);
nlohmann::ordered_json versJson(const IssueCalcul& issue);

}  // namespace merivo
