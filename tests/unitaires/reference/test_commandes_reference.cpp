#include <gtest/gtest.h>

#include "commandes/services.h"
#include "commandes/table.h"
#include "essai/dossier_essai.h"

namespace {

using merivo::ojson;

class CommandesReference : public ::testing::Test {
protected:
    CommandesReference() : services(dossier.chemin()) { merivo::enregistrerToutesLesCommandes(table, services); }
    ojson appeler(const ojson& requete) {
        return table.appeler(requete.dump(), {"main", merivo::origineApplication}, services);
    }
    essai::DossierEssai dossier;
    merivo::Services services;
    merivo::TableCommandes table;
};

TEST_F(CommandesReference, BaseAvecLibellesEtMoyennes) {
    const auto r = appeler({{"commande", "reference.base"}});
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    const auto& b = r["ok"];
    EXPECT_EQ(b["libelleEdition"], "Base des sous-préfectures, calage-guinee-v3, données du 12/09/2026");
    ASSERT_EQ(b["sousPrefectures"].size(), 340u);
    const auto& boffa = b["sousPrefectures"][0];
    EXPECT_EQ(boffa["libelle"], "Boffa Centre");
    EXPECT_NEAR(boffa["moyenneBrute"].get<double>(), 5.4531, 5e-5);
    EXPECT_NEAR(boffa["moyenneCalee"].get<double>(), 5.4041, 5e-5);
    EXPECT_EQ(boffa["donneursGhi"][1]["libelle"], "Kankan (Guinée)");
    EXPECT_NEAR(boffa["pointCarte"]["x"].get<double>(), 77.2, 0.05);
    EXPECT_NEAR(boffa["pointCarte"]["y"].get<double>(), 203.1, 0.05);
    EXPECT_EQ(b["mailles"]["9;-8"]["libelle"], "9° N, 8° O");
    EXPECT_EQ(b["mailles"]["10;-11"]["libelleFournisseur"], "Faranah Centre");
    int touba = 0;
    for (const auto& sp : b["sousPrefectures"])
        if (sp["nom"] == "Touba") {
            ++touba;
            EXPECT_NE(sp["libelle"], "Touba");
        }
    EXPECT_EQ(touba, 2);
}

TEST_F(CommandesReference, Recherche) {
    EXPECT_EQ(appeler({{"commande", "reference.rechercher"}, {"args", {{"requete", "touba"}}}})["ok"],
              ojson::array({"GN00100307", "GN00600412"}));
    EXPECT_EQ(appeler({{"commande", "reference.rechercher"}, {"args", {{"requete", "centre"}, {"n", 340}}}})["ok"].size(),
              33u);
    for (const ojson& args : {ojson::object(), ojson{{"requete", 3}}, ojson{{"requete", "a"}, {"n", -1}},
                             ojson{{"requete", "a"}, {"n", "8"}}})
        EXPECT_TRUE(appeler({{"commande", "reference.rechercher"}, {"args", args}}).contains("erreur")) << args.dump();
}

TEST_F(CommandesReference, Geometrie) {
    const auto g = appeler({{"commande", "reference.geometrie"}})["ok"];
    EXPECT_EQ(g["cadre"]["largeur"], 600);
    EXPECT_EQ(g["sousPrefectures"].size(), 340u);
    EXPECT_TRUE(g["sousPrefectures"].contains("GN00100101"));
    EXPECT_EQ(g["contourDomaine"].get<std::string>().substr(0, 1), "M");
}

}  // namespace
