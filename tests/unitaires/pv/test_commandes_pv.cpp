#include <gtest/gtest.h>

#include "commandes/services.h"
#include "commandes/table.h"
#include "pv/documents.h"

namespace {

using merivo::json;

class CommandesPv : public ::testing::Test {
protected:
    CommandesPv() : services("/tmp/merivo-pv-essai") { merivo::enregistrerToutesLesCommandes(table, services); }
    json appeler(const std::string& commande, const json& args) {
        return table.appeler(json{{"commande", commande}, {"args", args}}.dump(),
                             {"main", merivo::origineApplication}, services);
    }
    merivo::Services services;
    merivo::TableCommandes table;
};

TEST_F(CommandesPv, EvaluerUnChamp) {
    auto saisie = json(merivo::pv::versJson(merivo::pv::saisiePvChampParDefaut()));
    auto r = appeler("pv.evaluer", {{"module", "pv-champ"}, {"saisie", saisie}});
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    EXPECT_EQ(r["ok"]["conception"]["nombreStrings"], 5);
    EXPECT_EQ(r["ok"]["conception"]["nombreModules"], 105);
    EXPECT_EQ(r["ok"]["nomenclature"]["structure"][0]["quantite"], 237.3);
    EXPECT_EQ(r["ok"]["valeurs"]["hseMoyenne"], 5.2);

    // Module de 0 Wc : une réponse, pas une erreur ; la conception est indisponible.
    saisie["module"]["puissanceCreteW"] = 0;
    r = appeler("pv.evaluer", {{"module", "pv-champ"}, {"saisie", saisie}});
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    EXPECT_TRUE(r["ok"]["conception"].is_null());
    EXPECT_EQ(r["ok"]["indisponible"]["motif"], "puissance de module invalide (Wc <= 0)");
}

TEST_F(CommandesPv, EvaluerUneInstallationAutonome) {
    auto saisie = json(merivo::pv::versJson(merivo::pv::saisiePvAutonomeParDefaut()));
    saisie["ressource"] = {{"hepParMois", std::vector<double>(12, 4.5)}, {"temperatures", nullptr}, {"mode", "brut"}};
    auto r = appeler("pv.evaluer", {{"module", "pv-autonome"}, {"saisie", saisie}});
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    EXPECT_EQ(r["ok"]["dimensionnement"]["nombreModules"], 2);
    EXPECT_EQ(r["ok"]["dimensionnement"]["puissanceChampKwc"], 1.1);
}

TEST_F(CommandesPv, ArgumentsRefuses) {
    auto r = appeler("pv.evaluer", {{"module", "minireseau"}, {"saisie", json::object()}});
    EXPECT_EQ(r["erreur"]["code"], "ARGUMENTS_INVALIDES");
    r = appeler("pv.evaluer", {{"module", "pv-champ"}, {"saisie", {{"site", 3}}}});
    EXPECT_EQ(r["erreur"]["type"], "ErreurEtude");
    EXPECT_EQ(r["erreur"]["code"], "FICHIER_INVALIDE");
}

}  // namespace
