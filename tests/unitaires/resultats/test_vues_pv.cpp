#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pv/calculs.h"
#include "resultats/vues_pv.h"
#include "texte/format_fr.h"

namespace {

using namespace merivo;
using namespace merivo::resultats;

const Rubrique* rubriqueTitree(const std::vector<Rubrique>& r, std::string_view titre) {
    for (const auto& x : r)
        if (x.titre == titre) return &x;
    return nullptr;
}

// La ligne de définition d'un libellé, où qu'elle soit dans la vue.
const LigneDefinition* definition(const std::vector<Rubrique>& r, std::string_view libelle) {
    for (const auto& x : r)
        for (const auto& b : x.blocs)
            if (const auto* d = std::get_if<Definitions>(&b))
                for (const auto& l : d->lignes)
                    if (l.libelle == libelle) return &l;
    return nullptr;
}

const Tableau* tableau(const Rubrique& r) {
    for (const auto& b : r.blocs)
        if (const auto* t = std::get_if<Tableau>(&b)) return t;
    return nullptr;
}

std::vector<std::string> lignesTexte(const std::vector<Bloc>& blocs) {
    std::vector<std::string> r;
    for (const auto& b : blocs)
        if (const auto* l = std::get_if<Ligne>(&b)) r.push_back(l->texte);
    return r;
}

// Un champ PV au point, ressource mensuelle servie (températures comprises).
pv::SaisiePvChamp champAuPoint() {
    auto s = pv::saisiePvChampParDefaut();
    s.site.latitudeDeg = 10;
    s.site.longitudeDeg = -12;
    pv::RessourcePv r;
    r.hepParMois = {5.9, 6.3, 6.6, 6.4, 5.9, 5.1, 4.3, 4.1, 4.8, 5.4, 5.6, 5.7};
    r.temperatures = pv::TemperaturesSite{12.5, 42};
    r.mode = "brut";
    s.ressource = r;
    return s;
}

TEST(VuesPvChamp, LesTensionsSeLisentAuVoltPres) {
    // Voc à froid × modules par string tombe entre deux volts : la valeur
    // comme la limite s'écrivent sans décimale, le courant en garde une.
    auto s = pv::saisiePvChampParDefaut();
    s.module.vocV = 49.77;
    const auto e = pv::evaluerPvChamp(s);
    const auto r = vueConfigurationPvChamp(s, e);
    const auto* verif = rubriqueTitree(r, "Les vérifications");
    ASSERT_NE(verif, nullptr);
    const auto* t = tableau(*verif);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->lignes.size(), 6u);
    const auto& c = std::get<pv::ConfigurationStrings>(e.conception);
    struct Cas {
        std::size_t rang;
        std::string valeur, limite;
    };
    const std::vector<Cas> cas{
        {0, formaterAvecUnite(c.verifications[0].valeur, "V", 0), formaterAvecUnite(s.onduleur.tensionDcMaxV, "V", 0)},
        {1, formaterAvecUnite(c.verifications[1].valeur, "V", 0), formaterAvecUnite(s.onduleur.mpptMinV, "V", 0)},
        {2, formaterAvecUnite(c.verifications[2].valeur, "V", 0), formaterAvecUnite(s.onduleur.mpptMaxV, "V", 0)},
        {3, formaterAvecUnite(c.verifications[3].valeur, "A", 1), formaterAvecUnite(s.onduleur.courantMpptMaxA, "A", 1)},
        {4, formaterNombre(c.ratioDcAc, 2), "1,30"},
    };
    for (const auto& x : cas) {
        SCOPED_TRACE(x.rang);
        EXPECT_EQ(t->lignes[x.rang].cellules[1].texte, x.valeur);
        EXPECT_EQ(t->lignes[x.rang].cellules[2].texte, x.limite);
    }
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(t->lignes[i].cellules[1].texte.find(','), std::string::npos);
}

TEST(VuesPvChamp, UneConceptionRefuseeDitSonMotif) {
    struct Cas {
        const char* nom;
        void (*regler)(pv::SaisiePvChamp&);
        std::string attendu;
    };
    const std::vector<Cas> cas{
        {"module de puissance nulle", [](pv::SaisiePvChamp& s) { s.module.puissanceCreteW = 0; },
         "La configuration ne peut pas être conçue : puissance de module invalide (Wc <= 0)."},
        {"fenêtre de tension vide", [](pv::SaisiePvChamp& s) { s.onduleur.mpptMaxV = 10; },
         "Module et onduleur incompatibles : aucune longueur de string ne tient la fenêtre de tension."},
    };
    for (const auto& x : cas) {
        SCOPED_TRACE(x.nom);
        auto s = pv::saisiePvChampParDefaut();
        x.regler(s);
        const auto e = pv::evaluerPvChamp(s);
        const auto config = vueConfigurationPvChamp(s, e);
        ASSERT_FALSE(config.empty());
        EXPECT_EQ(lignesTexte(config[0].blocs), std::vector<std::string>{x.attendu});
        EXPECT_EQ(lignesTexte(blocsConfiguration(s, e, false)), std::vector<std::string>{x.attendu});
        const auto nomen = vueNomenclaturePvChamp(s, e);
        if (std::holds_alternative<pv::Indisponible>(e.conception)) {
            ASSERT_EQ(nomen.size(), 1u);
            EXPECT_EQ(lignesTexte(nomen[0].blocs), std::vector<std::string>{x.attendu});
        }
    }
}

