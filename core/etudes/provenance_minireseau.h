#pragma once
// Onglet « Provenance » de l'inspecteur de ressource d'une étude de
// mini-réseau : d'où vient chaque pièce du fichier que lit le calcul. Le cœur
// écrit toutes les lignes, en français et nombres formatés ; la vue ne fait
// que les dessiner, dans l'ordre reçu.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "etudes/etude_minireseau.h"
#include "reference/base.h"

namespace merivo {

// État du fichier de ressource tel que la carte de ressource le montre : la
// ligne d'état de l'onglet le suit, pour que les deux ne se contredisent pas.
enum class EtatEmission { emission, emise, echec };

struct EntreeProvenance {
    const EtudeMinireseau* etude = nullptr;
    bool pointPose = false;
    const SousPrefecture* sousPrefecture = nullptr;  // route de la base ; nul : point libre
    EtatEmission etat = EtatEmission::emission;
    std::string causeEchec;  // texte de la cause, déjà traduit
    std::string mode = "brut";
    const FichierRessource* fichier = nullptr;  // nul : rien de lisible ne sert le site
    // Route du point : la résolution du verdict (localité, cellule) et la
    // couverture de l'étude ; nulles sur la route de la base.
    nlohmann::json resolution;
    nlohmann::json couverture;
    // Champs vides de l'étape « ressource » : onglet et clé de leur message
    // (déjà choisie selon l'état de la ressource).
    struct Vide {
        std::string onglet, message;
    };
    std::vector<Vide> vides;
    // Message de manque de chacun des deux enregistrements.
    std::string manqueEnregistrement;
};

// {vide: {titre, detail}} sans point posé ; sinon {sections: [{cle, titre,
// aide|null, large, blocs, messages}]}. Les blocs sont
//   {type: "texte", texte, discret}
//   {type: "tableau", lignes: [{libelle, valeur, source|null}]}
//   {type: "mois", intitule, unite, mois: [{lettre, valeur}]}
//   {type: "saisons", saisons: [{libelle, mois, biais}]}
//   {type: "intertitre", texte, detail|null}
nlohmann::ordered_json provenanceMinireseau(const EntreeProvenance& entree);

}  // namespace merivo
