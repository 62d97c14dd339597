#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commun/erreurs.h"
#include "pv/calculs.h"

namespace {

using namespace merivo::pv;

template <class F>
std::string messageDe(F&& f) {
    try {
        f();
    } catch (const merivo::ErreurDomaine& e) {
        return e.what();
    }
    return "(aucune erreur)";
}

TEST(CalculsPv, JoursEtProductions) {
    EXPECT_EQ(joursDuMois(0), 31);
    EXPECT_EQ(joursDuMois(1), 28);
    EXPECT_EQ(joursDuMois(11), 31);
    EXPECT_EQ(messageDe([] { joursDuMois(12); }), "mois hors bornes : 12");
    EXPECT_EQ(messageDe([] { joursDuMois(-1); }), "mois hors bornes : -1");

    EXPECT_DOUBLE_EQ(calculerProductibleJour(2, 5, 0.8), 8);
    EXPECT_DOUBLE_EQ(calculerProductibleAnnuel(2, 5, 0.8), 2920);
    auto m = calculerProductionMensuelle(1, std::vector<double>(12, 5), 0.8);
    EXPECT_DOUBLE_EQ(m[0], 124);
    EXPECT_DOUBLE_EQ(m[1], 112);
    EXPECT_EQ(messageDe([] { calculerProductionMensuelle(1, std::vector<double>(11, 5), 0.8); }),
              "12 HSE mensuelles attendues, 11 reçues");
}

TEST(CalculsPv, NombreModulesEtPuissanceCrete) {
    EXPECT_EQ(calculerNombreModules(1.2, 550), 3);
    EXPECT_EQ(calculerNombreModules(1.1, 550), 2);
    EXPECT_EQ(calculerNombreModules(0, 550), 0);
    EXPECT_EQ(messageDe([] { calculerNombreModules(1.2, 0); }), "puissance de module invalide (Wc <= 0)");
    EXPECT_EQ(messageDe([] { calculerNombreModules(1.2, -5); }), "puissance de module invalide (Wc <= 0)");
    EXPECT_DOUBLE_EQ(calculerPuissanceCreteKwc(2, 550), 1.1);
}

// Une cible multiple exact de la puissance d'un module en demande exactement
// ce nombre, même quand kWc × 1000 / Wc dépasse l'entier d'un arrondi binaire.
TEST(CalculsPv, NombreModulesCibleMultipleExact) {
    struct Cas {
        double kWc, Wc;
        std::int64_t attendu;
    } cas[] = {
        {64.9, 550, 118},     // 118,00000000000001 en virgule flottante
        {32.45, 550, 59},
        {2090.55, 550, 3801},
        {32.7, 300, 109},
        {16.17, 330, 49},
        {64.4, 400, 161},
        {130.05, 450, 289},
        {64.9000001, 550, 119},  // au-delà : un module de plus
        {64.8999999, 550, 118},
        {0.55, 550, 1},
        {-1.1, 550, -2},
    };
    for (auto& k : cas) {
        const auto n = calculerNombreModules(k.kWc, k.Wc);
        EXPECT_EQ(n, k.attendu) << k.kWc << " kWc / " << k.Wc << " Wc";
        // Jamais en dessous de la cible, jamais un module de trop.
        if (k.kWc > 0) {
            EXPECT_GE(calculerPuissanceCreteKwc(static_cast<double>(n), k.Wc), k.kWc) << k.kWc;
            EXPECT_LT(calculerPuissanceCreteKwc(static_cast<double>(n - 1), k.Wc), k.kWc) << k.kWc;
        }
    }
}

// Un compte tiré d'un double non fini (ou hors des entiers exacts) est refusé
// avec un motif, jamais converti.
TEST(CalculsPv, ComptesJamaisConvertisDepuisUnNonFini) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(messageDe([&] { calculerNombreModules(inf, 550); }), "nombre de modules non calculable (résultat infini)");
    EXPECT_EQ(messageDe([] { calculerNombreModules(std::nan(""), 550); }), "nombre de modules non calculable (résultat indéterminé)");
    EXPECT_EQ(messageDe([] { compteDepuis(1e300, "compte"); }), "compte non calculable (résultat hors limites : 1e+300)");
    EXPECT_EQ(compteDepuis(-3, "compte"), -3);
    EXPECT_TRUE(std::isnan(minJs(std::nan(""), 1)));
    EXPECT_TRUE(std::isnan(maxJs(1, std::nan(""))));
}

TEST(CalculsPv, BilanPertes) {
    auto b = calculerBilanPertes({pertesParDefaut(), 10, 5});
    EXPECT_NEAR(b.prReel, 0.92 * 0.97 * 0.98 * 0.985 * 0.99 * 0.975 * 0.98 * 0.985 * 0.98, 1e-15);
    EXPECT_NEAR(b.prReel, 0.7866, 5e-5);
    ASSERT_EQ(b.detail.size(), 10u);
    EXPECT_EQ(b.detail[0].cle, "temperature");
    EXPECT_DOUBLE_EQ(b.detail[0].facteur, 0.92);
    EXPECT_EQ(b.detail[9].facteur, 1);
    EXPECT_DOUBLE_EQ(b.productibleAnnuelKwh, 10 * 5 * b.prReel * 365);

    EXPECT_EQ(calculerBilanPertes({{}, 1, 1}).prReel, 1);
    // Une fraction au-delà de 1 n'est pas bornée : facteur négatif.
    EXPECT_DOUBLE_EQ(calculerBilanPertes({{{"x", 1.5}}, 1, 1}).prReel, -0.5);
    EXPECT_DOUBLE_EQ(calculerPerteTemperature(-0.35, 71.25), 0.161875);
}

}  // namespace
