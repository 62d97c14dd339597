// Recherche de l'optimum, butées, crans, qualification et calcul complet.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <random>

#include "commun/erreurs.h"
#include "minireseau/dimensionnement.h"
#include "minireseau/json_moteur.h"
#include "minireseau/tampons_calcul.h"
#include "reference/base.h"
#include "fixture_moteur.h"

using namespace merivo;

namespace {
const double inf = std::numeric_limits<double>::infinity();
}

TEST(Optimum, ExempleChiffre) {
    const GrilleMoteur axes{{10, 20}, {50, 100}};
    const std::vector<std::vector<double>> lpsp{{0.05, 0.01}, {0.015, 0.001}};
    const auto o = chercherOptimum(lpsp, axes, {0.02, 100, 10});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->champKwc, 10);
    EXPECT_EQ(o->stockageKwh, 100);
    EXPECT_EQ(o->coutProxy, 2000);
    EXPECT_EQ(o->lpsp, 0.01);
    EXPECT_EQ(detecterButees(o, axes), (std::vector<std::string>{"champ_min", "stockage_max"}));
    const TaillesConfiguration t = decalerCrans(*o, axes, 1);
    EXPECT_EQ(t.champKwc, 20);
    EXPECT_EQ(t.stockageKwh, 150);
    const TaillesConfiguration zero = decalerCrans(*o, axes, 0);
    EXPECT_EQ(zero.champKwc, 10);
}

TEST(Optimum, EgalitesCiblesEtValeursNonAdmissibles) {
    const GrilleMoteur axes{{10, 20}, {50, 100}};
    // Coûts nuls : la première cellule admissible dans l'ordre champ d'abord.
    auto o = chercherOptimum({{0.5, 0.02}, {0.01, 0.0}}, axes, {0.02, 0, 0});
    EXPECT_EQ(o->champKwc, 10);
    EXPECT_EQ(o->stockageKwh, 100);  // exactement à la cible : admissible
    // +∞ et NaN ne sont jamais admissibles.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    o = chercherOptimum({{nan, inf}, {nan, 0.5}}, axes, {0.4, 1, 1});
    EXPECT_FALSE(o);
    EXPECT_TRUE(detecterButees(o, axes).empty());
    // Axes d'une valeur : les quatre bouts ; la recommandation reste l'optimum.
    const GrilleMoteur un{{30}, {80}};
    o = chercherOptimum({{0.01}}, un, {0.05, 1, 1});
    EXPECT_EQ(detecterButees(o, un).size(), 4u);
    EXPECT_EQ(decalerCrans(*o, un, 3).stockageKwh, 80);
}

TEST(Qualification, NiveauxEtSubstitutions) {
    EntreesMoteur e;
    e.horizon.annees = 1;
    e.champ.conventionPr = "hors_corrections";
    e.corrections.thermique = CorrectionMensuelle{std::vector<double>(12, 0.95)};
    QualificationDonnees q = qualifierEntrees(e);
    EXPECT_EQ(q.parMaillon[0], (std::pair<std::string, std::string>{"ressource", "declare"}));
    EXPECT_EQ(q.parMaillon[1].second, "sans_objet");
    EXPECT_EQ(q.parMaillon[3].second, "modele");
    EXPECT_EQ(q.parMaillon[4].second, "absent");
    EXPECT_EQ(q.parMaillon[8].second, "sans_objet");
    EXPECT_EQ(q.globale, "absent");
    ASSERT_EQ(q.substitutions.size(), 1u);
    EXPECT_EQ(q.substitutions[0].manquant, "perte de salissure");
    e.horizon.annees = 20;
    e.champ.conventionPr = "tout_compris";
    e.corrections = {};
    e.ressource.calage = CalageSaisonnier{};
    e.ressource.selectionContraignante = ojson::object();
    q = qualifierEntrees(e);
    EXPECT_EQ(q.parMaillon[0].second, "modele");
    EXPECT_EQ(q.parMaillon[1].second, "modele");
    EXPECT_EQ(q.parMaillon[2].second, "transporte");
    EXPECT_EQ(q.parMaillon[3].second, "sans_objet");
    EXPECT_EQ(q.globale, "declare");
    EXPECT_TRUE(q.substitutions.empty());
}

