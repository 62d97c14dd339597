#pragma once
// Le rapport d'une étude : une liste ordonnée de sections (« briques »), une
// mise en page et les images qu'il emporte, puis son assemblage en source
// Typst. Tout ici est pur : des valeurs en entrée, des valeurs neuves en
// sortie.
//
// ─── Brancher un autre rapport (PV domestique, champ PV…) ───────────────────
//
//   1. Bâtir un EtatRapport dont les briques sont figées (nature "libre" ou
//      source "figee", mode "typst") : leur texte est alors pris tel quel, il
//      ne dépend d'aucune section générée. Toute donnée insérée dans ce texte
//      passe par echapperTypst (echappement.h) ; tableTypst, figureTypst… (briques_typst.h)
//      écrivent tableaux et figures, format_rapport.h les nombres.
//   2. Donner ses figures (FigureRapport : nom simple + texte SVG, par
//      figures::empilerSvg).
//   3. Assembler avec assemblerTypst(briques, nullptr, miseEnPage) et compiler
//      par CompilateurRapports (compilation.h) : aperçu et PDF, mêmes
//      dossiers, mêmes contrôles de noms.
//   L'atelier (operations.h, commandes « rapport.* ») édite n'importe quel
//   EtatRapport ; seul le mini-réseau (minireseau.h) a des sections « auto »,
//   régénérées à chaque assemblage depuis l'étude et son résultat.
//
// ─── Forme stockée (membre `rapport` du fichier d'étude de mini-réseau) ─────
//
//   {briques: [{id, nature: "generee"|"libre", cle: <clé>|null, actif,
//               source: "auto"|"figee", mode: "simple"|"typst", titre, contenu}],
//    miseEnPage: {format: "a4"|"us-letter", margeCm, taillePt, entete, pied,
//                 preambuleTypst: texte|null},      (absente : par défaut)
//    images: [{nom, base64}]}                        (absente : aucune)
//   Les membres d'autres noms sont abandonnés. Une forme fausse rend tout le
//   fichier illisible : lireEtatRapport lève JsonNonConforme avec le chemin.
//   `cle` admet aussi "bilan" et "sensibilite", clés d'anciennes mises en page
//   que des fichiers portent encore ; migrerEtatRapport les range.
//
// ─── Rendre le texte inerte ─────────────────────────────────────────────────
//
//   echapperTypst pour toute donnée insérée par une section, l'entête et le
//   pied de page (echappement.h) ; echapperTexteSimple pour une brique en
//   mode simple (texte_simple.h). Une brique en mode "typst" est prise telle quelle :
//   c'est le choix de l'utilisateur, qui l'a écrite ou figée.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rapports/echappement.h"
#include "rapports/texte_simple.h"

