// Lignes des vues de résultats sur un vrai calcul (village avec stockage et
// groupe), puis sur ce même résultat privé d'un morceau : sans groupe, sans
// coupure, sans configuration, carburant refusé, sans taux d'actualisation.
#include <gtest/gtest.h>

#include "../figures/outils_figures.h"
#include "resultats/vues.h"

using namespace merivo;
using namespace merivo::resultats;

namespace {

EtudeMinireseau etudeDuVillage() {
    EtudeMinireseau e = etudeMinireseauParDefaut();
    e.groupe = GroupeMinireseau{40, 0.3, 0.9, {}, {}, {}, {}, {}};
    e.selection = {900, 350, std::nullopt};
    return e;
}

struct Vue {
    ResultatRange range = essais::resultatVillage();
    EtudeMinireseau etude = etudeDuVillage();
    FraicheurResultat fraicheur = FraicheurResultat::frais;
    ContexteVue contexte() const { return {range, etude, fraicheur}; }
    Releve& releve() { return range.resultat.retenue->releve; }
    void sansGroupe() {
        releve().groupe.reset();
        etude.groupe.reset();
    }
};

std::vector<std::string> titres(const std::vector<Rubrique>& v) {
    std::vector<std::string> r;
    for (const auto& x : v) r.push_back(x.titre);
    return r;
}

std::vector<std::string> libelles(const std::vector<LigneDefinition>& lignes) {
    std::vector<std::string> r;
    for (const auto& l : lignes) r.push_back(l.libelle);
    return r;
}

const LigneDefinition* ligneNommee(const std::vector<LigneDefinition>& lignes, const std::string& libelle) {
    for (const auto& l : lignes)
        if (l.libelle == libelle) return &l;
    return nullptr;
}

template <class B>
const B* premier(const Rubrique& r) {
    for (const auto& b : r.blocs)
        if (const auto* x = std::get_if<B>(&b)) return x;
    return nullptr;
}

template <class B>
const B* premier(const std::vector<Rubrique>& v) {
    for (const auto& r : v)
        if (const auto* x = premier<B>(r)) return x;
    return nullptr;
}

bool contient(const std::vector<std::string>& v, const std::string& x) { return std::find(v.begin(), v.end(), x) != v.end(); }

}  // namespace

TEST(VuesResultat, SyntheseDUnVillageAvecGroupe) {
    Vue v;
    ASSERT_TRUE(v.releve().groupe && v.releve().stockage);
    EXPECT_EQ(titres(vueSynthese(v.contexte())),
              (std::vector<std::string>{"Configuration retenue", "Fiabilité", "Énergie", "Stockage", "Groupe électrogène",
                                        "Coûts", "Confiance des données, étape par étape"}));
    const auto config = lignesConfiguration(v.contexte());
    ASSERT_NE(ligneNommee(config, "Groupe électrogène"), nullptr);
    EXPECT_EQ(ligneNommee(config, "Groupe électrogène")->valeur, "40\u00a0kW");
    const auto fiab = libelles(lignesFiabilite(v.contexte()));
    EXPECT_EQ(fiab[0], "Défaillance sans le groupe");
    EXPECT_EQ(fiab[1], "Défaillance, groupe compris");
    EXPECT_EQ(lignesFiabilite(v.contexte())[1].note, "Part de la demande non servie ; cible 2,0\u00a0%.");
    EXPECT_TRUE(contient(libelles(lignesEnergie(v.contexte())), "Fraction solaire"));
    // Sans fiche de consommation, pas de ligne de carburant dans la synthèse ;
    // sans taux, le LCOE attend sa saisie.
    const auto synthese = vueSynthese(v.contexte());
    EXPECT_FALSE(ligneNommee(premier<Definitions>(synthese[4])->lignes, "Carburant"));
    const auto* lcoe = ligneNommee(premier<Definitions>(synthese[5])->lignes, "Coût actualisé de l'énergie");
    EXPECT_EQ(lcoe->valeur, "-");
    EXPECT_EQ(lcoe->note, "Taux d'actualisation à saisir à l'étape Coûts.");
    EXPECT_EQ(premier<Bouton>(synthese[5])->action, "couts");
}

