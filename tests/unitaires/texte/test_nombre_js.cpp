#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "texte/nombre_js.h"

namespace {

TEST(NombreJs, TexteCommeString) {
    struct Cas {
        double x;
        const char* attendu;
    } cas[] = {
        {0.0, "0"}, {-0.0, "0"}, {1.0, "1"}, {-1.5, "-1.5"}, {0.1, "0.1"}, {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1e+21"}, {1e20, "100000000000000000000"}, {123456789012345680000.0, "123456789012345680000"},
        {1e-7, "1e-7"}, {1.5e-7, "1.5e-7"}, {0.000001, "0.000001"}, {5.4531, "5.4531"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"}, {INFINITY, "Infinity"}, {-INFINITY, "-Infinity"},
        {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"}, {219144.0, "219144"},
    };
    for (auto& k : cas) EXPECT_EQ(merivo::texteNombreJs(k.x), k.attendu) << k.attendu;
}

TEST(NombreJs, ArrondiCommeMathRound) {
    EXPECT_EQ(merivo::arrondiJs(2.5), 3);
    EXPECT_EQ(merivo::arrondiJs(-2.5), -2);
    EXPECT_EQ(merivo::arrondiJs(0.49999999999999994), 0);
    EXPECT_TRUE(std::signbit(merivo::arrondiJs(-0.4)));
    EXPECT_EQ(merivo::arrondiJs(-2.6), -3);
}

TEST(NombreJs, ToFixedSurLaValeurBinaireExacte) {
    struct Cas {
        double x;
        int d;
        const char* attendu;
    } cas[] = {
        {0.5, 0, "1"}, {2.5, 0, "3"}, {-2.5, 0, "-3"}, {1.005, 2, "1.00"},  // 1,005 vaut 1,00499999…
        {0.125, 2, "0.13"}, {999.999, 2, "1000.00"}, {-0.001, 2, "-0.00"}, {-0.0, 2, "0.00"},
        {1e21, 2, "1e+21"}, {123.456, 0, "123"}, {9.995, 2, "9.99"},
    };
    for (auto& k : cas) EXPECT_EQ(merivo::toFixedJs(k.x, k.d), k.attendu) << k.attendu;
}

}  // namespace
