/*
 * Turns computed study results into SVG figures with their legends. A builder settles the drawing
 * width, takes a scale from the finite values, then defines local functions that turn data into
 * pixels. Shapes go into a DessinSvg from back to front, because SVG paints later elements over
 * earlier ones. The finished drawing is moved into the Figure, and the legend is filled with the
 * same colour constants as the shapes. The margins written into the pixel formulas must agree with
 * those passed to axeValeurs, or bars and curves slide off their graduations.
 */
#include "figures/graphiques.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "figures/axes.h"
#include "minireseau/lecture_releve.h"
#include "texte/format_fr.h"

namespace merivo::figures {

namespace {

using Ancre = DessinSvg::Ancre;
using json = nlohmann::json;

constexpr const char* avantPlan = "var(--foreground)";
constexpr const char* attenue = "var(--muted-foreground)";
constexpr const char* grilleFine = "var(--fig-grille-fine)";
constexpr const char* serie1 = "var(--fig-serie-1)";
constexpr const char* seq1 = "var(--fig-seq-1)";
constexpr const char* seq2 = "var(--fig-seq-2)";
constexpr const char* seq3 = "var(--fig-seq-3)";
constexpr const char* seq4 = "var(--fig-seq-4)";
constexpr const char* manqueNet = "var(--fig-manque-net)";
constexpr const char* manqueMarque = "var(--fig-manque-marque)";
constexpr const char* tientMarque = "var(--fig-tient-marque)";
// Shared by the target and reference lines and by the load curve of the critical week. The legend
// entries for these use marqueTirets with avantPlan, so a change of colour or dash here has to be
// carried over there.
constexpr Trait tireteCible{avantPlan, "1.25", "4 3"};

// Plus grande valeur finie d'une suite, jamais moins que `plancher` : une
// défaillance NaN ne doit ni fausser ni effacer l'échelle.
template <class Suite>
double maximumFini(const Suite& valeurs, double plancher) {
    // Starting from the floor lets calls be chained: passing the maximum of one series as the
    // floor of the next gives the maximum of both. An empty series returns the floor unchanged.
    double m = plancher;
    for (double v : valeurs)
        if (std::isfinite(v) && v > m) m = v;
    return m;
}

// Companion of maximumFini for drawing: a NaN or infinite value is placed at zero, so no invalid
// coordinate reaches the SVG.
double fini(double v) { return std::isfinite(v) ? v : 0; }

const Traducteur& t() { return textesEtudes(); }

std::string texteEntier(long n) { return std::to_string(n); }

}  // namespace

// The tables are static, so the returned reference stays valid after the call. The index is the
// step number, 0 to 3, which carteMoisHeure uses for both its cells and its legend.
const std::array<const char*, 4>& palettesFigure(Teinte teinte) {
    static const std::array<const char*, 4> manque{"var(--fig-manque-pres)", "var(--fig-manque-net)",
                                                   "var(--fig-manque-marque)", "var(--fig-manque-fort)"};
    static const std::array<const char*, 4> tient{seq1, seq2, seq3, seq4};
    return teinte == Teinte::Manque ? manque : tient;
}

Figure graphiqueBarres(const DonneesBarres& d, double largeur) {
    Figure f;
    f.largeurMax = 760;
    const double W = largeurRetenue(largeur, largeurInitiale, f.largeurMax);
    const double H = d.hauteur;
    // The tiny positive start keeps the range from collapsing to 0–0 when there are no bars or all
    // are zero, since y divides by the top of the scale.
    double haut = 1e-9;
    for (const auto& b : d.barres)
        if (std::isfinite(b.valeur)) haut = std::max(haut, b.valeur);
    if (d.reference && std::isfinite(*d.reference)) haut = std::max(haut, *d.reference);
    const Echelle e = echelleAxe(0, haut, 4);
    // Pixels grow downwards, hence the 1 - v / max. With H = 200, the top of the scale falls at 22
    // and zero at 176, which leaves 24 px below for the labels.
    const auto y = [&](double v) { return 22 + (1 - v / e.max) * (H - 46); };

    DessinSvg s(W, H, d.aria);
    axeValeurs(s, e, y, 48, W - 8, d.unite);
    // One equal slot per bar, with the divisor held at 1 or more so an empty list does not divide
    // by zero. At W = 760 with ten bars, a slot is 70.4 px and the bar takes 64 % of it, about 45
    // px, centred.
    const double creneau = (W - 56) / std::max<double>(d.barres.size(), 1);
    for (std::size_t i = 0; i < d.barres.size(); ++i) {
        const auto& b = d.barres[i];
        const double centre = 48 + (i + 0.5) * creneau;
        const double sommet = y(fini(b.valeur));
        s.rect(centre - 0.32 * creneau, sommet, 0.64 * creneau, y(0) - sommet, b.accent ? manqueMarque : seq3, b.titre);
    }
    // An empty label leaves its bar bare but keeps its slot; barresParAnnee relies on this to thin
    // out the years.
    for (std::size_t i = 0; i < d.barres.size(); ++i)
        if (!d.barres[i].etiquette.empty())
            s.texte(48 + (i + 0.5) * creneau, H - 8, d.barres[i].etiquette, {.ancre = Ancre::Milieu});
    // Drawn after the bars so that the line stays visible across them. The reference already took
    // part in the scale above, so it lies inside the frame even when it exceeds every bar.
    if (d.reference && std::isfinite(*d.reference)) s.ligne(48, y(*d.reference), W - 8, y(*d.reference), tireteCible);
    f.dessins.push_back(std::move(s).terminer());
    f.legende = d.legende;
    return f;
}

Figure carteMoisHeure(const DonneesCarteMoisHeure& d, double largeur) {
    Figure f;
    f.largeurMax = 760;
    const double W = largeurRetenue(largeur, largeurInitiale, f.largeurMax);
    constexpr double H = 4 + 12 * 16 + 22;
    // Of the width, 28 px on the left hold the month letters and 4 px remain on the right; the 24
    // hours share the rest. At W = 760 a cell is about 30.3 px wide, including the 1 px gap.
    const double P = (W - 32) / 24;
    const auto& palette = palettesFigure(d.teinte);
    const auto& noms = nomsMoisFigures();
    const auto& lettres = lettresMois();

    DessinSvg s(W, H, d.aria);
    for (int r = 0; r < 12; ++r) {
        s.texte(0, 4 + 16 * r + 12, lettres[r], {});
        for (int h = 0; h < 24; ++h) {
            const double v = d.valeurs[r][h];
            // Calling an empty std::function throws, so without a formatter the tooltip keeps the
            // month and hour and ends without a value.
            const std::string bulle = noms[r] + ", " + texteEntier(h) + " h : " + (d.formater ? d.formater(v) : "");
            const double x = 28 + h * P, yCase = 4 + 16 * r;
            // The comparison is also false for NaN, so zero, negative and undefined values all
            // take the empty-cell branch.
            if (v > 0) {
                // Upper bounds are inclusive and must be increasing. With bounds 0.25, 0.5 and
                // 0.75, a value of 0.25 gives step 0, 0.3 gives step 1 and 0.9 gives step 3.
                const int cran = v <= d.bornes[0] ? 0 : v <= d.bornes[1] ? 1 : v <= d.bornes[2] ? 2 : 3;
                s.rect(x, yCase, P - 1, 15, palette[cran], bulle);
            } else {
                // Une case sans valeur reste vide, cernée d'un filet.
                s.element("rect").attr("x", x).attr("y", yCase).attr("width", std::max(P - 1, 0.0)).attr("height", 15);
                s.attr("fill", transparent).trait({grilleFine}).finir(bulle);
            }
        }
    }
    for (int h = 0; h < 24; h += 3)
        s.texte(28 + h * P + (P - 1) / 2, H - 6, texteEntier(h) + " h", {.ancre = Ancre::Milieu});
    f.dessins.push_back(std::move(s).terminer());
    // The texts in d.legende are paired with the palette by position, so they must run from the
    // lowest step to the highest.
    for (int i = 0; i < 4; ++i) f.legende.push_back({"cran-" + texteEntier(i), marqueCarre, palette[i], d.legende[i]});
    return f;
}

JourMois dateDecalee(const DateReleve& date, int jours) {
    using namespace std::chrono;
    // An out-of-range month would make an invalid calendar date, whose conversion to days is
    // unspecified. The clamp avoids that.
    const int mois = std::clamp(date.mois, 1, 12);
    const sys_days depart = year{date.annee.value_or(2001)} / month{static_cast<unsigned>(mois)} / day{1};
    // Counting from the first of the month lets day arithmetic carry over months and years. For 30
    // December plus 3 days, 1 December moves by 30 - 1 + 3 = 32 days and gives 2 January.
    const year_month_day arrivee{depart + days{date.jour - 1 + jours}};
    return {static_cast<int>(static_cast<unsigned>(arrivee.day())), static_cast<int>(static_cast<unsigned>(arrivee.month()))};
}

Figure graphiqueSemaineCritique(const SemaineCritique& semaine, std::optional<double> capaciteKwh, bool avecGroupe,
                                double largeur) {
    Figure f;
    f.largeurMax = 980;
    const double W = largeurRetenue(largeur, largeurInitialeSemaine, f.largeurMax);
    // The photovoltaic series sets the number of hours for both panels. Extra points in the other
    // series are ignored.
    const std::size_t n = semaine.pvKw.size();
    // n points span n - 1 intervals. With 168 hours and W = 980, hour 0 falls at 48 and hour 167
    // at 972. The divisor stays at 1 or more, which covers series of zero or one point. Both
    // panels share this function, so their days line up vertically.
    const auto x = [&](double i) { return 48 + i / std::max<double>(static_cast<double>(n) - 1, 1) * (W - 56); };
    // Rounds up so that a last incomplete day counts: 168 hours give 7 days, 170 give 8.
    const std::size_t jours = (n + 23) / 24;
    // Reading past the end of a shorter series yields 0 instead of an invalid access, so series of
    // different lengths can be drawn together.
    auto valeur = [](const std::vector<double>& v, std::size_t i) { return i < v.size() ? fini(v[i]) : 0.0; };

    // Panneau des puissances.
    {
        double haut = maximumFini(semaine.pvKw, 1e-9);
        haut = maximumFini(semaine.chargeKw, haut);
        // The generator enters the scale just when its curve is drawn; otherwise a hidden series
        // could flatten the visible ones.
        if (avecGroupe) haut = maximumFini(semaine.groupeKw, haut);
        const Echelle e = echelleAxe(0, haut, 4);
        const auto y = [&](double v) { return 22 + (1 - v / e.max) * 160; };
        DessinSvg s(W, 190, t()("parcours.def_semaine_aria"));
        axeValeurs(s, e, y, 48, W - 8, "kW");
        for (std::size_t j = 0; j < jours; ++j) s.ligne(x(24.0 * j), 22, x(24.0 * j), 182, {grilleFine});
        for (std::size_t i = 0; i < n; ++i) {
            const double v = valeur(semaine.nonServieKw, i);
            // The bar is centred on its hour, and its height is held to at least 0.5 px so that a
            // very small shortfall still leaves a mark. Being drawn first, it lies under the
            // curves.
            if (v > 0) s.rect(x(i) - 1.5, y(v), 3, std::max(y(0) - y(v), 0.5), manqueMarque);
        }
        auto courbe = [&](const std::vector<double>& serie) {
            TraceChemin c;
            for (std::size_t i = 0; i < n; ++i) i == 0 ? c.deplacer(x(0), y(valeur(serie, 0))) : c.ligne(x(i), y(valeur(serie, i)));
            return c;
        };
        // With no hours, the axes are still drawn but the curves are skipped, since they would be
        // empty paths. The photovoltaic curve comes last and stays on top where curves cross.
        if (n > 0) {
            if (avecGroupe) s.chemin(courbe(semaine.groupeKw).texte(), "none", {attenue, "1.5"});
            s.chemin(courbe(semaine.chargeKw).texte(), "none", tireteCible);
            s.chemin(courbe(semaine.pvKw).texte(), "none", {serie1, "1.75"});
        }
        f.dessins.push_back(std::move(s).terminer());
    }

    // Panneau de l'état de charge, seulement avec un stockage.
    if (capaciteKwh) {
        const double capacite = fini(*capaciteKwh);
        // The capacity serves as the floor of the maximum, so its dashed line stays inside the
        // frame even if the storage never fills during the week. The 1e-9 covers a zero or
        // non-finite capacity.
        const Echelle e = echelleAxe(0, maximumFini(semaine.etatChargeKwh, std::max(capacite, 1e-9)), 3);
        const auto y = [&](double v) { return 22 + (1 - v / e.max) * 82; };
        DessinSvg s(W, 130, t()("parcours.def_semaine_stock_aria"));
        axeValeurs(s, e, y, 48, W - 8, "kWh");
        for (std::size_t j = 0; j < jours; ++j) s.ligne(x(24.0 * j), 22, x(24.0 * j), 104, {grilleFine});
        // Unlike the power curves, which fall to zero when a series runs short, the state of
        // charge stops at its last known point.
        const std::size_t m = std::min(n, semaine.etatChargeKwh.size());
        if (m > 0) {
            TraceChemin aire, courbe;
            aire.deplacer(x(0), y(0));
            for (std::size_t i = 0; i < m; ++i) {
                aire.ligne(x(i), y(valeur(semaine.etatChargeKwh, i)));
                i == 0 ? courbe.deplacer(x(0), y(valeur(semaine.etatChargeKwh, 0)))
                       : courbe.ligne(x(i), y(valeur(semaine.etatChargeKwh, i)));
            }
            // The outline began on the zero line at the first hour. Dropping back to that line
            // under the last point before closing makes the fill cover exactly the surface under
            // the curve.
            aire.ligne(x(m - 1), y(0)).fermer();
            s.chemin(aire.texte(), seq1, {});
            s.chemin(courbe.texte(), "none", {seq4, "1.5"});
        }
        s.ligne(48, y(capacite), W - 8, y(capacite), {attenue, {}, "2 3"});
        const auto& noms = nomsMoisFigures();
        for (std::size_t j = 0; j < jours; ++j) {
            const JourMois jm = dateDecalee(semaine.debut, static_cast<int>(j));
            // Twelve hours after the start of the day puts the label midway between two day lines.
            // Indexing by month - 1 relies on dateDecalee returning a month from 1 to 12.
            s.texte(x(24.0 * j + 12), 122, texteEntier(jm.jour) + " " + noms[jm.mois - 1], {.ancre = Ancre::Milieu});
        }
        f.dessins.push_back(std::move(s).terminer());
    }

    f.legende.push_back({"pv", marqueTrait, serie1, t()("parcours.def_legende_pv")});
    f.legende.push_back({"charge", marqueTirets, avantPlan, t()("parcours.def_legende_charge")});
    if (avecGroupe) f.legende.push_back({"groupe", marqueTrait, attenue, t()("parcours.def_legende_groupe")});
    f.legende.push_back({"non_servie", marqueCarre, manqueMarque, t()("parcours.def_legende_non_servie")});
    if (capaciteKwh) f.legende.push_back({"stock", marqueCarre, seq2, t()("parcours.def_legende_stock")});
    return f;
}

Figure graphiqueProductionBesoin(const DonneesProductionBesoin& d, double largeur) {
    Figure f;
    f.largeurMax = 760;
    const double W = largeurRetenue(largeur, largeurInitiale, f.largeurMax);
    // The nested calls give one maximum for both series, so production and need can be compared on
    // the same axis.
    const Echelle e = echelleAxe(0, maximumFini(d.besoinKwh, maximumFini(d.productionKwh, 1e-9)), 4);
    const auto y = [&](double v) { return 22 + (1 - v / e.max) * 164; };
    const double creneau = (W - 60) / 12;
    const auto& noms = nomsMoisFigures();
    const auto& lettres = lettresMois();
    DessinSvg s(W, 210, d.aria);
    axeValeurs(s, e, y, 52, W - 8, "kWh");
    bool deficit = false;
    for (int m = 0; m < 12; ++m) {
        const double c = 52 + (m + 0.5) * creneau;
        const double production = fini(d.productionKwh[m]), besoin = fini(d.besoinKwh[m]);
        s.rect(c - 0.3 * creneau, y(production), 0.6 * creneau, y(0) - y(production), seq3,
               noms[m] + " : " + formaterNombre(production, 0) + " kWh produits, " + formaterNombre(besoin, 0) +
                   " kWh de besoin");
        // The missing part is stacked on the production bar up to the need. With 300 kWh produced
        // and 500 needed, it runs from 300 to 500. The flag brings in the legend entry once a
        // month falls short.
        if (production < besoin) {
            deficit = true;
            s.rect(c - 0.3 * creneau, y(besoin), 0.6 * creneau, y(production) - y(besoin), manqueNet);
        }
        // The need line spans 84 % of the slot against 60 % for the bar, so it sticks out on both
        // sides and remains readable over either colour.
        s.ligne(c - 0.42 * creneau, y(besoin), c + 0.42 * creneau, y(besoin), {avantPlan, "2"});
        s.texte(c, 202, lettres[m], {.ancre = Ancre::Milieu});
    }
    f.dessins.push_back(std::move(s).terminer());
    f.legende.push_back({"production", marqueCarre, seq3, d.legendeProduction});
    f.legende.push_back({"besoin", marqueTrait, avantPlan, d.legendeBesoin});
    if (deficit) f.legende.push_back({"deficit", marqueCarre, manqueNet, d.legendeDeficit});
    return f;
}

Figure nappeLpsp(const DonneesNappe& d, double largeur) {
    Figure f;
    f.largeurMax = 640;
    // The two pointers are borrowed for the duration of the call. If either is missing, or the
    // annotated grid is empty, the figure comes back without a drawing or legend.
    if (!d.grilleLpsp || !d.grille) return f;
    const auto cellules = nappeAnnotee(*d.grilleLpsp, *d.grille, d.cible);
    const std::size_t p = cellules.size();
    std::size_t q = 0;
    // Rows may differ in length, so the longest one sets the number of columns and thereby the
    // cell width.
    for (const auto& ligne : cellules) q = std::max(q, ligne.size());
    if (p == 0 || q == 0) return f;

    const double W = largeurRetenue(largeur, largeurInitialeNappe, f.largeurMax);
    const double P = std::max(6.0, (W - 68) / q);
    // Cell height follows the width between 14 and 26 px. With W = 640 and 20 storage sizes, P is
    // 28.6 and h about 20.6.
    const double h = std::min(26.0, std::max(14.0, 0.72 * P));
    const double H = 8 + p * h + 40;
    const auto x = [&](std::size_t j) { return 60 + j * P; };
    // Row 0, the first array size, is placed at the bottom so that the vertical axis rises with
    // the index.
    const auto y = [&](std::size_t i) { return 8 + (p - 1 - i) * h; };

    // Keeps just the pass or fail state of each cell, in the same row and column order, as
    // frontiereNappe takes it. The line it yields is drawn after the cells so they do not cover
    // it.
    std::vector<std::vector<bool>> tient(p);
    for (std::size_t i = 0; i < p; ++i)
        for (const auto& c : cellules[i]) tient[i].push_back(c.tient);

    // Avec beaucoup de stockages, les cases gardent 6 px et la nappe déborde
    // de la largeur mesurée : le dessin s'élargit plutôt que de se couper.
    DessinSvg s(std::max(W, 68 + q * P), H, t()("parcours.resultats_nappe_aria"), "figure-nappe");
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t j = 0; j < cellules[i].size(); ++j) {
            const auto& c = cellules[i][j];
            // The step name becomes a CSS variable by turning its first underscore into a hyphen:
            // manque_net gives var(--fig-manque-net). A new step name therefore needs a matching
            // variable in the theme.
            std::string variable = "var(--fig-" + c.cran + ")";
            if (const auto u = variable.find('_'); u != std::string::npos) variable[u] = '-';
            s.element("rect").attr("x", x(j) + 1).attr("y", y(i) + 1).attr("width", P - 2).attr("height", h - 2);
            s.attr("rx", "2").attr("fill", variable);
            s.finir(t()("parcours.resultats_nappe_cellule", json{{"champ", formaterNombre(c.champKwc, 0)},
                                                                   {"stockage", formaterNombre(c.stockageKwh, 0)},
                                                                   {"lpsp", formaterPourcent(c.lpsp, 2)}}));
        }
    // Because rows are flipped, y(i) is the edge between row i and row i + 1 above it. Vertical
    // segments lie on the edge between columns j and j + 1.
    for (const auto& seg : frontiereNappe(tient)) {
        if (seg.sens == "horizontale")
            s.ligne(x(seg.j), y(seg.i), x(seg.j + 1), y(seg.i), {avantPlan, "1.5"});
        else
            s.ligne(x(seg.j + 1), y(seg.i), x(seg.j + 1), y(seg.i) + h, {avantPlan, "1.5"});
    }

