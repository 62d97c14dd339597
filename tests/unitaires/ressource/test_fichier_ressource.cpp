#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "commun/erreurs.h"
#include "ressource/fichier_ressource.h"

namespace merivo {
namespace {

SerieHorairePartagee serie(std::vector<std::int32_t> mois, std::vector<std::int32_t> heures, std::vector<double> ghi) {
    return std::make_shared<const SerieHoraire>(SerieHoraire{std::move(mois), std::move(heures), std::move(ghi)});
}

ojson provenance(const char* code) {
    return ojson{{"source", "nasa_power"},
                       {"methode", "modele_satellitaire"},
                       {"periode", "2001-01/2025-12"},
                       {"confiance", "brut"},
                       {"code", code}};
}

// Fichier complet : calage, corrections, sélection, températures, et des
// métadonnées dont l'ordre et les membres en plus doivent survivre.
FichierRessource fichierComplet() {
    FichierRessource f;
    f.metadonnees = ojson{
        {"zExtra", {{"b", 1}, {"a", "é\"\\\n\t\x01"}}},
        {"identite", {{"nom", "Boffa Centre"}, {"latitudeDeg", 10.1941}, {"longitudeDeg", -14.1287}}},
        {"edition", {{"id", "base-sous-prefectures:calage-guinee-v3:2026-09-12"}, {"revisionSource", "x:y"}}},
        {"provenance",
         {{"climatologieAuPoint", provenance("p1")},
          {"climatologieSource", provenance("p2")},
          {"sequenceType", provenance("p3")},
          {"sequenceContraignant", provenance("p4")},
          {"thermique", provenance("p5")},
          {"salissure", provenance("p6")}}}};
    auto& r = f.ressource;
    r.climatologieHep = {5.5063, 6.0686, 6.5678, 6.5902, 6.0393, 5.0934, 4.4849, 4.2783, 4.9435, 5.3072, 5.3251, 5.2965};
    r.climatologieSourceHep = {0.1 + 0.2, 1e-7, 1e21, 123456.789, 5e-324, 1.7976931348623157e308,
                               2.0 / 3,   7,    0.5,  1e-6,       1e20,   4.1812};
    CalageSaisonnier c;
    c.saisons.push_back({"seche_claire", {1, 2, 3, 11, 12}, -0.0125});
    c.saisons.push_back({"mousson", {4, 5, 6, 7, 8, 9, 10}, 0.0183});
    r.calage = c;
    r.enregistrementType = {{"2001-01", "2001-01"},
                            serie({1, 1, 1, 2}, {0, 12, 23, 0}, {0, 74.43, 1119.7, 0.1 + 0.7})};
    r.enregistrementContraignant = {{"2003-01", "2003-12"}, serie({3, 12}, {6, 18}, {1e-7, 1234.5678901234567})};
    r.selectionContraignante = ojson{{"methode", "pire_annee"}, {"annee", 2003}};
    r.temperaturesConception = TemperaturesConceptionRessource{17, 40.3, {"2001-01", "2025-12"}};
    r.hepAnnuelleReconstituee = 5.4041;
    r.domaineValidite = {"2001-01", "2025-12"};
    f.corrections.thermique = CorrectionMensuelle{std::vector<double>(12, 0.95)};
    f.corrections.salissure = CorrectionMensuelle{std::vector<double>(12, 0.98)};
    return f;
}

struct Refus {
    std::string code;
    std::string message;
};

Refus refusDe(std::string_view texte) {
    try {
        lireFichierRessource(texte);
    } catch (const ErreurMinireseau& e) {
        return {e.code(), e.what()};
    }
    return {"(lu)", ""};
}

// En-tête minimal valide, suivi du repère et des colonnes.
std::string enTeteMinimal(const std::string& ressourceEnPlus = "", const std::string& horsRessource = "") {
    const std::string p = R"({"source":"s","methode":"m","periode":"p","confiance":"brut","code":"c"})";
    return R"({"formatVersion":"tavik-ressource-1","metadonnees":{"identite":{},"edition":{},"provenance":{)"
           R"("climatologieAuPoint":)" + p + R"(,"climatologieSource":)" + p + R"(,"sequenceType":)" + p +
           R"(,"sequenceContraignant":)" + p + R"(}},"ressource":{"climatologieHep":[],"climatologieSourceHep":[],)"
           R"("enregistrementType":{"periode":{"debut":"2001-01","fin":"2001-01"}},)"
           R"("enregistrementContraignant":{"periode":{"debut":"2001-01","fin":"2001-01"}},)"
           R"("hepAnnuelleReconstituee":5,"domaineValidite":{"debut":"2001-01","fin":"2001-01"})" +
           ressourceEnPlus + "}" + horsRessource + "}\n===DONNEES===\nenregistrement,mois,heure,ghi_wm2";
}

TEST(FichierRessource, EcrirepuisLireRendLeMemeEnregistrement) {
    const auto f = fichierComplet();
    const auto texte = ecrireFichierRessource(f);
    const auto lu = lireFichierRessource(texte);
    EXPECT_EQ(lu, f);
    // Nombres identiques au bit près, y compris les extrêmes.
    const auto& a = f.ressource.climatologieSourceHep;
    const auto& b = lu.ressource.climatologieSourceHep;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(double)), 0) << i;
    // Ordre des membres des métadonnées gardé tel qu'écrit.
    EXPECT_EQ(lu.metadonnees.begin().key(), "zExtra");
    EXPECT_EQ(ecrireFichierRessource(lu), texte);
}

