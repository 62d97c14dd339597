#include <gtest/gtest.h>

#include "commun/erreurs.h"
#include "pv/site.h"

namespace {

using namespace merivo;

TEST(SitePv, RessourceDepuisCapsule) {
    FichierRessource f;
    f.ressource.climatologieHep = std::vector<double>(12, 5);
    f.ressource.calage = CalageSaisonnier{{{"annee", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0.25}}};
    f.ressource.temperaturesConception = TemperaturesConceptionRessource{12, 41, {"2001-01", "2025-12"}};
    auto r = pv::ressourceDepuisCapsule(f);
    EXPECT_EQ(r.hepParMois, std::vector<double>(12, 4));
    EXPECT_EQ(r.mode, "cale");
    EXPECT_EQ(r.temperatures->froidC, 12);
    EXPECT_EQ(r.temperatures->chaudC, 41);
    EXPECT_FALSE(r.fractionDiffuse.has_value());
    EXPECT_FALSE(r.base.has_value());

    f.ressource.calage.reset();
    f.ressource.temperaturesConception.reset();
    r = pv::ressourceDepuisCapsule(f);
    EXPECT_EQ(r.hepParMois, std::vector<double>(12, 5));
    EXPECT_EQ(r.mode, "brut");
    EXPECT_FALSE(r.temperatures.has_value());

    f.ressource.climatologieHep.pop_back();
    EXPECT_THROW(pv::ressourceDepuisCapsule(f), ErreurMinireseau);
}

}  // namespace