TEST(VuesResultat, UneEtudeSansGroupeNOffreNiSaVueNiLaFractionSolaire) {
    Vue v;
    v.sansGroupe();
    const auto synthese = vueSynthese(v.contexte());
    EXPECT_FALSE(contient(titres(synthese), "Groupe électrogène"));
    EXPECT_FALSE(contient(libelles(lignesEnergie(v.contexte())), "Fraction solaire"));
    EXPECT_EQ(libelles(lignesFiabilite(v.contexte()))[0], "Défaillance");
    EXPECT_FALSE(ligneNommee(lignesConfiguration(v.contexte()), "Groupe électrogène"));
    EXPECT_FALSE(contient(vuesOffertes(&v.range, v.etude), "groupe"));
    EXPECT_TRUE(contient(vuesOffertes(&v.range, v.etude), "batterie"));
    // Sans résultat, c'est l'étude qui dit si le groupe existe.
    EXPECT_FALSE(contient(vuesOffertes(nullptr, v.etude), "groupe"));
    EXPECT_TRUE(contient(vuesOffertes(nullptr, etudeDuVillage()), "groupe"));
    // La vue du groupe demandée quand même retombe sur la synthèse.
    const auto p = projectionResultats(&v.range, v.etude, v.fraicheur, "groupe");
    EXPECT_EQ(p["vue"], "synthese");
    for (const auto& x : p["vues"]) EXPECT_NE(x["vue"], "groupe");
}

TEST(VuesResultat, SansCoupureAucuneEtPasDeDurees) {
    Vue v;
    v.releve().coupures = Coupures{};
    const auto fiab = lignesFiabilite(v.contexte());
    EXPECT_EQ(ligneNommee(fiab, "Heures de coupure")->valeur, "aucune");
    EXPECT_FALSE(ligneNommee(fiab, "Coupures"));
    EXPECT_FALSE(ligneNommee(fiab, "Plus longue coupure"));
    const auto def = vueDefaillances(v.contexte());
    EXPECT_FALSE(contient(titres(def), "Durée des coupures"));
    EXPECT_EQ(ligneNommee(premier<Definitions>(def[0])->lignes, "Heures de coupure")->valeur, "aucune");
}

TEST(VuesResultat, DefaillancesDuVillage) {
    Vue v;
    ASSERT_GT(v.releve().coupures.nombreAn, 0);
    const auto def = vueDefaillances(v.contexte());
    ASSERT_TRUE(contient(titres(def), "Durée des coupures"));
    const auto& durees = premier<Definitions>(def[1])->lignes;
    EXPECT_EQ(libelles(durees), (std::vector<std::string>{"1\u00a0h", "2 à 3\u00a0h", "4 à 6\u00a0h", "7 à 12\u00a0h",
                                                          "13 à 24\u00a0h", "Plus de 24\u00a0h"}));
    // La semaine critique est nommée par son critère et dessinée en large.
    const auto& semaine = def.back();
    EXPECT_TRUE(semaine.large);
    EXPECT_EQ(premier<FigureVue>(semaine)->nom, "semaine");
    EXPECT_EQ(semaine.titre.rfind("Semaine", 0), 0u);
}

TEST(VuesResultat, EchelleDesCiblesDeLArbitrage) {
    Vue v;
    const auto lignes = [&](double cible) {
        v.range.cible.lpsp = cible;
        const auto arb = vueArbitrage(v.contexte());
        return premier<Tableau>(arb[1])->lignes;
    };
    const auto six = lignes(0.02);
    ASSERT_EQ(six.size(), 6u);
    EXPECT_TRUE(six[2].moyen);
    EXPECT_EQ(six[2].cellules[0].texte, "2,0\u00a0% (étude)");
    EXPECT_EQ(six[2].cellules[3].texte, "-");
    for (std::size_t i : {0u, 1u, 3u, 4u, 5u}) EXPECT_FALSE(six[i].moyen) << i;
    // Une cible plus lâche coûte moins : écart négatif, signe moins typographique.
    EXPECT_EQ(six[0].cellules[3].texte.rfind("\u2212", 0), 0u) << six[0].cellules[3].texte;
    const auto sept = lignes(0.03);
    ASSERT_EQ(sept.size(), 7u);
    EXPECT_EQ(sept[2].cellules[0].texte, "3,0\u00a0% (étude)");
    EXPECT_EQ(sept[3].cellules[0].texte, "2,0\u00a0%");
}

