#pragma once
// L'atelier de rapport : le service qu'atteignent les commandes « rapport.* ».
// L'état du rapport est tenu avec l'étude du module édité : celui du
// mini-réseau part avec l'étude dans son fichier ; ceux des deux études PV
// sont rebâtis depuis l'étude à chaque ouverture de l'atelier et ne sont
// jamais enregistrés. La vue montre la liste des sections, envoie une édition
// à la fois et demande aperçus et export.
//
// Projection rendue : {briques, miseEnPage, images: [{nom}], nomEtude,
// avecResultat, preambuleGenere}. Les octets des images restent dans le cœur.
//
// Le rapport du mini-réseau ne lit le résultat que s'il est frais pour
// l'étude actuelle : sinon les sections « auto » disparaissent et aucune
// figure n'est produite. Les rapports PV n'ont que des briques figées.
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commun/dialogues.h"
#include "commun/journal.h"
#include "etudes/etudes.h"
#include "rapports/compilation.h"
#include "rapports/images.h"
#include "rapports/operations.h"

namespace merivo::rapports {

// Le module dont l'atelier édite le rapport.
enum class ModuleRapport { minireseau, pvAutonome, pvChamp };

// Une édition de l'état du rapport, telle que la vue l'envoie : `nom` dit
// laquelle, les autres membres ne servent qu'à certaines.
struct OperationRapport {
    std::string nom;  // basculer, deplacer, reordonner, deposer, renommer, figer, editerSection,
                      // regenerer, ajouterBloc, supprimer, miseEnPage, passerAvance
    std::optional<std::string> id, cible, titre, contenu, mode;
    int pas = 0;
    std::vector<std::string> ids;
    std::optional<std::string> apres;
    ChangementsMiseEnPage miseEnPage;
};

class AtelierRapport {
public:
    // `dialogues` est posé par la plateforme après la construction : lu à
    // chaque demande.
    AtelierRapport(EtudesTenues& etudes, CompilateurRapports& compilateur, Journal& journal,
                   const std::shared_ptr<Dialogues>& dialogues)
        : etudes_(etudes), compilateur_(compilateur), journal_(journal), dialogues_(dialogues) {}

    // Mini-réseau : l'état initial (sans le garder : ouvrir l'atelier ne
    // marque pas l'étude modifiée), ou le gardé rangé sous les sections
    // actuelles. PV : le rapport neuf de l'étude telle qu'elle est.
    nlohmann::ordered_json ouvrir(ModuleRapport module);
    nlohmann::ordered_json etat(ModuleRapport module);
    // La projection, avec `nouvelle` (id du bloc ajouté) pour ajouterBloc.
    nlohmann::ordered_json operation(ModuleRapport module, const OperationRapport& op);
    // {typ} : texte actuel d'une section générée (null sans résultat frais).
    nlohmann::ordered_json section(ModuleRapport module, const std::string& cle);
    // {pages: [{id, empreinte}…]} | {erreur} | {remplacee: true} ; pages
    // tramées à `largeurPx` pixels de large.
    nlohmann::ordered_json apercu(ModuleRapport module, int largeurPx);
    // {chemin} | {annule: true} ; un échec est noté au journal puis remonte.
    nlohmann::ordered_json exporter(ModuleRapport module);
    // Projection + nouvelle | {annule: true} ; un échec est noté au journal
    // puis remonte.
    nlohmann::ordered_json insererImage(ModuleRapport module, const std::optional<std::string>& apres);

private:
    EtudesTenues& etudes_;
    CompilateurRapports& compilateur_;
    Journal& journal_;
    const std::shared_ptr<Dialogues>& dialogues_;
};

}  // namespace merivo::rapports
