#pragma once
// Libellés des lieux de la base et recherche des sous-préfectures. Opérations
// pures ; seules deux tables (noms en double, index de recherche) sont bâties
// une fois sur la base incorporée.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "reference/base.h"

namespace merivo {

struct EntreeRecherche {
    const SousPrefecture* sp;
    std::string nom;   // normaliserRecherche(nom)
    std::string lieu;  // normaliserRecherche(préfecture + " " + région)
};

// Noms portés par plus d'une sous-préfecture de la base.
const std::set<std::string, std::less<>>& nomsEnDouble();

// Une entrée par sous-préfecture, dans l'ordre de la base.
const std::vector<EntreeRecherche>& indexRecherche();

// Décomposition canonique, retrait des diacritiques, minuscules, toute suite de
// caractères hors a-z et 0-9 remplacée par une espace, blancs de bord retirés
// (lettresLatines, commun/utf8.h) : « Kǒba » ou « Ḱoba » trouvent Koba.
std::string normaliserRecherche(std::string_view texte);

// Sous-préfectures dont le nom ou le lieu répond à la requête, de la plus
// pertinente à la moins pertinente, au plus n.
std::vector<const SousPrefecture*> rechercherSousPrefectures(std::string_view requete, std::size_t n = 8);

std::string libelleSousPrefecture(const SousPrefecture& sp);
std::string libelleStation(std::string_view id);
std::string humaniserCle(std::string_view cle);
std::string libelleSaison(std::string_view cle);
std::string libelleAncre(std::string_view code);
std::string libelleCellule(double lat, double lon);
std::optional<std::string> dateDepuisEdition(std::string_view id);
std::string libelleEdition(std::string_view id);

}  // namespace merivo
