// Contrôle du catalogue embarqué : un texte manquant, une paire de pluriel
// boiteuse, une espace insécable perdue ou une marque {{nom}} mal écrite ne se
// verraient qu'à l'écran, et seulement sur le bon chemin.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "donnees/embarquees.h"
#include "texte/traduction.h"

namespace {

using nlohmann::json;

json attendu() {
    std::ifstream f(std::string(MERIVO_SOURCE_DIR) + "/tests/vectors/catalogue.json");
    return json::parse(f);
}

// Toutes les feuilles du catalogue embarqué, "espace.cle.pointee" → valeur.
std::map<std::string, json> feuilles() {
    std::map<std::string, json> r;
    auto parcourir = [&](auto&& soi, const json& noeud, const std::string& chemin) -> void {
        if (noeud.is_object()) {
            for (const auto& [nom, enfant] : noeud.items()) soi(soi, enfant, chemin + "." + nom);
        } else {
            r.emplace(chemin, noeud);
        }
    };
    for (const auto& [espace, arbre] : merivo::catalogueFr()) parcourir(parcourir, arbre, espace);
    return r;
}

const std::string insecable = "\u00a0";

TEST(Catalogue, ClesParEspaceEtTextesNonVides) {
    const json a = attendu();
    std::map<std::string, int> parEspace;
    for (const auto& [cle, v] : feuilles()) {
        ++parEspace[cle.substr(0, cle.find('.'))];
        EXPECT_TRUE(v.is_string() && !v.get<std::string>().empty()) << cle;
    }
    for (const auto& [espace, n] : a["cles"].items()) EXPECT_EQ(parEspace[espace], n.get<int>()) << espace;
    EXPECT_EQ(parEspace.size(), a["cles"].size());
}

TEST(Catalogue, PairesDePlurielCompletes) {
    const auto f = feuilles();
    const json a = attendu();
    std::set<std::string> declarees;
    for (const auto& p : a["paires"]) declarees.insert(p.get<std::string>());
    std::set<std::string> trouvees;
    for (const auto& [cle, v] : f) {
        for (const std::string s : {"_one", "_other"})
            if (cle.ends_with(s)) trouvees.insert(cle.substr(0, cle.size() - s.size()));
    }
    EXPECT_EQ(trouvees, declarees);
    for (const auto& base : declarees) {
        EXPECT_TRUE(f.contains(base + "_one")) << base;
        EXPECT_TRUE(f.contains(base + "_other")) << base;
        EXPECT_FALSE(f.contains(base)) << base;
    }
}

TEST(Catalogue, EspacesInsecablesALeurPlace) {
    const json a = attendu();
    std::set<std::string> declares;
    for (const auto& k : a["insecables"]) declares.insert(k.get<std::string>());
    std::set<std::string> trouves;
    for (const auto& [cle, v] : feuilles()) {
        const auto& t = v.get_ref<const std::string&>();
        if (t.find(insecable) != std::string::npos) trouves.insert(cle);
        // Jamais d'espace fine insécable à la place de U+00A0.
        EXPECT_EQ(t.find("\u202f"), std::string::npos) << cle;
    }
    EXPECT_EQ(trouves, declares);
}

TEST(Catalogue, MarquesDeclarees) {
    const json marques = attendu()["marques"];
    const std::regex marque(R"(\{\{([^{}]*)\}\})");
    for (const auto& [cle, v] : feuilles()) {
        const auto& t = v.get_ref<const std::string&>();
        std::set<std::string> utilisees;
        for (std::sregex_iterator it(t.begin(), t.end(), marque), fin; it != fin; ++it) utilisees.insert((*it)[1]);
        std::set<std::string> declarees;
        if (marques.contains(cle))
            for (const auto& n : marques[cle]) declarees.insert(n.get<std::string>());
        EXPECT_EQ(utilisees, declarees) << cle;
        // Une accolade double orpheline trahirait une marque mal fermée.
        std::string reste = std::regex_replace(t, marque, "");
        EXPECT_EQ(reste.find("{{"), std::string::npos) << cle;
        EXPECT_EQ(reste.find("}}"), std::string::npos) << cle;
    }
}

TEST(Catalogue, FamillesDeClesConstruitesALExecution) {
    const auto f = feuilles();
    const json a = attendu();
    for (const auto& fam : a["familles"])
        for (const auto& v : fam["valeurs"]) {
            const std::string cle = fam["espace"].get<std::string>() + "." + fam["prefixe"].get<std::string>() +
                                    v.get<std::string>() + fam["suffixe"].get<std::string>();
            EXPECT_TRUE(f.contains(cle)) << cle;
        }
}

TEST(Catalogue, ListesEnUnTexte) {
    const auto f = feuilles();
    const json a = attendu();
    for (const auto& l : a["listes"]) {
        const std::string cle = l[0].get<std::string>() + "." + l[1].get<std::string>();
        const auto& t = f.at(cle).get_ref<const std::string&>();
        EXPECT_EQ(std::count(t.begin(), t.end(), '|') + 1, l[2].get<int>()) << cle;
    }
}

TEST(Catalogue, LexiqueEnSixGroupesEtVingtHuitTermes) {
    auto octets = merivo::donneeEmbarquee("/textes/fr/lexique.json");
    ASSERT_TRUE(octets);
    const json lexique = json::parse(octets->begin(), octets->end());
    const json a = attendu()["lexique"];
    ASSERT_EQ(lexique["groupes"].size(), 6u);
    std::size_t termes = 0;
    for (std::size_t g = 0; g < a.size(); ++g) {
        const auto& groupe = lexique["groupes"][g];
        EXPECT_EQ(groupe["titre"], a[g]["titre"]);
        ASSERT_EQ(groupe["entrees"].size(), a[g]["termes"].size()) << a[g]["titre"];
        for (std::size_t i = 0; i < groupe["entrees"].size(); ++i) {
            EXPECT_EQ(groupe["entrees"][i]["terme"], a[g]["termes"][i]);
            EXPECT_FALSE(groupe["entrees"][i]["definition"].get<std::string>().empty());
            ++termes;
        }
    }
    EXPECT_EQ(termes, 28u);
    const std::string cale = lexique["groupes"][1]["entrees"][1]["definition"];
    EXPECT_NE(cale.find("« Calé »"), std::string::npos);
    EXPECT_NE(cale.find("« Brut »"), std::string::npos);
}

}  // namespace