    // The match is exact equality on doubles, so a size must be the very value held in the grid;
    // one that is merely close gets no mark.
    const auto indice = [](const std::vector<double>& axe, double v) -> std::optional<std::size_t> {
        const auto it = std::find(axe.begin(), axe.end(), v);
        return it == axe.end() ? std::nullopt : std::optional<std::size_t>(it - axe.begin());
    };
    const auto position = [&](const std::optional<TaillesConfiguration>& c)
        -> std::optional<std::pair<std::size_t, std::size_t>> {
        if (!c) return std::nullopt;
        const auto i = indice(d.grille->champsKwc, c->champKwc);
        const auto j = indice(d.grille->stockagesKwh, c->stockageKwh);
        // The axes may be longer than the computed grid, so an index found on an axis is also
        // checked against the rows and columns drawn.
        if (!i || !j || *i >= p || *j >= q) return std::nullopt;
        return std::pair{*i, *j};
    };
    // The ring fits in the smaller side of the cell: a 6 px cell gives a radius of 1.5, a large
    // one stops at 8. The cross arms below are at least 1 px shorter, so both marks stay legible
    // on the same cell.
    const double r = std::min(8.0, std::min(P, h) / 2 - 1.5);
    const double L = std::min(6.0, r - 1);
    if (const auto o = position(d.optimum)) {
        const double cx = x(o->second) + P / 2, cy = y(o->first) + h / 2;
        TraceChemin croix;
        croix.deplacer(cx - L, cy).ligne(cx + L, cy).deplacer(cx, cy - L).ligne(cx, cy + L);
        s.chemin(croix.texte(), "none", {avantPlan, "1.8"});
    }
    if (const auto o = position(d.retenue)) {
        s.element("circle").attr("cx", x(o->second) + P / 2).attr("cy", y(o->first) + h / 2).attr("r", r);
        s.attr("fill", "none").trait({avantPlan, "2.2"}).finir();
    }

