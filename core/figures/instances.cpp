/*
 * Prepares ready-made figures from the results of a reading by filling the generic data structures
 * and handing them to graphiqueBarres or carteMoisHeure. This is where units, translated texts,
 * thresholds and legends are chosen, while the geometry stays in those two builders. Shares and
 * failure rates arrive as fractions: bars are multiplied by 100, whereas formatters receive the
 * fraction itself.
 */
#include "figures/instances.h"

#include <algorithm>
#include <cmath>

#include "figures/axes.h"
#include "minireseau/lecture_releve.h"
#include "texte/format_fr.h"

namespace merivo::figures {

namespace {

using json = nlohmann::json;

const Traducteur& t() { return textesEtudes(); }

// Les dix tranches d'un histogramme de parts, de « 0–10 » à « 90–100 ».
DonneesBarres dixiemes(const std::array<double, 10>& parts, std::string_view cleInfobulle) {
    // Tenth 3 with a share of 0.125 gives a bar of 12.5 labelled 30–40. A non-finite share becomes
    // zero in both the bar and the tooltip. The unit and description are left empty for the caller
    // to fill in.
    DonneesBarres d;
    for (int i = 0; i < 10; ++i) {
        const std::string de = std::to_string(10 * i), a = std::to_string(10 * (i + 1));
        const double part = std::isfinite(parts[i]) ? parts[i] : 0;
        d.barres.push_back({std::to_string(i), de + "\u2013" + a, 100 * part,
                            t()(cleInfobulle, json{{"de", de}, {"a", a}, {"part", formaterPourcent(part, 1)}})});
    }
    return d;
}

}  // namespace

Figure histogrammeEtatCharge(const StatsStockage& stockage, double largeur) {
    auto d = dixiemes(stockage.histogramme, "parcours.bat_niveau_infobulle");
    d.unite = t()("parcours.bat_unite_temps");
    d.aria = t()("parcours.bat_niveaux_titre");
    return graphiqueBarres(d, largeur);
}

Figure histogrammeChargeGroupe(const StatsGroupe& groupe, double largeur) {
    auto d = dixiemes(groupe.histogrammeCharge, "parcours.grp_charge_infobulle");
    d.unite = t()("parcours.grp_unite_marche");
    d.aria = t()("parcours.grp_charge_titre");
    return graphiqueBarres(d, largeur);
}

DonneesBarres barresParAnnee(const Releve& releve,
                             const std::function<BarreAnnee(const BilanAnneeReleve&, const std::string& annee)>& barre,
                             std::string legendeAnnee,
                             const std::function<std::string(const std::string& anneePire)>& legendePire) {
    const BilanAnneeReleve* pire = pireAnnee(releve);
    const std::size_t n = releve.parAnnee.size();
    // Au plus neuf étiquettes lisibles : une toutes les ⌈n / 9⌉ barres, dès la première.
    const std::size_t k = std::max<std::size_t>(1, (n + 8) / 9);
    DonneesBarres d;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = releve.parAnnee[i];
        // A year without a calendar date takes its rank, starting from 1.
        const std::string annee = std::to_string(a.annee ? *a.annee : static_cast<int>(i) + 1);
        auto [valeur, titre] = barre(a, annee);
        // The worst year is recognised by address, not by value, so a tie does not highlight two
        // bars. This needs a to remain a reference into releve.parAnnee. With 25 years, k is 3 and
        // every third bar is labelled, nine in all.
        d.barres.push_back({annee, i % k == 0 ? annee : "", valeur, std::move(titre), &a == pire});
    }
    d.legende.push_back({"annee", marqueCarre, "var(--fig-seq-3)", std::move(legendeAnnee)});
    // Without a worst year, no bar is accented and this entry is left out.
    if (pire)
        d.legende.push_back({"pire", marqueCarre, "var(--fig-manque-marque)",
                             legendePire(pire->annee ? std::to_string(*pire->annee) : std::string("?"))});
    return d;
}

Figure graphiqueLpspAnnuel(const Releve& releve, double cible, double largeur) {
    auto d = barresParAnnee(
        releve,
        [](const BilanAnneeReleve& a, const std::string& annee) {
            std::string titre = annee + " : " + formaterLpsp(a.lpsp);
            // 8760 is 365 days of 24 hours; a shorter year is flagged in its tooltip, since its
            // rate covers fewer hours.
            if (a.heures < 8760) titre += " (" + t()("parcours.def_annee_partielle") + ")";
            return BarreAnnee{100 * a.lpsp, std::move(titre)};
        },
        t()("parcours.def_legende_annee"),
        [](const std::string& pire) { return t()("parcours.def_legende_pire", json{{"annee", pire}}); });
    d.unite = "%";
    // Uses the same percent unit as the bars. graphiqueBarres includes it in the scale, so the
    // target line is in the frame.
    d.reference = 100 * cible;
    d.aria = t()("parcours.def_annees_titre");
    d.legende.push_back({"cible", marqueTirets, "var(--foreground)",
                         t()("parcours.mois_legende_cible", json{{"cible", formaterPourcent(cible, 1)}})});
    return graphiqueBarres(d, largeur);
}

Figure carteHoraireEtatCharge(const Carte& etatCharge, double largeur) {
    DonneesCarteMoisHeure d;
    d.valeurs = etatCharge;
    d.teinte = Teinte::Tient;
    // These bounds are fractions and the legend below writes the same quarters in percent; the two
    // must change together. A charge of 0.3 falls in the step labelled 25 to 50.
    d.bornes = {0.25, 0.5, 0.75};
    d.aria = t()("parcours.bat_carte_titre");
    d.formater = [](double v) { return formaterPourcent(v, 0); };
    for (int i = 0; i < 4; ++i)
        d.legende[i] = t()("parcours.bat_carte_cran", json{{"de", std::to_string(25 * i)}, {"a", std::to_string(25 * (i + 1))}});
    return carteMoisHeure(d, largeur);
}

// Splits the range from zero to t into four equal parts, not into statistical quartiles: 8 gives
// 2, 4 and 6. Here t is the parameter and hides the translator function.
std::array<double, 3> bornesQuartiles(double t) { return {t / 4, t / 2, 3 * t / 4}; }

Figure carteHoraireNonServie(const Carte& nonServieKwh, double largeur) {
    // If no cell holds a finite positive value, this stays at zero and so do all the bounds.
    double plus = 0;
    for (const auto& ligne : nonServieKwh)
        for (double v : ligne)
            if (std::isfinite(v)) plus = std::max(plus, v);
    // Precision is taken from the width of one step, with at least one decimal, and serves both
    // tooltips and legend.
    const int decimales = std::max(1, decimalesAdaptees(plus / 4));
    DonneesCarteMoisHeure d;
    d.valeurs = nonServieKwh;
    d.teinte = Teinte::Manque;
    d.bornes = bornesQuartiles(plus);
    d.aria = t()("parcours.def_carte_titre");
    d.formater = [decimales](double v) { return formaterAvecUnite(v, "kWh/an", decimales); };
    const auto b = bornesQuartiles(plus);
    // The last threshold is the maximum itself, so each legend text states the upper limit of its
    // step: 2, 4, 6 and 8 for a maximum of 8.
    const std::array<double, 4> seuils{b[0], b[1], b[2], plus};
    for (int i = 0; i < 4; ++i)
        d.legende[i] = t()("parcours.def_carte_jusqua", json{{"kwh", formaterNombre(seuils[i], decimales)}});
    return carteMoisHeure(d, largeur);
}

}  // namespace merivo::figures
