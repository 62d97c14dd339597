#include "rapports/echappement.h"

#include <vector>

namespace merivo::rapports {

namespace {

bool estBlancLigne(char c) { return c == ' ' || c == '\t'; }

bool estChiffre(char c) { return c >= '0' && c <= '9'; }

bool estSuite(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Espace insécable (U+00A0) et fine insécable (U+202F) : elles tiennent un
// nombre et son unité ensemble, aucune coupure ne doit les côtoyer.
bool estInsecable(std::string_view t, std::size_t i) {
    return t.substr(i, 2) == "\u00a0" || t.substr(i, 3) == "\u202f";
}

// Diacritique combinant (U+0300 à U+036F) : il reste collé à sa lettre.
bool estCombinant(std::string_view t, std::size_t i) {
    const auto a = static_cast<unsigned char>(t[i]);
    const auto b = i + 1 < t.size() ? static_cast<unsigned char>(t[i + 1]) : 0u;
    return (a == 0xCC && b >= 0x80) || (a == 0xCD && b >= 0x80 && b <= 0xAF);
}

// Au-delà de ce nombre de caractères sans espace ni trait d'union, un mot
// n'est plus un mot que la césure française sait couper (un nom d'appareil
// tapé d'un seul tenant, une référence) : il passerait par-dessus la colonne
// voisine, ou hors de la page.
constexpr std::size_t longueurMotInsecable = 20;

// Les débuts de caractère devant lesquels une coupure est permise : dans un
// mot trop long, entre deux caractères quelconques, ni à côté d'une espace
// insécable ni devant un accent combinant.
std::vector<bool> coupuresMotsLongs(std::string_view ligne) {
    std::vector<bool> coupure(ligne.size(), false);
    std::size_t i = 0;
    while (i < ligne.size()) {
        if (estBlancLigne(ligne[i]) || ligne[i] == '-') {
            ++i;
            continue;
        }
        std::vector<std::size_t> debuts;
        for (; i < ligne.size() && !estBlancLigne(ligne[i]) && ligne[i] != '-'; ++i)
            if (!estSuite(ligne[i])) debuts.push_back(i);
        if (debuts.size() <= longueurMotInsecable) continue;
        for (std::size_t k = 1; k < debuts.size(); ++k) {
            const auto d = debuts[k];
            if (!estCombinant(ligne, d) && !estInsecable(ligne, d) && !estInsecable(ligne, debuts[k - 1])) coupure[d] = true;
        }
    }
    return coupure;
}

void echapperLigne(std::string_view ligne, std::string& sortie) {
    const auto coupure = coupuresMotsLongs(ligne);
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
        // Trait d'union conditionnel (U+00AD) : Typst peut couper là, un trait
        // d'union s'imprime alors en fin de ligne, rien sinon. (Une espace sans
        // chasse laisse Typst garder un caractère de trop sur la ligne.)
        if (coupure[i]) sortie += "\u00ad";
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

std::string lierUnites(std::string_view typst) {
    std::string sortie;
    sortie.reserve(typst.size() + 16);
    for (std::size_t i = 0; i < typst.size(); ++i) {
        sortie += typst[i];
        if (typst[i] != '/' || i == 0 || i + 1 == typst.size()) continue;
        const char avant = typst[i - 1];
        const auto apres = static_cast<unsigned char>(typst[i + 1]);
        const bool lettreApres = (apres >= 'a' && apres <= 'z') || (apres >= 'A' && apres <= 'Z') || (apres >= 0xC3 && apres <= 0xC5);
        if (lettreApres && !estBlancLigne(avant) && avant != '\n' && avant != '\r' && avant != '/') sortie += "\u2060";
    }
    return sortie;
}

}  // namespace merivo::rapports
