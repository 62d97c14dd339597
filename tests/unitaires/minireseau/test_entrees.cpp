// Validation de l'entrée du moteur : chaque refus avec son code et son
// message, l'ordre des contrôles, et les bornes ajoutées (travail borné,
// nombres non finis, marge entière).
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "commun/erreurs.h"
#include "minireseau/entrees.h"
#include "minireseau/production.h"

using namespace merivo;

namespace {

const double nanq = std::numeric_limits<double>::quiet_NaN();
const double infini = std::numeric_limits<double>::infinity();

SerieHorairePartagee serie(std::size_t n) {
    auto s = std::make_shared<SerieHoraire>();
    for (std::size_t i = 0; i < n; ++i) {
        s->mois.push_back(1 + static_cast<int>(i / 24) % 12);
        s->heures.push_back(static_cast<int>(i % 24));
        s->ghi.push_back(i % 24 >= 7 && i % 24 <= 17 ? 500.0 : 0.0);
    }
    return s;
}

EntreesMoteur valide() {
    EntreesMoteur e;
    e.horizon.annees = 3;
    e.ressource.enregistrementType = {{"2001-01", "2001-12"}, serie(48)};
    e.ressource.enregistrementContraignant = {{"2001-01", "2001-12"}, serie(48)};
    e.champ = {0.8, "hors_corrections", 10, 0.01, std::nullopt};
    e.charge.croissance.facteurParAnnee = {1, 1.05, 1.05};
    e.stockage = {0.95, 0.95, 0.8, 0.02, std::nullopt, std::nullopt};
    e.grille = {{10, 20, 30}, {0, 50}};
    e.cible = {0.05, std::nullopt};
    e.selection = {100, 10, std::nullopt};
    return e;
}

struct Refus {
    std::string code, message;
};

Refus refus(const EntreesMoteur& e) {
    try {
        verifierEntrees(e, e.horizon.annees);
    } catch (const ErreurMinireseau& x) {
        return {x.code(), x.what()};
    }
    return {"", ""};
}

}  // namespace

TEST(Entrees, ValideEtLimitesAcceptees) {
    EntreesMoteur e = valide();
    EXPECT_EQ(refus(e).code, "");
    // Axe d'une valeur, 0 kWc, cible 0, croissance [1] sur un an, 8 784 pas.
    e.grille = {{0}, {0}};
    e.cible.lpsp = 0;
    e.horizon.annees = 1;
    e.charge.croissance.facteurParAnnee = {1};
    e.ressource.enregistrementContraignant.sequence = serie(8784);
    // La marge n'est pas contrôlée : nulle, fractionnaire ou négative, elle passe.
    for (const double marge : {0.0, 1.5, -1.0}) {
        e.selection.margeCransRecommandation = marge;
        EXPECT_EQ(refus(e).code, "") << marge;
        EXPECT_NO_THROW(verifierSelection(e.selection)) << marge;
    }
    // Dégradation 0,05 sur 20 ans : le dernier facteur vaut 0,05 et passe.
    e.horizon.annees = 20;
    e.charge.croissance.facteurParAnnee.assign(20, 1);
    e.champ.degradationAnnuelle = 0.05;
    EXPECT_EQ(refus(e).code, "");
    // Autant d'échelles de charge que la borne en permet.
    e.echellesCharge = std::vector<double>(echellesMaxCharge, 1.1);
    EXPECT_EQ(refus(e).code, "");
}

