#pragma once
// Briques d'écriture des sections : tableaux, figures et nombres tels que les
// rapports les impriment. Les textes de cellule sont insérés tels quels :
// l'appelant passe lui-même les textes d'étude ou de donnée par
// echapperTypst (echappement.h).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resultats/vues.h"

namespace merivo::rapports {

// [a], [b], [c],
std::string ligneTableTypst(const std::vector<std::string>& cellules);
// Ligne de groupe sur n colonnes, texte échappé et en gras.
std::string celluleGroupeTypst(std::string_view texte, int colonnes);
// #table(columns, align, [en-tête], lignes) ; enveloppé dans
// #text(size: <taille>pt)[…] quand une taille est donnée.
std::string tableTypst(std::string_view colonnes, std::string_view alignement,
                       const std::optional<std::vector<std::string>>& entete, const std::vector<std::string>& lignes,
                       std::optional<double> taillePt = std::nullopt);
// #figure(image("<fichier>", width: <largeur>%), caption: [<legende>], …)
std::string figureTypst(std::string_view fichier, int largeurPct, std::string_view legende);

// --- Nombres propres au rapport -------------------------------------------------
// (le coût de l'énergie : formaterCoutKwh, le même que les vues de résultats)

// « 12,3 % » : la fraction en pour cent, une décimale sauf mention, une
// espace insécable avant « % ».
std::string pourcentRapport(double fraction, int decimales = 1);
// Un taux de défaillance : deux décimales au-dessus de 0 et sous 0,1 %, une
// sinon. La règle des vues de résultats (formaterLpsp) : rapport et écran
// écrivent le même taux.
std::string pourcentLpspRapport(double fraction);

// « 9,5000° N, 13,2500° O » ; « s.o. » pour une valeur manquante.
std::string coordonneesRapport(std::optional<double> latitude, std::optional<double> longitude);
// « médiane <m> %, 80e centile <p80> % » (la médiane quand elle est donnée).
std::string texteResidus(double p80Pct, std::optional<double> medianPct, int decimales = 1);
// Libellé d'une station : celui donné, sinon celui de la base « <libellé>
// (<pays>) », sinon l'identifiant rendu lisible.
std::string libelleStationRapport(std::string_view id, std::optional<std::string> libelle = std::nullopt);

// --- Tables des rapports PV --------------------------------------------------
// Leur style (filets, alignement à droite hors première colonne) vient du
// préambule PV ; ici, seulement les cellules, toujours échappées.

// « [ » + texte échappé + « ] ».
std::string celluleTypst(std::string_view texte);
// #table(columns, align?, en-têtes en gras, lignes de cellules échappées).
std::string tableauTypstPv(std::string_view colonnes, const std::vector<std::string>& entete,
                           const std::vector<std::vector<std::string>>& lignes,
                           std::optional<std::string_view> alignement = std::nullopt);
// Le même tableau, ses cellules déjà écrites en Typst par l'appelant : les
// données passées par echapperTypst, les textes fixes et les nombres du
// rapport tels quels. L'échappement des données est plus large que le
// balisage qu'il doit neutraliser (apostrophe, trait d'union devant un
// chiffre…) ; appliqué à « Taux d'autonomie » ou « 7-18 h », il changerait la
// source et l'impression d'un texte fixe qui n'a rien à neutraliser.
std::string tableauTypstPvEcrit(std::string_view colonnes, const std::vector<std::string>& entete,
                                const std::vector<std::vector<std::string>>& lignes,
                                std::optional<std::string_view> alignement = std::nullopt);
// « 9,8459° N, 9,7115° O » : valeurs absolues à quatre décimales, hémisphères.
std::string coordonneesTypst(double lat, double lon);

}  // namespace merivo::rapports