TEST(VuesResultat, LaRetenueQuandLaChargeSEcarte) {
    Vue v;
    auto& ret = *v.range.resultat.retenue;
    v.range.resultat.sensibiliteCharge = {{0.9, std::nullopt}, {1.2, OptimumGrille{120, 400, 0.01, 0}}, {1, std::nullopt}};
    ret.epreuveCharge = {{0.9, 0.001, 0.0005}, {1.2, 0.08, 0.05}, {1, 0.03, 0.01}};
    const auto arb = vueArbitrage(v.contexte());
    const auto* tab = premier<Tableau>(arb[2]);
    ASSERT_EQ(tab->colonnes.size(), 4u);  // avec la colonne « Groupe compris »
    ASSERT_EQ(tab->lignes.size(), 3u);
    EXPECT_EQ(tab->lignes[0].cellules[0].texte, "Charge +20\u00a0%");
    EXPECT_EQ(tab->lignes[0].cellules[3].texte, "120 kWc, 400 kWh");
    // Au-dessus de la cible (2 %) avec le groupe : la défaillance groupe
    // compris passe en rouge, celle sans groupe non.
    EXPECT_EQ(tab->lignes[0].cellules[2].ton, Ton::erreur);
    EXPECT_EQ(tab->lignes[0].cellules[1].ton, Ton::normal);
    EXPECT_EQ(tab->lignes[1].cellules[0].texte, "Charge déclarée");
    EXPECT_EQ(tab->lignes[1].cellules[2].ton, Ton::normal);
    EXPECT_EQ(tab->lignes[2].cellules[0].texte, "Charge \u221210\u00a0%");
    EXPECT_EQ(tab->lignes[2].cellules[3].texte, "aucune dans la grille");
    // Sans groupe, c'est la défaillance sans groupe qui dit le dépassement.
    v.sansGroupe();
    const auto sansGroupe = vueArbitrage(v.contexte());
    const auto* sans = premier<Tableau>(sansGroupe[2]);
    ASSERT_EQ(sans->colonnes.size(), 3u);
    EXPECT_EQ(sans->lignes[0].cellules[1].ton, Ton::erreur);
}

TEST(VuesResultat, CarburantRefuseSansLitres) {
    Vue v;
    v.etude.groupe->consoDemiChargeLh = std::optional<double>(5);
    v.etude.groupe->consoPleineChargeLh = std::optional<double>(12);  // plus du double : hors de la droite
    const auto grp = vueGroupe(v.contexte());
    const auto* lignes = premier<Definitions>(grp[0]);
    const auto* carburant = ligneNommee(lignes->lignes, "Carburant");
    ASSERT_NE(carburant, nullptr);
    EXPECT_EQ(carburant->valeur, "-");
    EXPECT_EQ(carburant->note, "");
    ASSERT_NE(premier<Avis>(grp[0]), nullptr);
    EXPECT_NE(premier<Avis>(grp[0])->texte.find("incompatibles avec la courbe linéaire"), std::string::npos);
    EXPECT_EQ(premier<Tableau>(grp[1])->colonnes.size(), 4u);
    // Avec une fiche valide et un prix : litres par mois, coût du carburant.
    v.etude.groupe->consoPleineChargeLh = std::optional<double>(9);
    v.etude.groupe->prixLitreCarburant = std::optional<double>(12000);
    const auto valide = vueGroupe(v.contexte());
    EXPECT_EQ(premier<Tableau>(valide[1])->colonnes.size(), 5u);
    EXPECT_TRUE(ligneNommee(premier<Definitions>(valide[0])->lignes, "Coût du carburant"));
    EXPECT_FALSE(premier<Avis>(valide[0]));
    // Sans fiche du tout : « - » et la fiche à saisir.
    v.etude.groupe->consoDemiChargeLh.reset();
    const auto sansFiche = vueGroupe(v.contexte());
    EXPECT_EQ(ligneNommee(premier<Definitions>(sansFiche[0])->lignes, "Carburant")->note,
              "Fiche de consommation non saisie à l'étape Groupe électrogène.");
}

