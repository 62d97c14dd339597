// Les 30 fichiers horaires incorporés : format, empreintes de la base, et
// cohérence des statistiques de la base avec les séries elles-mêmes.
#include <gtest/gtest.h>
#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "donnees/embarquees.h"
#include "reference/base.h"

namespace {

std::vector<std::uint8_t> decompresserGzip(std::span<const std::uint8_t> octets) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
    std::vector<std::uint8_t> sortie(1 << 20);
    z.next_in = const_cast<Bytef*>(octets.data());
    z.avail_in = static_cast<uInt>(octets.size());
    z.next_out = sortie.data();
    z.avail_out = static_cast<uInt>(sortie.size());
    const int r = inflate(&z, Z_FINISH);
    EXPECT_EQ(r, Z_STREAM_END);
    sortie.resize(z.total_out);
    inflateEnd(&z);
    return sortie;
}

std::string sha256Hex(const std::vector<std::uint8_t>& octets) {
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, octets.data(), octets.size());
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (unsigned char c : h) {
        s += hex[c >> 4];
        s += hex[c & 15];
    }
    return s;
}

bool bissextile(int a) { return a % 4 == 0 && (a % 100 != 0 || a % 400 == 0); }

struct Mesure {
    std::array<double, 12> mensuelles{};
    std::vector<double> annuelles;
    std::uint32_t maximum = 0;
    long nulles = 0;
};

Mesure mesurer(const std::vector<std::uint8_t>& brut) {
    Mesure m;
    std::array<double, 12> somme{};
    std::array<long, 12> heures{};
    std::size_t k = 0;
    for (int a = 2001; a <= 2025; ++a) {
        double sommeAnnee = 0;
        long heuresAnnee = 0;
        for (int mois = 0; mois < 12; ++mois) {
            const int jours = (mois == 1 && bissextile(a)) ? 29 : merivo::joursParMois[mois];
            for (int h = 0; h < jours * 24; ++h, ++k) {
                const std::uint32_t v = static_cast<std::uint32_t>(brut[4 * k]) |
                                        static_cast<std::uint32_t>(brut[4 * k + 1]) << 8 |
                                        static_cast<std::uint32_t>(brut[4 * k + 2]) << 16 |
                                        static_cast<std::uint32_t>(brut[4 * k + 3]) << 24;
                somme[mois] += v;
                sommeAnnee += v;
                m.maximum = std::max(m.maximum, v);
                if (v == 0) ++m.nulles;
            }
            heures[mois] += jours * 24;
            heuresAnnee += jours * 24;
        }
        m.annuelles.push_back(sommeAnnee / 100.0 / heuresAnnee * 24 / 1000);
    }
    for (int mois = 0; mois < 12; ++mois) m.mensuelles[mois] = somme[mois] / 100.0 / heures[mois] * 24 / 1000;
    return m;
}

double arrondi4(double v) { return std::round(v * 10000) / 10000; }

TEST(SeriesEmbarquees, FormatEmpreintesEtStatistiques) {
    ASSERT_GE(sodium_init(), 0);
    const auto& base = merivo::baseSousPrefectures();
    for (const auto& [cle, maille] : base.mailles) {
        SCOPED_TRACE(cle);
        const auto octets = merivo::donneeEmbarquee("/" + maille.fichier);
        ASSERT_TRUE(octets.has_value());
        const std::array<std::uint8_t, 10> entete{0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF};
        ASSERT_GE(octets->size(), entete.size());
        EXPECT_TRUE(std::equal(entete.begin(), entete.end(), octets->begin()));
        const auto brut = decompresserGzip(*octets);
        ASSERT_EQ(brut.size(), 876576u);
        EXPECT_EQ(sha256Hex(brut), maille.empreinte);

        const Mesure m = mesurer(brut);
        // Nuits à zéro, crêtes d'environ 1 100 W/m².
        EXPECT_GT(m.nulles, 219144 * 40 / 100);
        EXPECT_LT(m.nulles, 219144 * 55 / 100);
        EXPECT_GT(m.maximum, 100000u);
        EXPECT_LT(m.maximum, 120000u);
        // Les statistiques annuelles de la base sont celles de la série de la maille.
        std::vector<double> t = m.annuelles;
        std::sort(t.begin(), t.end());
        const double p90 = t[2] + 0.4 * (t[3] - t[2]);
        for (const auto& sp : base.sousPrefectures) {
            if (sp.maille != cle) continue;
            EXPECT_EQ(sp.ghiP50An, arrondi4(t[12])) << sp.pcode;
            EXPECT_EQ(sp.ghiP90An, arrondi4(p90)) << sp.pcode;
            EXPECT_EQ(sp.ghiMinAn, arrondi4(t.front())) << sp.pcode;
            EXPECT_EQ(sp.ghiMaxAn, arrondi4(t.back())) << sp.pcode;
        }
        if (cle == "10;-15") {
            EXPECT_EQ(arrondi4(m.mensuelles[0]), 5.5658);
            EXPECT_EQ(arrondi4(m.mensuelles[6]), 4.3541);
            EXPECT_EQ(arrondi4(m.mensuelles[7]), 4.1812);
        }
        // La série suit la climatologie brute de sa maille à quelques pour cent près.
        const auto* sp = std::find_if(base.sousPrefectures.begin(), base.sousPrefectures.end(),
                                      [&](const merivo::SousPrefecture& s) { return s.maille == cle; }).base();
        for (int mois = 0; mois < 12; ++mois) EXPECT_NEAR(m.mensuelles[mois] / sp->ghiBrut[mois], 1.0, 0.04) << mois;
    }
}

}  // namespace
