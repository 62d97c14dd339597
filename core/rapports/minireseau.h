#pragma once
// Le rapport de préfaisabilité d'un mini-réseau : dix-sept sections écrites
// depuis l'étude et son résultat, et les figures qu'elles montrent. Une
// section commence par son titre de niveau 1 (sauf le bloc de titre) ;
// chaque texte d'étude ou de donnée qu'elle insère passe par
// echapperTypst.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "etudes/etude_minireseau.h"
#include "rapports/rapport.h"

namespace merivo::rapports {

inline constexpr const char* texteSansConfiguration = "Aucune configuration de la grille ne tient la cible.";

// Ce que lisent les sections : l'étude, le calcul fini et ses parties.
struct ContexteRapport {
    const EtudeMinireseau& surface;
    const ResultatRange& range;
    const ResultatDimensionnement& r;
    const GrilleMoteur& grille;
    double cibleLpsp;                   // la cible du calcul, jamais celle, peut-être changée, de l'étude
    const ConfigurationRetenue* ret;    // nul quand aucune configuration ne tient la cible
};

ContexteRapport contexteRapport(const EtudeMinireseau& surface, const ResultatRange& range);

using GabaritSection = std::function<std::string(const ContexteRapport&)>;
// Les dix-sept gabarits, par clé de section.
const std::map<std::string, GabaritSection, std::less<>>& gabaritsSections();

std::string typstSection(std::string_view cle, const EtudeMinireseau& surface, const ResultatRange& range);

// Les fichiers de figures du rapport, recalculés pour chaque assemblage.
std::vector<FigureRapport> figuresRapport(const EtudeMinireseau& surface, const ResultatRange& range);

// Sans étude ou sans résultat, les sections « auto » disparaissent et aucune
// figure n'est produite ; les blocs figés et libres restent.
RapportTypst genererRapportTypst(const std::vector<BriqueRapport>& briques, const EtudeMinireseau* surface,
                                 const ResultatRange* range, const MiseEnPageRapport& miseEnPage = miseEnPageParDefaut);

// L'état de l'irradiation que le rapport imprime : « calée » seulement quand
// le calcul a recalé la climatologie (il rend alors ses facteurs par saison),
// « brute » sinon, le mot que l'étape Site et la section du site emploient.
std::string etatIrradiation(const ResultatDimensionnement& r);

// Les briques telles que la liste de l'atelier les montre avec le résultat
// du rapport : la section de la ressource, sous son titre par défaut, y suit
// la règle de son titre imprimé (« Ressource brute » pour une étude non
// recalée). Un titre que l'utilisateur a renommé reste le sien.
std::vector<BriqueRapport> briquesListees(std::vector<BriqueRapport> briques, const ResultatRange& range);

// Gabarits des sections, par partie du rapport (sections_*.cpp).
std::string sectionTitre(const ContexteRapport& c);
std::string sectionSynthese(const ContexteRapport& c);
std::string sectionHypotheses(const ContexteRapport& c);
std::string sectionSite(const ContexteRapport& c);
std::string sectionRessource(const ContexteRapport& c);
std::string sectionCharge(const ContexteRapport& c);
std::string sectionBalayage(const ContexteRapport& c);
std::string sectionMensuel(const ContexteRapport& c);
std::string sectionDefaillances(const ContexteRapport& c);
std::string sectionBatterie(const ContexteRapport& c);
std::string sectionGroupe(const ContexteRapport& c);
std::string sectionArbitrage(const ContexteRapport& c);
std::string sectionEconomie(const ContexteRapport& c);
std::string sectionAvertissements(const ContexteRapport& c);
std::string sectionDonnees(const ContexteRapport& c);
std::string sectionCadre(const ContexteRapport& c);
std::string sectionFiche(const ContexteRapport& c);

}  // namespace merivo::rapports