    // Labels are skipped so that they stand at least 34 px apart: with 6 px cells, one in 6 is
    // written, every 36 px. The rows follow the same rule below with 16 px.
    const auto k = static_cast<std::size_t>(std::ceil(34 / P));
    for (std::size_t j = 0; j < q && j < d.grille->stockagesKwh.size(); j += k)
        s.texte(x(j) + P / 2, 8 + p * h + 14, formaterNombre(d.grille->stockagesKwh[j], 0), {.ancre = Ancre::Milieu});
    const auto kp = static_cast<std::size_t>(std::ceil(16 / h));
    for (std::size_t i = 0; i < p; i += kp)
        s.texte(53, y(i) + h / 2 + 4, formaterNombre(d.grille->champsKwc[i], 0), {.ancre = Ancre::Fin});
    s.texte(60 + q * P / 2, 8 + p * h + 32, t()("parcours.resultats_nappe_axe_stockage"),
            {.ancre = Ancre::Milieu, .taille = policeTitreAxe});
    // The title is rotated about its own anchor point, so this height must be the same in the text
    // position and in the transformation.
    const double yTitre = 8 + p * h / 2;
    s.texte(13, yTitre, t()("parcours.resultats_nappe_axe_champ"),
            {.ancre = Ancre::Milieu, .taille = policeTitreAxe, .transformation = "rotate(-90 13 " + coordonnee(yTitre) + ")"});
    f.dessins.push_back(std::move(s).terminer());