TEST(Entrees, ChaqueRefus) {
    using Modif = std::function<void(EntreesMoteur&)>;
    const struct {
        Modif modif;
        std::string code, message;
    } cas[] = {
        {[](auto& e) { e.horizon.annees = 2.5; }, "HYPOTHESES_INVALIDES",
         "horizon en années pleines strictement positif attendu : 2.5"},
        {[](auto& e) { e.horizon.annees = 0; }, "HYPOTHESES_INVALIDES",
         "horizon en années pleines strictement positif attendu : 0"},
        {[](auto& e) { e.grille.champsKwc = {}; }, "GRILLE_INVALIDE", "axe champsKwc vide"},
        {[](auto& e) { e.grille.stockagesKwh = {0, -5}; }, "GRILLE_INVALIDE", "axe stockagesKwh : valeur invalide -5"},
        {[](auto& e) { e.grille.champsKwc = {1, nanq}; }, "GRILLE_INVALIDE", "axe champsKwc : valeur invalide NaN"},
        {[](auto& e) { e.grille.champsKwc = {10, 10}; }, "GRILLE_INVALIDE", "axe champsKwc : valeurs non croissantes"},
        {[](auto& e) { e.cible.lpsp = 1; }, "HYPOTHESES_INVALIDES", "cible LPSP hors bornes [0-1) : 1"},
        {[](auto& e) { e.cible.lpsp = nanq; }, "HYPOTHESES_INVALIDES", "cible LPSP hors bornes [0-1) : NaN"},
        {[](auto& e) { e.cible.lpspPuissance = -0.1; }, "HYPOTHESES_INVALIDES",
         "cible LPSP de puissance hors bornes [0-1) : -0.1"},
        {[](auto& e) { e.selection.coutParKwhUtile = -1; }, "HYPOTHESES_INVALIDES", "poids de coût proxy négatifs"},
        {[](auto& e) { e.ressource.enregistrementType.sequence = serie(0); }, "SEQUENCE_INCOHERENTE",
         "tableaux parallèles incohérents (ghi 0, mois 0, heures 0)"},
        {[](auto& e) { e.ressource.enregistrementContraignant.sequence = serie(8761); }, "SEQUENCE_INCOHERENTE",
         "longueur 8761 non multiple de 24 : la séquence doit couvrir des journées pleines"},
        {[](auto& e) {
             auto s = std::make_shared<SerieHoraire>(*serie(48));
             s->heures.pop_back();
             e.ressource.enregistrementContraignant.sequence = s;
         },
         "SEQUENCE_INCOHERENTE", "tableaux parallèles incohérents (ghi 48, mois 48, heures 47)"},
        {[](auto& e) { e.charge.croissance.facteurParAnnee = {1, 1}; }, "CROISSANCE_INCOHERENTE",
         "croissance : 2 facteurs pour un horizon de 3 années"},
        {[](auto& e) { e.charge.croissance.facteurParAnnee = {1.1, 1.2, 1.3}; }, "CROISSANCE_ORIGINE_INVALIDE",
         "croissance : facteurParAnnee[0] doit valoir 1, reçu 1.1"},
        {[](auto& e) { e.charge.croissance.facteurParAnnee = {1, 0, 1}; }, "CROISSANCE_INCOHERENTE",
         "croissance : facteur invalide en année 2 : 0"},
        {[](auto& e) { e.charge.croissance.facteurParAnnee = {1.0, 0.9, 1}; }, "CROISSANCE_NON_MONOTONE",
         "croissance décroissante entre l'année 1 (1) et l'année 2 (0.9) : l'année liante ne serait plus la dernière"},
        {[](auto& e) { e.stockage.etaCharge = 1.2, e.stockage.etaDecharge = 0.96; }, "HYPOTHESES_INVALIDES",
         "rendements hors bornes : charge 1.2, décharge 0.96"},
        {[](auto& e) { e.stockage.puissanceDechargeMaxKw = 0; }, "SENTINELLE_INTERDITE",
         "puissanceDechargeMaxKw présent et non strictement positif (0) : absent veut dire sans limite, un zéro "
         "briderait le stockage à puissance nulle"},
        {[](auto& e) { e.stockage.profondeurDecharge = 0; }, "HYPOTHESES_INVALIDES",
         "profondeur de décharge hors bornes (0-1] : 0"},
        {[](auto& e) { e.stockage.vieillissementAnnuel = -0.01; }, "DEGRADATION_HORS_BORNES",
         "vieillissement du stockage : taux négatif (-0.01), un parc ne s'améliore pas avec l'âge"},
        {[](auto& e) {
             e.horizon.annees = 21;
             e.charge.croissance.facteurParAnnee.assign(21, 1);
             e.champ.degradationAnnuelle = 0.05;
         },
         "DEGRADATION_HORS_BORNES",
         "degradation du champ : le taux 0.05 annule la grandeur en année 21 (facteur 0.0000) avant la fin de l'horizon"},
        {[](auto& e) {
             e.champ.conventionPr = "tout_compris";
             e.corrections.thermique = CorrectionMensuelle{};
         },
         "CONVENTION_PR_INCOMPATIBLE",
         "convention tout_compris avec des corrections fournies : les appliquer double-compterait, les ignorer "
         "rendrait un résultat cru corrigé"},
        {[](auto& e) { e.corrections.salissure = CorrectionMensuelle{}; }, "HYPOTHESES_INVALIDES",
         "correction salissure : 12 facteurs mensuels attendus, 0 reçus"},
        {[](auto& e) { e.champ.plan = PlanPoa{-1, 0, 0.3, 0.2}; }, "PLAN_INVALIDE", ""},
        {[](auto& e) { e.groupe = GroupeEntrees{nanq, 0.3, 1}; }, "HYPOTHESES_INVALIDES",
         "puissance de groupe non strictement positive : NaN"},
        {[](auto& e) { e.groupe = GroupeEntrees{10, 1.5, 1}; }, "HYPOTHESES_INVALIDES",
         "charge minimale du groupe hors bornes [0-1] : 1.5"},
        {[](auto& e) { e.groupe = GroupeEntrees{10, 0.3, 0}; }, "HYPOTHESES_INVALIDES",
         "disponibilité du groupe hors bornes (0-1] : 0"},
        // Une mauvaise grille l'emporte sur une mauvaise cible.
        {[](auto& e) {
             e.grille.stockagesKwh = {};
             e.cible.lpsp = 2;
         },
         "GRILLE_INVALIDE", "axe stockagesKwh vide"},
    };
    for (const auto& c : cas) {
        EntreesMoteur e = valide();
        c.modif(e);
        const Refus r = refus(e);
        EXPECT_EQ(r.code, c.code) << c.message;
        if (!c.message.empty()) {
            EXPECT_EQ(r.message, c.message);
        }
    }
}