// L'ensoleillement en vigueur est la moyenne simple des douze mois au plan ;
// la production annuelle en sort (× 365), et non de la somme du tableau
// mensuel, qui compte les jours de chaque mois.
TEST(VuesPvChamp, LaProductionAnnuelleSuitLaMoyenneSimpleDesMois) {
    const auto s = champAuPoint();
    const auto e = pv::evaluerPvChamp(s);
    const auto r = vueConfigurationPvChamp(s, e);
    const auto* mois = rubriqueTitree(r, "La production, mois par mois");
    ASSERT_NE(mois, nullptr);
    const auto* t = tableau(*mois);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->lignes.size(), 12u);
    const auto& c = std::get<pv::ConfigurationStrings>(e.conception);
    double somme = 0;
    for (double x : *e.hseParMoisPlan) somme += x;
    const double annuelle = c.puissanceDcKwc * (somme / 12) * e.pertes.prReel * 365;
    const auto* production = definition(r, "Production annuelle");
    ASSERT_NE(production, nullptr);
    EXPECT_EQ(production->valeur, formaterAvecUnite(annuelle, "kWh/an", 0));
    EXPECT_EQ(definition(r, "Ensoleillement au plan")->valeur, formaterAvecUnite(somme / 12, "kWh/m²/j", 2));
    // La dernière marche de la cascade des pertes est la même production.
    const auto* pertes = rubriqueTitree(r, "Les pertes, poste par poste");
    ASSERT_NE(pertes, nullptr);
    EXPECT_EQ(tableau(*pertes)->lignes.back().cellules[3].texte, formaterNombre(annuelle, 0));
}

TEST(VuesPvChamp, SansMoisServisLaProductionMensuelleNEstPasDetaillee) {
    const auto s = pv::saisiePvChampParDefaut();
    const auto e = pv::evaluerPvChamp(s);
    const auto r = vueConfigurationPvChamp(s, e);
    const auto* mois = rubriqueTitree(r, "La production, mois par mois");
    ASSERT_NE(mois, nullptr);
    EXPECT_EQ(tableau(*mois), nullptr);
    EXPECT_EQ(definition(r, "Ensoleillement au plan")->note, "Moyenne annuelle saisie.");
    EXPECT_EQ(definition(r, "Ensoleillement au plan")->valeur, "5,20\u00a0kWh/m²/j");
}

TEST(VuesPvAutonome, LEnergieDuJourDeChaqueAppareilPorteSonUnite) {
    auto s = pv::saisiePvAutonomeParDefaut();
    s.appareils.push_back({"Télévision", 80, 2.5, 1, "soir", std::nullopt});
    EXPECT_EQ(energiesAppareils(s),
              (std::vector<std::string>{"0,30\u00a0kWh/j", "1,50\u00a0kWh/j", "0,20\u00a0kWh/j"}));
}

TEST(VuesPvAutonome, LeResultatAttendLaRessourceEtSeLitMoisParMois) {
    auto s = pv::saisiePvAutonomeParDefaut();
    EXPECT_TRUE(vueResultatPvAutonome(s, pv::evaluerPvAutonome(s)).empty());
    pv::RessourcePv r;
    r.hepParMois = {5.9, 6.3, 6.6, 6.4, 5.9, 5.1, 4.3, 4.1, 4.8, 5.4, 5.6, 5.7};
    r.mode = "brut";
    s.ressource = r;
    const auto e = pv::evaluerPvAutonome(s);
    const auto v = vueResultatPvAutonome(s, e);
    ASSERT_EQ(v.size(), 4u);  // installation, couverture, économie, mois par mois
    const auto& R = std::get<pv::ResultatDimensionnementPvAutonome>(*e.dimensionnement);
    EXPECT_EQ(definition(v, "Champ photovoltaïque")->valeur, formaterAvecUnite(R.puissanceChampKwc, "kWc", 2));
    EXPECT_EQ(definition(v, "Production annuelle")->valeur, formaterAvecUnite(R.productibleAnnuelKwh, "kWh/an", 0));
    const auto* t = tableau(v[3]);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->lignes.size(), 12u);
    for (std::size_t m = 0; m < 12; ++m) {
        SCOPED_TRACE(m);
        const auto& mois = R.parMois[m];
        const double ecart = mois.productionKwh - mois.besoinPvKwh;
        const auto& cellules = t->lignes[m].cellules;
        EXPECT_EQ(cellules[3].texte, (ecart < 0 ? "\u2212" : "+") + formaterNombre(std::fabs(ecart), 0));
        EXPECT_EQ(cellules[3].ton, ecart < 0 ? Ton::erreur : Ton::normal);
        EXPECT_EQ(cellules[4].ton, mois.couverture < 1 ? Ton::erreur : Ton::normal);
    }
}

}  // namespace
