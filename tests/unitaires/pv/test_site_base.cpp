#include <gtest/gtest.h>

#include "pv/site_base.h"

namespace {

TEST(SitePv, RessourceDepuisSousPrefecture) {
    const auto& base = merivo::baseSousPrefectures();
    ASSERT_FALSE(base.sousPrefectures.empty());
    const auto& sp = base.sousPrefectures.front();
    auto cale = merivo::pv::ressourceDepuisSousPrefecture(sp, true);
    EXPECT_EQ(cale.hepParMois, std::vector<double>(sp.ghiCale.begin(), sp.ghiCale.end()));
    EXPECT_EQ(cale.mode, "cale");
    EXPECT_EQ(cale.temperatures->froidC, sp.temperatures.froidC);
    EXPECT_EQ(cale.temperatures->chaudC, sp.temperatures.chaudC);
    EXPECT_EQ(cale.fractionDiffuse, sp.fractionDiffuse);
    EXPECT_EQ(*cale.base, base.versionCalage + " (" + base.dateDonnees + ")");
    auto brut = merivo::pv::ressourceDepuisSousPrefecture(sp, false);
    EXPECT_EQ(brut.hepParMois, std::vector<double>(sp.ghiBrut.begin(), sp.ghiBrut.end()));
    EXPECT_EQ(brut.mode, "brut");
}

}  // namespace
