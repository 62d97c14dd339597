#include "rapports/echappement.h"

#include <vector>

namespace merivo::rapports {

namespace {

bool estBlancLigne(char c) { return c == ' ' || c == '\t'; }

bool estChiffre(char c) { return c >= '0' && c <= '9'; }

// Lettre ou chiffre d'un mot ; tout octet d'un caractère UTF-8 (é, ç…) en
// fait partie.
bool estDeMot(char c) {
    return estChiffre(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
}

// Les étoiles d'une ligne gardées comme gras en mode simple : une ouvrante
// en début de mot (rien de collé avant, un caractère non blanc après), la
// fermante suivante en fin de mot. Typst lit alors la paire comme un gras ;
// toute autre étoile, seule ou collée dans un mot, est échappée.
std::vector<bool> etoilesDeGras(std::string_view ligne) {
    std::vector<bool> gardee(ligne.size(), false);
    std::size_t i = 0;
    while (i < ligne.size()) {
        const bool ouvrante = ligne[i] == '*' && (i == 0 || !estDeMot(ligne[i - 1])) && i + 1 < ligne.size() &&
                              !estBlancLigne(ligne[i + 1]) && ligne[i + 1] != '*';
        if (!ouvrante) {
            ++i;
            continue;
        }
        std::size_t fermante = std::string_view::npos;
        for (std::size_t k = i + 2; k < ligne.size(); ++k) {
            if (ligne[k] != '*') continue;
            if (!estBlancLigne(ligne[k - 1]) && (k + 1 == ligne.size() || !estDeMot(ligne[k + 1]))) fermante = k;
            break;
        }
        if (fermante == std::string_view::npos) {
            ++i;
            continue;
        }
        gardee[i] = gardee[fermante] = true;
        i = fermante + 1;
    }
    return gardee;
}

void echapperLigne(std::string_view ligne, bool simple, std::string& sortie) {
    std::size_t i = 0;
    while (i < ligne.size() && estBlancLigne(ligne[i])) sortie += ligne[i++];
    const std::size_t tete = i;
    if (simple) {
        // « = Titre », « == Sous-titre » et « - élément » restent du balisage.
        std::size_t fin = i;
        while (fin < ligne.size() && ligne[fin] == '=') ++fin;
        if (fin > i && fin < ligne.size() && ligne[fin] == ' ') {
            sortie.append(ligne.substr(i, fin - i));
            i = fin;
        } else if (i + 1 < ligne.size() && ligne[i] == '-' && ligne[i + 1] == ' ') {
            sortie += '-';
            ++i;
        }
    }
    const auto gras = simple ? etoilesDeGras(ligne) : std::vector<bool>(ligne.size(), false);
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
            case '~': case '"': case '\'':
                echapper = true;
                break;
            case '*':
                echapper = !gras[i];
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

std::string echapper(std::string_view texte, bool simple) {
    std::string sortie;
    sortie.reserve(texte.size() + texte.size() / 8 + 8);
    std::size_t debut = 0;
    while (true) {
        std::size_t fin = debut;
        while (fin < texte.size() && texte[fin] != '\n' && texte[fin] != '\r') ++fin;
        echapperLigne(texte.substr(debut, fin - debut), simple, sortie);
        if (fin == texte.size()) break;
        // Une donnée garde son retour à la ligne sans jamais former de ligne
        // vide : « \ » en fin de ligne force le retour dans Typst.
        if (!simple) sortie += '\\';
        sortie += '\n';
        debut = fin + (texte[fin] == '\r' && fin + 1 < texte.size() && texte[fin + 1] == '\n' ? 2 : 1);
    }
    return sortie;
}

}  // namespace

std::string echapperTypst(std::string_view texte) { return echapper(texte, false); }

std::string echapperTexteSimple(std::string_view texte) { return echapper(texte, true); }

}  // namespace merivo::rapports
