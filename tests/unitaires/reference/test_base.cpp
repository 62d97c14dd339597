#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commun/erreurs.h"
#include "reference/base.h"

namespace {

using merivo::baseSousPrefectures;
using merivo::SousPrefecture;
using merivo::trouverSousPrefecture;

TEST(BaseSousPrefectures, IdentiteEtTailles) {
    const auto& b = baseSousPrefectures();
    EXPECT_EQ(b.versionCalage, "calage-guinee-v3");
    EXPECT_EQ(b.dateDonnees, "2026-09-12");
    EXPECT_EQ(b.stations.size(), 25u);
    EXPECT_EQ(b.mailles.size(), 30u);
    ASSERT_EQ(b.sousPrefectures.size(), 340u);
    EXPECT_EQ(b.stations.at("guinea-kankan").libelle, "Kankan");
    EXPECT_EQ(b.stations.at("guineabissau-gabu").libelle, "Gabú");
    EXPECT_EQ(b.stations.at("cotedivoire-korhogo").pays, "Côte d'Ivoire");
}

TEST(BaseSousPrefectures, BoffaCentreExact) {
    const SousPrefecture* sp = trouverSousPrefecture("GN00100101");
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp, &baseSousPrefectures().sousPrefectures.front());
    EXPECT_EQ(sp->nom, "Boffa Centre");
    EXPECT_EQ(sp->prefecture, "Boffa");
    EXPECT_EQ(sp->region, "Boké");
    EXPECT_EQ(sp->lat, 10.1941);
    EXPECT_EQ(sp->lon, -14.1287);
    const std::array<double, 12> brut{5.5063, 6.0686, 6.5678, 6.5902, 6.0393, 5.0934,
                                      4.4849, 4.2783, 4.9435, 5.3072, 5.3251, 5.2965};
    const std::array<double, 12> cale{5.4424, 6.0759, 6.5756, 6.5981, 6.0466, 5.0032,
                                      4.4055, 4.2026, 4.856, 5.2132, 5.2633, 5.2351};
    EXPECT_EQ(sp->ghiBrut, brut);
    EXPECT_EQ(sp->ghiCale, cale);
    EXPECT_EQ(sp->fractionDiffuse, 0.4848);
    EXPECT_EQ(sp->residuGhiP80Pct, 2.98);
    EXPECT_EQ(sp->residuDniP80Pct, 6.09);
    EXPECT_EQ(sp->confianceGhi, "haute_confiance");
    EXPECT_EQ(sp->confianceDni, "haute_confiance");
    EXPECT_EQ(sp->donneursGhi, (std::vector<std::string>{"nigeria-bauchi", "guinea-kankan", "ghana-navrongo",
                                                         "togo-dapaong", "cotedivoire-korhogo"}));
    EXPECT_EQ(sp->ghiP50An, 5.4238);
    EXPECT_EQ(sp->ghiP90An, 5.3099);
    EXPECT_EQ(sp->ghiMinAn, 5.2008);
    EXPECT_EQ(sp->ghiMaxAn, 5.5441);
    EXPECT_EQ(sp->maille, "10;-15");
    EXPECT_EQ(sp->temperatures.froidC, 17);
    EXPECT_EQ(sp->temperatures.chaudC, 40.3);
    // Moyennes annuelles reprises par la synthèse de capsule.
    EXPECT_NEAR(merivo::moyenneAnnuelle(sp->ghiBrut), 5.4531, 5e-5);
    EXPECT_NEAR(merivo::moyenneAnnuelle(sp->ghiCale), 5.4041, 5e-5);
}

TEST(BaseSousPrefectures, DernierEnregistrementEtHomonymes) {
    const auto& sps = baseSousPrefectures().sousPrefectures;
    EXPECT_EQ(sps.back().pcode, "GN00800607");
    EXPECT_EQ(sps.back().nom, "Yomou Centre");
    EXPECT_EQ(sps.back().prefecture, "Yomou");
    EXPECT_EQ(sps.back().region, "Nzérékoré");
    EXPECT_EQ(sps.back().maille, "7;-10");
    const auto* gaoual = trouverSousPrefecture("GN00100307");
    const auto* mali = trouverSousPrefecture("GN00600412");
    ASSERT_TRUE(gaoual && mali);
    EXPECT_EQ(gaoual->nom, "Touba");
    EXPECT_EQ(gaoual->prefecture, "Gaoual");
    EXPECT_EQ(mali->nom, "Touba");
    EXPECT_EQ(mali->prefecture, "Mali");

    std::map<std::string, std::set<std::string>> prefecturesParNom;
    for (const auto& sp : sps) prefecturesParNom[sp.nom].insert(sp.prefecture);
    EXPECT_EQ(prefecturesParNom.size(), 334u);
    std::set<std::string> doubles;
    for (const auto& [nom, prefs] : prefecturesParNom) {
        const auto n = std::count_if(sps.begin(), sps.end(), [&](const SousPrefecture& s) { return s.nom == nom; });
        if (n > 1) {
            doubles.insert(nom);
            EXPECT_EQ(prefs.size(), static_cast<std::size_t>(n)) << nom << " : homonymes dans une même préfecture";
        }
    }
    EXPECT_EQ(doubles, (std::set<std::string>{"Beindou", "Gongoret", "Koba", "Missira", "Tanene", "Touba"}));
}

