/*
 * Checks the path from a monthly climatology to irradiance on the site and on a tilted plane.
 * Seasonal biases become monthly factors, the calibrated climatology is compared with the annual
 * value in the file, and its ratio to the source climatology then scales hourly values. The plane
 * tests cover the monthly tilt factors and the PV variant of the same calculation. Refusals are
 * compared by code and message, and several inputs carry two faults at once to pin down which
 * check comes first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commun/erreurs.h"
#include "ressource/transposition.h"

namespace merivo {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Holds what a refusal exposes, so that an expected outcome can be written as a plain pair in the
// case tables.
struct Refus {
    std::string code;
    std::string message;
};

// Runs f and returns the code and message of its ErreurDomaine. Acceptance yields a code that no
// error uses, so a missing refusal fails the comparison; other exceptions propagate.
template <class F>
Refus refusDe(F f) {
    try {
        f();
    } catch (const ErreurDomaine& e) {
        return {e.code(), e.what()};
    }
    return {"(accepté)", ""};
}

// Builds one season per month, s1 to s12, each with its own bias. Coverage is complete only if
// twelve biases are given. Months are stored as double, hence the conversion.
CalageSaisonnier calageMensuel(const std::vector<double>& biais) {
    CalageSaisonnier c;
    for (std::size_t m = 0; m < biais.size(); ++m) c.saisons.push_back({"s" + std::to_string(m + 1), {double(m + 1)}, biais[m]});
    return c;
}

const std::vector<double> brut{5.5063, 6.0686, 6.5678, 6.5902, 6.0393, 5.0934, 4.4849, 4.2783, 4.9435, 5.3072, 5.3251, 5.2965};
const std::vector<double> cale{5.4424, 6.0759, 6.5756, 6.5981, 6.0466, 5.0032, 4.4055, 4.2026, 4.856, 5.2132, 5.2633, 5.2351};

TEST(Transposition, CalageDeLaBaseRameneBrutSurCale) {
    std::vector<double> biais;
    // Calibration divides by 1 + bias, so this inverts it. January: 5.5063 / 5.4424 - 1 ≈ 0.01174,
    // and 5.5063 / 1.01174 gives 5.4424 back.
    for (std::size_t m = 0; m < 12; ++m) biais.push_back(brut[m] / cale[m] - 1);
    const auto r = appliquerCalage(brut, calageMensuel(biais));
    for (std::size_t m = 0; m < 12; ++m) EXPECT_NEAR(r[m], cale[m], 1e-12) << m;
}

TEST(Transposition, CalageIncompletOuClimatologieInvalide) {
    CalageSaisonnier sansJuin{{{"seche", {1, 2, 3, 4, 5}, 0}, {"mousson", {7, 8, 9, 10, 11, 12}, 0}}};
    CalageSaisonnier moisZero{{{"seche", {1, 2, 0}, 0}}};  // avant tout contrôle de couverture
    // Together the two seasons cover the whole year, so the repeated month 4 is the sole fault.
    CalageSaisonnier double4{{{"a", {1, 2, 3, 4, 5, 6}, 0}, {"b", {4, 7, 8, 9, 10, 11, 12}, 0}}};
    // Months arrive as double, so a fraction is possible and must be refused, not truncated to 1.
    CalageSaisonnier moisFractionnaire{{{"a", {1.5}, 0}}};
    auto zeroMars = brut;
    zeroMars[2] = 0;
    auto nanMai = brut;
    nanMai[4] = nan;
    // Zero biases give factors of 1: this calibration passes, leaving the climatology as the cause
    // of the refusal.
    const auto complet = calageMensuel(std::vector<double>(12, 0));
    // The lambdas hold references to the locals above and run before the test returns. In the
    // sequence case the bad month is the sixth entry, reported as step 5: steps count from zero,
    // months from one.
    const std::vector<std::pair<std::function<void()>, Refus>> cas{
        {[&] { facteursMensuelsDeCalage(sansJuin); }, {"CALAGE_INCOMPLET", "mois 6 couvert par aucune saison"}},
        {[&] { facteursMensuelsDeCalage(moisZero); }, {"CALAGE_INCOMPLET", "mois hors bornes dans la saison seche : 0"}},
        {[&] { facteursMensuelsDeCalage(double4); }, {"CALAGE_INCOMPLET", "mois 4 couvert par plusieurs saisons"}},
        {[&] { facteursMensuelsDeCalage(moisFractionnaire); }, {"CALAGE_INCOMPLET", "mois hors bornes dans la saison a : 1.5"}},
        {[&] { appliquerCalage({1, 2}, complet); }, {"CLIMATOLOGIE_INVALIDE", "12 valeurs mensuelles attendues, 2 reçues"}},
        // Le calage est contrôlé avant les valeurs.
        {[&] { appliquerCalage(zeroMars, sansJuin); }, {"CALAGE_INCOMPLET", "mois 6 couvert par aucune saison"}},
        {[&] { appliquerCalage(zeroMars, complet); }, {"CLIMATOLOGIE_INVALIDE", "HEP du mois 3 invalide : 0"}},
        {[&] { climatologieCalee(nanMai, nullptr); }, {"CLIMATOLOGIE_INVALIDE", "HEP du mois 5 invalide : NaN"}},
        {[&] { climatologieCalee({}, nullptr); }, {"CLIMATOLOGIE_INVALIDE", "12 valeurs mensuelles attendues, 0 reçues"}},
        {[&] { calculerFacteursParMois(brut, {1}); },
         {"CLIMATOLOGIE_INVALIDE", "climatologie source : 12 valeurs attendues, 1 reçues"}},
        {[&] { calculerFacteursParMois(brut, zeroMars); },
         {"CLIMATOLOGIE_INVALIDE", "HEP source du mois 3 nulle ou négative : 0"}},
        {[&] { transposerSequence({1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 13}, std::vector<double>(12, 1)); },
         {"SEQUENCE_INCOHERENTE", "mois invalide au pas 5 : 13"}},
    };
    for (const auto& [f, attendu] : cas) {
        const auto r = refusDe(f);
        EXPECT_EQ(r.code, attendu.code) << attendu.message;
        EXPECT_EQ(r.message, attendu.message);
    }
}

TEST(Transposition, SaisonsParNomLaDerniereRemplace) {
    // The name mousson appears twice: the later bias of 1 gives 1 / (1 + 1) = 0.5, replacing the
    // 0.8 of the first, but the entry keeps its first position.
    CalageSaisonnier c{{{"mousson", {6}, 0.25}, {"seche", {1}, 0}, {"mousson", {7}, 1}}};
    const auto k = facteursParSaison(c);
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0], (std::pair<std::string, double>{"mousson", 0.5}));
    EXPECT_EQ(k[1], (std::pair<std::string, double>{"seche", 1}));
}

TEST(Transposition, ToleranceAnnuelle) {
    const std::vector<double> cinq(12, 5);
    EXPECT_EQ(hepAnnuelle(cinq), 5);
    // A single non-zero month exposes the weighting: January counts for 31 days out of 365, not
    // for one twelfth.
    std::vector<double> janvier(12, 0);
    janvier[0] = 1;
    EXPECT_EQ(hepAnnuelle(janvier), 31.0 / 365);
    // A gap of 0.01 passes on either side and 0.0101 below is refused, which fixes the limit
    // between the two.
    EXPECT_NO_THROW(verifierHepAnnuelle(5.01, cinq));
    EXPECT_NO_THROW(verifierHepAnnuelle(4.99, cinq));
    const auto r = refusDe([&] { verifierHepAnnuelle(5.0101, cinq); });
    EXPECT_EQ(r.code, "TRANSPOSITION_INCOHERENTE");
    EXPECT_EQ(r.message, "HEP annuelle reconstituée du fichier (5.0101) hors tolérance de la climatologie calée "
                         "annuelle dérivée (5.0000), écart 0.0101");
    // Une valeur de fichier non numérique est refusée, pas acceptée en silence.
    EXPECT_EQ(refusDe([&] { verifierHepAnnuelle(nan, cinq); }).message,
              "HEP annuelle reconstituée du fichier (NaN) hors tolérance de la climatologie calée annuelle "
              "dérivée (5.0000), écart NaN");
}

TEST(Transposition, RessourceSansCalageEtSourceEgaleRendLesSeriesInchangees) {
    RessourceFichier r;
    r.climatologieHep = brut;
    r.climatologieSourceHep = brut;
    // Must agree with the climatology, otherwise transposerRessource refuses before it scales
    // anything.
    r.hepAnnuelleReconstituee = hepAnnuelle(brut);
    // Steps in months 1, 6 and 12. Equal climatologies give a factor of exactly 1, so even 1e-7
    // must come back bit for bit.
    auto s = std::make_shared<const SerieHoraire>(SerieHoraire{{1, 6, 12}, {0, 12, 23}, {0, 850.25, 1e-7}});
    r.enregistrementType = {{"2001-01", "2001-01"}, s};
    r.enregistrementContraignant = {{"2001-01", "2001-01"}, s};
    const auto t = transposerRessource(r);
    EXPECT_EQ(t.climatologieCaleeHep, brut);
    EXPECT_EQ(t.facteursParMois, std::vector<double>(12, 1));
    EXPECT_EQ(t.type.ghiSite, s->ghi);
    EXPECT_EQ(&t.type.mois(), &s->mois);  // partagés, pas copiés
    EXPECT_EQ(&t.contraignant.heures(), &s->heures);

    // Avec calage : valeur horaire × calée / source du mois.
    std::vector<double> biais;
    for (std::size_t m = 0; m < 12; ++m) biais.push_back(brut[m] / cale[m] - 1);
    r.calage = calageMensuel(biais);
    // The annual check compares with the calibrated climatology, so the file value has to follow
    // the new calibration.
    r.hepAnnuelleReconstituee = hepAnnuelle(cale);
    const auto tc = transposerRessource(r);
    EXPECT_NEAR(tc.facteursParMois[5], cale[5] / brut[5], 1e-12);
    // The second step lies in June: 850.25 × 5.0032 / 5.0934 ≈ 835.19.
    EXPECT_NEAR(tc.type.ghiSite[1], 850.25 * cale[5] / brut[5], 1e-9);
    // Calage nul dans le fichier : une ressource sans calage.
    r.calage.reset();
    r.calageNul = true;
    // Without calibration the reference is the raw climatology again; leaving the calibrated
    // annual value would risk a refusal.
    r.hepAnnuelleReconstituee = hepAnnuelle(brut);
    EXPECT_EQ(transposerRessource(r).climatologieCaleeHep, brut);
}

TEST(Transposition, ControleAnnuelAvantLesFacteurs) {
    RessourceFichier r;
    r.climatologieHep = brut;
    // A second fault, a source of one value, which would give CLIMATOLOGIE_INVALIDE if the factors
    // were computed before the annual check.
    r.climatologieSourceHep = {1};
    r.hepAnnuelleReconstituee = nan;
    EXPECT_EQ(refusDe([&] { transposerRessource(r); }).code, "TRANSPOSITION_INCOHERENTE");
}

// Defaults describe a plane facing the equator; a test overrides just the arguments it is about.
PlanPoa plan(double latitude, double orientation = 0, double fd = 0.35, double albedo = 0.2) {
    return {latitude, orientation, fd, albedo};
}

TEST(PlanPoa, ValeursDeReference) {
    const auto f = facteursPoa(plan(10), 10);
    ASSERT_EQ(f.size(), 12u);
    EXPECT_NEAR(f[0], 1.0836, 5e-5);
    EXPECT_NEAR(f[5], 0.9377, 5e-5);
    EXPECT_NEAR(f[11], 1.0926, 5e-5);
    const auto est = facteursPoa(plan(10, 45), 10), ouest = facteursPoa(plan(10, -45), 10);
    // East and west mirror each other about noon. The small tolerance leaves room for rounding in
    // the trigonometry.
    for (std::size_t m = 0; m < 12; ++m) EXPECT_NEAR(est[m], ouest[m], 1e-14) << m;
    // At 180 the plane faces away from the equator. At latitude 10 the June sun passes north of
    // the zenith, so the seasonal effect is reversed: below 1 in January, above 1 in June.
    const auto nord = facteursPoa(plan(10, 180), 15);
    EXPECT_NEAR(nord[0], 0.8386, 5e-5);
    EXPECT_NEAR(nord[5], 1.0541, 5e-5);
}

TEST(PlanPoa, PlanHorizontalExactementUn) {
    // Latitudes où le soleil se lève chaque jour représentatif (pas de nuit
    // polaire, où le rapport direct vaut 0 par construction).
    for (const auto& p : {plan(10), plan(0, 180, 0, 1), plan(60, -37, 0.123456789, 0.77), plan(45.5, 12, 1, 0)})
        EXPECT_EQ(facteursPoa(p, 0), std::vector<double>(12, 1.0));
}

TEST(PlanPoa, BornesDuPlan) {
    // Kept apart because the reason is appended to latitude refusals but not to those of the other
    // bounds.
    const std::string latitude =
        " — la convention d'orientation (0 = vers l'équateur) n'est écrite que pour l'hémisphère nord";
    const std::vector<std::tuple<PlanPoa, double, std::string>> cas{
        {plan(-1), 10, "latitude hors bornes [0-90] : -1" + latitude},
        {plan(nan), 10, "latitude hors bornes [0-90] : NaN" + latitude},
        {plan(10), 90.5, "inclinaison hors bornes [0-90] : 90.5"},
        {plan(10, -181), 10, "orientation hors bornes [-180, 180] : -181"},
        {plan(10, 0, 1.2), 10, "fraction diffuse hors bornes [0-1] : 1.2"},
        {plan(10, 0, 0.3, std::numeric_limits<double>::infinity()), 10, "albedo hors bornes [0-1] : Infinity"},
    };
    for (const auto& [p, inclinaison, message] : cas) {
        const auto r = refusDe([&] { facteursPoa(p, inclinaison); });
        EXPECT_EQ(r.code, "PLAN_INVALIDE");
        EXPECT_EQ(r.message, message);
    }
    // Copie des modules PV : même texte, erreur simple, et valeurs par défaut.
    const auto r = refusDe([&] { facteursPoaPv({-1, 10, 0, std::nullopt, std::nullopt}); });
    // The PV variant reports its own code where facteursPoa says PLAN_INVALIDE; the text is the
    // same.
    EXPECT_EQ(r.code, "LATITUDE_HORS_BORNES");
    EXPECT_EQ(r.message, "latitude hors bornes [0-90] : -1" + latitude);
    // Equality shows that the omitted values default to 0.35 and 0.2, those of plan().
    EXPECT_EQ(facteursPoaPv({10, 10, 0, std::nullopt, std::nullopt}), facteursPoa(plan(10), 10));
    // Thirteen entries: twelve months at 5, then an extra 7 that has no monthly factor and must
    // come through unchanged.
    const std::vector<double> hse{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 7};
    const auto auPlan = hseAuPlan(hse, {10, 10, 0, 0.35, 0.2});
    EXPECT_EQ(auPlan[0], 5 * facteursPoa(plan(10), 10)[0]);
    EXPECT_EQ(auPlan[12], 7);
}

TEST(PlanPoa, FacteursHorairesParMois) {
    std::vector<double> f(12, 1);
    f[1] = 2;
    // Months count from 1 and factors from 0: 10 × f[0] = 10, 10 × f[1] = 20, 3 × f[1] = 6.
    EXPECT_EQ(appliquerFacteursHoraires({10, 10, 3}, {1, 2, 2}, f), (std::vector<double>{10, 20, 6}));
}

}  // namespace
}  // namespace merivo
