#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "etudes/modules.h"
#include "etudes/suivi_modifications.h"

namespace {

using merivo::ModuleEtude;
using nlohmann::json;

TEST(RegistreModules, OrdreIdentifiantsRoutesEtLibelles) {
    std::vector<std::string> ids, routes, libelles;
    for (auto m : merivo::modulesEtude) {
        ids.emplace_back(merivo::idModule(m));
        routes.emplace_back(merivo::routesModules[merivo::indexModule(m)]);
        libelles.emplace_back(merivo::cleLibelleModule(m));
        EXPECT_EQ(merivo::moduleDepuisId(merivo::idModule(m)), m);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"minireseau", "pv-autonome", "pv-champ"}));
    EXPECT_EQ(routes, (std::vector<std::string>{"/parcours", "/pv-particulier", "/pv-bureau-etudes"}));
    EXPECT_EQ(libelles,
              (std::vector<std::string>{"modules.minireseau", "modules.pv_particulier", "modules.pv_bureau_etudes"}));
    EXPECT_FALSE(merivo::moduleDepuisId("pv_autonome"));
}

TEST(SerialiserStable, OrdreDesMembresIndifferentOrdreDesTableauxSignificatif) {
    const json a = json::parse(R"({"b":1,"a":{"y":[1,2],"x":null},"c":"é"})");
    nlohmann::ordered_json b;
    b["c"] = "é";
    b["a"]["x"] = nullptr;
    b["a"]["y"] = {1, 2};
    b["b"] = 1.0;
    EXPECT_EQ(merivo::serialiserStable(a), merivo::serialiserStable(b));
    EXPECT_EQ(merivo::serialiserStable(a), R"({"a":{"x":null,"y":[1,2]},"b":1,"c":"é"})");
    EXPECT_NE(merivo::serialiserStable(json::parse("[1,2]")), merivo::serialiserStable(json::parse("[2,1]")));
    // Nombres écrits comme JSON.stringify : plus courte écriture, non finis en null.
    EXPECT_EQ(merivo::serialiserStable(json{0.1, 1e21, 1e-7, -0.0, NAN}), "[0.1,1e+21,1e-7,0,null]");
}

// Le parcours d'une étude tel que les pages et les commandes l'enchaînent.
TEST(SuiviModifications, DepartModificationRetourEnregistrement) {
    merivo::SuiviModifications s;
    EXPECT_TRUE(s.modulesModifies().empty());
    // Au départ, la première empreinte de chaque module devient sa base.
    for (auto m : merivo::modulesEtude) s.noterEmpreinte(m, "defaut");
    EXPECT_TRUE(s.modulesModifies().empty());

    s.noterEmpreinte(ModuleEtude::pvAutonome, "inclinaison=15");
    EXPECT_TRUE(s.estModifie(ModuleEtude::pvAutonome));
    s.noterEmpreinte(ModuleEtude::pvAutonome, "defaut");  // valeur remise
    EXPECT_FALSE(s.estModifie(ModuleEtude::pvAutonome));

    s.noterEmpreinte(ModuleEtude::pvChamp, "x");
    s.noterEmpreinte(ModuleEtude::minireseau, "y");
    EXPECT_EQ(s.modulesModifies(), (std::vector{ModuleEtude::minireseau, ModuleEtude::pvChamp}));

    s.definirCheminEtude(ModuleEtude::minireseau, "/etudes/kankan.json");
    s.marquerEnregistre(ModuleEtude::minireseau);
    EXPECT_FALSE(s.estModifie(ModuleEtude::minireseau));
    EXPECT_EQ(s.cheminEtude(ModuleEtude::minireseau), "/etudes/kankan.json");
    EXPECT_EQ(s.modulesModifies(), (std::vector{ModuleEtude::pvChamp}));
}

