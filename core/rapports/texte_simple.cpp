#include "rapports/texte_simple.h"

#include "rapports/echappement.h"

#include <vector>

namespace merivo::rapports {

namespace {

bool estBlanc(char c) { return c == ' ' || c == '\t'; }

// Lettre ou chiffre d'un mot. Typst lit une étoile ou un « _ » entre deux
// lettres ou chiffres comme un signe ordinaire ; tout octet non ASCII compte
// ici comme une lettre, de sorte qu'une paire gardée l'est aussi pour Typst,
// quel que soit l'alphabet de ses voisins.
bool estDeMot(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Ce que devient chaque octet d'une ligne.
enum class Sort : unsigned char { ordinaire, echappe, ouvrante, fermante, brut };

struct Ligne {
    std::string_view texte;
    std::vector<Sort> sorts;
    std::size_t tete = 0;  // premier caractère après l'indentation

    explicit Ligne(std::string_view t) : texte(t), sorts(t.size(), Sort::ordinaire) {
        while (tete < t.size() && estBlanc(t[tete])) ++tete;
    }
    char a(std::size_t i) const { return i < texte.size() ? texte[i] : '\0'; }
};

// `code` : un accent grave seul, un texte, un accent grave seul. Le contenu
// s'imprime tel quel dans Typst (aucune barre n'y est ajoutée) ; deux accents
// collés ouvriraient un code vide ou un bloc, et s'impriment donc tels quels.
void marquerCode(Ligne& l) {
    for (std::size_t i = 0; i < l.texte.size(); ++i) {
        if (l.texte[i] != '`') continue;
        const auto fin = l.texte.find('`', i + 1);
        if (l.a(i + 1) == '`' || fin == std::string_view::npos || fin == i + 1 || l.a(fin + 1) == '`') {
            l.sorts[i] = Sort::echappe;
            continue;
        }
        for (std::size_t k = i; k <= fin; ++k) l.sorts[k] = Sort::brut;
        i = fin;
    }
}

// Les étoiles et « _ » gardés : une ouvrante en début de mot, suivie d'autre
// chose qu'un blanc ; la fermante suivante de même sorte en fin de mot,
// précédée d'autre chose qu'un blanc. Comme dans Typst, le signe suivant de
// même sorte ferme toujours : une ouvrante ne s'emboîte pas dans sa pareille.
// Une fermante qui croise l'autre sorte encore ouverte la laisse sans
// partenaire. Une étoile collée à « / » formerait « */ », une fin de
// commentaire : jamais gardée.
void marquerGrasEtItalique(Ligne& l) {
    struct Ouverte {
        char signe;
        std::size_t position;
    };
    std::vector<Ouverte> pile;
    const auto ouverte = [&](char signe) {
        for (std::size_t k = 0; k < pile.size(); ++k)
            if (pile[k].signe == signe) return k;
        return pile.size();
    };
    for (std::size_t i = 0; i < l.texte.size(); ++i) {
        const char c = l.texte[i];
        if ((c != '*' && c != '_') || l.sorts[i] == Sort::brut) continue;
        l.sorts[i] = Sort::echappe;
        if (c == '*' && l.a(i + 1) == '/') continue;
        const bool fermante = i > 0 && !estBlanc(l.texte[i - 1]) && !estDeMot(l.a(i + 1));
        const bool ouvrante = (i == 0 || !estDeMot(l.texte[i - 1])) && i + 1 < l.texte.size() &&
                              !estBlanc(l.texte[i + 1]) && l.texte[i + 1] != c;
        const auto k = ouverte(c);
        if (k < pile.size()) {
            if (!fermante) continue;
            l.sorts[pile[k].position] = Sort::ouvrante;
            l.sorts[i] = Sort::fermante;
            pile.resize(k);  // une paire de l'autre sorte ouverte dedans reste sans partenaire
        } else if (ouvrante) {
            pile.push_back({c, i});
        }
    }
    for (const auto& o : pile) l.sorts[o.position] = Sort::echappe;
}

// Le « : » qui ferme le terme ouvert avant `debut` : le premier hors de tout
// gras, italique ou code, comme Typst le cherche ; rien quand il manque.
std::size_t finDuTerme(const Ligne& l, std::size_t debut) {
    int profondeur = 0;
    for (std::size_t i = debut; i < l.texte.size(); ++i) {
        if (l.sorts[i] == Sort::ouvrante) ++profondeur;
        else if (l.sorts[i] == Sort::fermante) --profondeur;
        else if (l.sorts[i] == Sort::ordinaire && l.texte[i] == ':' && profondeur == 0) return i;
    }
    return std::string_view::npos;
}

// Les marques de début d'élément : « - », « + », « 12. » et « / » suivis
// d'un blanc (ou de la fin de la ligne), en tête de ligne, et de nouveau
// après chacune (« - + x » emboîte deux listes ; le sens d'un terme peut
// lui-même commencer par une marque). Un « / » dont le terme ne se ferme
// par aucun « : » arrêterait l'export : il s'imprime tel quel.
void marquerTermesSansDeuxPoints(Ligne& l) {
    const auto n = l.texte.size();
    const auto marqueFinieEn = [&](std::size_t j) { return j == n || estBlanc(l.texte[j]); };
    std::size_t i = l.tete;
    while (i < n && l.sorts[i] == Sort::ordinaire) {
        std::size_t apres = std::string_view::npos;
        std::size_t chiffres = i;
        while (chiffres < n && l.texte[chiffres] >= '0' && l.texte[chiffres] <= '9') ++chiffres;
        if ((l.texte[i] == '-' || l.texte[i] == '+') && marqueFinieEn(i + 1)) {
            apres = i + 1;
        } else if (chiffres > i && l.a(chiffres) == '.' && marqueFinieEn(chiffres + 1)) {
            apres = chiffres + 1;
        } else if (l.texte[i] == '/' && marqueFinieEn(i + 1)) {
            const auto deuxPoints = finDuTerme(l, i + 1);
            if (deuxPoints == std::string_view::npos) {
                l.sorts[i] = Sort::echappe;
                return;
            }
            apres = deuxPoints + 1;
        }
        if (apres == std::string_view::npos) return;
        i = apres;
        while (i < n && estBlanc(l.texte[i])) ++i;
    }
}

void echapperLigne(std::string_view texte, std::string& sortie) {
    Ligne l(texte);
    marquerCode(l);
    marquerGrasEtItalique(l);
    marquerTermesSansDeuxPoints(l);
    for (std::size_t i = 0; i < texte.size(); ++i) {
        if (l.sorts[i] != Sort::ordinaire) continue;
        const char suivant = l.a(i + 1);
        bool echapper = false;
        switch (texte[i]) {
            case '\\': case '#': case '$': case '@': case '[': case ']': case '~':
                echapper = true;
                break;
            case '<':
                echapper = i + 1 < texte.size() && !estBlanc(suivant);
                break;
            case '/':
                echapper = suivant == '/' || suivant == '*';
                break;
            case '-':
                echapper = suivant == '?';
                break;
            default:
                break;
        }
        if (echapper) l.sorts[i] = Sort::echappe;
    }
    for (std::size_t i = 0; i < texte.size(); ++i) {
        if (l.sorts[i] == Sort::echappe) sortie += '\\';
        sortie += texte[i];
    }
}

}  // namespace

std::string echapperTexteSimple(std::string_view texte) { return parLignes(texte, "\n", echapperLigne); }

}  // namespace merivo::rapports