    f.legende.push_back({"manque", marqueCarre, manqueMarque, t()("parcours.resultats_nappe_legende_manque")});
    f.legende.push_back({"tient", marqueCarre, tientMarque, t()("parcours.resultats_nappe_legende_tient")});
    if (d.retenue) f.legende.push_back({"retenue", marqueAnneau, couleurTexte, t()("parcours.resultats_nappe_legende_retenue")});
    if (d.optimum) f.legende.push_back({"optimum", marqueCroix, couleurTexte, t()("parcours.resultats_nappe_legende_optimum")});
    f.note = t()("parcours.resultats_nappe_note", json{{"cible", formaterPourcent(d.cible, 1)}});
    return f;
}

Figure graphiqueCoutFiabilite(const DonneesCoutFiabilite& d, double largeur) {
    Figure f;
    f.largeurMax = 760;
    // The view keeps points up to three times the target, with a minimum of 2 %. A target of 1 %
    // shows up to 3 %, while 0.1 % still shows up to 2 %.
    const double limite = std::max(3 * d.cible, 0.02);
    std::vector<PointGrille> points;
    // A NaN failure rate fails this comparison and is left out along with the points that are too
    // far away.
    for (const auto& p : d.front)
        if (p.lpsp <= limite) points.push_back(p);
    if (points.empty()) return f;
    const bool retenueVisible = d.retenue && d.retenue->lpsp <= limite;

    double coutMin = points.front().cout, coutMax = points.front().cout;
    for (const auto& p : points) {
        coutMin = std::min(coutMin, p.cout);
        coutMax = std::max(coutMax, p.cout);
    }
    // From ten million upwards the axis is labelled in millions. The chosen configuration counts
    // here even when it lies beyond the displayed limit.
    const bool millions = std::max(coutMax, d.retenue ? d.retenue->cout : coutMax) >= 10'000'000;
    // La retenue n'est pas toujours sur le front : l'échelle la contient pour
    // que son anneau ne tombe pas hors du tracé, sur les graduations.
    if (retenueVisible) {
        coutMin = std::min(coutMin, d.retenue->cout);
        coutMax = std::max(coutMax, d.retenue->cout);
    }
    const double diviseur = millions ? 1e6 : 1;
    // The cost axis starts near the lowest cost rather than at zero, which spreads the front over
    // the height. This is why y subtracts ec.min.
    const Echelle ec = echelleAxe(coutMin / diviseur, coutMax / diviseur, 4);
    const Echelle el = echelleAxe(0, 100 * limite, 5);
    const double W = largeurRetenue(largeur, largeurInitiale, f.largeurMax);
    // Takes a fraction while the scale is in percent, hence the factor 100 here and the division
    // by 100 when graduations are placed.
    const auto x = [&](double lpsp) { return 56 + 100 * lpsp / el.max * (W - 68); };
    const auto y = [&](double cout) { return 24 + (1 - (cout / diviseur - ec.min) / (ec.max - ec.min)) * 172; };

    DessinSvg s(W, 230, t()("parcours.arb_front_aria"));
    s.texte(0, 12, millions ? t()("parcours.arb_unite_millions", json{{"monnaie", d.monnaie}}) : d.monnaie,
            {.taille = policeTitreAxe});
    const int decimalesCout = decimalesPas(ec.pas);
    for (double g : ec.graduations) {
        // Graduations are already in the axis unit, so the height is computed without the divisor
        // that y applies to raw costs.
        const double yg = 24 + (1 - (g - ec.min) / (ec.max - ec.min)) * 172;
        s.ligne(56, yg, W - 12, yg, {grilleFine});
        s.texte(49, yg + 4, formaterNombre(g, decimalesCout), {.ancre = Ancre::Fin});
    }
    const int decimalesLpsp = decimalesPas(el.pas);
    for (double g : el.graduations)
        s.texte(x(g / 100), 212, formaterNombre(g, decimalesLpsp) + " %", {.ancre = Ancre::Milieu});
    s.texte(W - 12, 226, t()("parcours.arb_axe_defaillance"), {.ancre = Ancre::Fin, .taille = policeTitreAxe});
    s.ligne(x(d.cible), 24, x(d.cible), 196, tireteCible);
    // Points are joined in the order received, so the front must arrive sorted along the curve or
    // the line would double back.
    TraceChemin front;
    for (std::size_t i = 0; i < points.size(); ++i)
        i == 0 ? front.deplacer(x(points[i].lpsp), y(points[i].cout)) : front.ligne(x(points[i].lpsp), y(points[i].cout));
    s.chemin(front.texte(), "none", {serie1, "1.75"});
    // Each point carries a tooltip with its sizes, failure rate and full cost in currency, even
    // when the axis is in millions.
    for (const auto& p : points) {
        s.element("circle").attr("cx", x(p.lpsp)).attr("cy", y(p.cout)).attr("r", "2.5").attr("fill", serie1);
        s.finir(formaterNombre(p.champKwc, 0) + " kWc, " + formaterNombre(p.stockageKwh, 0) +
                " kWh : " + formaterLpsp(p.lpsp) + ", " + formaterNombre(p.cout, 0) + " " + d.monnaie);
    }
    if (retenueVisible) {
        s.element("circle").attr("cx", x(d.retenue->lpsp)).attr("cy", y(d.retenue->cout)).attr("r", "6");
        s.attr("fill", "none").trait({avantPlan, "1.75"}).finir();
    }
    f.dessins.push_back(std::move(s).terminer());
    f.legende.push_back({"front", marqueTrait, serie1, t()("parcours.arb_legende_front")});
    f.legende.push_back({"retenue", marqueAnneau, avantPlan, t()("parcours.arb_legende_retenue")});
    f.legende.push_back({"cible", marqueTirets, avantPlan,
                         t()("parcours.arb_legende_cible", json{{"cible", formaterLpsp(d.cible)}})});
    return f;
}

