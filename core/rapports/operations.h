#pragma once
// Les éditions de l'atelier sur un état de rapport : chacune rend un état
// neuf (ou l'état tel quel quand elle ne s'applique pas), jamais ne modifie
// son argument. La vue les demande par nom (commande « rapport.operation »).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rapports/rapport.h"

namespace merivo::rapports {

// Identifiant de sélection de l'entrée « Mise en page » : jamais celui d'une brique.
inline constexpr std::string_view idMiseEnPage = "__mise-en-page__";

EtatRapport basculerBrique(const EtatRapport& etat, std::string_view id);
// pas : -1 (monter) ou +1 (descendre).
EtatRapport deplacerBrique(const EtatRapport& etat, std::string_view id, int pas);
// `ids` : une permutation des identifiants ; sinon l'état reste tel quel.
EtatRapport reordonnerBriques(const EtatRapport& etat, const std::vector<std::string>& ids);
// Glisser-déposer : la brique `id` passe juste avant `cible`.
EtatRapport deposerBrique(const EtatRapport& etat, std::string_view id, std::string_view cible);
EtatRapport renommerBrique(const EtatRapport& etat, std::string_view id, const std::string& titre);
EtatRapport figerBrique(const EtatRapport& etat, std::string_view id, const std::string& contenu,
                        const std::string& mode);
EtatRapport regenererBrique(const EtatRapport& etat, std::string_view id);
std::vector<BriqueRapport> insererBriqueApres(const EtatRapport& etat, BriqueRapport brique,
                                              const std::optional<std::string>& apres);
std::string prochainIdLibre(const EtatRapport& etat);
EtatRapport ajouterBlocLibre(const EtatRapport& etat, const std::string& titre, const std::optional<std::string>& apres);
std::string nomImageSuivant(const EtatRapport& etat, std::string_view extension);
EtatRapport insererImage(const EtatRapport& etat, const std::string& nom, std::string base64,
                         const std::optional<std::string>& apres);
EtatRapport supprimerBlocLibre(const EtatRapport& etat, std::string_view id);

// Champs de mise en page à remplacer ; une marge ou une taille nulle,
// négative ou effacée reprend sa valeur par défaut.
struct ChangementsMiseEnPage {
    std::optional<std::string> format;
    std::optional<std::optional<double>> margeCm, taillePt;  // nullopt intérieur : effacée
    std::optional<std::string> entete, pied;
    std::optional<std::optional<std::string>> preambuleTypst;
};
EtatRapport modifierMiseEnPage(const EtatRapport& etat, const ChangementsMiseEnPage& changements);

// Nom de fichier simple (lettres ASCII, chiffres, « . », « _ », « - », ni
// vide, ni « . » ni « .. ») : le seul qu'une image ou une figure puisse porter,
// puisqu'il devient un chemin à côté de la source.
bool estNomFichierSimple(std::string_view nom);

}  // namespace merivo::rapports