TEST(Dimensionnement, CalculCompletSurVingtCinqAns) {
    const auto serie = essais::enregistrementVingtCinqAns();
    EntreesMoteur e = essais::entreesVillage(serie);
    e.groupe = GroupeEntrees{40, 0.3, 0.9};
    e.echellesCharge = std::vector<double>{1, 1.3, 0.7, 1.3};
    const ResultatDimensionnement r = dimensionnerMinireseau(e);
    EXPECT_EQ(r.engineVersion, "2.0.0");
    EXPECT_EQ(r.grilleLpsp.size(), 20u);
    ASSERT_TRUE(r.optimumStrict);
    ASSERT_TRUE(r.retenue);
    const ConfigurationRetenue& c = *r.retenue;
    EXPECT_EQ(c.champKwc, r.optimumStrict->champKwc + 10);
    EXPECT_EQ(c.stockageKwh, r.optimumStrict->stockageKwh + 50);
    EXPECT_LE(c.lpspVecu, c.lpspHorsGroupe);
    EXPECT_EQ(c.releve.parAnnee.size(), 25u);
    ASSERT_EQ(r.sensibiliteCharge.size(), 4u);
    EXPECT_EQ(r.sensibiliteCharge[0].optimum->champKwc, r.optimumStrict->champKwc);
    // Une échelle répétée donne la même entrée.
    EXPECT_EQ(r.sensibiliteCharge[1].optimum.has_value(), r.sensibiliteCharge[3].optimum.has_value());
    ASSERT_EQ(c.epreuveCharge.size(), 4u);
    EXPECT_EQ(c.epreuveCharge[0].lpspHorsGroupe, c.lpspHorsGroupe);
    EXPECT_GE(c.epreuveCharge[1].lpspHorsGroupe, c.lpspHorsGroupe);
    EXPECT_EQ(c.releve.anneeHorizon, 20);
    // Le calcul rapide et la référence scalaire sur un fil rendent le même
    // résultat, membre pour membre.
    OptionsCalcul scalaire;
    scalaire.mode = ModeBalayage::Scalaire;
    e.echellesCharge = std::vector<double>{1, 1.3};
    EXPECT_EQ(versJson(dimensionnerMinireseau(e, scalaire)).dump(), versJson(dimensionnerMinireseau(e)).dump());
}

// Les échelles de charge se jouent sur le pool de travail, pas sur un fil
// chacune : avec un seul fil de pool, le plus grand nombre d'échelles admis
// rend exactement la référence scalaire ; au-delà, le calcul est refusé
// avant qu'aucune série ne soit construite (mille échelles sur vingt-cinq ans
// demandaient sinon 2,5 Go).
TEST(Dimensionnement, EchellesSurLePoolDeTravail) {
    const auto serie = essais::enregistrementVingtCinqAns();
    EntreesMoteur e = essais::entreesVillage(serie);
    e.grille = {{100, 200}, {200, 600}};
    e.groupe = GroupeEntrees{40, 0.3, 0.9};
    e.echellesCharge = std::vector<double>{};
    for (std::size_t i = 0; i < echellesMaxCharge; ++i) e.echellesCharge->push_back(0.5 + 0.05 * static_cast<double>(i));
    PoolTravail pool(1);
    OptionsCalcul surPool;
    surPool.pool = &pool;
    const ResultatDimensionnement r = dimensionnerMinireseau(e, surPool);
    ASSERT_TRUE(r.retenue);
    EXPECT_EQ(r.sensibiliteCharge.size(), echellesMaxCharge);
    EXPECT_EQ(r.retenue->epreuveCharge.size(), echellesMaxCharge);
    OptionsCalcul scalaire;
    scalaire.mode = ModeBalayage::Scalaire;
    EXPECT_EQ(versJson(r).dump(), versJson(dimensionnerMinireseau(e, scalaire)).dump());

    e.echellesCharge = std::vector<double>(1000, 1.1);
    for (double& s : *e.echellesCharge) s += 1e-3 * static_cast<double>(&s - e.echellesCharge->data());
    try {
        dimensionnerMinireseau(e, surPool);
        ADD_FAILURE() << "mille échelles acceptées";
    } catch (const ErreurMinireseau& x) {
        EXPECT_EQ(x.code(), "HYPOTHESES_INVALIDES");
        EXPECT_STREQ(x.what(), "échelles de charge : 1000 valeurs, au plus 20 peuvent être calculées");
    }
}

