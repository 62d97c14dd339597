#pragma once
// Écriture d'un dessin SVG par le cœur. Deux garanties que l'écran et les
// rapports attendent de chaque figure :
//  - tout texte (libellé, infobulle, nom venu d'un serveur) est échappé, et
//    les caractères de contrôle que XML interdit sont retirés, de sorte que
//    le dessin reste du XML bien formé quel que soit le texte ;
//  - toute coordonnée calculée est arrondie au dixième (égalités vers le
//    haut) et s'écrit sans « -0 », pour qu'un même dessin donne le même texte
//    sur toute machine.
#include <string>
#include <string_view>

namespace merivo::figures {

// Arrondi des coordonnées : 10 x arrondi à l'entier le plus proche (moitiés
// vers le haut), divisé par 10.
double arrondiDixieme(double v);

// Coordonnée écrite : « 12 », « 12.5 », « -3.2 », jamais « -0 ». Une valeur
// non finie s'écrit 0 : un attribut « NaN » rendrait tout le dessin invalide.
void ecrireCoordonnee(std::string& sortie, double v);
std::string coordonnee(double v);

// Ajoute le texte échappé pour un contenu ou une valeur d'attribut XML.
void echapperXml(std::string& sortie, std::string_view texte);
std::string echapperXml(std::string_view texte);

// Références de couleur : toute couleur d'une figure nomme une variable de la
// feuille de style, que l'écran applique selon le thème et que l'export
// remplace par la couleur claire.
inline constexpr std::string_view transparent = "transparent";

// Un trait : couleur (var(--…)), épaisseur et tirets écrits tels quels, car
// ce sont des constantes du dessin et non des longueurs calculées.
struct Trait {
    std::string_view couleur;
    std::string_view epaisseur = {};
    std::string_view tirets = {};
};

// Police des graduations (11) et des titres d'axe (11,5).
inline constexpr std::string_view policeGraduation = "11";
inline constexpr std::string_view policeTitreAxe = "11.5";

// Un élément <svg> complet, écrit d'un trait dans une seule chaîne.
class DessinSvg {
public:
    // Racine : largeur et hauteur (arrondies), viewBox depuis l'origine, rôle
    // « img », libellé accessible ; classe facultative (survol à l'écran).
    DessinSvg(double largeur, double hauteur, std::string_view aria, std::string_view classe = {});

    // Élément quelconque, attribut par attribut, puis `finir` (avec ou sans
    // infobulle) ou `ouvrirContenu` / `fermer` pour un groupe.
    DessinSvg& element(std::string_view balise);
    DessinSvg& attr(std::string_view nom, double coordonnee);
    DessinSvg& attr(std::string_view nom, std::string_view valeur);
    DessinSvg& attr(std::string_view nom, const char* valeur) { return attr(nom, std::string_view(valeur)); }
    DessinSvg& trait(const Trait& t);
    // Ferme l'élément ouvert ; une infobulle non vide devient son <title>.
    DessinSvg& finir(std::string_view infobulle = {});
    DessinSvg& ouvrirContenu();
    DessinSvg& fermer(std::string_view balise);

    // Formes courantes.
    DessinSvg& ligne(double x1, double y1, double x2, double y2, const Trait& t);
    DessinSvg& rect(double x, double y, double largeur, double hauteur, std::string_view remplissage,
                    std::string_view infobulle = {});
    DessinSvg& chemin(std::string_view d, std::string_view remplissage, const Trait& t);

    enum class Ancre { Debut, Milieu, Fin };
    struct StyleTexte {
        Ancre ancre = Ancre::Debut;
        std::string_view taille = policeGraduation;
        std::string_view couleur = "var(--muted-foreground)";
        std::string_view transformation = {};
    };
    DessinSvg& texte(double x, double y, std::string_view contenu, const StyleTexte& style);

    std::string terminer() &&;

private:
    std::string s_;
    std::string_view ouvert_;
};

// Tracé « M x y L x y … » d'une suite de points, coordonnées arrondies.
class TraceChemin {
public:
    TraceChemin& deplacer(double x, double y);
    TraceChemin& ligne(double x, double y);
    TraceChemin& fermer();
    const std::string& texte() const { return d_; }
    bool vide() const { return d_.empty(); }

private:
    void point(char commande, double x, double y);
    std::string d_;
};

}  // namespace merivo::figures
