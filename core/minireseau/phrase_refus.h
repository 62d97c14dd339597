#pragma once
// Le refus du moteur dit à l'utilisateur. Le moteur écrit ses refus pour le
// journal : en minuscules, sans point final, avec le nom de code des champs
// (« stockage.puissanceChargeMaxKw », « facteurParAnnee[0] ») et le point
// décimal des nombres. Sur l'écran, une notification ou un verdict d'étape
// est une phrase : majuscule, libellé du champ, virgule décimale, point final.
// Le message du moteur reste tel quel dans le journal et dans les erreurs
// techniques ; seul l'affichage passe par ici.
#include <string>
#include <string_view>

namespace merivo {

std::string phraseRefusMoteur(std::string_view message);

}  // namespace merivo