TEST(Dimensionnement, SansOptimumNiGroupe) {
    const auto serie = essais::enregistrementVingtCinqAns();
    EntreesMoteur e = essais::entreesVillage(serie, 1);
    e.grille = {{1, 2}, {1, 2}};
    e.echellesCharge = std::vector<double>{};
    const ResultatDimensionnement r = dimensionnerMinireseau(e);
    EXPECT_FALSE(r.optimumStrict);
    EXPECT_FALSE(r.retenue);
    EXPECT_TRUE(r.axesEnButee.empty());
    EXPECT_TRUE(r.sensibiliteCharge.empty());
    EXPECT_EQ(r.qualification.parMaillon[1].second, "sans_objet");
    // Sans groupe : LPSP vécue = hors groupe, part du groupe nulle.
    e.grille = {{400}, {3000}};
    e.cible.lpsp = 0.9;
    const ResultatDimensionnement g = dimensionnerMinireseau(e);
    ASSERT_TRUE(g.retenue);
    EXPECT_EQ(g.retenue->lpspVecu, g.retenue->lpspHorsGroupe);
    EXPECT_EQ(g.retenue->partGroupe, 0);
    EXPECT_EQ(g.retenue->serviGroupeKwhAn, 0);
    // Horizon d'un an : bilans de l'année 1 et de la dernière identiques.
    EXPECT_EQ(g.retenue->bilanAnnee1.productionKwhAn, g.retenue->bilanAnneeDerniere.productionKwhAn);
    EXPECT_EQ(g.retenue->bilanAnnee1.energieDechargeeKwhAn, g.retenue->bilanAnneeDerniere.energieDechargeeKwhAn);
}

TEST(Dimensionnement, FiltreDePuissance) {
    const auto serie = essais::enregistrementVingtCinqAns();
    EntreesMoteur e = essais::entreesVillage(serie);
    e.stockage.puissanceDechargeMaxKw = 30;
    e.cible.lpsp = 0.5;
    e.echellesCharge = std::vector<double>{1};
    const ResultatDimensionnement libre = dimensionnerMinireseau(e);
    e.cible.lpspPuissance = 0;
    const ResultatDimensionnement filtre = dimensionnerMinireseau(e);
    // La nappe affichée est la même ; la recherche écarte les cellules bridées.
    EXPECT_EQ(filtre.grilleLpsp, libre.grilleLpsp);
    ASSERT_TRUE(libre.optimumStrict);
    EXPECT_TRUE(!filtre.optimumStrict || filtre.optimumStrict->coutProxy > libre.optimumStrict->coutProxy);
}

