#pragma once
// Les trois études que le cœur tient pour toute l'exécution (mini-réseau,
// installation PV autonome, champ PV) et le protocole par lequel la vue les
// voit et les modifie. La vue ne tient aucune étude : elle affiche des
// projections et envoie des intentions.
//
// ─── Commandes du pont ──────────────────────────────────────────────────────
//
// Mini-réseau (module "minireseau") :
//   parcours.etat        {}                         → projection
//   parcours.modifier    {chemin, valeur?}          → projection
//   parcours.intention   {nom, args?}               → projection
//   parcours.nouvelle    {}                         → projection
//   parcours.calculer    {}                         → projection (calcul.enCours vrai)
//   parcours.annuler     {}                         → projection
//   parcours.resultat    {}                         → ResultatRange complet + fraicheur, ou null
//   parcours.catalogue   {}                         → natures de poste, bibliothèque des
//                                                     facteurs d'émission, monnaies
//
// Modules PV ("pv-autonome", "pv-champ"), même forme, le module en argument :
//   pv.etat {module}, pv.modifier {module, chemin, valeur?},
//   pv.intention {module, nom, args?}, pv.nouvelle {module},
//   pv.calculer {module}   (pv-autonome : simulation heure par heure ;
//                           pv-champ : refusé, tout se calcule à chaque modification)
//   pv.annuler {module}, pv.resultat {module} (état de simulation complet, ou null)
//
// Suivi des modifications :
//   suivi.etat {} → {modules: {<id>: {modifie, chemin, compteurEcran}}}
//
// ─── Modifier : une intention par saisie ────────────────────────────────────
//
// `chemin` désigne un membre du document : « champ.pr », « grille.champ.min »,
// « charge.postes[2].energieJourKwh ». `valeur` est la nouvelle valeur JSON ;
// l'ABSENCE du membre `valeur` retire le membre (un champ facultatif effacé
// devient absent, ce qui n'est pas null). Le document modifié est relu par le
// lecteur des fichiers d'étude : une valeur du mauvais type, un chemin inconnu
// ou un membre que la vue n'écrit pas (texte, contenu et identifiants de la
// ressource, partage) sont refusés par ErreurEntree ARGUMENTS_INVALIDES, avec
// le chemin. Pour ajouter un élément à une liste, la vue envoie la liste
// entière (quelques Ko au plus). Des membres qui changent ensemble s'écrivent
// ensemble, par leur parent (« site » avec ses deux coordonnées) ou par une
// intention : chaque modification est un état de l'étude, que la résolution
// suit (un point à demi posé partirait au serveur).
//
// Chaque mise à jour applique ensuite la grille automatique puis l'identité de
// partage (`normaliser`).
//
// ─── Intentions nommées ─────────────────────────────────────────────────────
//
// Une règle d'écran qui ne se réduit pas à poser une valeur est une intention
// nommée, déclarée dans sa table avec la forme de ses arguments
// (etudes/intentions.h ; `intentionsMinireseau()` dans
// session_minireseau.cpp, `SessionPv::intentions()` dans session_pv.cpp) ;
// ajouter une règle, c'est ajouter une ligne à la table. Aujourd'hui :
//   mini-réseau : choisirMonnaie {monnaie}, changerDuree {annees},
//                 fixerConfidentialite {confidentielle}, choisirEtape {etape},
//                 choisirSousPrefecture {pcode} (renomme le site qui suivait
//                 la précédente), poserPoint {latitudeDeg, longitudeDeg},
//                 ajouterPoste {type}, retirerPoste {indice},
//                 ajouterGroupe {}, retirerGroupe {},
//                 choisirFacteurEmission {id}, saisirFacteurEmission {valeur}
//                 (efface la source tracée), modifierAxe {axe, min?, max?, pas?}
//                 (fige la grille si une borne change), modifierEconomie
//                 {membre, valeur} (crée le bloc `economie`)
//   pv-autonome : choisirMonnaie {monnaie}, fixerConfidentialite, choisirEtape,
//                 et le site ci-dessous
//   pv-champ    : fixerConfidentialite, choisirEtape, et le site :
//     choisirSousPrefecture {pcode}   point et ressource de la base, sans
//                                     réseau ; un nom vide ou qui reprenait la
//                                     sous-préfecture précédente prend son libellé
//     basculerCalage {calee}          climatologie calée ou brute de la
//                                     sous-préfecture (point libre : relue)
//     poserPoint {latitudeDeg, longitudeDeg}
//                                     le point de la sous-préfecture la garde ;
//                                     un autre point devient un point libre dont
//                                     la ressource se lit au serveur en tâche de
//                                     fond, reprise deux fois après un échec
//                                     (projection `site`, puis événement) ; le
//                                     point déjà posé ne change rien, sauf sur
//                                     une ressource gelée, qu'il relit
//
// ─── Projection du mini-réseau ──────────────────────────────────────────────
//
//   module, revision, generation, etapeActive,
//   etude        document sans texte ni contenu (versJson de l'étude), ordre du document
//   ressource    {route: "sous-prefecture"|"point"|null,
//                 texte: "absent"|"present"|"illisible", sertLeSite,
//                 enCours, erreur: {type, code?, message, status?}|null,
//                 mode: "cale"|"brut",
//                 statuts: {climatologie, calage, enregistrementType,
//                           enregistrementContraignant: "resolu"|"erreur"|null},
//                 contenu: {climatologie, calage: {saisons}|null,
//                           enregistrementType|enregistrementContraignant:
//                             {periode, heures}|null, corrections},
//                 ligne: {cle, cause?: {cle}|{texte}}|null}  (ligne d'état du fichier)
//   completude   {<étape>: "complet"|"partiel"|"vide"|"sansObjet"}
//   onglets      {<étape>: {<onglet>: état}}
//   champsVides  [{cle, etape, onglet, registre: "saisie"|"amont", message?}]
//   verdicts     {<étape>: {<verdict>: null | {faute}}}
//   porte        {peut, motifs: [{code, maillons, registre}]}
//   axes         {champ: [valeurs]|null, stockage: [valeurs]|null}  (null : axe refusé)
//   calcul       {enCours, numero, refus|null, derniereIssue: "pose"|"annule"|"refuse"|"abandonne"|null}
//   resultat     null | {fraicheur: "frais"|"perime"|"non_certifie", dureeMs,
//                        retenue: {champKwc, stockageKwh, lpspVecu}|null}
//   ecrans       ce que les écrans de saisie montrent de calculé :
//                charge {postes: [{origine}], totalKwhJour, bilan|null},
//                simulation {equilibreKwc, journeeKwh, configurations,
//                            bornesNonAtteintes, alertes},
//                couts {tailles|null, montants, lcoe: {valeur, texte}|null, refusLcoe}
//                rail {vuesResultats, avertissements}
//   aRapport
// Les textes sont des clés du catalogue (« parcours.… ») que la vue traduit.
//
// Projection d'un module PV : module, revision, generation, etapeActive,
// saisie (document), evaluation (valeurs en vigueur, conception ou
// dimensionnement, ou leur refus ; empreinteSimulation pour l'autonome),
// site {calee, enLecture (le point attend sa ressource), lecture (une
// lecture tourne, relecture comprise), erreur: {type, code?, message,
// status?, cause}|null, figee (ressource de l'étude rouverte, en vigueur sans
// lecture jusqu'à une action sur le site)}
// et pour l'autonome simulation {enCours, phase, present, refus, perimee,
// numero, lecture} : `phase` vaut "lecture" tant que la simulation en cours
// attend le fichier horaire du site, "simulation" ensuite, null au repos ;
// `lecture` est ce que l'étape montre (pv/lecture_simulation.h), `numero`
// croît à chaque simulation posée (les figures {type: "pv"} s'y rattachent
// dans le cache de la vue). L'état du rapport d'une étude PV, tenu à côté
// pour l'atelier (commandes rapport.* avec le module), n'y figure pas.
//
// ─── Événements ─────────────────────────────────────────────────────────────
//
//   etude.changement   projection complète, quand le cœur change une étude de
//                      lui-même (ressource résolue, calcul ou simulation fini).
//   suivi.changement   même forme que suivi.etat, à chaque empreinte ou
//                      compteur d'écran changé.
//
// ─── Révisions ──────────────────────────────────────────────────────────────
//
// `revision` croît à chaque changement de ce qu'une projection montre : la vue
// garde la projection de plus grande révision (une réponse et un événement
// peuvent se croiser). `generation` croît à chaque nouvelle étude ou
// ouverture. Un calcul emporte un instantané de l'étude ; son résultat ne se
// pose que si la génération est la même ET que l'entrée du moteur de l'étude
// actuelle a la même empreinte que celle du calcul (sinon derniereIssue vaut
// "abandonne") : un résultat n'atterrit jamais sur un autre état que celui qui
// l'a demandé. Une modification qui ne touche pas l'entrée du moteur (monnaie,
// économie, nom) le laisse atterrir.
#include <nlohmann/json.hpp>

