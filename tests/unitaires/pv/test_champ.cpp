#include <gtest/gtest.h>

#include "commun/erreurs.h"
#include "pv/champ.h"

namespace {

using namespace merivo::pv;

EntreeConceptionStrings entreeParDefaut() {
    auto s = saisiePvChampParDefaut();
    EntreeConceptionStrings e;
    e.kWcCible = s.kWcCible;
    e.module = s.module;
    e.onduleur = s.onduleur;
    e.tMinC = s.temperaturesSaisies.tMinC;
    e.tMaxAmbiantC = s.temperaturesSaisies.tMaxC;
    return e;
}

TEST(ConceptionStrings, EtudeParDefaut) {
    auto c = concevoirStrings(entreeParDefaut());
    EXPECT_DOUBLE_EQ(c.tCellMaxC, 71.25);
    EXPECT_DOUBLE_EQ(c.vocFroidV, 50.7375);
    EXPECT_NEAR(c.vmpChaudV, 35.914125, 1e-12);
    EXPECT_NEAR(c.vmpFroidV, 42.951, 1e-12);
    EXPECT_EQ(c.modulesParStringMin, 6);
    EXPECT_EQ(c.modulesParStringMax, 21);
    EXPECT_TRUE(c.fenetreValide);
    EXPECT_EQ(c.modulesParString, 21);
    EXPECT_EQ(c.nombreStrings, 5);
    EXPECT_EQ(c.nombreModules, 105);
    EXPECT_DOUBLE_EQ(c.puissanceDcKwc, 57.75);
    EXPECT_EQ(c.stringsParMppt, 1);
    EXPECT_EQ(c.nombreOnduleurs, 2);
    EXPECT_DOUBLE_EQ(c.ratioDcAc, 0.5775);

    struct Attendu {
        const char* cle;
        double valeur, limite, marge;
    } attendus[] = {
        {"tension_froid", 1065.4875, 1100, 0.0314}, {"mppt_bas_chaud", 754.196625, 200, 2.771},
        {"mppt_haut_froid", 901.971, 1000, 0.098},  {"courant_mppt", 14, 26, 0.4615},
        {"ratio_dc_ac", 0.5775, 1.3, 0.5558},       {"cible_atteinte", 57.75, 50, 0.155},
    };
    ASSERT_EQ(c.verifications.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const auto& v = c.verifications[i];
        EXPECT_EQ(v.cle, attendus[i].cle);
        EXPECT_NEAR(v.valeur, attendus[i].valeur, 1e-9) << v.cle;
        EXPECT_EQ(v.limite, attendus[i].limite) << v.cle;
        EXPECT_NEAR(v.marge, attendus[i].marge, 5e-5) << v.cle;
        EXPECT_TRUE(v.respecte) << v.cle;
    }
}

TEST(ConceptionStrings, CasLimites) {
    {  // Sans NOCT : 30 K au-dessus de l'ambiant.
        auto e = entreeParDefaut();
        e.module.noctC.reset();
        EXPECT_DOUBLE_EQ(calculerTemperatureCelluleMax(e), 70);
    }
    {  // Isc au-delà du courant d'une entrée : une string par MPPT, contrôle en échec.
        auto e = entreeParDefaut();
        e.module.iscA = 30;
        auto c = concevoirStrings(e);
        EXPECT_EQ(c.stringsParMppt, 1);
        EXPECT_FALSE(c.verifications[3].respecte);
    }
    {  // Fenêtre vide : tout à 0, mppt_bas_chaud à −1, cible manquée.
        auto e = entreeParDefaut();
        e.onduleur.mpptMinV = 800;
        auto c = concevoirStrings(e);
        EXPECT_FALSE(c.fenetreValide);
        EXPECT_EQ(c.modulesParStringMin, 23);
        EXPECT_EQ(c.modulesParString, 0);
        EXPECT_EQ(c.nombreStrings, 0);
        EXPECT_EQ(c.nombreModules, 0);
        EXPECT_EQ(c.nombreOnduleurs, 0);
        EXPECT_EQ(c.ratioDcAc, 0);
        EXPECT_FALSE(c.verifications[1].respecte);
        EXPECT_DOUBLE_EQ(c.verifications[1].marge, -1);
        EXPECT_FALSE(c.verifications[5].respecte);
    }
    {  // Égalité : respectée, marge 0.
        auto v = verifierLimite("x", 10, 10, "max");
        EXPECT_TRUE(v.respecte);
        EXPECT_EQ(v.marge, 0);
        EXPECT_TRUE(verifierLimite("x", 10, 10, "min").respecte);
    }
    {  // Une cible dépassée d'une string entière reste atteinte.
        auto e = entreeParDefaut();
        e.kWcCible = 46.2;  // 84 modules : 4 strings pile
        auto c = concevoirStrings(e);
        EXPECT_EQ(c.nombreStrings, 4);
        e.kWcCible = 46.3;
        c = concevoirStrings(e);
        EXPECT_EQ(c.nombreStrings, 5);
        EXPECT_TRUE(c.verifications[5].respecte);
        EXPECT_GT(c.verifications[5].marge, 0);
    }
}

// Données qui rendraient un compte non fini : la conception est refusée avec
// un motif, au lieu d'une conversion indéfinie d'un double en entier.
TEST(ConceptionStrings, ComptesNonFinisRefuses) {
    struct Cas {
        const char* nom;
        void (*modifier)(EntreeConceptionStrings&);
        const char* message;
    } cas[] = {
        {"module 0 Wc", [](EntreeConceptionStrings& e) { e.module.puissanceCreteW = 0; },
         "puissance de module invalide (Wc <= 0)"},
        {"Isc nul", [](EntreeConceptionStrings& e) { e.module.iscA = 0; },
         "nombre de strings par MPPT non calculable (résultat infini)"},
        {"aucune entrée MPPT", [](EntreeConceptionStrings& e) { e.onduleur.nombreMppt = 0; },
         "nombre d'onduleurs non calculable (résultat infini)"},
        {"puissance DC max nulle", [](EntreeConceptionStrings& e) { e.onduleur.puissanceDcMaxW = 0; },
         "nombre d'onduleurs non calculable (résultat infini)"},
        {"Voc et Vmp nuls", [](EntreeConceptionStrings& e) { e.module.vocV = 0; e.module.vmpV = 0; },
         "longueur de string maximale non calculable (résultat infini)"},
        {"Vmp nul", [](EntreeConceptionStrings& e) { e.module.vmpV = 0; },
         "longueur de string minimale non calculable (résultat infini)"},
    };
    for (auto& k : cas) {
        auto e = entreeParDefaut();
        k.modifier(e);
        try {
            concevoirStrings(e);
            ADD_FAILURE() << k.nom << " : aucune erreur";
        } catch (const merivo::ErreurSimple& x) {
            EXPECT_EQ(std::string(x.what()), k.message) << k.nom;
        }
    }
}

}  // namespace
