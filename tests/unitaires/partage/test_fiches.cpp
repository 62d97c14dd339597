// Fiches de partage : ce qui part (et ce qui ne part jamais) d'une étude.
#include <gtest/gtest.h>

#include <chrono>

#include "partage/fiches.h"
#include "pv/documents.h"

namespace {

using ojson = nlohmann::ordered_json;
using namespace std::chrono;

const system_clock::time_point midiLe1erMars = sys_days{2027y / March / 1} + 12h;

struct CasLieu {
    std::optional<std::string> code;
    std::optional<double> lat, lon;
    const char* attendu;
};

// Le code n'est pris que s'il a exactement la forme « GN » et huit chiffres ;
// sinon le point, arrondi au dixième (moitiés vers le haut, comme la vue).
TEST(FichesPartage, Lieu) {
    const CasLieu cas[] = {
        {"GN00100101", 9.8459, -9.7115, R"({"sous_prefecture":"GN00100101"})"},
        {"gn00100101", 9.8459, -9.7115, R"({"point":{"latitude_deg":9.8,"longitude_deg":-9.7}})"},
        {"GN0010010", 10.25, -10.25, R"({"point":{"latitude_deg":10.3,"longitude_deg":-10.2}})"},
        {"GN001001011", 10.25, -10.25, R"({"point":{"latitude_deg":10.3,"longitude_deg":-10.2}})"},
        {"GN0010010a", 10.25, -10.25, R"({"point":{"latitude_deg":10.3,"longitude_deg":-10.2}})"},
        {std::nullopt, 9.8459, std::nullopt, "null"},
        {std::nullopt, std::nullopt, std::nullopt, "null"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(merivo::texteJson(merivo::lieuFiche(c.code, c.lat, c.lon)), c.attendu) << c.code.value_or("-");
}

// Noms libres : blancs rognés, 40 unités UTF-16 au plus, et jamais une
// moitié de paire de substitution (l'émoji qui tomberait sur la 40e unité
// est laissé dehors en entier, la fiche reste de l'UTF-8 valide).
TEST(FichesPartage, NomCourt) {
    const std::string x39(39, 'x');
    const std::string nomLong = "Réfrigérateur de la boutique du marché  central";
    struct {
        std::string nom, attendu;
    } cas[] = {
        {"  Lampe \xC2\xA0", "Lampe"},
        {nomLong, "Réfrigérateur de la boutique du marché"},  // 40 unités, puis le blanc final rogné
        {x39 + "\xF0\x9F\x98\x80" + "fin", x39},
        {std::string(38, 'x') + "\xF0\x9F\x98\x80" + "fin", std::string(38, 'x') + "\xF0\x9F\x98\x80"},
        {std::string(39, 'x') + " suite", x39},
    };
    for (const auto& c : cas) {
        const auto r = merivo::nomCourtFiche(c.nom);
        EXPECT_EQ(r, c.attendu) << c.nom;
        EXPECT_NO_THROW((void)ojson(r).dump()) << "UTF-8 invalide pour " << c.nom;
    }
}

merivo::pv::ResultatDimensionnementPvAutonome dimensionnement() {
    merivo::pv::ResultatDimensionnementPvAutonome r{};
    r.capaciteBatterieKwh = 4.8;
    r.nombreModules = 4;
    r.puissanceChampKwc = 2.2;
    r.puissanceOnduleurKw = 1.5;
    r.productibleAnnuelKwh = 3200;
    r.moisDefavorable = 1;  // février, compté de 0
    r.tauxAutonomie = 1.04;
    r.economie = merivo::pv::EconomiePvAutonome{1.2e7, 0, std::numeric_limits<double>::infinity()};
    return r;
}

// La fiche d'une installation autonome : membres dans l'ordre, rien
// d'identifiant (nom d'étude, coordonnées exactes), le mois défavorable
// compté de 1, un temps de retour infini et une simulation absente à null.
TEST(FichesPartage, PvAutonome) {
    auto s = merivo::pv::saisiePvAutonomeParDefaut();
    s.site = {"Maison de Mamadou Camara", 9.84591, -13.71152, std::optional<std::optional<std::string>>(std::nullopt)};
    s.appareils = {{"  Téléviseur du salon  ", 80, 5, 1, "soir", std::nullopt}};
    s.ressource = merivo::pv::RessourcePv{std::vector<double>(12, 5.0), std::nullopt, "cale", std::nullopt,
                                          std::string(70, 'e')};
    const auto r = dimensionnement();
    auto d = merivo::construireFichePvAutonome({s, &r, std::nullopt, "1.1.0", midiLe1erMars});
    EXPECT_EQ(d.module, "pv-autonome");
    EXPECT_EQ(d.format, "pv-autonome@1");
    std::vector<std::string> membres;
    for (auto& [cle, _] : d.fiche.items()) membres.push_back(cle);
    EXPECT_EQ(membres, (std::vector<std::string>{"logiciel", "lieu", "panneaux", "ressource", "appareils", "systeme",
                                                 "prix", "resultats"}));
    EXPECT_EQ(merivo::texteJson(d.fiche["logiciel"]), R"({"version":"1.1.0","enregistre_le":"2027-03-01"})");
    EXPECT_EQ(merivo::texteJson(d.fiche["appareils"]),
              R"([{"nom":"Téléviseur du salon","puissance_w":80,"heures_par_jour":5,"quantite":1,"moment":"soir"}])");
    EXPECT_EQ(d.fiche["ressource"]["version_base"], std::string(70, 'e'));  // entière dans ce format
    const auto& res = d.fiche["resultats"];
    EXPECT_EQ(res["mois_defavorable"], 2);
    EXPECT_EQ(res["taux_autonomie"], 1.0);
    EXPECT_TRUE(res["temps_retour_ans"].is_null());
    EXPECT_TRUE(res["energie_non_servie"].is_null());
    const auto texte = merivo::texteJson(merivo::versJson(d));
    EXPECT_EQ(texte.find("Mamadou"), std::string::npos);
    EXPECT_EQ(texte.find("9.84591"), std::string::npos);
    EXPECT_NE(texte.find(R"("lieu":{"point":{"latitude_deg":9.8,"longitude_deg":-13.7}})"), std::string::npos);

    // Dimensionné sur la moyenne annuelle : pas de mois ; une simulation
    // fraîche donne l'énergie non servie, bornée à [0, 1].
    auto r2 = dimensionnement();
    r2.moisDefavorable.reset();
    const auto res2 = merivo::resultatsFichePvAutonome(&r2, 0.031);
    EXPECT_TRUE(res2["mois_defavorable"].is_null());
    EXPECT_EQ(res2["energie_non_servie"], 0.031);
    // Un résultat non fini ne part pas du tout.
    r2.productibleAnnuelKwh = std::nan("");
    EXPECT_TRUE(merivo::resultatsFichePvAutonome(&r2, 0.031).is_null());
}

// La date est celle du jour UTC : 00 h 30 le 1er mars à l'heure d'une zone en
// avance sur UTC, c'est encore le 28 février.
TEST(FichesPartage, DateUtc) {
    auto s = merivo::pv::saisiePvAutonomeParDefaut();
    const auto instant = sys_days{2027y / March / 1} - 30min;
    auto d = merivo::construireFichePvAutonome({s, nullptr, std::nullopt, "1.1.0", instant});
    EXPECT_EQ(d.fiche["logiciel"]["enregistre_le"], "2027-02-28");
    EXPECT_TRUE(d.fiche["resultats"].is_null());
    EXPECT_TRUE(d.fiche["ressource"].is_null());
}

// Champ PV : l'édition coupée à 64, une fenêtre de tension vide garde des
// comptes finis (0) et part avec fenetre_valide faux ; un contrôle non fini
// est écarté, une protection garde son verdict.
TEST(FichesPartage, PvChamp) {
    auto s = merivo::pv::saisiePvChampParDefaut();
    s.ressource = merivo::pv::RessourcePv{std::vector<double>(12, 5.0), std::nullopt, "brut", std::nullopt,
                                          std::string(70, 'e')};
    s.onduleur.nombreMppt = 1.6;
    merivo::pv::ConfigurationStrings c{};
    c.fenetreValide = false;
    c.verifications = {{"voc_froid", 1065.49, 1000, false, -65.49}, {"courant", std::nan(""), 1, true, 0}};
    c.tCellMaxC = 70;
    merivo::pv::BilanPertes b{0.81, {}, 81000, 0};
    merivo::pv::ResultatNomenclature n;
    n.protections = {{"fusible_string", 2, std::string(70, 'A'), false, std::nullopt}};
    n.cables = {{"string", 10, 20, 0, 1, "chute"}, {"ac", 50, 30, 16, 0.8, "ampacite"}};
    auto d = merivo::construireFichePvChamp({s, {-2, 41, 5.2}, &c, &b, &n, "1.1.0", midiLe1erMars});
    EXPECT_EQ(d.fiche["ressource"]["version_base"], std::string(64, 'e'));
    EXPECT_EQ(d.fiche["onduleur"]["nombre_mppt"], 2);
    EXPECT_EQ(d.fiche["conditions"]["hse_moyenne"], 5.2);
    const auto& r = d.fiche["resultats"];
    EXPECT_EQ(r["fenetre_valide"], false);
    EXPECT_EQ(r["nombre_modules"], 0);
    EXPECT_EQ(r["verifications"].size(), 1u);
    EXPECT_TRUE(r["productible_specifique_kwh_kwc"].is_null());  // puissance DC nulle
    ASSERT_EQ(r["cables"].size(), 1u);  // la section nulle est écartée
    EXPECT_EQ(r["cables"][0]["cle"], "ac");
    EXPECT_EQ(r["protections"][0]["calibre"], std::string(60, 'A'));
    EXPECT_EQ(r["protections"][0]["conforme"], false);
    // Conception indisponible : aucun résultat.
    EXPECT_TRUE(merivo::resultatsFichePvChamp(nullptr, &b, &n).is_null());
}

// Mini-réseau : l'édition coupée à 64, ni le nom du site ni le texte de la
// ressource ; sans configuration fraîche, aucun résultat.
TEST(FichesPartage, Minireseau) {
    auto e = merivo::etudeMinireseauParDefaut();
    e.site = {"Centre de santé de Kouroussa", 10.6531, -9.8842};
    e.ressource.editionId = std::string(70, 'e');
    e.charge.postes = {{"  Pompe du forage  ", 12.5, std::vector<double>(24, 1.0)}};
    auto d = merivo::construireFicheMinireseau({e, nullptr, "1.1.0", midiLe1erMars});
    EXPECT_EQ(d.format, "minireseau@1");
    EXPECT_EQ(d.fiche["ressource"]["version_base"], std::string(64, 'e'));
    EXPECT_EQ(d.fiche["charge"]["postes"][0]["nom"], "Pompe du forage");
    EXPECT_TRUE(d.fiche["groupe"].is_null());
    EXPECT_TRUE(d.fiche["resultats"].is_null());
    const auto texte = merivo::texteJson(d.fiche);
    EXPECT_EQ(texte.find("Kouroussa"), std::string::npos);
    EXPECT_NE(texte.find(R"("point":{"latitude_deg":10.7,"longitude_deg":-9.9})"), std::string::npos);
}

}  // namespace