TEST(FichierRessource, TexteEcritAuCaracterePres) {
    FichierRessource f;
    f.metadonnees = ojson{{"identite", {{"nom", "A"}, {"liste", ojson::array()}}}};
    f.ressource.climatologieHep = {5, 0.1 + 0.2};
    f.ressource.climatologieSourceHep = {1e21, 1e-7};
    f.ressource.calageNul = true;
    f.ressource.enregistrementType = {{"2001-01", "2001-02"}, serie({1, 2}, {0, 23}, {0, 74.43})};
    f.ressource.enregistrementContraignant = {{"2001-01", "2001-02"}, serie({12}, {5}, {1119.7})};
    f.ressource.hepAnnuelleReconstituee = 5.4531;
    f.ressource.domaineValidite = {"2001-01", "2025-12"};
    EXPECT_EQ(ecrireFichierRessource(f), R"({
  "formatVersion": "tavik-ressource-1",
  "metadonnees": {
    "identite": {
      "nom": "A",
      "liste": []
    }
  },
  "ressource": {
    "climatologieHep": [
      5,
      0.30000000000000004
    ],
    "climatologieSourceHep": [
      1e+21,
      1e-7
    ],
    "calage": null,
    "enregistrementType": {
      "periode": {
        "debut": "2001-01",
        "fin": "2001-02"
      }
    },
    "enregistrementContraignant": {
      "periode": {
        "debut": "2001-01",
        "fin": "2001-02"
      }
    },
    "hepAnnuelleReconstituee": 5.4531,
    "domaineValidite": {
      "debut": "2001-01",
      "fin": "2025-12"
    }
  },
  "corrections": {}
}
===DONNEES===
enregistrement,mois,heure,ghi_wm2
type,1,0,0
type,2,23,74.43
contraignant,12,5,1119.7)");
}

TEST(FichierRessource, ChainesEtNombresDeLEnTete) {
    const ojson v{{"t", "é\"\\/\n\t\x01\x1f"}, {"n", {-0.0, 2003, 1e-7, 123456789012345678.0, nullptr, true}}};
    EXPECT_EQ(texteJsonIndente(v), "{\n  \"t\": \"é\\\"\\\\/\\n\\t\\u0001\\u001f\",\n  \"n\": [\n    0,\n    2003,\n"
                                   "    1e-7,\n    123456789012345680,\n    null,\n    true\n  ]\n}");
}