// Quand l'enregistrement type est le contraignant (une capsule), les bilans
// des années 1 et N reprennent les séries déjà faites au lieu de les refaire.
// Le même enregistrement donné en deux copies distinctes passe par le calcul
// entier de chaque série : le résultat doit être le même au bit près, dans
// chaque mode, avec ou sans groupe ni plan des panneaux, sur un horizon d'un
// an (années 1 et N confondues) comme de vingt.
TEST(Dimensionnement, BilansRepris) {
    const auto serie = essais::enregistrementVingtCinqAns();
    const auto copie = std::make_shared<const SerieHoraire>(*serie);
    struct Cas {
        int horizon;
        bool groupe, plan;
        ModeBalayage mode;
    };
    const Cas cas[] = {{20, true, false, ModeBalayage::Rapide},  {20, false, true, ModeBalayage::Rapide},
                       {1, true, true, ModeBalayage::Rapide},    {20, true, true, ModeBalayage::Complet},
                       {7, false, false, ModeBalayage::Scalaire}};
    TamponsCalcul tampons;
    for (const Cas& c : cas) {
        SCOPED_TRACE(testing::Message() << "horizon " << c.horizon << ", groupe " << c.groupe << ", plan " << c.plan);
        EntreesMoteur e = essais::entreesVillage(serie, c.horizon);
        e.grille = {{100, 200, 300}, {200, 600, 1000}};
        e.cible.lpsp = 0.2;
        if (c.groupe) e.groupe = GroupeEntrees{40, 0.3, 0.9};
        if (c.plan) {
            e.champ.plan = PlanPoa{10, 15, 0.35, 0.2};
            e.champ.inclinaisonDeg = 15;
        }
        OptionsCalcul o;
        o.mode = c.mode;
        if (c.mode == ModeBalayage::Rapide) o.tampons = &tampons;
        const ResultatDimensionnement meme = dimensionnerMinireseau(e, o);
        ASSERT_TRUE(meme.retenue);
        e.ressource.enregistrementType.sequence = copie;
        EXPECT_EQ(versJson(meme).dump(), versJson(dimensionnerMinireseau(e, o)).dump());
    }
}

// Sans groupe, les flux du groupe ne sont pas gardés d'un calcul à l'autre
// (ils ne vaudraient que zéro) ; avec, ils reviennent. Le résultat reste
// celui d'un calcul sur des tampons neufs quand l'étude passe de l'un à
// l'autre.
TEST(Dimensionnement, FluxDuGroupeSeulementAvecGroupe) {
    const auto serie = essais::enregistrementVingtCinqAns();
    EntreesMoteur e = essais::entreesVillage(serie);
    e.grille = {{100, 200, 300}, {200, 600, 1000}};
    e.cible.lpsp = 0.2;
    TamponsCalcul tampons;
    OptionsCalcul gardes;
    gardes.tampons = &tampons;
    for (const bool groupe : {true, false, true}) {
        SCOPED_TRACE(groupe ? "avec groupe" : "sans groupe");
        e.groupe = groupe ? std::optional<GroupeEntrees>(GroupeEntrees{40, 0.3, 0.9}) : std::nullopt;
        const ResultatDimensionnement r = dimensionnerMinireseau(e, gardes);
        ASSERT_TRUE(r.retenue);
        EXPECT_EQ(versJson(r).dump(), versJson(dimensionnerMinireseau(e)).dump());
        const std::size_t attendu = groupe ? serie->ghi.size() : 0;
        EXPECT_EQ(tampons.flux.groupeServi.size(), attendu);
        EXPECT_EQ(tampons.flux.groupeMarche.size(), attendu);
        EXPECT_EQ(tampons.flux.soc.size(), serie->ghi.size());
    }
}

namespace {

// Les `annees` premières années (sans jour bissextile : 2001 et 2002) de
// l'enregistrement d'une maille incorporée.
SerieHorairePartagee debutDeMaille(const std::string& maille, std::size_t annees) {
    static CacheSeriesHoraires series(baseSousPrefectures().mailles, lecteurHoraireEmbarque());
    const SerieHorairePartagee s = series.chargerSerieHoraire(maille);
    auto d = std::make_shared<SerieHoraire>();
    const auto n = static_cast<std::ptrdiff_t>(annees * 8760);
    d->mois.assign(s->mois.begin(), s->mois.begin() + n);
    d->heures.assign(s->heures.begin(), s->heures.begin() + n);
    d->ghi.assign(s->ghi.begin(), s->ghi.begin() + n);
    return d;
}

}  // namespace