namespace merivo::rapports {

struct BriqueRapport {
    std::string id;
    std::string nature = "generee";  // "generee" ou "libre"
    std::optional<std::string> cle;  // clé de section ; absente pour un bloc libre
    bool actif = true;
    std::string source = "auto";  // "auto" : régénérée à chaque assemblage ; "figee" : `contenu` tel quel
    std::string mode = "simple";  // "simple" (échappé) ou "typst" (tel quel)
    std::string titre;            // ce que montre la liste de l'atelier ; jamais imprimé
    std::string contenu;
    bool operator==(const BriqueRapport&) const = default;
};

struct MiseEnPageRapport {
    std::string format = "a4";  // nom de papier Typst : "a4" ou "us-letter"
    double margeCm = 2;
    double taillePt = 10;
    std::string entete;
    std::string pied;
    // Préambule écrit par l'utilisateur : remplace tout ce que les réglages
    // ci-dessus engendreraient.
    std::optional<std::string> preambuleTypst;
    bool operator==(const MiseEnPageRapport&) const = default;
};

struct ImageRapport {
    std::string nom;     // nom de fichier simple, écrit à côté de la source
    std::string base64;  // octets du fichier, Base64 standard
    bool operator==(const ImageRapport&) const = default;
};

struct EtatRapport {
    std::vector<BriqueRapport> briques;
    MiseEnPageRapport miseEnPage;
    std::vector<ImageRapport> images;
    bool operator==(const EtatRapport&) const = default;
};

// Figures recalculées à chaque assemblage, jamais stockées.
struct FigureRapport {
    std::string nom;      // « nappe.svg »
    std::string contenu;  // texte SVG
};

struct RapportTypst {
    std::string typ;
    std::vector<FigureRapport> figures;
};

inline const MiseEnPageRapport miseEnPageParDefaut{};

// Sections du rapport de mini-réseau, dans l'ordre, avec leur titre d'atelier.
struct SectionRapport {
    const char* cle;
    const char* titre;
};
inline constexpr SectionRapport sectionsRapport[] = {
    {"titre", "Titre"},
    {"synthese", "Synthèse"},
    {"hypotheses", "Hypothèses et statuts"},
    {"site", "Site et couverture"},
    {"ressource", "Ressource calée"},
    {"charge", "Charge"},
    {"balayage", "Balayage et dimensionnement"},
    {"mensuel", "Bilan mois par mois"},
    {"defaillances", "Défaillances"},
    {"batterie", "Stockage"},
    {"groupe", "Groupe électrogène"},
    {"arbitrage", "Coût et fiabilité"},
    {"economie", "Coût de l'énergie"},
    {"avertissements", "Avertissements"},
    {"donnees", "Données et versions"},
    {"cadre", "Confiance des données"},
    {"fiche", "Fiche du site"},
};

bool estSectionConnue(std::string_view cle);
std::vector<BriqueRapport> briquesParDefaut();
EtatRapport etatRapportInitial();

// Range un état gardé ou relu sous la liste actuelle des sections : une
// brique générée de clé inconnue devient un bloc libre si elle était figée et
// disparaît si elle était « auto » ; les sections manquantes s'ajoutent à la
// fin. Rien quand l'état est déjà à jour (l'appelant garde alors le sien :
// aucune comparaison ne voit de changement).
std::optional<EtatRapport> migrerEtatRapport(const EtatRapport& etat);

// Les règles de coupure des lignes que tout préambule du programme porte
// après ses propres lignes (le généré, celui des rapports PV) : une unité
// reste entière, un mot plus large que sa place y va à la ligne. Le texte
// imprimé n'en reçoit rien.
std::string_view reglesCoupure();

std::string preambuleGenere(const MiseEnPageRapport& miseEnPage);
std::string preambuleRapport(const MiseEnPageRapport& miseEnPage);

// Texte d'une section générée par sa clé, ou rien quand ce rapport n'a pas de
// quoi l'écrire (pas d'étude, pas de résultat, clé inconnue).
using SectionsGenerees = std::function<std::optional<std::string>(std::string_view cle)>;

// Le Typst d'une brique : le texte généré d'une section « auto » quand
// `sections` sait l'écrire, sinon le contenu tel quel (mode typst) ou échappé
// (mode simple) ; une brique « auto » sans sections donne "".
std::string typstBrique(const BriqueRapport& brique, const SectionsGenerees* sections);

// Le préambule, une ligne vide, les briques actives non vides séparées par
// une ligne vide, un saut de ligne final.
std::string assemblerTypst(const std::vector<BriqueRapport>& briques, const SectionsGenerees* sections,
                           const MiseEnPageRapport& miseEnPage);

std::vector<std::uint8_t> base64VersOctets(std::string_view texte);  // lève ErreurSimple si invalide
std::string octetsVersBase64(const std::vector<std::uint8_t>& octets);

// Forme stockée (voir plus haut).
EtatRapport lireEtatRapport(const nlohmann::json& j, const std::string& chemin = "rapport");
nlohmann::ordered_json versJson(const EtatRapport& etat);

}  // namespace merivo::rapports
