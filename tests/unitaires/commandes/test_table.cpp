#include <gtest/gtest.h>

#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"

namespace {

using merivo::ContexteAppel;
using merivo::json;

class TableTest : public ::testing::Test {
protected:
    TableTest() : services("/tmp/merivo-table-essai") {
        merivo::enregistrerToutesLesCommandes(table, services);
        table.enregistrer("essai.echoue", [](const json&, merivo::Services&) -> json {
            throw merivo::ErreurEtude("FICHIER_INVALIDE", "Fichier d'étude invalide.");
        });
        table.enregistrer("essai.compte", [this](const json&, merivo::Services&) {
            ++executions;
            return json(executions);
        });
    }
    json appeler(const std::string& requete, ContexteAppel ctx = {"main", merivo::origineApplication}) {
        return table.appeler(requete, ctx, services);
    }
    merivo::Services services;
    merivo::TableCommandes table;
    int executions = 0;
};

TEST_F(TableTest, AllerRetour) {
    EXPECT_EQ(appeler(R"({"commande":"application.echo","args":{"x":[1,2]}})"), json::parse(R"({"ok":{"x":[1,2]}})"));
    auto id = appeler(R"({"commande":"application.identite"})");
    EXPECT_EQ(id["ok"]["version"], "1.1.0");
    EXPECT_EQ(id["ok"]["nom"], "Merivo-3");
}


TEST_F(TableTest, RefusSansExecution) {
    const std::string profonde =
        R"({"commande":"essai.compte","args":{"x":)" + std::string(200000, '[') + std::string(200000, ']') + "}}";
    struct Cas {
        const char* requete;
        ContexteAppel ctx;
        const char* code;
    } cas[] = {
        {R"({"commande":"essai.inexistante"})", {"main", merivo::origineApplication}, "COMMANDE_INCONNUE"},
        {R"({"commande":"sql.execute"})", {"main", merivo::origineApplication}, "COMMANDE_INCONNUE"},
        {R"({"commande":"essai.compte"})", {"autre", merivo::origineApplication}, "COMMANDE_NON_AUTORISEE"},
        {R"({"commande":"essai.compte"})", {"main", "https://exemple.org"}, "ORIGINE_REFUSEE"},
        {R"({"commande":"essai.compte"})", {"main", "file://"}, "ORIGINE_REFUSEE"},
        {"pas du json", {"main", merivo::origineApplication}, "REQUETE_MALFORMEE"},
        {R"({"commande":42})", {"main", merivo::origineApplication}, "REQUETE_MALFORMEE"},
        // Une imbrication profonde ferait déborder la pile à la lecture.
        {profonde.c_str(), {"main", merivo::origineApplication}, "REQUETE_MALFORMEE"},
    };
    for (auto& k : cas) {
        auto r = appeler(k.requete, k.ctx);
        ASSERT_TRUE(r.contains("erreur")) << k.requete;
        EXPECT_EQ(r["erreur"]["code"], k.code) << k.requete;
        EXPECT_FALSE(r["erreur"]["message"].get<std::string>().empty());
    }
    EXPECT_EQ(executions, 0);
}

TEST_F(TableTest, ErreurDeDomaineTypee) {
    auto r = appeler(R"({"commande":"essai.echoue"})");
    EXPECT_EQ(r["erreur"]["type"], "ErreurEtude");
    EXPECT_EQ(r["erreur"]["code"], "FICHIER_INVALIDE");
    EXPECT_EQ(r["erreur"]["message"], "Fichier d'étude invalide.");
}

}  // namespace