TEST(VuesResultat, EconomieSansTauxPuisAvecTaux) {
    Vue v;
    const auto sans = vueEconomie(v.contexte());
    ASSERT_EQ(sans.size(), 1u);
    EXPECT_EQ(sans[0].titre, "");
    ASSERT_EQ(sans[0].blocs.size(), 2u);
    EXPECT_EQ(std::get<Ligne>(sans[0].blocs[0]).texte,
              "Le coût actualisé de l'énergie se calcule quand le taux d'actualisation est saisi à l'étape Coûts.");
    EXPECT_EQ(std::get<Bouton>(sans[0].blocs[1]).libelle, "Modifier les coûts");

    v.etude.economie = EconomieMinireseau{0.08, 1e6, 5e6, std::nullopt};
    v.etude.charge.croissance.facteurParAnnee = std::vector<double>(20, 1.0);
    const auto eco = vueEconomie(v.contexte());
    EXPECT_EQ(titres(eco), (std::vector<std::string>{"Coût actualisé de l'énergie", "D'où vient le coût", "Année par année", ""}));
    // Le groupe sans fiche : son carburant n'est pas compté, l'avis le dit.
    EXPECT_NE(premier<Avis>(eco[0]), nullptr);
    const auto& postes = premier<Definitions>(eco[1])->lignes;
    EXPECT_EQ(ligneNommee(postes, "Remplacement du stockage")->note, "Non compté : saisie absente.");
    const auto* annees = premier<Tableau>(eco[2]);
    EXPECT_EQ(annees->lignes.size(), 22u);  // année 0, vingt années, total
    EXPECT_EQ(annees->lignes.front().cellules[6].texte, "1,000");
    EXPECT_TRUE(annees->lignes.back().moyen);
    EXPECT_EQ(annees->lignes.back().cellules[0].texte, "Total");
}

TEST(VuesResultat, SansConfigurationSeulsLaQualificationEtLesAvertissements) {
    Vue v;
    v.range.resultat.retenue.reset();
    v.range.resultat.optimumStrict.reset();
    const auto c = v.contexte();
    EXPECT_EQ(titres(rubriquesVue(c, "synthese")), (std::vector<std::string>{"Confiance des données, étape par étape"}));
    for (const char* vue : {"mois", "defaillances", "batterie", "groupe", "arbitrage", "economie"})
        EXPECT_TRUE(rubriquesVue(c, vue).empty()) << vue;
    const auto avt = rubriquesVue(c, "avertissements");
    const auto* tab = premier<Tableau>(avt);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->lignes[0].cellules[0].texte, "Erreur");
    EXPECT_EQ(tab->lignes[0].cellules[0].ton, Ton::erreur);
    EXPECT_EQ(tab->lignes[0].cellules[2].etape, "simulation");
    const auto e = enteteResultats(c);
    EXPECT_TRUE(e.nappeSansMarque);
    EXPECT_TRUE(e.base.empty());
    ASSERT_EQ(e.avis.size(), 1u);
    EXPECT_EQ(e.avis[0].rfind("Aucune configuration de la grille", 0), 0u);
    // La nappe de l'avis n'a ni retenue ni optimum marqués.
    const auto nappe = figureVue("nappe", false, v.range, v.etude);
    ASSERT_TRUE(nappe);
    EXPECT_EQ(nappe->legende.size(), 2u);
}

