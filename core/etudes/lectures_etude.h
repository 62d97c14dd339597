#pragma once
// Ce que les écrans de l'étude et les lectures de son résultat tirent tous
// deux de l'étude du mini-réseau : le groupe et l'économie tels que le moteur
// les lit, la couverture de calage, le contexte des avertissements, et les
// vues de résultats que le rail offre. Ici, sous les lectures de résultats,
// pour que celles-ci s'appuient sur les études sans que les études ne
// remontent vers elles.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "etudes/etude_minireseau.h"
#include "minireseau/analyse.h"
#include "minireseau/calcul.h"
#include "minireseau/economie.h"

namespace merivo {

// Le groupe de l'étude tel que le carburant et l'économie le lisent.
std::optional<GroupeEtude> groupeEtude(const EtudeMinireseau& etude);
DonneesEconomie donneesEconomie(const EtudeMinireseau& etude);
// Couvert et résidus de la couverture de calage du site, si elle existe.
std::optional<CouvertureResidus> couvertureResidus(const EtudeMinireseau& etude);
ContexteAvertissements contexteAvertissements(const EtudeMinireseau& etude);

namespace resultats {

// Les huit vues dans l'ordre du rail, avec la clé de leur libellé.
struct VueRail {
    std::string_view vue, cle;
};
const std::vector<VueRail>& vuesResultats();
// Les vues que le rail offre : la batterie quand le relevé a un stockage (ou
// sans relevé), le groupe quand il a un groupe (ou, sans relevé, quand l'étude
// en a un), les autres toujours.
std::vector<std::string> vuesOffertes(const ResultatRange* range, const EtudeMinireseau& etude);

}  // namespace resultats

}  // namespace merivo