// Le calcul rapide (nappe de l'échelle 1, recherche par coût des autres,
// relevé en cumuls parallèles, séries gardées d'un calcul à l'autre) rend au
// bit près le déroulement complet, et la référence scalaire, sur des sites,
// grilles, cibles, poids, échelles, limites et groupes tirés au hasard. Les
// tampons sont partagés par tous les tirages, de longueurs d'enregistrement
// et de nombres d'échelles différents : un reste du calcul précédent ne doit
// rien changer.
TEST(Dimensionnement, RapideIdentiqueAuBalayageCompletSurDesGrillesAuHasard) {
    std::mt19937 alea(2031);
    const std::vector<std::string> mailles{"9;-8", "7;-9", "10;-13", "11;-10", "12;-14", "8;-11"};
    const double poids[] = {0, 350, 900, 1000};
    const double cibles[] = {0.005, 0.02, 0.05, 0.1};
    const double echellesPossibles[] = {0.5, 0.7, 1, 1.3, 1.6};
    PoolTravail pool(4);
    TamponsCalcul tampons;
    int avecRetenue = 0;
    for (int cas = 0; cas < 36; ++cas) {
        const std::string& maille = mailles[static_cast<std::size_t>(cas) % mailles.size()];
        const std::size_t annees = 1 + alea() % 2;
        const int horizon = std::array{1, 5, 20}[alea() % 3];
        EntreesMoteur e = essais::entreesVillage(debutDeMaille(maille, annees), horizon);
        const std::string fin = annees == 1 ? "2001-12" : "2002-12";
        e.ressource.enregistrementType.periode.fin = fin;
        e.ressource.enregistrementContraignant.periode.fin = fin;
        e.ressource.domaineValidite.fin = fin;
        const double pasChamp = 5 + alea() % 20, pasStockage = 20 + alea() % 80;
        e.grille.champsKwc = essais::axe(30 + alea() % 60, pasChamp, 1 + static_cast<int>(alea() % 20));
        e.grille.stockagesKwh = essais::axe(alea() % 200, pasStockage, 1 + static_cast<int>(alea() % 20));
        e.selection = {poids[alea() % 4], poids[alea() % 4], static_cast<double>(alea() % 3)};
        e.cible.lpsp = cibles[alea() % 4];
        if (alea() % 3 == 0) e.cible.lpspPuissance = alea() % 2 ? 0.0 : 0.01;
        if (alea() % 3 == 0) {
            e.stockage.puissanceChargeMaxKw = 40;
            e.stockage.puissanceDechargeMaxKw = 35;
        }
        if (alea() % 2) e.groupe = GroupeEntrees{40, 0.3, 0.9};
        e.echellesCharge = std::vector<double>{};
        for (std::size_t k = alea() % 5; k > 0; --k) e.echellesCharge->push_back(echellesPossibles[alea() % 5]);

        OptionsCalcul rapide;
        rapide.pool = &pool;
        rapide.tampons = &tampons;
        OptionsCalcul complet;
        complet.mode = ModeBalayage::Complet;
        complet.pool = &pool;
        const ResultatDimensionnement r = dimensionnerMinireseau(e, rapide);
        const std::string attendu = versJson(dimensionnerMinireseau(e, complet)).dump();
        EXPECT_EQ(versJson(r).dump(), attendu) << "cas " << cas << ", maille " << maille;
        if (cas % 6 == 0) {
            OptionsCalcul scalaire;
            scalaire.mode = ModeBalayage::Scalaire;
            EXPECT_EQ(versJson(dimensionnerMinireseau(e, scalaire)).dump(), attendu) << "cas " << cas;
        }
        if (r.retenue) ++avecRetenue;
    }
    // Les tirages vont souvent jusqu'à la configuration retenue, pas toujours.
    EXPECT_GT(avecRetenue, 10);
    EXPECT_LT(avecRetenue, 36);
}
