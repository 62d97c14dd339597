#pragma once
// Outils des briques des deux rapports PV (non publics) : la page de garde,
// la phrase d'origine de l'ensoleillement, les mois.
#include <string>
#include <string_view>
#include <vector>

#include "rapports/pv.h"

namespace merivo::rapports::detail {

// Une brique : son identifiant, son titre, sa fonction. Une fonction qui rend
// un texte vide retire la brique du rapport.
template <class Entree>
struct GabaritBriquePv {
    const char* id;
    const char* titre;
    std::string (*ecrire)(const Entree&);
};

template <class Entree, std::size_t N>
std::vector<BriquePv> ecrireBriques(const GabaritBriquePv<Entree> (&gabarits)[N], const Entree& e) {
    std::vector<BriquePv> b;
    for (const auto& g : gabarits) {
        auto contenu = g.ecrire(e);
        if (!contenu.empty()) b.push_back({g.id, g.titre, std::move(contenu)});
    }
    return b;
}

std::string joindrePv(const std::vector<std::string>& lignes, std::string_view sep = "\n");
std::string nomMoisPv(int m);

// Page de garde des deux rapports : titre, sous-titre, filet, lignes propres
// au rapport, date, origine des données en pied.
std::string couverturePv(std::string_view titre, std::string_view sousTitre, const std::vector<std::string>& lignesSite,
                         std::string_view date, std::string_view origine);
std::string origineSousPrefecture(const SousPrefectureRapport& sp, bool calees);

}  // namespace merivo::rapports::detail