namespace {

// L'axe de la défaillance mensuelle, en pour cent, sur toute la largeur du tracé.
void axeLpsp(DessinSvg& s, const Echelle& e, const std::function<double(double)>& y, double W) {
    // The left margin of 44 px is repeated in the bar centres and target line of
    // graphiqueLpspMensuel; change them together.
    axeValeurs(s, e, y, 44, W - 8, "%");
}

}  // namespace

Figure graphiqueLpspMensuel(const std::array<BilanMoisReleve, 12>& mois, double cible, bool avecPire, double largeur) {
    Figure f;
    f.largeurMax = 760;
    const double W = largeurRetenue(largeur, largeurInitiale, f.largeurMax);
    double haut = 1e-9;
    for (const auto& m : mois) {
        if (std::isfinite(m.lpsp)) haut = std::max(haut, 100 * m.lpsp);
        // Rates are fractions turned into percent for the scale. The worst year counts when it is
        // to be shown, so its ring stays in the frame.
        if (avecPire && m.pire && std::isfinite(m.pire->lpsp)) haut = std::max(haut, 100 * m.pire->lpsp);
    }
    // Including the target keeps its line visible when every month is well below it.
    if (std::isfinite(cible)) haut = std::max(haut, 100 * cible);
    const Echelle e = echelleAxe(0, haut, 4);
    const auto y = [&](double v) { return 22 + (1 - v / e.max) * 174; };
    const double creneau = (W - 52) / 12;
    const auto& noms = nomsMoisFigures();
    const auto& lettres = lettresMois();

    DessinSvg s(W, 220, t()("parcours.mois_figure_aria"));
    axeLpsp(s, e, y, W);
    for (int m = 0; m < 12; ++m) {
        const double c = 44 + (m + 0.5) * creneau;
        const double v = fini(mois[m].lpsp);
        s.rect(c - 0.3 * creneau, y(100 * v), 0.6 * creneau, y(0) - y(100 * v), seq3,
               noms[m] + " : " + formaterPourcent(v, 2));
        // A worst year with a zero or NaN rate gets no ring, which avoids a row of empty circles
        // along the axis.
        if (avecPire && mois[m].pire && mois[m].pire->lpsp > 0) {
            const auto& pire = *mois[m].pire;
            s.element("circle").attr("cx", c).attr("cy", y(100 * pire.lpsp)).attr("r", "3.5").attr("fill", "none");
            s.trait({manqueMarque, "1.75"});
            s.finir(noms[m] + " " + (pire.annee ? texteEntier(*pire.annee) : std::string("?")) + " : " +
                    formaterPourcent(pire.lpsp, 2));
        }
        s.texte(c, 212, lettres[m], {.ancre = Ancre::Milieu});
    }
    s.ligne(44, y(100 * fini(cible)), W - 8, y(100 * fini(cible)), tireteCible);
    f.dessins.push_back(std::move(s).terminer());
    f.legende.push_back({"moyenne", marqueCarre, seq3, t()("parcours.mois_legende_moyenne")});
    if (avecPire) f.legende.push_back({"pire", marqueAnneau, manqueMarque, t()("parcours.mois_legende_pire")});
    f.legende.push_back({"cible", marqueTirets, avantPlan,
                         t()("parcours.mois_legende_cible", json{{"cible", formaterPourcent(cible, 1)}})});
    return f;
}

}  // namespace merivo::figures
