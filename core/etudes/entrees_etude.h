#pragma once
// De l'étude à l'entrée du moteur : assemblage, empreinte de l'entrée,
// fraîcheur d'un résultat, et le calcul lancé par « Calculer ». C'est le seul
// endroit où les refus du moteur sont rattrapés : ils deviennent un message
// lisible.
#include <optional>
#include <stop_token>
#include <string>

#include "commun/pool_travail.h"
#include "etudes/etude_minireseau.h"
#include "minireseau/calcul.h"

namespace merivo {

struct EntreesAssemblees {
    SiteEtude identite;
    EntreesMoteur entrees;
};

// Lève « plan actif sans site pose : etude incomplete, non assemblable » et
// « groupe present sans puissance posee : etude incomplete, non assemblable »,
// et le refus d'un axe démesuré.
GroupeEntrees groupeEntrees(const GroupeMinireseau& groupe);
PlanPoa planEntrees(const PlanCapteursMinireseau& plan, const SiteEtude& site);
EntreesAssemblees assemblerEntrees(const EtudeMinireseau& etude, const FichierRessource& fichier);

// Empreinte d'une entrée du moteur : SHA-256 de son JSON canonique, où le bloc
// de ressource est représenté par sa propre empreinte (`empreinteRessource`),
// calculée une fois par texte. Deux entrées qui diffèrent par un seul membre,
// même ignoré du moteur, ont deux empreintes différentes.
std::string empreinteEntrees(const EntreesMoteur& entrees, const std::string& empreinteRessource);

// Empreinte de l'entrée que l'étude donnerait maintenant, ou rien quand elle
// n'a pas de texte de ressource lisible qui serve son site, ou ne s'assemble
// pas.
std::optional<std::string> empreinteFichierEtude(const EtudeMinireseau& etude);

enum class FraicheurResultat { frais, perime, nonCertifie };
const char* texteFraicheur(FraicheurResultat f);  // "frais", "perime", "non_certifie"
FraicheurResultat fraicheurResultat(const std::string& empreinte, const EtudeMinireseau& etude);

// Lit le fichier de l'étude, assemble, dimensionne ; lève ce que lèvent
// l'assemblage et le moteur (CalculAnnule quand `arret` est demandé). Sans
// pool, le moteur s'en donne un le temps de l'appel ; sans tampons, il
// alloue ses séries.
ResultatRange dimensionnerEtude(const EtudeMinireseau& etude, std::stop_token arret = {}, PoolTravail* pool = nullptr,
                                TamponsCalcul* tampons = nullptr);
// Ne lève jamais : le résultat, son refus (virgules décimales) ou son
// annulation.
IssueCalcul lancerCalcul(const EtudeMinireseau& etude, std::stop_token arret = {}, PoolTravail* pool = nullptr,
                         TamponsCalcul* tampons = nullptr);

}  // namespace merivo