TEST(SuiviModifications, OuvertureEtNouvelleEtudeAvecBaseExplicite) {
    merivo::SuiviModifications s;
    s.noterEmpreinte(ModuleEtude::pvChamp, "defaut");
    s.noterEmpreinte(ModuleEtude::pvChamp, "modifiee");
    ASSERT_TRUE(s.estModifie(ModuleEtude::pvChamp));

    // Ouverture (après confirmation) : chemin du fichier, base posée, écran rebâti.
    s.definirCheminEtude(ModuleEtude::pvChamp, "/etudes/champ.json");
    s.definirBase(ModuleEtude::pvChamp, "ouverte");
    s.recommencerEcran(ModuleEtude::pvChamp);
    EXPECT_FALSE(s.estModifie(ModuleEtude::pvChamp));
    EXPECT_EQ(s.compteurEcran(ModuleEtude::pvChamp), 1u);
    // La première modification qui suit l'ouverture compte comme telle : avec
    // une base attendue (marquerNouvelleBase), elle serait devenue la base et
    // la garde de fermeture l'aurait laissée perdre.
    s.noterEmpreinte(ModuleEtude::pvChamp, "ouverte+modif");
    EXPECT_TRUE(s.estModifie(ModuleEtude::pvChamp));

    // Nouvelle étude : plus de chemin, base = l'étude par défaut.
    s.definirCheminEtude(ModuleEtude::pvChamp, std::nullopt);
    s.definirBase(ModuleEtude::pvChamp, "defaut");
    EXPECT_FALSE(s.estModifie(ModuleEtude::pvChamp));
    EXPECT_EQ(s.cheminEtude(ModuleEtude::pvChamp), std::nullopt);
}

TEST(SuiviModifications, BaseAttendueCommeAuDepart) {
    merivo::SuiviModifications s;
    s.noterEmpreinte(ModuleEtude::minireseau, "a");
    s.noterEmpreinte(ModuleEtude::minireseau, "b");
    s.marquerNouvelleBase(ModuleEtude::minireseau);
    EXPECT_FALSE(s.estModifie(ModuleEtude::minireseau));  // en attente : jamais modifié
    s.noterEmpreinte(ModuleEtude::minireseau, "normalisee");
    EXPECT_FALSE(s.estModifie(ModuleEtude::minireseau));
    s.noterEmpreinte(ModuleEtude::minireseau, "c");
    EXPECT_TRUE(s.estModifie(ModuleEtude::minireseau));
}

// Un enregistrement écrit le document d'une empreinte donnée ; une
// modification notée pendant l'écriture ne doit pas passer pour enregistrée.
TEST(SuiviModifications, ModificationPendantLEnregistrementResteSignalee) {
    merivo::SuiviModifications s;
    s.definirBase(ModuleEtude::minireseau, "v1");
    s.noterEmpreinte(ModuleEtude::minireseau, "v2");
    const std::string ecrite = "v2";                    // copie prise pour l'écriture
    s.noterEmpreinte(ModuleEtude::minireseau, "v3");    // modification pendant l'écriture
    s.marquerEnregistre(ModuleEtude::minireseau, ecrite);
    EXPECT_TRUE(s.estModifie(ModuleEtude::minireseau));
    s.marquerEnregistre(ModuleEtude::minireseau, "v3");
    EXPECT_FALSE(s.estModifie(ModuleEtude::minireseau));
}

TEST(SuiviModifications, EcouteursDansLOrdreEtDesabonnement) {
    merivo::SuiviModifications s;
    std::vector<std::string> appels;
    const auto e1 = s.ecouterEmpreintes([&] { appels.push_back("e1:" + std::to_string(s.estModifie(ModuleEtude::pvAutonome))); });
    s.ecouterEmpreintes([&] { appels.push_back("e2"); });
    s.ecouterCompteurs([&] { appels.push_back("c" + std::to_string(s.compteurEcran(ModuleEtude::pvAutonome))); });

    s.definirBase(ModuleEtude::pvAutonome, "a");
    s.noterEmpreinte(ModuleEtude::pvAutonome, "b");
    s.recommencerEcran(ModuleEtude::pvAutonome);
    s.definirCheminEtude(ModuleEtude::pvAutonome, "/x.json");  // ne prévient personne
    s.desabonner(e1);
    s.marquerEnregistre(ModuleEtude::pvAutonome);
    EXPECT_EQ(appels, (std::vector<std::string>{"e1:0", "e2", "e1:1", "e2", "c1", "e2"}));
}

}  // namespace