TEST(FichierRessource, LectureSouple) {
    // Sans corrections, calage nul gardé, lignes vides ignorées, deux types
    // mêlés dans n'importe quel ordre, blancs autour des nombres.
    const auto f = lireFichierRessource(enTeteMinimal(R"(,"calage":null)") +
                                        "\n\ncontraignant,2,1, 7\ntype,13,0,5\n\ntype, +1 ,23,1e-400\n");
    EXPECT_FALSE(f.ressource.calage);
    EXPECT_TRUE(f.ressource.calageNul);
    EXPECT_FALSE(f.corrections.thermique);
    EXPECT_FALSE(f.corrections.salissure);
    const auto& t = *f.ressource.enregistrementType.sequence;
    EXPECT_EQ(t.mois, (std::vector<std::int32_t>{13, 1}));  // le mois 13 sera refusé par la transposition
    EXPECT_EQ(t.heures, (std::vector<std::int32_t>{0, 23}));
    EXPECT_EQ(t.ghi, (std::vector<double>{5, 0}));
    EXPECT_EQ(f.ressource.enregistrementContraignant.sequence->ghi, std::vector<double>{7});
    EXPECT_NE(ecrireFichierRessource(f).find("\"calage\": null"), std::string::npos);

    // Aucune ligne de données : deux enregistrements vides.
    const auto vide = lireFichierRessource(enTeteMinimal());
    EXPECT_EQ(vide.ressource.enregistrementType.sequence->taille(), 0u);
    EXPECT_EQ(vide.ressource.enregistrementContraignant.sequence->taille(), 0u);
}

TEST(FichierRessource, MemeSerieDansLesDeuxEnregistrementsGardeeUneFois) {
    auto f = fichierComplet();
    f.ressource.enregistrementContraignant.sequence = f.ressource.enregistrementType.sequence;
    const auto lu = lireFichierRessource(ecrireFichierRessource(f));
    EXPECT_EQ(lu.ressource.enregistrementType.sequence, lu.ressource.enregistrementContraignant.sequence);
    EXPECT_EQ(lu, f);
}