TEST(VuesResultat, UnResultatPerimeLeDitSurChaqueVue) {
    Vue v;
    v.fraicheur = FraicheurResultat::perime;
    for (const auto& vue : vuesOffertes(&v.range, v.etude)) {
        const auto p = projectionResultats(&v.range, v.etude, v.fraicheur, vue);
        EXPECT_EQ(p["vue"], vue);
        bool dit = false;
        for (const auto& a : p["avis"]) dit = dit || a == "Périmé. Une entrée a changé depuis le calcul ; relancez.";
        EXPECT_TRUE(dit) << vue;
    }
    // L'avertissement de fraîcheur n'a pas d'étape : il conseille de relancer,
    // en texte, sans lien.
    const auto avertissements = rubriquesVue(v.contexte(), "avertissements");
    const auto* tab = premier<Tableau>(avertissements);
    ASSERT_NE(tab, nullptr);
    bool relancer = false;
    for (const auto& l : tab->lignes)
        if (l.cellules[1].texte.rfind("Périmé", 0) == 0) {
            EXPECT_EQ(l.cellules[2].texte, "Relancer le calcul (F9)");
            EXPECT_TRUE(l.cellules[2].etape.empty());
            relancer = true;
        }
    EXPECT_TRUE(relancer);
}

TEST(VuesResultat, BilanMensuelEtLigneDeBase) {
    Vue v;
    const auto mois = vueMois(v.contexte());
    const auto* tab = premier<Tableau>(mois[0]);
    ASSERT_EQ(tab->lignes.size(), 13u);
    // Groupe et plusieurs années complètes : toutes les colonnes.
    EXPECT_EQ(tab->colonnes.size(), 11u);
    EXPECT_EQ(tab->lignes[0].cellules[0].texte, "janvier");
    EXPECT_EQ(tab->lignes.back().cellules[0].texte, "Année");
    EXPECT_TRUE(tab->lignes.back().moyen);
    EXPECT_EQ(premier<Ligne>(mois[0])->texte, "Énergies en kWh, moyenne par an sur 25 années civiles.");
    // Un relevé d'une seule année : pas de colonne « Pire année ».
    v.releve().parAnnee.resize(1);
    const auto uneAnnee = vueMois(v.contexte());
    EXPECT_EQ(premier<Tableau>(uneAnnee[0])->colonnes.size(), 10u);
    EXPECT_EQ(premier<Ligne>(uneAnnee[0])->texte, "Énergies en kWh, moyenne par an sur 1 année civile.");
    const auto e = enteteResultats(v.contexte());
    EXPECT_NE(e.base.find("de janvier 2001 à décembre 2025."), std::string::npos) << e.base;
}

// Tout texte d'une vue vient du catalogue : une clé oubliée s'afficherait
// telle quelle (« parcours.… ») ou laisserait un {{nom}} non rempli.
TEST(VuesResultat, AucunTexteNeManqueAuCatalogue) {
    Vue v;
    v.etude.economie = EconomieMinireseau{0.08, 1e6, 5e6, 10};
    v.etude.charge.croissance.facteurParAnnee = std::vector<double>(20, 1.0);
    v.etude.groupe->consoDemiChargeLh = std::optional<double>(5);
    v.etude.groupe->consoPleineChargeLh = std::optional<double>(9);
    v.etude.groupe->prixLitreCarburant = std::optional<double>(12000);
    v.etude.groupe->facteurEmissionKgParL = std::optional<double>(2.6);
    v.fraicheur = FraicheurResultat::nonCertifie;
    for (const auto& vue : vuesOffertes(&v.range, v.etude)) {
        const auto texte = projectionResultats(&v.range, v.etude, v.fraicheur, vue).dump();
        EXPECT_EQ(texte.find("parcours."), std::string::npos) << vue;
        EXPECT_EQ(texte.find("{{"), std::string::npos) << vue;
    }
    const auto vide = projectionResultats(nullptr, v.etude, v.fraicheur, "synthese");
    EXPECT_TRUE(vide["vide"]);
    EXPECT_EQ(vide["titre"], "Aucun résultat pour l'instant");
}
