#pragma once
// Conversions JSON de l'entrée et du résultat du moteur, pour le pont : les
// noms des membres sont ceux des enregistrements.
#include <nlohmann/json.hpp>

#include <string>

#include "minireseau/dimensionnement.h"

namespace merivo {

// Lit une entrée ; un nombre nul se lit NaN pour que le validateur concerné le
// refuse avec son propre message. Une forme illisible lève ErreurSimple.
// Avec `fichier`, la ressource et les corrections viennent du fichier de
// ressource lu, comme pour un calcul lancé depuis l'étude.
EntreesMoteur entreesDepuisJson(const nlohmann::json& entrees, const FichierRessource* fichier = nullptr);

nlohmann::ordered_json versJson(const OptimumGrille& o);
nlohmann::ordered_json versJson(const Releve& r);
nlohmann::ordered_json versJson(const ResultatDimensionnement& r);
nlohmann::ordered_json versJson(const CibleMinireseau& c);
nlohmann::ordered_json versJson(const GrilleMoteur& g);

}  // namespace merivo