TEST(FichierRessource, RefusDansLOrdreAvecCodesEtMessages) {
    const std::string ok = enTeteMinimal();
    const std::string sansCorrection = enTeteMinimal("", R"(,"corrections":{"salissure":{"facteurs":[1]}})");
    std::string crlf = ok;
    for (std::size_t p = 0; (p = crlf.find('\n', p)) != std::string::npos; p += 2) crlf.replace(p, 1, "\r\n");
    std::string sansHep = ok;
    sansHep.replace(sansHep.find("\"hepAnnuelleReconstituee\":5"), 27, "\"hepAnnuelleReconstituee\":null");
    std::string hepTexte = ok;
    hepTexte.replace(hepTexte.find("\"hepAnnuelleReconstituee\":5"), 27, "\"hepAnnuelleReconstituee\":\"5\"");
    std::string hepObjet = ok;
    hepObjet.replace(hepObjet.find("\"hepAnnuelleReconstituee\":5"), 27, "\"hepAnnuelleReconstituee\":{\"a\":1}");
    std::string sansPeriode = ok;
    sansPeriode.replace(sansPeriode.find("{\"periode\""), 10, "{\"xperiode\"");
    const std::vector<std::pair<std::string, Refus>> cas{
        {"{}\nenregistrement,mois,heure,ghi_wm2", {"FICHIER_STRUCTURE_INVALIDE", "repère de données absent"}},
        {crlf, {"FICHIER_STRUCTURE_INVALIDE", "repère de données absent"}},
        {"{\n===DONNEES===\n", {"FICHIER_STRUCTURE_INVALIDE", "en-tête non JSON"}},
        {"===DONNEES===\n", {"FICHIER_STRUCTURE_INVALIDE", "en-tête non JSON"}},
        {"{\"a\":1e999}\n===DONNEES===", {"FICHIER_STRUCTURE_INVALIDE", "en-tête non JSON"}},
        {"{}\n===DONNEES===", {"FICHIER_VERSION_INCONNUE", "version de format non reconnue : undefined"}},
        {"5\n===DONNEES===", {"FICHIER_VERSION_INCONNUE", "version de format non reconnue : undefined"}},
        {"{\"formatVersion\":2}\n===DONNEES===", {"FICHIER_VERSION_INCONNUE", "version de format non reconnue : 2"}},
        {"{\"formatVersion\":\"tavik-ressource-2\"}\n===DONNEES===",
         {"FICHIER_VERSION_INCONNUE", "version de format non reconnue : tavik-ressource-2"}},
        {"{\"formatVersion\":\"tavik-ressource-1\",\"metadonnees\":null}\n===DONNEES===",
         {"FICHIER_CHAMP_MANQUANT", "champ obligatoire absent de l'en-tête : metadonnees"}},
        {"{\"formatVersion\":\"tavik-ressource-1\",\"metadonnees\":{\"identite\":1,\"edition\":\"e\"}}\n===DONNEES===",
         {"FICHIER_CHAMP_MANQUANT", "champ obligatoire absent de l'en-tête : metadonnees.provenance"}},
        {sansPeriode,
         {"FICHIER_CHAMP_MANQUANT", "champ obligatoire absent de l'en-tête : ressource.enregistrementType.periode"}},
        {sansHep, {"FICHIER_CHAMP_MANQUANT", "champ obligatoire absent de l'en-tête : ressource.hepAnnuelleReconstituee"}},
        // La valeur annuelle se réécrit et doit se relire : un texte ou un
        // objet est refusé comme nombre, avant les lignes de données.
        {hepTexte, {"FICHIER_NOMBRE_INVALIDE", "ressource.hepAnnuelleReconstituee : nombre invalide (5)"}},
        {hepObjet + "\ntype,1,0,abc",
         {"FICHIER_NOMBRE_INVALIDE", "ressource.hepAnnuelleReconstituee : nombre invalide ([object Object])"}},
        {ok.substr(0, ok.rfind('\n')), {"FICHIER_STRUCTURE_INVALIDE", "colonnes du bloc de données inattendues"}},
        {ok + "x", {"FICHIER_STRUCTURE_INVALIDE", "colonnes du bloc de données inattendues"}},
        {ok + "\ntype,1,0,5,6", {"FICHIER_STRUCTURE_INVALIDE", "ligne de données à 5 colonnes"}},
        {ok + "\n  ", {"FICHIER_STRUCTURE_INVALIDE", "ligne de données à 1 colonnes"}},
        {ok + "\nmoyen,1,0,5", {"FICHIER_STRUCTURE_INVALIDE", "enregistrement inconnu : moyen"}},
        {ok + "\ntype,1,0,", {"FICHIER_NOMBRE_INVALIDE", "ghi_wm2 : nombre vide"}},
        {ok + "\ntype, ,0,1", {"FICHIER_NOMBRE_INVALIDE", "mois : nombre vide"}},
        {ok + "\ntype,1,0,abc", {"FICHIER_NOMBRE_INVALIDE", "ghi_wm2 : nombre invalide (abc)"}},
        {ok + "\ntype,1,x,1", {"FICHIER_NOMBRE_INVALIDE", "heure : nombre invalide (x)"}},
        // Valeurs non finies et formes non décimales refusées.
        {ok + "\ntype,1,0,1e999", {"FICHIER_NOMBRE_INVALIDE", "ghi_wm2 : nombre invalide (1e999)"}},
        {ok + "\ntype,1,0,-1e309", {"FICHIER_NOMBRE_INVALIDE", "ghi_wm2 : nombre invalide (-1e309)"}},
        {ok + "\ntype,1,0,Infinity", {"FICHIER_NOMBRE_INVALIDE", "ghi_wm2 : nombre invalide (Infinity)"}},
        {ok + "\ntype,1,0,NaN", {"FICHIER_NOMBRE_INVALIDE", "ghi_wm2 : nombre invalide (NaN)"}},
        {ok + "\ntype,1,0,0x10", {"FICHIER_NOMBRE_INVALIDE", "ghi_wm2 : nombre invalide (0x10)"}},
        {ok + "\ntype,1,0,1e", {"FICHIER_NOMBRE_INVALIDE", "ghi_wm2 : nombre invalide (1e)"}},
        {ok + "\ntype,1,0,.", {"FICHIER_NOMBRE_INVALIDE", "ghi_wm2 : nombre invalide (.)"}},
        // Un mois ou une heure fractionnaire ne peut pas être porté par la série.
        {ok + "\ntype,1.5,0,1", {"FICHIER_NOMBRE_INVALIDE", "mois : nombre invalide (1.5)"}},
        {ok + "\ntype,1,1e10,1", {"FICHIER_NOMBRE_INVALIDE", "heure : nombre invalide (1e10)"}},
        // La provenance d'une correction se vérifie après les lignes de données.
        {sansCorrection + "\ntype,1,0,abc", {"FICHIER_NOMBRE_INVALIDE", "ghi_wm2 : nombre invalide (abc)"}},
        {sansCorrection + "\ntype,1,0,5",
         {"FICHIER_CHAMP_MANQUANT", "champ obligatoire absent de l'en-tête : metadonnees.provenance.salissure"}},
    };
    for (const auto& [texte, attendu] : cas) {
        const auto r = refusDe(texte);
        EXPECT_EQ(r.code, attendu.code) << texte.substr(texte.size() > 60 ? texte.size() - 60 : 0);
        EXPECT_EQ(r.message, attendu.message) << texte.substr(texte.size() > 60 ? texte.size() - 60 : 0);
    }
}

