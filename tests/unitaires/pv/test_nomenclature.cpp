#include <gtest/gtest.h>

#include "pv/champ.h"
#include "pv/documents.h"
#include "pv/nomenclature.h"

namespace {

using namespace merivo::pv;

EntreeNomenclature entreeParDefaut() {
    auto s = saisiePvChampParDefaut();
    EntreeConceptionStrings ec;
    ec.kWcCible = s.kWcCible;
    ec.module = s.module;
    ec.onduleur = s.onduleur;
    ec.tMinC = 15;
    ec.tMaxAmbiantC = 40;
    auto c = concevoirStrings(ec);
    const auto& n = s.nomenclature;
    return {c.nombreModules,   c.nombreStrings,       c.modulesParString, c.stringsParMppt,   c.nombreOnduleurs,
            c.vocFroidV,       s.module.iscA,         s.module.impA,      s.module.vmpV,      s.module.fusibleMaxA,
            s.onduleur.puissanceAcNomW, n.longueurStringM, n.longueurPrincipalDcM, n.longueurAcM, n.chuteMaxDcPct,
            n.chuteMaxAcPct,   n.materiau,            n.tensionAcV,       n.triphase,         n.facteurDeratage,
            n.longueurModuleM, n.largeurModuleM};
}

TEST(Nomenclature, EtudeParDefaut) {
    auto r = calculerNomenclature(entreeParDefaut());
    ASSERT_EQ(r.cables.size(), 3u);
    struct Cable {
        const char* cle;
        double section, courant, chute;
    } cables[] = {{"string_dc", 2.5, 17.5, 0.814}, {"principal_dc", 2.5, 17.5, 0.271}, {"ac", 35, 90.21, 0.402}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.cables[i].cle, cables[i].cle);
        EXPECT_EQ(r.cables[i].sectionMm2, cables[i].section) << cables[i].cle;
        EXPECT_NEAR(r.cables[i].courantConceptionA, cables[i].courant, 5e-3) << cables[i].cle;
        EXPECT_NEAR(r.cables[i].chuteReellePct, cables[i].chute, 5e-4) << cables[i].cle;
        EXPECT_EQ(r.cables[i].contrainte, "ampacite") << cables[i].cle;
    }
    EXPECT_EQ(r.cables[0].longueurM, 30);
    // U_dc = 41,7 × 21 = 875,7 V : la chute du câble de string s'en déduit.
    EXPECT_NEAR(r.cables[0].chuteReellePct, 2 * 0.0225 * 30 * 13.2 / 2.5 / 875.7 * 100, 1e-12);

    ASSERT_EQ(r.protections.size(), 4u);  // pas de fusibles de string
    struct P {
        const char* cle;
        long quantite;
        const char* calibre;
    } protections[] = {{"sectionneur_dc", 2, "20 A / 1066 V"},
                       {"parafoudre_dc", 2, "type 2"},
                       {"disjoncteur_ac", 2, "100 A tétrapolaire"},
                       {"parafoudre_ac", 2, "type 2"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.protections[i].cle, protections[i].cle);
        EXPECT_EQ(r.protections[i].quantite, protections[i].quantite);
        EXPECT_EQ(r.protections[i].calibre, protections[i].calibre);
        EXPECT_FALSE(r.protections[i].conforme.has_value());
    }
    ASSERT_EQ(r.structure.size(), 3u);
    EXPECT_EQ(r.structure[0].cle, "rail");
    EXPECT_DOUBLE_EQ(r.structure[0].quantite, 237.3);
    EXPECT_EQ(r.structure[0].unite, "m");
    EXPECT_EQ(r.structure[1].quantite, 200);
    EXPECT_EQ(r.structure[2].quantite, 20);
    EXPECT_EQ(r.structure[2].unite, "u");
}

