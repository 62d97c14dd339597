/*
 * Builds SVG text by appending to one string, with no element tree behind it. The constructor
 * writes the root's opening tag, chained calls add elements, and `terminer` closes the root and
 * gives the string away. Numbers go through `ecrireCoordonnee` and attribute values or text
 * through `echapperXml`, while tag and attribute names are copied as given. `TraceChemin`
 * separately accumulates path data that can be handed to `chemin`. Nothing checks the order of
 * calls, so the caller must finish each start tag before beginning another element.
 */
#include "figures/svg.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "texte/nombre_js.h"

namespace merivo::figures {

double arrondiDixieme(double v) { return arrondiJs(v * 10) / 10; }

void ecrireCoordonnee(std::string& sortie, double v) {
    const double dixiemes = arrondiJs(v * 10);
    // Au-delà, aucune figure n'a de sens ; borné pour rester dans un entier.
    if (!std::isfinite(dixiemes) || std::fabs(dixiemes) > 1e15) {
        sortie += '0';
        return;
    }
    // Le dixième arrondi s'écrit exactement comme un entier de dixièmes : pas
    // de plus courte écriture à chercher, et jamais de « -0 ».
    auto n = static_cast<std::int64_t>(dixiemes);
    // The sign is written apart because -0.3 gives -3 tenths, whose integer quotient is 0 and
    // would lose it.
    if (n < 0) {
        sortie += '-';
        n = -n;
    }
    char tampon[24];
    // `ec` needs no check: the bound above leaves at most 15 digits here.
    auto [fin, ec] = std::to_chars(tampon, tampon + sizeof tampon, n / 10);
    sortie.append(tampon, fin);
    if (n % 10 != 0) {
        sortie += '.';
        sortie += static_cast<char>('0' + n % 10);
    }
}

std::string coordonnee(double v) {
    std::string s;
    ecrireCoordonnee(s, v);
    return s;
}

// Expects raw text: an already escaped "&lt;" would come out as "&amp;lt;". UTF-8 bytes above 0x7F
// pass unchanged, thanks to the unsigned cast in the control character test.
void echapperXml(std::string& sortie, std::string_view texte) {
    for (char c : texte) {
        switch (c) {
            case '&': sortie += "&amp;"; break;
            case '<': sortie += "&lt;"; break;
            case '>': sortie += "&gt;"; break;
            case '"': sortie += "&quot;"; break;
            case '\'': sortie += "&#39;"; break;
            default:
                // XML 1.0 n'admet aucun caractère de contrôle hormis tabulation
                // et fins de ligne, pas même échappé : un tel octet venu d'un
                // serveur est retiré plutôt que de rendre la figure illisible.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
                sortie += c;
        }
    }
}

std::string echapperXml(std::string_view texte) {
    std::string s;
    echapperXml(s, texte);
    return s;
}

DessinSvg::DessinSvg(double largeur, double hauteur, std::string_view aria, std::string_view classe) {
    s_.reserve(4096);
    s_ += "<svg width=\"";
    ecrireCoordonnee(s_, largeur);
    s_ += "\" height=\"";
    ecrireCoordonnee(s_, hauteur);
    // The viewBox repeats the rounded width and height, so one drawing unit equals one pixel at
    // natural size.
    s_ += "\" viewBox=\"0 0 ";
    ecrireCoordonnee(s_, largeur);
    s_ += ' ';
    ecrireCoordonnee(s_, hauteur);
    // Chiffres tabulaires pour que les graduations s'alignent.
    s_ += "\" role=\"img\" font-variant=\"tabular-nums\" aria-label=\"";
    echapperXml(s_, aria);
    s_ += '"';
    if (!classe.empty()) {
        s_ += " class=\"";
        echapperXml(s_, classe);
        s_ += '"';
    }
    s_ += '>';
}

// Leaves the start tag open for `attr`. `ouvert_` is a view, not a copy, so the name must stay
// alive until `finir`.
DessinSvg& DessinSvg::element(std::string_view balise) {
    s_ += '<';
    s_ += balise;
    ouvert_ = balise;
    return *this;
}

// Rounding applies here too: 0.25 is written as 0.3. A value needing finer precision must be
// passed as text.
DessinSvg& DessinSvg::attr(std::string_view nom, double v) {
    s_ += ' ';
    s_ += nom;
    s_ += "=\"";
    ecrireCoordonnee(s_, v);
    s_ += '"';
    return *this;
}

DessinSvg& DessinSvg::attr(std::string_view nom, std::string_view valeur) {
    s_ += ' ';
    s_ += nom;
    s_ += "=\"";
    echapperXml(s_, valeur);
    s_ += '"';
    return *this;
}

DessinSvg& DessinSvg::trait(const Trait& t) {
    attr("stroke", t.couleur);
    if (!t.epaisseur.empty()) attr("stroke-width", t.epaisseur);
    if (!t.tirets.empty()) attr("stroke-dasharray", t.tirets);
    return *this;
}

DessinSvg& DessinSvg::finir(std::string_view infobulle) {
    if (infobulle.empty()) {
        s_ += "/>";
        return *this;
    }
    // A <title> is a child element, so the tag cannot close itself and needs an end tag, named
    // from `ouvert_`.
    s_ += "><title>";
    echapperXml(s_, infobulle);
    s_ += "</title></";
    s_ += ouvert_;
    s_ += '>';
    return *this;
}

DessinSvg& DessinSvg::ouvrirContenu() {
    s_ += '>';
    return *this;
}

// Takes the name again because children written since `ouvrirContenu` have overwritten `ouvert_`.
DessinSvg& DessinSvg::fermer(std::string_view balise) {
    s_ += "</";
    s_ += balise;
    s_ += '>';
    return *this;
}

DessinSvg& DessinSvg::ligne(double x1, double y1, double x2, double y2, const Trait& t) {
    return element("line").attr("x1", x1).attr("y1", y1).attr("x2", x2).attr("y2", y2).trait(t).finir();
}

DessinSvg& DessinSvg::rect(double x, double y, double largeur, double hauteur, std::string_view remplissage,
                           std::string_view infobulle) {
    // Une hauteur ou une largeur négative rendrait l'élément invalide.
    return element("rect")
        .attr("x", x)
        .attr("y", y)
        .attr("width", largeur > 0 ? largeur : 0)
        .attr("height", hauteur > 0 ? hauteur : 0)
        .attr("fill", remplissage)
        .finir(infobulle);
}

DessinSvg& DessinSvg::chemin(std::string_view d, std::string_view remplissage, const Trait& t) {
    element("path").attr("d", d).attr("fill", remplissage);
    // An empty colour means no outline: width and dashes are then ignored as well.
    if (!t.couleur.empty()) trait(t);
    return finir();
}

DessinSvg& DessinSvg::texte(double x, double y, std::string_view contenu, const StyleTexte& style) {
    element("text").attr("x", x).attr("y", y);
    // `Ancre::Debut` writes nothing, since "start" is SVG's default anchor.
    if (style.ancre == Ancre::Milieu) attr("text-anchor", "middle");
    if (style.ancre == Ancre::Fin) attr("text-anchor", "end");
    attr("font-size", style.taille).attr("fill", style.couleur);
    if (!style.transformation.empty()) attr("transform", style.transformation);
    s_ += '>';
    echapperXml(s_, contenu);
    s_ += "</text>";
    return *this;
}

// Callable only on an rvalue, because it moves the buffer out; the drawing must not be written to
// afterwards.
std::string DessinSvg::terminer() && {
    s_ += "</svg>";
    return std::move(s_);
}

void TraceChemin::point(char commande, double x, double y) {
    // The space separates commands: (0, 5) then (10, 7.5) gives "M0 5 L10 7.5".
    if (!d_.empty()) d_ += ' ';
    d_ += commande;
    ecrireCoordonnee(d_, x);
    d_ += ' ';
    ecrireCoordonnee(d_, y);
}

TraceChemin& TraceChemin::deplacer(double x, double y) {
    point('M', x, y);
    return *this;
}

TraceChemin& TraceChemin::ligne(double x, double y) {
    point('L', x, y);
    return *this;
}

TraceChemin& TraceChemin::fermer() {
    d_ += " Z";
    return *this;
}

}  // namespace merivo::figures
