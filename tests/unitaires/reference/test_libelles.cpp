#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <set>
#include <string>
#include <vector>

#include "reference/base.h"
#include "reference/libelles.h"

namespace {

using merivo::normaliserRecherche;
using merivo::rechercherSousPrefectures;

std::vector<std::string> noms(const std::vector<const merivo::SousPrefecture*>& sps) {
    std::vector<std::string> v;
    for (const auto* sp : sps) v.push_back(sp->nom);
    return v;
}

std::vector<std::string> pcodes(const std::vector<const merivo::SousPrefecture*>& sps) {
    std::vector<std::string> v;
    for (const auto* sp : sps) v.push_back(sp->pcode);
    return v;
}

TEST(NormaliserRecherche, Cas) {
    const std::vector<std::pair<std::string, std::string>> cas{
        {"Nzérékoré", "nzerekore"},
        {"Côte d'Ivoire", "cote d ivoire"},
        {"  Boffa-Centre!! ", "boffa centre"},
        {"KÉROUANÉ", "kerouane"},
        {"Gabú", "gabu"},
        {"e\xCC\x81te\xCC\x81", "ete"},          // diacritiques combinants déjà décomposés
        {"Œuvre Ærø straße", "uvre r stra e"},   // lettres sans décomposition canonique
        {"İzmir Škoda Łódź", "izmir skoda odz"},
        {"N°12 — Ÿ", "n 12 y"},
        {"\xFF\xFEkan", "kan"},                  // octets invalides : séparateurs
        {"  ", ""},
        {"--", ""},
        {"", ""},
    };
    for (const auto& [entree, attendu] : cas) EXPECT_EQ(normaliserRecherche(entree), attendu) << entree;
}

// Une lettre latine décorée hors du Latin-1 (ǒ, Ḱ, ṭ, Ǹ) se décompose comme é :
// elle trouve ce que trouve la même lettre sans décoration. L'apostrophe
// typographique sépare les mots comme l'apostrophe droite (« Côte d'Ivoire »
// donne « cote d ivoire »).
TEST(NormaliserRecherche, LettresDecoreesCommeLeurLettreDeBase) {
    const std::tuple<const char*, const char*, bool> cas[] = {
        {"Kǒba", "Koba", true},
        {"Ḱoba", "Koba", true},
        {"ṭouba", "touba", true},
        {"Ǹzérékoré", "Nzérékoré", true},
        {"N’zérékoré", "N'zérékoré", false},
    };
    for (const auto& [decore, simple, trouve] : cas) {
        SCOPED_TRACE(decore);
        EXPECT_EQ(normaliserRecherche(decore), normaliserRecherche(simple));
        const auto attendu = pcodes(rechercherSousPrefectures(simple, 340));
        EXPECT_EQ(pcodes(rechercherSousPrefectures(decore, 340)), attendu);
        EXPECT_EQ(!attendu.empty(), trouve);
    }
    EXPECT_EQ(normaliserRecherche("N’zérékoré"), "n zerekore");
}

TEST(NormaliserRecherche, ToutesLesSousPrefecturesDeLaBase) {
    // Chaque nom devient des mots a-z0-9 séparés d'une espace, autant de mots que
    // le nom en compte, et un nom sans accent ne change qu'en minuscules.
    for (const auto& sp : merivo::baseSousPrefectures().sousPrefectures) {
        for (const std::string& texte : {sp.nom, sp.prefecture, sp.region}) {
            const auto n = normaliserRecherche(texte);
            SCOPED_TRACE(texte);
            ASSERT_FALSE(n.empty());
            EXPECT_NE(n.front(), ' ');
            EXPECT_NE(n.back(), ' ');
            EXPECT_EQ(n.find("  "), std::string::npos);
            for (char c : n) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ');
            std::string plat;
            bool ascii = true;
            for (char c : texte) {
                if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
                plat += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            }
            if (ascii && plat.find_first_not_of("abcdefghijklmnopqrstuvwxyz ") == std::string::npos) {
                EXPECT_EQ(n, plat);
            }
            // Un caractère accentué donne une seule lettre : autant de caractères que
            // de points de code.
            if (!ascii) {
                const auto suites = std::count_if(texte.begin(), texte.end(), [](char c) {
                    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
                });
                EXPECT_EQ(n.size(), texte.size() - static_cast<std::size_t>(suites));
            }
        }
    }
}

TEST(RechercherSousPrefectures, Rangs) {
    EXPECT_TRUE(rechercherSousPrefectures("  ").empty());
    EXPECT_TRUE(rechercherSousPrefectures("--").empty());

    EXPECT_EQ(pcodes(rechercherSousPrefectures("touba")), (std::vector<std::string>{"GN00100307", "GN00600412"}));

    const auto kerouane = rechercherSousPrefectures("Kérouané", 340);
    ASSERT_EQ(kerouane.size(), 8u);
    EXPECT_EQ(kerouane[0]->nom, "Kérouané Centre");
    for (std::size_t i = 1; i < kerouane.size(); ++i) {
        EXPECT_EQ(kerouane[i]->prefecture, "Kérouané");
        if (i > 1) { EXPECT_LT(normaliserRecherche(kerouane[i - 1]->nom), normaliserRecherche(kerouane[i]->nom)); }
    }

    const auto centre = noms(rechercherSousPrefectures("centre", 4));
    EXPECT_EQ(centre, (std::vector<std::string>{"Beyla Centre", "Boffa Centre", "Boké Centre", "Coyah Centre"}));
    EXPECT_EQ(rechercherSousPrefectures("centre", 340).size(), 33u);

    const auto kan = noms(rechercherSousPrefectures("kan", 340));
    ASSERT_GE(kan.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(kan.begin(), kan.begin() + 4),
              (std::vector<std::string>{"Kanfarande", "Kankalabe", "Kankama", "Kankan Centre"}));
    const auto position = [&](const std::string& nom) { return std::find(kan.begin(), kan.end(), nom) - kan.begin(); };
    const auto damakania = position("Damakania");
    const auto kouankan = position("Kouankan");
    EXPECT_EQ(kouankan, damakania + 1);
    // Après les rangs 2 : les autres sous-préfectures de la préfecture Kankan (rang 3).
    const auto k3 = rechercherSousPrefectures("kan", 340);
    for (std::size_t i = static_cast<std::size_t>(kouankan) + 1; i < k3.size(); ++i)
        EXPECT_TRUE(k3[i]->prefecture == "Kankan" || k3[i]->region == "Kankan") << k3[i]->nom;

    // Huit résultats par défaut, le préfixe d'abord.
    EXPECT_EQ(rechercherSousPrefectures("k").size(), 8u);
    EXPECT_EQ(rechercherSousPrefectures("boffa", 1)[0]->nom, "Boffa Centre");
    EXPECT_TRUE(rechercherSousPrefectures("zzz").empty());

    // Les rangs 1 et 3 comparent mot par mot : une requête de deux mots ne trouve
    // rien dans le lieu « kerouane kankan », et seul le nom entier la porte.
    EXPECT_TRUE(rechercherSousPrefectures("Kérouané Kankan", 340).empty());
    EXPECT_EQ(noms(rechercherSousPrefectures("ouane centre", 340)), (std::vector<std::string>{"Kérouané Centre"}));
}

TEST(Libelles, SousPrefecturesEtStations) {
    EXPECT_EQ(merivo::nomsEnDouble(),
              (std::set<std::string, std::less<>>{"Beindou", "Gongoret", "Koba", "Missira", "Tanene", "Touba"}));
    EXPECT_EQ(merivo::libelleSousPrefecture(*merivo::trouverSousPrefecture("GN00100307")), "Touba (Gaoual)");
    EXPECT_EQ(merivo::libelleSousPrefecture(*merivo::trouverSousPrefecture("GN00600412")), "Touba (Mali)");
    EXPECT_EQ(merivo::libelleSousPrefecture(*merivo::trouverSousPrefecture("GN00100101")), "Boffa Centre");
    EXPECT_EQ(merivo::libelleStation("guinea-kankan"), "Kankan (Guinée)");
    EXPECT_EQ(merivo::libelleStation("cotedivoire-korhogo"), "Korhogo (Côte d'Ivoire)");
    EXPECT_EQ(merivo::libelleStation("inconnue-x"), "inconnue-x");
    EXPECT_EQ(merivo::indexRecherche().size(), 340u);
    EXPECT_EQ(merivo::indexRecherche()[0].lieu, "boffa boke");
}

TEST(Libelles, ClesSaisonsAncresCellules) {
    const std::vector<std::pair<std::string, std::string>> humaniser{
        {"seche_claire", "Seche claire"}, {"janvier", "Janvier"}, {"_", "_"}, {"", ""},
        {" __ ", " __ "}, {"été", "Été"}, {"_x_", "X"}};
    for (const auto& [cle, attendu] : humaniser) EXPECT_EQ(merivo::humaniserCle(cle), attendu) << cle;

    EXPECT_EQ(merivo::libelleSaison("mousson"), "Mousson");
    EXPECT_EQ(merivo::libelleSaison("seche_haute_aod"), "Saison sèche, aérosols");
    EXPECT_EQ(merivo::libelleSaison("seche_claire"), "Saison sèche, ciel clair");
    EXPECT_EQ(merivo::libelleSaison("décembre"), "Décembre");

    const std::vector<std::pair<std::string, std::string>> ancres{
        {"gin_faranah_centre", "Faranah Centre"}, {"gin_sp_dabiss", "Sp Dabiss"},
        {"sierraleone-bumbuna", "Sierraleone-Bumbuna"}, {"gin_", ""}, {"Gin_boffa", "Gin Boffa"},
        {"a--b", "A-B"}, {"guinea-kankan", "Guinea-Kankan"}, {"abc_ x  y-", "X Y"}};
    for (const auto& [code, attendu] : ancres) EXPECT_EQ(merivo::libelleAncre(code), attendu) << code;

    EXPECT_EQ(merivo::libelleCellule(9, -8), "9° N, 8° O");
    EXPECT_EQ(merivo::libelleCellule(0, 0), "0° N, 0° E");
    EXPECT_EQ(merivo::libelleCellule(-2.5, 10), "2.5° S, 10° E");
}

TEST(Libelles, Editions) {
    EXPECT_EQ(merivo::dateDepuisEdition("edition-20260912-r3"), "12/09/2026");
    EXPECT_EQ(merivo::dateDepuisEdition("x2026091233"), "12/09/2026");
    EXPECT_EQ(merivo::dateDepuisEdition("2026-09-12"), std::nullopt);
    EXPECT_EQ(merivo::libelleEdition("base-sous-prefectures:calage-guinee-v3:2026-09-12"),
              "Base des sous-préfectures, calage-guinee-v3, données du 12/09/2026");
    EXPECT_EQ(merivo::libelleEdition("edition-20260912-r3"), "Données du 12/09/2026");
    EXPECT_EQ(merivo::libelleEdition("edition-courante"), "edition-courante");
    // Formes presque valides : version vide, deux « : », date mal formée.
    EXPECT_EQ(merivo::libelleEdition("base-sous-prefectures::2026-09-12"), "base-sous-prefectures::2026-09-12");
    EXPECT_EQ(merivo::libelleEdition("base-sous-prefectures:a:b:2026-09-12"), "base-sous-prefectures:a:b:2026-09-12");
    EXPECT_EQ(merivo::libelleEdition("base-sous-prefectures:v:2026-9-12"), "base-sous-prefectures:v:2026-9-12");
}

}  // namespace