TEST(Nomenclature, FusiblesDeString) {
    struct Cas {
        const char* nom;
        long stringsParMppt;
        double isc;
        std::optional<double> fusibleMax;
        bool requis, conforme;
        const char* calibre;
        const char* motif;  // nullptr : aucun motif
    } cas[] = {
        {"deux strings par entrée", 2, 10, std::nullopt, false, false, nullptr, nullptr},
        {"sans fusible max", 3, 10, std::nullopt, true, true, "16 A gPV / 1066 V",
         "fusible max du module non renseigné, borne du module non vérifiée"},
        {"fusible max suffisant", 3, 10, 20.0, true, true, "16 A gPV / 1066 V", nullptr},
        {"fusible max 15", 3, 10, 15.0, true, false, "16 A gPV / 1066 V",
         "aucun calibre normalisé dans [15.0 A ; fusible max module 15 A]"},
        {"borne de la norme", 3, 2, std::nullopt, true, false, "6 A gPV / 1066 V",
         "aucun calibre normalisé dans [3.0 ; 4.8] A (IEC 62548)"},
        {"borne de la norme sous le fusible max", 3, 2, 100.0, true, false, "6 A gPV / 1066 V",
         "aucun calibre normalisé dans [3.0 ; 4.8] A (IEC 62548)"},
    };
    for (auto& k : cas) {
        auto e = entreeParDefaut();
        e.stringsParMppt = k.stringsParMppt;
        e.iscA = k.isc;
        e.fusibleMaxA = k.fusibleMax;
        auto r = calculerNomenclature(e);
        ASSERT_EQ(r.protections[0].cle == "fusible_string", k.requis) << k.nom;
        if (!k.requis) continue;
        const auto& f = r.protections[0];
        EXPECT_EQ(f.quantite, 10) << k.nom;  // un par pôle de chaque string
        EXPECT_EQ(f.calibre, k.calibre) << k.nom;
        EXPECT_EQ(*f.conforme, k.conforme) << k.nom;
        EXPECT_EQ(f.motif.has_value(), k.motif != nullptr) << k.nom;
        if (k.motif) {
            EXPECT_EQ(*f.motif, k.motif) << k.nom;
        }
    }
}

TEST(Nomenclature, TablesEtCables) {
    EXPECT_DOUBLE_EQ(ampaciteSection(16, "aluminium"), 66.3);
    EXPECT_EQ(ampaciteSection(16, "cuivre"), 85);
    EXPECT_EQ(ampaciteSection(3, "cuivre"), 0);
    EXPECT_EQ(sectionNormaliseeSuivante(2.5000000001), 2.5);
    EXPECT_EQ(sectionNormaliseeSuivante(2.6), 4);
    EXPECT_EQ(sectionNormaliseeSuivante(1000), 240);
    EXPECT_EQ(calibreNormaliseSuivant(15), 16);
    EXPECT_EQ(calibreNormaliseSuivant(1000), 400);
    EXPECT_FALSE(fusiblesStringRequis(2));
    EXPECT_TRUE(fusiblesStringRequis(3));

    // Chute et ampacité donnent la même section : l'ampacité l'emporte.
    // 2 × 0,0225 × 10 m × 10 A / (1 % × 180 V) = 2,5 mm² ; 20 A / 0,8 = 25 A → 2,5 mm².
    auto egal = dimensionnerCable({"x", 20, 10, 10, 180, 1, "cuivre", 0.8, 2});
    EXPECT_EQ(egal.sectionMm2, 2.5);
    EXPECT_EQ(egal.contrainte, "ampacite");
    auto chute = dimensionnerCable({"x", 20, 10, 20, 180, 1, "cuivre", 0.8, 2});
    EXPECT_EQ(chute.sectionMm2, 6);
    EXPECT_EQ(chute.contrainte, "chute");
    // Dératage nul : ampacité requise infinie, 240 mm².
    auto nul = dimensionnerCable({"x", 20, 10, 1, 400, 1, "cuivre", 0, 2});
    EXPECT_EQ(nul.sectionMm2, 240);
    EXPECT_EQ(nul.contrainte, "ampacite");
}

TEST(Nomenclature, FenetreVideDonneDesZeros) {
    auto e = entreeParDefaut();
    e.nombreModules = e.nombreStrings = e.modulesParString = e.nombreOnduleurs = 0;
    auto r = calculerNomenclature(e);
    for (auto& p : r.protections) EXPECT_EQ(p.quantite, 0);
    for (auto& l : r.structure) {
        EXPECT_EQ(l.quantite, 0);
        EXPECT_FALSE(std::signbit(l.quantite)) << l.cle;
    }
    EXPECT_FALSE(std::isfinite(r.cables[0].chuteReellePct));
}

}  // namespace