TEST(FichierRessource, NombresDecimauxAcceptes) {
    const auto f = lireFichierRessource(enTeteMinimal() +
                                        "\ntype,1,0,.5\ntype,1,0,5.\ntype,1,0,-2.5E+2\ntype,01,0,\t3\r\ntype,1.0,0,0");
    EXPECT_EQ(f.ressource.enregistrementType.sequence->ghi, (std::vector<double>{0.5, 5, -250, 3, 0}));
}

TEST(FichierRessource, TailleEtProfondeurBornees) {
    std::string enorme(tailleMaxFichierRessource + 1, ' ');
    EXPECT_EQ(refusDe(enorme).code, "FICHIER_TROP_VOLUMINEUX");
    EXPECT_EQ(refusDe(enorme).message, "fichier de ressource trop volumineux : 67108865 octets, au plus 67108864");

    const auto imbrique = [](int niveaux) {
        return "{\"formatVersion\":1,\"x\":" + std::string(static_cast<std::size_t>(niveaux - 1), '[') +
               std::string(static_cast<std::size_t>(niveaux - 1), ']') + "}\n===DONNEES===";
    };
    EXPECT_EQ(refusDe(imbrique(64)).message, "version de format non reconnue : 1");
    EXPECT_EQ(refusDe(imbrique(65)).code, "FICHIER_STRUCTURE_INVALIDE");
    EXPECT_EQ(refusDe(imbrique(65)).message, "en-tête JSON imbriqué sur plus de 64 niveaux");
    // Les crochets dans les chaînes ne comptent pas.
    EXPECT_EQ(refusDe("{\"formatVersion\":\"" + std::string(200, '[') + "\"}\n===DONNEES===").code,
              "FICHIER_VERSION_INCONNUE");
}

TEST(FichierRessource, EnTeteNonNumeriqueLuCommeNaN) {
    // Les types de l'en-tête se contrôlent à la transposition : une valeur non
    // numérique y arrive en NaN, jamais comme un nombre plausible.
    const auto f = lireFichierRessource(enTeteMinimal(R"(,"calage":{"saisons":[{"nom":"s","mois":[1,"x"],"biais":"b"}]})") );
    EXPECT_TRUE(std::isnan(f.ressource.calage->saisons[0].mois[1]));
    EXPECT_TRUE(std::isnan(f.ressource.calage->saisons[0].biais));
    // Et ce qui est lu se réécrit en un fichier qui se relit : la valeur
    // annuelle, membre obligatoire, ne revient jamais en null.
    EXPECT_NO_THROW(lireFichierRessource(ecrireFichierRessource(f)));
    std::string texte = enTeteMinimal();
    texte.replace(texte.find("\"hepAnnuelleReconstituee\":5"), 27, "\"hepAnnuelleReconstituee\":\"5\"");
    EXPECT_EQ(refusDe(texte).code, "FICHIER_NOMBRE_INVALIDE");
}

}  // namespace
}  // namespace merivo
