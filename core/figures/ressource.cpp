/*
 * Draws the solar resource figures of a site as SVG: two monthly bar charts, a month by hour grid
 * and a coverage map. Each function settles its dimensions first, then emits shapes in painting
 * order, since later SVG elements cover earlier ones, and finally moves the finished drawing into
 * the Figure. Missing monthly or hourly values are passed over or shown in a neutral way, so gaps
 * do not stop a drawing. The functions keep no state between calls; colours are theme variables,
 * resolved where the SVG is shown or exported.
 */
#include "figures/ressource.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "figures/axes.h"
#include "figures/svg.h"
#include "reference/geometrie.h"
#include "texte/format_fr.h"

namespace merivo::figures {

namespace {

using Ancre = DessinSvg::Ancre;
using json = nlohmann::json;

const Traducteur& t() { return textesEtudes(); }

// Starts from 0 and skips absent, infinite and NaN values, so the result is finite and never
// negative. It is 0 when no month has a usable positive value, a case the callers guard against
// before dividing.
double plusGrande(const Mensuel& valeurs) {
    double m = 0;
    for (const auto& v : valeurs)
        if (v && std::isfinite(*v)) m = std::max(m, *v);
    return m;
}

// Style d'une maille selon le rang de sa station d'ancrage (modulo 4).
struct StyleAncre {
    const char* couleur;
    const char* opacite;
    const char* pastille;
};
// The tint on the map is translucent so that the grid lines beneath stay visible; pastille is the
// solid colour used for the same anchor in the legend.
constexpr std::array<StyleAncre, 4> stylesAncres{{
    {"var(--primary)", "0.25", "var(--primary)"},
    {"var(--cuivre)", "0.25", "var(--vigilance)"},
    {"var(--laterite)", "0.3", "var(--vigilance)"},
    {"var(--muted-foreground)", "0.25", "var(--muted-foreground)"},
}};

}  // namespace

Figure barresMensuelles(const Mensuel& valeurs, double largeur) {
    Figure f;
    f.largeurMax = 760;
    const double W = largeurRetenue(largeur, 320, f.largeurMax);
    constexpr double hauteurBarres = 80;
    const double creneau = W / 12;
    const double maximum = plusGrande(valeurs);
    const auto& noms = nomsMoisFigures();
    const auto& lettres = lettresMois();
    DessinSvg s(W, hauteurBarres + 18, t()("parcours.climatologie_intitule"));
    for (int m = 0; m < 12; ++m) {
        const double v = valeurs[m] && std::isfinite(*valeurs[m]) ? *valeurs[m] : 0;
        // The maximum is tested before dividing, so an empty year gives 0 and not NaN. With a
        // maximum of 6, a month at 3 gets half the height, 40 px; an absent month falls to the
        // 0.04 floor, 3.2 px, and its tooltip shows a dash.
        const double part = std::max(0.04, maximum > 0 ? v / maximum : 0);
        const double h = hauteurBarres * part;
        // The bar takes 70 % of its slot with 15 % free on either side. SVG y grows downwards, so
        // the top is the full height minus h and all bars share one baseline.
        s.rect(m * creneau + 0.15 * creneau, hauteurBarres - h, 0.7 * creneau, h, "var(--fig-seq-3)",
               noms[m] + " : " + (valeurs[m] ? formaterNombre(*valeurs[m], 2) : std::string("-")) + " kWh/m²/j");
        s.texte((m + 0.5) * creneau, hauteurBarres + 14, lettres[m], {.ancre = Ancre::Milieu});
    }
    f.dessins.push_back(std::move(s).terminer());
    return f;
}

Figure histogrammeMensuel(const Mensuel& valeurs, double largeur) {
    Figure f;
    f.largeurMax = 480;
    const double W = largeurRetenue(largeur, 480, f.largeurMax);
    constexpr double haut = 8, hauteurTrace = 120, gauche = 36;
    const double colonne = (W - gauche - 6) / 12;
    // The floor of 0.1 keeps the axis from having zero length when every month is absent or zero,
    // since y() divides by e.max.
    const Echelle e = echelleAxe(0, std::max(plusGrande(valeurs), 0.1), 3);
    // Maps 0 to 128, the baseline, and e.max to 8, the top margin.
    const auto y = [&](double v) { return haut + hauteurTrace - v / e.max * hauteurTrace; };
    const int decimales = decimalesPas(e.pas);
    const auto& noms = nomsMoisFigures();
    const auto& lettres = lettresMois();

    DessinSvg s(W, 164, t()("parcours.inspecteur_aria_climatologie"));
    // Grid lines come before the bars so that the bars cover them.
    for (double g : e.graduations) {
        s.ligne(gauche, y(g), W - 6, y(g), {"var(--fig-grille-fine)"});
        s.texte(gauche - 6, y(g) + 4, formaterNombre(g, decimales), {.ancre = Ancre::Fin});
    }
    for (int m = 0; m < 12; ++m) {
        const double x = gauche + m * colonne;
        if (valeurs[m] && std::isfinite(*valeurs[m])) {
            // A negative value is drawn with zero height, because SVG does not accept a negative
            // one; the tooltip still gives the original number. A month without a finite value
            // gets no bar but keeps its letter below.
            const double v = std::max(0.0, *valeurs[m]);
            s.rect(x + 5, y(v), colonne - 10, v / e.max * hauteurTrace, "var(--fig-seq-3)",
                   t()("parcours.inspecteur_cellule_climatologie",
                       json{{"mois", capitaliser(noms[m])}, {"valeur", formaterNombre(*valeurs[m], 2)}}));
        }
        s.texte(x + colonne / 2, haut + hauteurTrace + 15, lettres[m], {.ancre = Ancre::Milieu});
    }
    s.texte(gauche + 6 * colonne, haut + hauteurTrace + 32, t()("parcours.climatologie_unite"),
            {.ancre = Ancre::Milieu, .taille = policeTitreAxe});
    f.dessins.push_back(std::move(s).terminer());
    return f;
}

Figure grilleMoisHeure(const MoyennesMoisHeure& moyennes, double largeur) {
    Figure f;
    f.largeurMax = 640;
    const double W = largeurRetenue(largeur, 600, f.largeurMax);
    constexpr double gauche = 34, haut = 4;
    // Cells share the width left after the margins but never go below 8 px. At a width of 600, w
    // is 560 / 24, about 23.3, and h is 0.75 of that, 17.5, within its limits of 15 and 20.
    const double w = std::max(8.0, (W - gauche - 6) / 24);
    const double h = std::min(20.0, std::max(15.0, 0.75 * w));
    const double H = std::round(haut + 12 * h + 38);
    const auto& noms = nomsMoisFigures();
    const auto& lettres = lettresMois();

    // When the 8 px floor applies, the 24 columns need 232 px with their margins; the drawing is
    // then widened beyond W so that the last hours are not cut off.
    DessinSvg s(std::max(W, gauche + 24 * w + 6), H, t()("parcours.inspecteur_aria_profil"));
    for (int m = 0; m < 12; ++m) {
        const double yLigne = haut + m * h;
        s.texte(gauche - 7, yLigne + h / 2 + 4, lettres[m], {.ancre = Ancre::Fin});
        for (int heure = 0; heure < 24; ++heure) {
            const auto& v = moyennes.moyennes[m][heure];
            const char* couleur = "var(--entete)";
            std::string bulle;
            const json valeurs{{"mois", capitaliser(noms[m])}, {"heure", std::to_string(heure)}};
            if (v) {
                // Shades are relative to the largest mean of this grid, so colours cannot be
                // compared between two sites. With a maximum of 800, a mean of 200 gives 0.25 and
                // the first shade, 700 gives 0.875 and the darkest class. A zero maximum gives 0
                // and so the palest colour.
                const double r = moyennes.maximum > 0 ? *v / moyennes.maximum : 0;
                couleur = r < 0.05   ? "var(--fig-grille-fine)"
                          : r < 0.3  ? "var(--fig-seq-1)"
                          : r < 0.55 ? "var(--fig-seq-2)"
                          : r < 0.8  ? "var(--fig-seq-3)"
                                     : "var(--fig-seq-4)";
                json avecValeur = valeurs;
                avecValeur["valeur"] = formaterNombre(*v, 0);
                bulle = t()("parcours.inspecteur_cellule_profil", avecValeur);
            } else {
                bulle = t()("parcours.inspecteur_cellule_absente", valeurs);
            }
            // The half-pixel offset and the size reduced by 1 leave a 1 px gap between
            // neighbouring cells.
            s.element("rect").attr("x", gauche + heure * w + 0.5).attr("y", yLigne + 0.5).attr("width", w - 1);
            s.attr("height", h - 1).attr("rx", "1.5").attr("fill", couleur).finir(bulle);
        }
    }
    for (int heure : {0, 6, 12, 18, 23})
        s.texte(gauche + (heure + 0.5) * w, haut + 12 * h + 14, std::to_string(heure), {.ancre = Ancre::Milieu});
    s.texte(gauche + 12 * w, haut + 12 * h + 32, t()("parcours.inspecteur_axe_heures"),
            {.ancre = Ancre::Milieu, .taille = policeTitreAxe});
    f.dessins.push_back(std::move(s).terminer());
    return f;
}

Figure schemaCouverture(const std::vector<CelluleCouverte>& cellules, const std::optional<CelluleSite>& celluleSite,
                        const std::optional<PointSite>& point) {
    Figure f;
    f.largeurMax = 448;  // 32 rem
    f.extensible = true;
    std::set<std::string> ancres;
    for (const auto& c : cellules)
        if (!c.ancre.empty()) ancres.insert(c.ancre);
    // The set has removed duplicates and sorted the names, which the binary search in rang relies
    // on. An anchor's style therefore depends on its alphabetical place among the anchors of this
    // call: adding a station can shift the colours of those after it.
    const std::vector<std::string> rangs(ancres.begin(), ancres.end());
    const auto rang = [&](const std::string& a) {
        return static_cast<std::size_t>(std::lower_bound(rangs.begin(), rangs.end(), a) - rangs.begin());
    };

    DessinSvg s(largeurDomaine, hauteurDomaine, "Schéma de couverture du calage");
    s.element("path").attr("d", contourDomaine()).attr("fill", "var(--muted)").attr("fill-opacity", "0.4");
    s.trait({"var(--muted-foreground)", "1.2"}).finir();
    for (int lon = -15; lon <= -8; ++lon)
        s.ligne(xDomaine(lon), 0, xDomaine(lon), hauteurDomaine, {"var(--border)", "0.4"});
    for (int lat = 7; lat <= 13; ++lat) s.ligne(0, yDomaine(lat), largeurDomaine, yDomaine(lat), {"var(--border)", "0.4"});
    for (const auto& c : cellules) {
        // A cell is given by its south-west corner but a rect is placed by its top-left one, hence
        // latMin + 1: a cell starting at latitude 9 is placed at the height of latitude 10.
        s.element("rect").attr("x", xDomaine(c.lonMin)).attr("y", yDomaine(c.latMin + 1));
        s.attr("width", echelleDomaine).attr("height", echelleDomaine);
        if (c.ancre.empty()) {
            s.attr("fill", "var(--muted)").attr("fill-opacity", "0.5").trait({"var(--muted-foreground)", "0.7"});
        } else {
            // Styles repeat every four anchors: the fifth, rank 4, takes the style of the first.
            const auto& style = stylesAncres[rang(c.ancre) % 4];
            s.attr("fill", style.couleur).attr("fill-opacity", style.opacite).trait({style.couleur, "0.7"});
        }
        s.finir();
    }
    // Drawn after the tinted cells so that they do not hide the outline, and unfilled so that the
    // tint beneath remains visible.
    if (celluleSite && celluleDansCadreDomaine(celluleSite->lonMin, celluleSite->latMin)) {
        s.element("rect").attr("x", xDomaine(celluleSite->lonMin)).attr("y", yDomaine(celluleSite->latMin + 1));
        s.attr("width", echelleDomaine).attr("height", echelleDomaine).attr("fill", "none");
        s.trait({"var(--foreground)", "1.4"}).finir();
    }
    // Without a point there is neither marker nor note; a point outside the frame gives only the
    // note with its coordinates.
    if (point) {
        if (dansCadreDomaine(point->longitudeDeg, point->latitudeDeg)) {
            const double x = xDomaine(point->longitudeDeg), y = yDomaine(point->latitudeDeg);
            s.element("circle").attr("cx", x).attr("cy", y).attr("r", "4").attr("fill", "var(--destructive)").finir();
            s.element("circle").attr("cx", x).attr("cy", y).attr("r", "7").attr("fill", "none");
            s.trait({"var(--destructive)", "1.5"}).finir();
        } else {
            f.note = t()("carte.hors_cadre", json{{"lat", formaterNombre(point->latitudeDeg, 2)},
                                                 {"lon", formaterNombre(point->longitudeDeg, 2)}});
        }
    }
    f.dessins.push_back(std::move(s).terminer());
    // Uses the same rank as the cells, so the legend and the map agree.
    for (const auto& a : rangs) f.legende.push_back({a, marqueCarre, stylesAncres[rang(a) % 4].pastille, capitaliser(a)});
    return f;
}

}  // namespace merivo::figures
