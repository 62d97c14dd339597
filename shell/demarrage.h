#pragma once
// Démarrage du programme : services natifs dans leur ordre fixe, contexte de
// l'application construit sur un fil dédié, puis fenêtre et boucle
// d'événements (ces deux dernières appartiennent à la plateforme).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commandes/services.h"
#include "commandes/table.h"
#include "derivation_cle.h"
#include "donnees/table_embarquee.h"

namespace merivo {

// Un service natif enregistré au démarrage. L'interface n'y accède que par
// les commandes du pont, que la table d'autorisation filtre.
struct ServiceNatif {
    std::string nom;
};

// Les sept services, dans l'ordre où ils sont enregistrés puis installés.
class ConstructeurApplication {
public:
    void enregistrer(ServiceNatif service) { services_.push_back(std::move(service)); }
    const std::vector<ServiceNatif>& services() const { return services_; }
    // Le coffre reçoit la dérivation de clé du programme comme seul réglage.
    std::function<std::variant<CleCoffre, ErreurDerivation>(std::string_view)> derivationCoffre;

private:
    std::vector<ServiceNatif> services_;
};

ConstructeurApplication constructeurParDefaut();

struct ConfigurationFenetre {
    std::string etiquette = "main";
    std::string pageDepart = "index.html";
    std::string titre;
    int largeur = 1280;
    int hauteur = 800;
    int largeurMin = 1024;
    int hauteurMin = 700;
};

struct DescripteurActifs {
    const TableEmbarquee* table = nullptr;
};

// Le contexte de l'application : identité, fenêtre, liste d'autorisation et
// fournisseur d'actifs. Construit une fois, lu seul ensuite.
struct ContexteApplication {
    std::string nomProduit;
    std::string version;
    std::string identifiant;
    ConfigurationFenetre fenetre;
    std::string executableAnnexe = "binaries/typst";
    // Icône par défaut de la fenêtre : 32 × 32 pixels RGBA.
    std::array<std::uint8_t, 32 * 32 * 4> icone{};
    DescripteurActifs actifs;
};

// Nom imposé par le contrat du démarrage, d'où l'anglais.
ContexteApplication generated_context(DescripteurActifs descripteur);

// Construit le contexte sur un fil nommé, de pile 8 Mio, et l'attend.
// Échec de création du fil : message sur la sortie d'erreur et arrêt ; échec
// dans le fil : une ligne fixe et code de sortie 101.
ContexteApplication creerContexteSurFil(DescripteurActifs descripteur);

inline constexpr std::size_t taillePileContexte = 8u * 1024u * 1024u;

}  // namespace merivo