#include "etudes/contexte.h"
#include "etudes/session_minireseau.h"
#include "etudes/session_pv.h"

namespace merivo {

class EtudesTenues {
public:
    explicit EtudesTenues(ContexteEtudes contexte);

    SessionMinireseau& minireseau() { return minireseau_; }
    SessionPvAutonome& pvAutonome() { return pvAutonome_; }
    SessionPvChamp& pvChamp() { return pvChamp_; }

    // {modules: {<id>: {modifie, chemin, compteurEcran}}}
    nlohmann::ordered_json etatSuivi() const;

    // Le nom de l'étude tenue par le module, sans blancs autour ("" sans nom,
    // ou quand le mini-réseau ne tient encore aucune étude).
    std::string nomEtudeCourante(ModuleEtude module);

private:
    ContexteEtudes contexte_;
    SessionMinireseau minireseau_;
    SessionPvAutonome pvAutonome_;
    SessionPvChamp pvChamp_;
};

nlohmann::ordered_json etatSuivi(const SuiviModifications& suivi);

// Le fichier de ressource complet d'un document PV pour sa simulation : la
// capsule synthétisée d'une sous-préfecture, ou pour un point libre celle que
// sert le serveur de données (route absente : refus en français).
std::shared_ptr<const FichierRessource> capsulePourSimulation(const pv::SaisiePvAutonome& saisie,
                                                              RouteServeur* route, CacheCapsules& capsules);

}  // namespace merivo