TEST(BaseSousPrefectures, RechercheParPcode) {
    EXPECT_EQ(trouverSousPrefecture("GN00100101")->nom, "Boffa Centre");
    for (const char* absent : {"", "gn00100101", "GN0010010", "GN00100101 ", "GN00900101"})
        EXPECT_EQ(trouverSousPrefecture(absent), nullptr) << '"' << absent << '"';
    EXPECT_EQ(merivo::trouverStation("guinea-kankan")->pays, "Guinée");
    EXPECT_EQ(merivo::trouverStation("guinea-conakry"), nullptr);
    EXPECT_EQ(merivo::trouverMaille("9;-8")->fichier, "horaire/9_-8.bin");
    EXPECT_EQ(merivo::trouverMaille("6;-8"), nullptr);
}

TEST(BaseSousPrefectures, InvariantsDesEnregistrements) {
    const auto& b = baseSousPrefectures();
    const auto& sps = b.sousPrefectures;
    std::map<std::string, int> parMaille, parRegion;
    std::map<std::string, std::string> nomRegion, nomPrefecture;
    std::map<std::string, std::array<double, 12>> brutParMaille;
    int incertains = 0;
    for (std::size_t i = 0; i < sps.size(); ++i) {
        const auto& sp = sps[i];
        SCOPED_TRACE(sp.pcode);
        if (i > 0) { EXPECT_LT(sps[i - 1].pcode, sp.pcode); }
        ASSERT_EQ(sp.pcode.size(), 10u);
        EXPECT_EQ(sp.pcode.substr(0, 2), "GN");
        EXPECT_TRUE(std::all_of(sp.pcode.begin() + 2, sp.pcode.end(), [](char c) { return c >= '0' && c <= '9'; }));
        // Un nom par code de région et par code de préfecture.
        auto [r, neufR] = nomRegion.emplace(sp.pcode.substr(2, 3), sp.region);
        EXPECT_EQ(r->second, sp.region);
        auto [p, neufP] = nomPrefecture.emplace(sp.pcode.substr(2, 6), sp.prefecture);
        EXPECT_EQ(p->second, sp.prefecture);
        ++parRegion[sp.pcode.substr(2, 3)];
        ++parMaille[sp.maille];

        EXPECT_GE(sp.lat, 7.3452);
        EXPECT_LE(sp.lat, 12.5546);
        EXPECT_GE(sp.lon, -14.7199);
        EXPECT_LE(sp.lon, -7.9752);
        const auto* m = merivo::trouverMaille(sp.maille);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(sp.maille, std::to_string(static_cast<int>(std::floor(sp.lat))) + ";" +
                                 std::to_string(static_cast<int>(std::floor(sp.lon))));
        // Toutes les sous-préfectures d'une maille portent la même climatologie brute.
        auto [brut, neuf] = brutParMaille.emplace(sp.maille, sp.ghiBrut);
        EXPECT_EQ(brut->second, sp.ghiBrut);
        for (int k = 0; k < 12; ++k) {
            const double ecart = sp.ghiCale[k] / sp.ghiBrut[k] - 1;
            EXPECT_GE(ecart, -0.035);
            EXPECT_LE(ecart, 0.020);
            EXPECT_GT(sp.dniCale[k], 0);
        }
        EXPECT_GE(sp.fractionDiffuse, 0.4625);
        EXPECT_LE(sp.fractionDiffuse, 0.6252);
        EXPECT_GE(sp.residuGhiP80Pct, 2.41);
        EXPECT_LE(sp.residuGhiP80Pct, 5.80);
        EXPECT_GE(sp.residuDniP80Pct, 6.02);
        EXPECT_LE(sp.residuDniP80Pct, 16.18);
        for (const auto* c : {&sp.confianceGhi, &sp.confianceDni})
            EXPECT_TRUE(*c == "haute_confiance" || *c == "incertitude_elevee");
        if (sp.confianceGhi == "incertitude_elevee") ++incertains;
        for (const auto* dons : {&sp.donneursGhi, &sp.donneursDni}) {
            EXPECT_EQ(dons->size(), 5u);
            for (const auto& id : *dons) EXPECT_NE(merivo::trouverStation(id), nullptr) << id;
        }
        EXPECT_LE(sp.ghiMinAn, sp.ghiP90An);
        EXPECT_LE(sp.ghiP90An, sp.ghiP50An);
        EXPECT_LE(sp.ghiP50An, sp.ghiMaxAn);
        EXPECT_GE(sp.temperatures.froidC, 7.2);
        EXPECT_LE(sp.temperatures.froidC, 21.3);
        EXPECT_GE(sp.temperatures.chaudC, 34.9);
        EXPECT_LE(sp.temperatures.chaudC, 46.3);
    }
    EXPECT_GT(incertains, 0);
    EXPECT_EQ(parRegion, (std::map<std::string, int>{{"001", 37}, {"002", 5}, {"003", 41}, {"004", 57},
                                                      {"005", 45}, {"006", 53}, {"007", 36}, {"008", 66}}));
    EXPECT_EQ(nomRegion.at("001"), "Boké");
    EXPECT_EQ(nomRegion.at("008"), "Nzérékoré");
    EXPECT_EQ(nomPrefecture.size(), 34u);
    EXPECT_EQ(nomPrefecture.at("004002"), "Kérouané");
    // Chaque maille tient au moins une sous-préfecture (ici, l'effectif attendu).
    const std::map<std::string, int> attendus{
        {"10;-10", 15}, {"10;-11", 8}, {"10;-12", 16}, {"10;-13", 23}, {"10;-14", 19}, {"10;-15", 11},
        {"10;-9", 8},   {"11;-10", 8}, {"11;-11", 8},  {"11;-12", 19}, {"11;-13", 46}, {"11;-14", 9},
        {"11;-15", 3},  {"11;-9", 6},  {"12;-10", 2},  {"12;-12", 1},  {"12;-13", 6},  {"12;-14", 6},
        {"7;-10", 8},   {"7;-9", 13},  {"8;-10", 18},  {"8;-11", 10},  {"8;-8", 1},    {"8;-9", 15},
        {"9;-10", 11},  {"9;-11", 13}, {"9;-13", 6},   {"9;-14", 21},  {"9;-8", 1},    {"9;-9", 9}};
    EXPECT_EQ(parMaille, attendus);
}

