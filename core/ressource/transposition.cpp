/*
 * Brings hourly irradiance from the source climatology to the site, then to a tilted plane. On the
 * site side, the monthly climatology is corrected for seasonal bias, checked against the annual
 * value of the file and divided by the source climatology; the twelve ratios then multiply each
 * hour according to its month. On the plane side, twelve monthly factors combine a beam ratio
 * integrated over a day with diffuse and ground-reflected shares. The functions hold no shared
 * state, and monthly vectors are indexed by month minus one.
 */
#include "ressource/transposition.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "commun/erreurs.h"
#include "texte/nombre_js.h"

namespace merivo {

namespace {

[[noreturn]] void refuser(const char* code, const std::string& message) { throw ErreurMinireseau(code, message); }

std::string n(double x) { return texteNombreJs(x); }

double radians(double degres) { return degres * std::numbers::pi / 180; }

// NaN fails the equality and infinities fail the bounds, so a value accepted here can be cast to
// an index.
bool moisValide(double m) { return m == std::trunc(m) && m >= 1 && m <= 12; }

void verifierValeursMensuelles(const std::vector<double>& climatologie) {
    if (climatologie.size() != 12)
        refuser("CLIMATOLOGIE_INVALIDE",
                "12 valeurs mensuelles attendues, " + std::to_string(climatologie.size()) + " reçues");
}

void verifierValeurMois(double v, int m) {
    // Written as a negation so that NaN is refused together with zero, negative and infinite
    // values.
    if (!(std::isfinite(v) && v > 0))
        refuser("CLIMATOLOGIE_INVALIDE", "HEP du mois " + std::to_string(m) + " invalide : " + n(v));
}

const std::string messageLatitude(double latitude) {
    return "latitude hors bornes [0-90] : " + n(latitude) +
           " — la convention d'orientation (0 = vers l'équateur) n'est écrite que pour l'hémisphère nord";
}

bool dansBornes(double x, double bas, double haut) { return std::isfinite(x) && x >= bas && x <= haut; }

// Performs no checks; the callers validate first. For a horizontal plane the beam ratio is 1 and
// the factor is (1 - fd) + fd + 0 = 1. In a month without sun the ratio is 0 and only the two
// constant shares remain.
std::vector<double> facteursPlan(double latitudeDeg, double inclinaisonDeg, double orientationDeg, double fd,
                                 double albedo) {
    const double phi = radians(latitudeDeg), beta = radians(inclinaisonDeg), gamma = radians(orientationDeg);
    // These two shares depend on the tilt alone, not on the day. At 60° with fd = 0.35 and albedo
    // = 0.2 they are 0.2625 and 0.05.
    const double diffus = fd * (1 + std::cos(beta)) / 2;
    const double sol = albedo * (1 - std::cos(beta)) / 2;
    std::vector<double> r;
    r.reserve(12);
    for (int jour : joursRepresentatifs)
        r.push_back((1 - fd) * rapportDirectJournalier(phi, declinaison(jour), beta, gamma) + diffus + sol);
    return r;
}

}  // namespace

// Spreads the seasonal factors over the months and requires each month exactly once, because a gap
// or an overlap would leave its factor undefined or ambiguous.
std::vector<double> facteursMensuelsDeCalage(const CalageSaisonnier& calage) {
    std::array<std::optional<double>, 12> cases{};
    for (const auto& saison : calage.saisons) {
        // The bias is relative, so dividing by 1 + bias removes it: 0.25 gives a factor of 0.8.
        const double k = 1 / (1 + saison.biais);
        for (double m : saison.mois) {
            if (!moisValide(m))
                refuser("CALAGE_INCOMPLET", "mois hors bornes dans la saison " + saison.nom + " : " + n(m));
            auto& c = cases[static_cast<std::size_t>(m) - 1];
            // Also catches a month listed twice within the same season.
            if (c) refuser("CALAGE_INCOMPLET", "mois " + n(m) + " couvert par plusieurs saisons");
            c = k;
        }
    }
    std::vector<double> r;
    for (int m = 1; m <= 12; ++m) {
        if (!cases[static_cast<std::size_t>(m - 1)])
            refuser("CALAGE_INCOMPLET", "mois " + std::to_string(m) + " couvert par aucune saison");
        r.push_back(*cases[static_cast<std::size_t>(m - 1)]);
    }
    return r;
}

// Does not look at the months. A repeated season name keeps its first position but takes the last
// factor.
std::vector<std::pair<std::string, double>> facteursParSaison(const CalageSaisonnier& calage) {
    std::vector<std::pair<std::string, double>> r;
    for (const auto& saison : calage.saisons) {
        const double k = 1 / (1 + saison.biais);
        auto it = std::find_if(r.begin(), r.end(), [&](const auto& p) { return p.first == saison.nom; });
        if (it == r.end())
            r.emplace_back(saison.nom, k);
        else
            it->second = k;
    }
    return r;
}

// The calibration is resolved before the monthly values are examined, so its errors are reported
// first. A value of 5 with a factor of 0.8 gives 4.
std::vector<double> appliquerCalage(const std::vector<double>& climatologie, const CalageSaisonnier& calage) {
    verifierValeursMensuelles(climatologie);
    const auto facteurs = facteursMensuelsDeCalage(calage);
    std::vector<double> r;
    for (int m = 1; m <= 12; ++m) {
        const double v = climatologie[static_cast<std::size_t>(m - 1)];
        verifierValeurMois(v, m);
        r.push_back(v * facteurs[static_cast<std::size_t>(m - 1)]);
    }
    return r;
}

// Without calibration the climatology comes back unchanged, but after the same size and value
// checks, so later steps can rely on twelve positive numbers.
std::vector<double> climatologieCalee(const std::vector<double>& climatologie, const CalageSaisonnier* calage) {
    if (calage) return appliquerCalage(climatologie, *calage);
    verifierValeursMensuelles(climatologie);
    for (int m = 1; m <= 12; ++m) verifierValeurMois(climatologie[static_cast<std::size_t>(m - 1)], m);
    return climatologie;
}

// Calibrated 4.5 over source 5 gives 0.9. `calee` must already hold twelve values, as
// `climatologieCalee` ensures; only the source is checked here.
std::vector<double> calculerFacteursParMois(const std::vector<double>& calee, const std::vector<double>& source) {
    if (source.size() != 12)
        refuser("CLIMATOLOGIE_INVALIDE",
                "climatologie source : 12 valeurs attendues, " + std::to_string(source.size()) + " reçues");
    std::vector<double> r;
    for (int m = 1; m <= 12; ++m) {
        const double s = source[static_cast<std::size_t>(m - 1)];
        if (!(std::isfinite(s) && s > 0))
            refuser("CLIMATOLOGIE_INVALIDE",
                    "HEP source du mois " + std::to_string(m) + " nulle ou négative : " + n(s));
        r.push_back(calee[static_cast<std::size_t>(m - 1)] / s);
    }
    return r;
}

std::vector<double> transposerSequence(const std::vector<double>& ghi, const std::vector<std::int32_t>& mois,
                                       const std::vector<double>& facteurs) {
    std::vector<double> r(ghi.size());
    transposerSequence(ghi, mois, facteurs, r);
    return r;
}

// `r` must be at least as long as `ghi`. A missing month is read as 0 and therefore refused.
// Checking and writing share one loop, so `r` may be partly filled when an exception leaves.
void transposerSequence(std::span<const double> ghi, std::span<const std::int32_t> mois,
                        const std::vector<double>& facteurs, std::span<double> r) {
    for (std::size_t i = 0; i < ghi.size(); ++i) {
        const std::int32_t m = i < mois.size() ? mois[i] : 0;
        if (m < 1 || m > 12)
            refuser("SEQUENCE_INCOHERENTE", "mois invalide au pas " + std::to_string(i) + " : " +
                                                (i < mois.size() ? std::to_string(m) : std::string("undefined")));
        r[i] = ghi[i] * facteurs[static_cast<std::size_t>(m - 1)];
    }
}

// Mean weighted by month length, so long months count more than short ones. With fewer than twelve
// values the missing months count as zero, since the divisor stays 365.
double hepAnnuelle(const std::vector<double>& valeurs) {
    double somme = 0;
    for (std::size_t i = 0; i < valeurs.size() && i < 12; ++i) somme += valeurs[i] * joursDesMois[i];
    return somme / 365;
}

// The comparison uses the calibrated climatology, not the raw one, and a difference equal to the
// tolerance is accepted.
void verifierHepAnnuelle(double valeurFichier, const std::vector<double>& calee) {
    const double a = hepAnnuelle(calee);
    const double ecart = std::fabs(valeurFichier - a);
    // Écrit pour refuser aussi un écart non numérique : une valeur de fichier
    // qui n'est pas un nombre ne passe pas le contrôle en silence.
    if (!(ecart <= toleranceHepAnnuelle))
        refuser("TRANSPOSITION_INCOHERENTE", "HEP annuelle reconstituée du fichier (" + n(valeurFichier) +
                                                 ") hors tolérance de la climatologie calée annuelle dérivée (" +
                                                 toFixedJs(a, 4) + "), écart " + toFixedJs(ecart, 4));
}

// Both records use the same twelve factors. The loop goes through pointers so that the results
// land in `t` itself.
TranspositionRessource transposerRessource(const RessourceFichier& ressource) {
    TranspositionRessource t = transposerClimatologie(ressource);
    for (SerieSite* s : {&t.type, &t.contraignant})
        s->ghiSite = transposerSequence(s->source->ghi, s->source->mois, t.facteursParMois);
    return t;
}

// Does everything except the hourly pass, so `ghiSite` is left unfilled. The annual check comes
// before the factors, so an inconsistent file stops here.
TranspositionRessource transposerClimatologie(const RessourceFichier& ressource) {
    TranspositionRessource t;
    t.climatologieCaleeHep =
        climatologieCalee(ressource.climatologieHep, ressource.calage ? &*ressource.calage : nullptr);
    verifierHepAnnuelle(ressource.hepAnnuelleReconstituee, t.climatologieCaleeHep);
    t.facteursParMois = calculerFacteursParMois(t.climatologieCaleeHep, ressource.climatologieSourceHep);
    // A missing sequence becomes an empty series, so the source pointer can be followed without a
    // null test and transposes to an empty result. An existing one is shared, not copied.
    const auto source = [](const EnregistrementHoraire& e) {
        return e.sequence ? e.sequence : std::make_shared<const SerieHoraire>();
    };
    t.type.source = source(ressource.enregistrementType);
    t.contraignant.source = source(ressource.enregistrementContraignant);
    return t;
}

// Cooper's approximation, returned in radians. On day 81 the sine argument is a full turn and the
// declination is 0.
double declinaison(int jourAnnee) {
    return radians(23.45 * std::sin(2 * std::numbers::pi * (284 + jourAnnee) / 365));
}

// Sums 721 hour angles from -180° to 180° in half-degree steps. The step width cancels in the
// ratio, so plain sums are enough. Every angle passed in is in radians.
double rapportDirectJournalier(double phi, double delta, double beta, double gamma) {
    double horizontal = 0, plan = 0;
    for (int i = 0; i <= 720; ++i) {
        const double omega = radians(-180 + 0.5 * i);
        const double cosZenith = std::cos(phi) * std::cos(delta) * std::cos(omega) + std::sin(phi) * std::sin(delta);
        // While the sun is at or below the horizon, neither sum grows, even if the tilted plane
        // would face it geometrically.
        if (cosZenith <= 0) continue;
        // With beta = 0 the terms in sin(beta) vanish and this equals `cosZenith`, which makes the
        // ratio 1.
        const double cosIncidence =
            std::sin(delta) * std::sin(phi) * std::cos(beta) -
            std::sin(delta) * std::cos(phi) * std::sin(beta) * std::cos(gamma) +
            std::cos(delta) * std::cos(phi) * std::cos(beta) * std::cos(omega) +
            std::cos(delta) * std::sin(phi) * std::sin(beta) * std::cos(gamma) * std::cos(omega) +
            std::cos(delta) * std::sin(beta) * std::sin(gamma) * std::sin(omega);
        horizontal += cosZenith;
        // Sun behind the plane adds nothing here, but still counts in the horizontal sum.
        plan += std::max(0.0, cosIncidence);
    }
    // During polar night no sample is kept, and the test avoids dividing 0 by 0.
    return horizontal == 0 ? 0 : plan / horizontal;
}

// Bounds are inclusive and NaN is refused. The first failing field decides the message.
void validerPlan(const PlanPoa& plan, double inclinaisonDeg) {
    if (!dansBornes(plan.latitudeDeg, 0, 90)) refuser("PLAN_INVALIDE", messageLatitude(plan.latitudeDeg));
    if (!dansBornes(inclinaisonDeg, 0, 90))
        refuser("PLAN_INVALIDE", "inclinaison hors bornes [0-90] : " + n(inclinaisonDeg));
    if (!dansBornes(plan.orientationDeg, -180, 180))
        refuser("PLAN_INVALIDE", "orientation hors bornes [-180, 180] : " + n(plan.orientationDeg));
    if (!dansBornes(plan.fractionDiffuse, 0, 1))
        refuser("PLAN_INVALIDE", "fraction diffuse hors bornes [0-1] : " + n(plan.fractionDiffuse));
    if (!dansBornes(plan.albedo, 0, 1)) refuser("PLAN_INVALIDE", "albedo hors bornes [0-1] : " + n(plan.albedo));
}

std::vector<double> facteursPoa(const PlanPoa& plan, double inclinaisonDeg) {
    validerPlan(plan, inclinaisonDeg);
    return facteursPlan(plan.latitudeDeg, inclinaisonDeg, plan.orientationDeg, plan.fractionDiffuse, plan.albedo);
}

std::vector<double> appliquerFacteursHoraires(const std::vector<double>& ghi, const std::vector<std::int32_t>& mois,
                                              const std::vector<double>& facteurs) {
    std::vector<double> r(ghi.size());
    appliquerFacteursHoraires(ghi, mois, facteurs, r);
    return r;
}

// Months are not checked here, unlike in `transposerSequence`: `mois` must cover every hour with
// values from 1 to 12, and `r` must be as long as `ghi`.
void appliquerFacteursHoraires(std::span<const double> ghi, std::span<const std::int32_t> mois,
                               const std::vector<double>& facteurs, std::span<double> r) {
    for (std::size_t h = 0; h < ghi.size(); ++h) r[h] = ghi[h] * facteurs[static_cast<std::size_t>(mois[h] - 1)];
}

// Only the latitude is checked on this path; tilt and orientation are used as given. An absent
// diffuse fraction counts as 0.35 and an absent albedo as 0.2.
std::vector<double> facteursPoaPv(const PlanPoaPv& plan) {
    if (!dansBornes(plan.latitudeDeg, 0, 90)) throw ErreurSimple("LATITUDE_HORS_BORNES", messageLatitude(plan.latitudeDeg));
    return facteursPlan(plan.latitudeDeg, plan.inclinaisonDeg, plan.orientationDeg, plan.fractionDiffuse.value_or(0.35),
                        plan.albedo.value_or(0.2));
}

// Scales the first twelve values, so 5 with a factor of 1.1 gives 5.5. Shorter input is accepted,
// and values past the twelfth are returned unchanged.
std::vector<double> hseAuPlan(const std::vector<double>& valeurs, const PlanPoaPv& plan) {
    const auto facteurs = facteursPoaPv(plan);
    std::vector<double> r(valeurs);
    for (std::size_t i = 0; i < r.size() && i < 12; ++i) r[i] *= facteurs[i];
    return r;
}

}  // namespace merivo
