// Provenance de la ressource d'un mini-réseau : la ligne de la climatologie
// dit d'où elle vient vraiment. Pour une sous-préfecture de la base intégrée,
// c'est le texte de source de la base (des valeurs modélisées) ; pour un point
// libre, la résolution du serveur de données.
#include <gtest/gtest.h>

#include <string>

#include "etudes/provenance_minireseau.h"
#include "reference/base.h"

namespace {

using ojson = nlohmann::ordered_json;

// La ligne « Série de climatologie » de l'onglet de sélection.
ojson ligneClimatologie(const ojson& provenance) {
    for (const auto& s : provenance["sections"])
        if (s["cle"] == "selection") return s["blocs"][0]["lignes"][1];
    return nullptr;
}

TEST(ProvenanceMinireseau, SourceDeLaClimatologieSelonLaRoute) {
    const auto& base = merivo::baseSousPrefectures();
    ASSERT_FALSE(base.sousPrefectures.empty());
    merivo::EtudeMinireseau etude;
    etude.ressource.serieClimatologie = "clim-essai";
    struct {
        const char* route;
        const merivo::SousPrefecture* sousPrefecture;
        std::string source;
    } cas[] = {
        {"base", &base.sousPrefectures.front(), base.source},
        {"point", nullptr, "Résolution du point par le serveur de données"},
    };
    for (const auto& c : cas) {
        merivo::EntreeProvenance e;
        e.etude = &etude;
        e.pointPose = true;
        e.sousPrefecture = c.sousPrefecture;
        const auto ligne = ligneClimatologie(merivo::provenanceMinireseau(e));
        ASSERT_TRUE(ligne.is_object()) << c.route;
        EXPECT_EQ(ligne["valeur"], "clim-essai") << c.route;
        EXPECT_EQ(ligne["source"], c.source) << c.route;
    }
}

}  // namespace