// Défauts évidents corrigés : travail non borné, nombres non finis, marge
// qui ne désigne aucun cran.
TEST(Entrees, BornesDeSurete) {
    using Modif = std::function<void(EntreesMoteur&)>;
    const struct {
        Modif modif;
        std::string code, message;
    } cas[] = {
        {[](auto& e) {
             e.grille.champsKwc.clear();
             for (int i = 0; i < 201; ++i) e.grille.champsKwc.push_back(i);
         },
         "GRILLE_INVALIDE", "axe champsKwc : 201 valeurs, au plus 200 peuvent être calculées"},
        {[](auto& e) {
             e.grille.champsKwc.clear();
             e.grille.stockagesKwh.clear();
             for (int i = 0; i < 101; ++i) e.grille.champsKwc.push_back(i);
             for (int i = 0; i < 100; ++i) e.grille.stockagesKwh.push_back(i);
         },
         "GRILLE_INVALIDE", "grille de 10100 couples champ × stockage, au plus 10000 peuvent être calculés"},
        {[](auto& e) { e.horizon.annees = 1e9; }, "HYPOTHESES_INVALIDES",
         "horizon de 1000000000 années au-delà de la borne de 100 années"},
        {[](auto& e) { e.horizon.annees = infini; }, "HYPOTHESES_INVALIDES",
         "horizon en années pleines strictement positif attendu : Infinity"},
        {[](auto& e) { e.selection.margeCransRecommandation = infini; }, "HYPOTHESES_INVALIDES",
         "valeur non finie : selection.margeCransRecommandation (Infinity)"},
        {[](auto& e) { e.selection.coutParKwc = nanq; }, "HYPOTHESES_INVALIDES",
         "poids de coût proxy non finis : NaN par kWc, 10 par kWh utile"},
        {[](auto& e) {
             auto s = std::make_shared<SerieHoraire>(*serie(48));
             s->ghi[30] = infini;
             e.ressource.enregistrementType.sequence = s;
         },
         "SEQUENCE_INCOHERENTE", "éclairement non fini au pas 30 : Infinity"},
        {[](auto& e) { e.champ.pr = nanq; }, "HYPOTHESES_INVALIDES", "valeur non finie : champ.pr (NaN)"},
        {[](auto& e) { e.groupe = GroupeEntrees{infini, 0.3, 1}; }, "HYPOTHESES_INVALIDES",
         "valeur non finie : groupe.puissanceKw (Infinity)"},
        {[](auto& e) { e.stockage.puissanceChargeMaxKw = infini; }, "HYPOTHESES_INVALIDES",
         "valeur non finie : stockage.puissanceChargeMaxKw (Infinity)"},
        {[](auto& e) { e.corrections.thermique = CorrectionMensuelle{std::vector<double>(12, nanq)}; },
         "HYPOTHESES_INVALIDES", "valeur non finie : corrections.thermique (NaN)"},
        {[](auto& e) { e.echellesCharge = std::vector<double>{1, nanq}; }, "HYPOTHESES_INVALIDES",
         "valeur non finie : echellesCharge (NaN)"},
        {[](auto& e) { e.echellesCharge = std::vector<double>(1000, 1.1); }, "HYPOTHESES_INVALIDES",
         "échelles de charge : 1000 valeurs, au plus 20 peuvent être calculées"},
    };
    for (const auto& c : cas) {
        EntreesMoteur e = valide();
        c.modif(e);
        const Refus r = refus(e);
        EXPECT_EQ(r.code, c.code) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(Production, ParKwc) {
    ParametresChampMinireseau champ{0.8, "hors_corrections", 0, 0, std::nullopt};
    const std::vector<double> ghi{1000, 0, 1000};
    const std::vector<std::int32_t> mois{1, 1, 2};
    auto pv = productionParKwc(champ, {}, ghi, mois, 1, 20);
    EXPECT_DOUBLE_EQ(pv[0], 0.8);
    EXPECT_EQ(pv[1], 0);
    champ.degradationAnnuelle = 0.01;
    EXPECT_DOUBLE_EQ(productionParKwc(champ, {}, ghi, mois, 11, 20)[0], 0.72);
    // Corrections mensuelles : février seulement.
    CorrectionsRessource c;
    std::vector<double> f(12, 1.0);
    f[1] = 0.9;
    c.salissure = CorrectionMensuelle{f};
    champ.degradationAnnuelle = 0;
    pv = productionParKwc(champ, c, ghi, mois, 1, 20);
    EXPECT_DOUBLE_EQ(pv[0], 0.8);
    EXPECT_DOUBLE_EQ(pv[2], 0.72);
    // Convention tout compris sans correction : facteurs 1 ; avec : refus.
    champ.conventionPr = "tout_compris";
    EXPECT_DOUBLE_EQ(productionParKwc(champ, {}, ghi, mois, 1, 20)[0], 0.8);
    EXPECT_THROW(productionParKwc(champ, c, ghi, mois, 1, 20), ErreurMinireseau);
    champ.conventionPr = "hors_corrections";
    const std::vector<std::int32_t> mauvais{1, 1, 1, 1, 1, 13};
    try {
        productionParKwc(champ, {}, std::vector<double>(6, 1.0), mauvais, 1, 20);
        FAIL();
    } catch (const ErreurMinireseau& e) {
        EXPECT_EQ(std::string(e.what()), "mois invalide au pas 5 : 13");
    }
}
