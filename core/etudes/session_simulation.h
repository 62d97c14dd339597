#pragma once
// La simulation heure par heure de l'installation autonome, côté pont : une à
// la fois, annulable. Elle tourne sur un fil de travail ; une nouvelle
// demande, ou une annulation, rend la précédente caduque : celle-ci s'arrête à
// l'étape suivante et répond {annulee: true}.
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

#include "pv/documents.h"

namespace merivo {
// Déclaré seulement : cet en-tête entre dans les services du pont, qui n'ont
// pas à tirer tous les types de la ressource.
struct FichierRessource;
}  // namespace merivo

namespace merivo::pv {
struct ResultatSimulationPvAutonome;
}  // namespace merivo::pv

namespace merivo::pv {

// Empreinte des entrées d'une simulation : entrées dérivées du dimensionnement
// (ou null), sous-préfecture, calage demandé et point. Deux documents de même
// empreinte donnent la même simulation ; une simulation dont l'empreinte
// diffère de celle du document courant est périmée.
std::string empreinteSimulation(const SaisiePvAutonome& saisie);
// Vrai pour l'empreinte d'un document dont une sous-préfecture est choisie :
// sa simulation tourne sur les heures de la base intégrée, non sur celles
// qu'un serveur sert au point.
bool empreinteSurLaBase(std::string_view empreinte);

class SimulationsPvAutonome {
public:
    // Fournit le fichier de ressource complet du site d'un document ; lève une
    // erreur au message français quand il ne peut pas l'être.
    using Fournisseur = std::function<std::shared_ptr<const FichierRessource>(const SaisiePvAutonome&)>;

    // Branché par les études tenues : la capsule synthétisée d'une
    // sous-préfecture choisie, celle du serveur de données pour un point libre.
    void definirFournisseur(Fournisseur fournisseur);

    // {empreinte, resultat, tauxMensuel, capaciteNominaleKwh, profondeurDecharge,
    // lecture}, {empreinte, refus} ou {annulee: true}. Bloque le fil appelant.
    // `garde` reçoit le résultat lui-même (figures, rapport) ; `ressourceLue`
    // est appelé quand le fichier du site est là et que le calcul commence
    // (la page passe de « lecture des heures » à « simulation en cours »).
    nlohmann::ordered_json lancer(const SaisiePvAutonome& saisie,
                                  std::shared_ptr<const ResultatSimulationPvAutonome>* garde = nullptr,
                                  const std::function<void()>& ressourceLue = {});
    void annuler();
    bool enCours() const { return actives_.load() > 0; }

private:
    Fournisseur fournisseur() const;

    mutable std::mutex verrou_;
    Fournisseur fournisseur_;
    std::stop_source courante_;  // celle de la dernière demande
    std::atomic<int> actives_{0};
};

}  // namespace merivo::pv