TEST(BaseSousPrefectures, Mailles) {
    for (const auto& [cle, m] : baseSousPrefectures().mailles) {
        SCOPED_TRACE(cle);
        const auto pv = cle.find(';');
        EXPECT_EQ(m.fichier, "horaire/" + cle.substr(0, pv) + "_" + cle.substr(pv + 1) + ".bin");
        EXPECT_EQ(m.debut, "2001-01");
        EXPECT_EQ(m.fin, "2025-12");
        EXPECT_EQ(m.heures, 219144);
        EXPECT_EQ(m.empreinte.size(), 64u);
        EXPECT_TRUE(std::all_of(m.empreinte.begin(), m.empreinte.end(),
                                [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
        const bool parSousPrefecture = m.fournisseur.rfind("gin_sp_", 0) == 0;
        EXPECT_EQ(m.orlenne.has_value(), !parSousPrefecture);
        if (m.orlenne) { EXPECT_EQ(m.orlenne->rfind("Orlenne Guinée 2.0.1 (DOI ", 0), 0u); }
    }
    EXPECT_EQ(baseSousPrefectures().mailles.at("10;-15").fournisseur, "gin_boffa");
}

TEST(BaseSousPrefectures, MoyenneAnnuelle) {
    const std::vector<double> cinq(12, 5.0);
    EXPECT_DOUBLE_EQ(merivo::moyenneAnnuelle(cinq), 5.0);
    std::vector<double> janvier(12, 0.0);
    janvier[0] = 1;
    EXPECT_DOUBLE_EQ(merivo::moyenneAnnuelle(janvier), 31.0 / 365.0);
    // Au-delà du douzième mois, 30 jours.
    std::vector<double> treize(13, 0.0);
    treize[12] = 1;
    EXPECT_DOUBLE_EQ(merivo::moyenneAnnuelle(treize), 30.0 / 365.0);
    EXPECT_EQ(merivo::moyenneAnnuelle({}), 0.0);
}

TEST(BaseSousPrefectures, LectureRefuseUneBaseIncomplete) {
    EXPECT_THROW(merivo::lireBaseSousPrefectures("{}"), merivo::ErreurDonnees);
    EXPECT_THROW(merivo::lireBaseSousPrefectures("pas du json"), merivo::ErreurDonnees);
}

}  // namespace
