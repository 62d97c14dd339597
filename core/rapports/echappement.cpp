#include "rapports/echappement.h"

namespace merivo::rapports {

namespace {

bool estBlancLigne(char c) { return c == ' ' || c == '\t'; }

bool estChiffre(char c) { return c >= '0' && c <= '9'; }

void echapperLigne(std::string_view ligne, std::string& sortie) {
    std::size_t i = 0;
    while (i < ligne.size() && estBlancLigne(ligne[i])) sortie += ligne[i++];
    const std::size_t tete = i;
    // « 12. » en tête de ligne ouvrirait une liste numérotée : le point de la
    // suite de chiffres de tête est échappé.
    std::size_t finChiffresTete = tete;
    while (finChiffresTete < ligne.size() && estChiffre(ligne[finChiffresTete])) ++finChiffresTete;
    for (; i < ligne.size(); ++i) {
        const char c = ligne[i];
        const char suivant = i + 1 < ligne.size() ? ligne[i + 1] : '\0';
        bool echapper = false;
        switch (c) {
            case '\\': case '#': case '$': case '@': case '_': case '`': case '<': case '>': case '[': case ']':
            case '~': case '"': case '\'': case '*':
                echapper = true;
                break;
            case '/':
                echapper = i == tete || suivant == '/' || suivant == '*';
                break;
            case '=': case '+':
                echapper = i == tete;
                break;
            case '-':
                echapper = i == tete || suivant == '-' || suivant == '?' || estChiffre(suivant);
                break;
            case '.':
                echapper = suivant == '.' || (i > 0 && ligne[i - 1] == '.') ||
                           (i == finChiffresTete && finChiffresTete > tete);
                break;
            default:
                break;
        }
        if (echapper) sortie += '\\';
        sortie += c;
    }
}

}  // namespace

std::string echapperTypst(std::string_view texte) {
    // Une donnée garde son retour à la ligne sans jamais former de ligne
    // vide : « \ » en fin de ligne force le retour dans Typst.
    return parLignes(texte, "\\\n", echapperLigne);
}

}  // namespace merivo::rapports
