#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "reference/base.h"
#include "reference/geometrie.h"

namespace {

using Anneau = std::vector<std::pair<double, double>>;

// Nombre de la forme « chiffres.chiffre » (une décimale, sans signe) lu en pos.
bool lireNombre(const std::string& t, std::size_t& pos, double& v) {
    const std::size_t debut = pos;
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') ++pos;
    if (pos == debut || pos + 1 >= t.size() || t[pos] != '.' || t[pos + 1] < '0' || t[pos + 1] > '9') return false;
    pos += 2;
    v = std::stod(t.substr(debut, pos - debut));
    return true;
}

// Lit un tracé « M x y x y …Z » (anneaux accolés) ; échoue au moindre écart de
// grammaire. Lecture à la main : std::regex déborde la pile sur des tracés longs.
std::vector<Anneau> lireTrace(const std::string& t) {
    std::vector<Anneau> anneaux;
    std::size_t pos = 0;
    while (pos < t.size()) {
        if (t[pos] != 'M') {
            ADD_FAILURE() << "M attendu en " << pos;
            return anneaux;
        }
        ++pos;
        Anneau a;
        while (true) {
            double x = 0, y = 0;
            if (!lireNombre(t, pos, x) || pos >= t.size() || t[pos] != ' ' || !lireNombre(t, ++pos, y)) {
                ADD_FAILURE() << "paire attendue en " << pos;
                return anneaux;
            }
            a.emplace_back(x, y);
            if (pos < t.size() && t[pos] == 'Z') {
                ++pos;
                break;
            }
            if (pos >= t.size() || t[pos] != ' ') {
                ADD_FAILURE() << "espace ou Z attendu en " << pos;
                return anneaux;
            }
            ++pos;
        }
        anneaux.push_back(std::move(a));
    }
    EXPECT_FALSE(anneaux.empty());
    return anneaux;
}

TEST(Geometrie, Projection) {
    const auto origine = merivo::projeterPoint(12.67621, -15.08626);
    EXPECT_EQ(origine.x, 0);
    EXPECT_EQ(origine.y, 0);
    const auto boffa = merivo::projeterPoint(10.1941, -14.1287);
    EXPECT_NEAR(boffa.x, 77.2, 0.05);
    EXPECT_NEAR(boffa.y, 203.1, 0.05);
    const auto& c = merivo::geometriePays().cadre;
    EXPECT_EQ(c.lonMin, merivo::cadreCarte.lonMin);
    EXPECT_EQ(c.latMax, merivo::cadreCarte.latMax);
    EXPECT_EQ(c.cosLat, merivo::cadreCarte.cosLat);
    EXPECT_EQ(c.echelle, merivo::cadreCarte.echelle);
    EXPECT_EQ(c.largeur, 600);
    EXPECT_EQ(c.hauteur, 448.6);
}

TEST(Geometrie, CadreDuDomaine) {
    EXPECT_EQ(merivo::largeurDomaine, 328);
    EXPECT_EQ(merivo::hauteurDomaine, 240);
    EXPECT_EQ(merivo::xDomaine(-15.5), 0);
    EXPECT_DOUBLE_EQ(merivo::xDomaine(-7.3), 328);
    EXPECT_EQ(merivo::yDomaine(13), 0);
    EXPECT_EQ(merivo::yDomaine(7), 240);
    EXPECT_TRUE(merivo::dansCadreDomaine(-7.3, 7));
    EXPECT_TRUE(merivo::dansCadreDomaine(-15.5, 13));
    EXPECT_FALSE(merivo::dansCadreDomaine(-7.29, 10));
    EXPECT_FALSE(merivo::dansCadreDomaine(-10, 6.99));
    const std::vector<std::tuple<double, double, bool>> cellules{
        {-8, 12, true}, {-7, 10, false}, {-16, 10, true}, {-16.5, 10, false},
        {-10, 13, false}, {-10, 6, false}, {-10, 6.5, true}};
    for (const auto& [lon, lat, attendu] : cellules)
        EXPECT_EQ(merivo::celluleDansCadreDomaine(lon, lat), attendu) << lon << " " << lat;
}

TEST(Geometrie, ContoursDesSousPrefectures) {
    const auto& g = merivo::geometriePays();
    const auto& base = merivo::baseSousPrefectures();
    ASSERT_EQ(g.sousPrefectures.size(), base.sousPrefectures.size());
    const std::map<std::string, std::size_t> plusieursAnneaux{
        {"GN00100107", 2}, {"GN00500204", 2}, {"GN00500305", 2}, {"GN00500307", 2}, {"GN00200102", 4}, {"GN00100205", 8}};
    std::size_t anneaux = 0;
    for (std::size_t i = 0; i < base.sousPrefectures.size(); ++i) {
        const auto& sp = base.sousPrefectures[i];
        ASSERT_EQ(g.sousPrefectures[i].first, sp.pcode);
        const auto rs = lireTrace(g.sousPrefectures[i].second);
        const auto it = plusieursAnneaux.find(sp.pcode);
        EXPECT_EQ(rs.size(), it == plusieursAnneaux.end() ? 1u : it->second) << sp.pcode;
        anneaux += rs.size();
        double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
        for (const auto& r : rs) {
            EXPECT_GE(r.size(), 3u);
            EXPECT_LE(r.size(), 84u);
            EXPECT_NE(r.front(), r.back()) << "le point de fermeture n'est pas répété";
            for (const auto& [x, y] : r) {
                xmin = std::min(xmin, x);
                xmax = std::max(xmax, x);
                ymin = std::min(ymin, y);
                ymax = std::max(ymax, y);
            }
        }
        // Le point de la sous-préfecture tombe dans l'emprise de son propre contour.
        const auto p = merivo::projeterPoint(sp.lat, sp.lon);
        EXPECT_TRUE(p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax) << sp.pcode;
    }
    EXPECT_EQ(anneaux, 354u);
}

TEST(Geometrie, PaysEtPrefectures) {
    const auto& g = merivo::geometriePays();
    const auto pays = lireTrace(g.pays);
    const auto prefectures = lireTrace(g.prefectures);
    EXPECT_EQ(pays.size(), 15u);
    EXPECT_EQ(prefectures.size(), 48u);
    double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
    for (const auto* couche : {&pays, &prefectures})
        for (const auto& r : *couche)
            for (const auto& [x, y] : r) {
                xmin = std::min(xmin, x);
                xmax = std::max(xmax, x);
                ymin = std::min(ymin, y);
                ymax = std::max(ymax, y);
            }
    // Les anneaux extrêmes touchent les quatre bords du cadre, sans les dépasser.
    EXPECT_EQ(xmin, 0);
    EXPECT_EQ(xmax, 600);
    EXPECT_EQ(ymin, 0);
    EXPECT_EQ(ymax, 448.6);
}

TEST(Geometrie, ContourDuDomaine) {
    const std::string& c = merivo::contourDomaine();
    // « M<x>,<y> » puis 69 fois « L<x>,<y> », le dernier répétant le premier, puis « Z ».
    std::vector<std::pair<double, double>> points;
    std::size_t pos = 0;
    while (pos < c.size() && c[pos] != 'Z') {
        const char attendu = points.empty() ? 'M' : 'L';
        ASSERT_EQ(c[pos], attendu) << pos;
        ++pos;
        double x = 0, y = 0;
        ASSERT_TRUE(lireNombre(c, pos, x)) << pos;
        ASSERT_EQ(c[pos], ',');
        ++pos;
        ASSERT_TRUE(lireNombre(c, pos, y)) << pos;
        ASSERT_EQ(c[pos], ' ');
        ++pos;
        points.emplace_back(x, y);
    }
    EXPECT_EQ(c.substr(pos), "Z");
    ASSERT_EQ(points.size(), 70u);
    EXPECT_EQ(points.front(), points.back());
    // Emprise du pays dans le cadre du schéma (environ -15,13° à -7,83°, 7,31° à 12,59°).
    double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
    for (const auto& [x, y] : points) {
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    EXPECT_NEAR(xmin, 14.8, 0.05);
    EXPECT_NEAR(xmax, 306.7, 0.05);
    EXPECT_NEAR(ymin, 16.6, 0.15);
    EXPECT_NEAR(ymax, 227.6, 0.05);
}

}  // namespace
