#include <gtest/gtest.h>

#include <pthread.h>

#include "demarrage.h"

namespace {

TEST(Demarrage, SeptServicesDansLeurOrdre) {
    auto c = merivo::constructeurParDefaut();
    std::vector<std::string> noms;
    for (auto& s : c.services()) noms.push_back(s.nom);
    EXPECT_EQ(noms, (std::vector<std::string>{"dialog", "fs", "store", "opener", "shell", "sql", "vault"}));
    ASSERT_TRUE(c.derivationCoffre);
    EXPECT_EQ(std::get<merivo::CleCoffre>(c.derivationCoffre("motdepasse")),
              std::get<merivo::CleCoffre>(merivo::derive_vault_key("motdepasse")));
}

TEST(Demarrage, ContexteEtFenetrePrincipale) {
    auto c = merivo::creerContexteSurFil({});
    EXPECT_EQ(c.nomProduit, "Merivo-3");
    EXPECT_EQ(c.version, "1.1.0");
    EXPECT_EQ(c.identifiant, "com.tavik.quenal");
    EXPECT_EQ(c.fenetre.etiquette, "main");
    EXPECT_EQ(c.fenetre.titre, "Merivo-3");
    EXPECT_EQ(c.fenetre.pageDepart, "index.html");
    EXPECT_EQ(std::tie(c.fenetre.largeur, c.fenetre.hauteur), std::make_tuple(1280, 800));
    EXPECT_EQ(std::tie(c.fenetre.largeurMin, c.fenetre.hauteurMin), std::make_tuple(1024, 700));
    EXPECT_EQ(c.executableAnnexe, "binaries/typst");
    EXPECT_EQ(c.icone.size(), 4096u);
    EXPECT_EQ(c.icone[(16 * 32 + 16) * 4 + 3], 0xFF);
}

}  // namespace
