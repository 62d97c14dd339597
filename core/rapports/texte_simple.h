#pragma once
// Le texte d'une brique en mode simple, tel que Typst doit le lire.
//
// Le mode simple garde le balisage léger de Typst, que l'atelier annonce :
// « = Titre » et « == Sous-titre », « - élément » et « + élément » de liste,
// « / Terme : sens », « *gras* » et « _italique_ » (une paire sur une même
// ligne), `code` entre accents graves, guillemets et apostrophes typographiques,
// « -- » et « --- » pour les tirets, « ... » pour les points de suspension.
// Code, mathématiques et renvois ne doivent jamais se déclencher : « # »,
// « $ », « @ » et « \ » reçoivent toujours une barre oblique inverse.
//
// Le reste s'imprime tel quel, sauf ce qui arrêterait l'export du rapport ou
// ferait disparaître ou changer le texte tapé ; ces signes-là reçoivent aussi
// une barre oblique inverse (Typst imprime alors le signe lui-même) :
// - une étoile, un « _ » ou un accent grave sans partenaire sur la ligne
//   (« prix 5 * 3 » : Typst ouvrirait un gras jamais refermé et refuserait
//   de compiler) ; deux paires qui se croisent gardent la première fermée ;
// - « < » collé à ce qui suit (« <x> » serait une étiquette, invisible ;
//   « <3 » une étiquette jamais fermée) — « 5 < 6 > 4 » reste tel quel ;
// - les crochets (« ] » seul arrête la compilation) ;
// - « // », « /* » et « */ » (commentaires : la fin de la ligne disparaîtrait) ;
// - « ~ » et « -? » (espace insécable, césure invisible) ;
// - « / » qui ouvre un terme sans « : » pour le finir.
// Les sauts de ligne restent ceux de Typst : une ligne vide sépare les
// paragraphes.
#include <string>
#include <string_view>

namespace merivo::rapports {

std::string echapperTexteSimple(std::string_view texte);

}  // namespace merivo::rapports
