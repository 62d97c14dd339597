#pragma once
// La file des contributions : une action en attente par étude, gardée dans le
// coffre (enregistrement "contributions-en-attente") pour que rien ne se
// perde pendant que le poste est hors ligne ou le programme fermé.
//
// Forme enregistrée : le texte JSON compact d'un objet dont les clés sont les
// identifiants de partage des études, dans l'ordre d'arrivée, et les valeurs
//   {"action": "deposer", "demande": {module, format, fiche}}   ou
//   {"action": "retirer"}
// Une nouvelle demande pour une étude déjà en file remplace son entrée à la
// même place ; une étude nouvelle s'ajoute à la fin.
//
// La lecture est stricte sur la forme d'ensemble : un texte qui n'est pas un
// objet JSON est une file illisible, signalée, jamais prise pour une file vide
// que l'écriture suivante écraserait (elle peut tenir des fiches à livrer).
// À l'intérieur d'un objet lisible, une entrée sans objet (un dépôt sans
// demande) est écartée : elle n'a rien à livrer.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commun/resultat.h"

namespace merivo {

class ClientSocle;

struct ContributionEnAttente {
    enum class Action { deposer, retirer };
    Action action = Action::retirer;
    nlohmann::ordered_json demande;  // objet pour un dépôt, null pour un retrait
    // Identité de l'entrée pendant l'exécution : une tournée retire ce
    // qu'elle a livré seulement si l'entrée n'a pas été remplacée entre-temps.
    std::uint64_t identite = 0;
};

struct EntreeFile {
    std::string uid;
    ContributionEnAttente contribution;
};

using FileContributions = std::vector<EntreeFile>;

// Rien ou "" : la file vide. Un texte qui n'est pas un objet JSON : échec
// avec son motif.
Resultat<FileContributions> lireFileContributions(const std::optional<std::string>& texte);
// Texte JSON compact, membres dans l'ordre de la file.
std::string texteFileContributions(const FileContributions& file);

FileContributions avecContribution(FileContributions file, const std::string& uid, ContributionEnAttente contribution);

enum class ResultatEnvoi { fait, abandonner, garder, horsLigne };
const char* texteResultatEnvoi(ResultatEnvoi r);  // "fait", "abandonner", "garder", "hors_ligne"

// Envoie les entrées une à une, dans l'ordre ; retire d'une copie celles dont
// l'issue est « fait » ou « abandonner » ; s'arrête à la première « hors
// ligne » (elle et les suivantes restent). Rend la copie.
using EnvoiContribution = std::function<ResultatEnvoi(const EntreeFile& entree)>;
FileContributions viderFileContributions(const FileContributions& file, const EnvoiContribution& envoyer);

// Livraison d'une entrée au serveur de données : POST
// <base sans "/" finaux>/v1/contributions/<uid codé>, suivi de "/retrait" pour
// un retrait ; la clé d'accès va dans l'en-tête d'autorisation.
ResultatEnvoi envoyerContribution(const std::string& urlBase, const std::string& cleAcces, const EntreeFile& entree);

}  // namespace merivo
