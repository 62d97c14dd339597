// Non-régression du moteur sur les trente mailles incorporées : pour chacune,
// une étude complète lue depuis la capsule de sa première sous-préfecture
// (calée, avec groupe, plan incliné, limites de puissance et cinq échelles de
// charge ; brute, sans groupe, sur un an, échelles par défaut) et la
// simulation autonome du même site. Le JSON de ces résultats est condensé en
// une empreinte par maille : tout chiffre qui bouge, jusqu'au dernier bit
// d'un double, change l'empreinte. Un changement voulu des résultats
// s'explique dans le commit qui met à jour la table.
//
// MERIVO_SORTIE_ETUDES=<dossier> écrit en plus le JSON complet de chaque
// maille, pour comparer deux versions du moteur fichier par fichier.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "minireseau/dimensionnement.h"
#include "minireseau/json_moteur.h"
#include "pv/simulation.h"
#include "reference/base.h"
#include "ressource/capsule.h"
#include "ressource/fichier_ressource.h"
#include "ressource/horaire.h"
#include "fixture_moteur.h"

using namespace merivo;

namespace {

using ojson = nlohmann::ordered_json;

// SHA-256 du JSON des trois calculs de la maille (ordered_json::dump : les
// doubles s'y écrivent en aller-retour exact, signe du zéro compris).
const std::map<std::string, std::string> empreintesAttendues{
    {"10;-10", "b9fa1301336f4609ce40852355ae849795ef92da39c8c856a0ce7ed218f181e5"},
    {"10;-11", "81850ebc72003cef77b8a153da5f4cd55e95636d10ffb5b6704ab595042c1697"},
    {"10;-12", "c2e52a06213d80d9949e15eba98568e94d341e7ffae39772126d0cb1aa389dd8"},
    {"10;-13", "a80153cb10ae218006f5f30faeaf41ec2e320b25ff7b093ab433cf730831a7d2"},
    {"10;-14", "09badb39f7f71c7e3bb137962019b3d1aef6c2215a5bb04af937dbb4e42d0681"},
    {"10;-15", "aba3e1776b931c551be4f6b9903b6ddc2d57461cade26b62ba7b24ab884743c4"},
    {"10;-9", "b6efa2eea9db9ce0cf963d77adf1c0cd110c9c8737269a679b57670a93a3d09d"},
    {"11;-10", "5907ef6b83eccbe5daf62c16d3ab9ba7f11e863c9a84b84fe8892d01815acf9f"},
    {"11;-11", "42eaea4f701a9b6f578d5567640326372f85dd8a45c53e1d8beca59d59fc7b29"},
    {"11;-12", "7bf1ab8a59af7766e7f54dbd3eede59b0333adf2b76a557fb5982671367b2292"},
    {"11;-13", "64e5daac43e2677e30c8ec1bc2e0c11b74ff0c3f63c7dca51f7b6c96b3ec1ae4"},
    {"11;-14", "484f51c044f9556a8377bb595048a77782208f32bac502cb1ac3123147844e72"},
    {"11;-15", "c6a4c57e152f3189f73699a12b3539959f93de3ae635345ee67a5b6d6f06d429"},
    {"11;-9", "beb2386f1d1157f60d1187be54bde3f6214927f6067006abd3fdb2b99d470609"},
    {"12;-10", "9e17a8b3cd997b10814a194f75c0fc0f1aa8733bcfd95bbf42584133fda5a934"},
    {"12;-12", "c1435ca0dbc74939b4ba49632c1a48f213b8ab761da9a2a25b7c1d0dcb03e5d7"},
    {"12;-13", "11cf03fd45fc47cd6fe5dd61da9cf0c93292f1e6ac3bae9def5d280bbdf18beb"},
    {"12;-14", "15118c923936179b667f7c37c28cea0c68318c92d989a17b0237ebfec4aff2e6"},
    {"7;-10", "b3f666a4e78c5dac8371233cb601a9ea3dcb793e40c9d55ac69383e810cc988b"},
    {"7;-9", "20ad18b4fa427575a2aa8b7abca441222fae284398389422b8f5bde152428a20"},
    {"8;-10", "f8bc447ff490ed2b3802f698aff6c7a0eb0c69bfae14b79686da10ef0e5e4ca6"},
    {"8;-11", "7e4396ef3d08cd411cbbcb3727168b8e1e9456017a110c2872d595b62d07769d"},
    {"8;-8", "08b5bf9a113e783021b035ffef5edbb1dc10d22f5adbe779c8d0f3acfda692fa"},
    {"8;-9", "db5b16a1843afb05a17c504cf5256c6b1811bfcff5dea6e30bca7ef0c7e099f1"},
    {"9;-10", "c12e778d37a9bbcc89cbc22680c21c55cee440ac32b975b45ae3336d6b23c915"},
    {"9;-11", "a3c536fd0dea2172bec785d025248553261e0da7689d76bfa9010d4d1221b1b6"},
    {"9;-13", "c0fe49d2399bead5fdabb9d436b35aa4637dc6aa0fd8655d7d8afca9ad8d4670"},
    {"9;-14", "721b3302efc78ffdd2335c634f17bdccc658d2b1db74dfee13b0282e66dbde71"},
    {"9;-8", "55c990c4688a9e6158310e83bc341ba51a3c8283a3e2fb30b8790abae2d27321"},
    {"9;-9", "89e51da71f4819c8b7c27fbb23a491b2deb8693767e6956dd7e50db1bd316c81"},
};

const SousPrefecture& premiereSousPrefecture(const std::string& maille) {
    for (const SousPrefecture& sp : baseSousPrefectures().sousPrefectures)
        if (sp.maille == maille) return sp;
    throw std::runtime_error("aucune sous-préfecture sur la maille " + maille);
}

FichierRessource capsuleLue(const SousPrefecture& sp, bool cale, const SerieHorairePartagee& serie) {
    // Par le texte, comme une étude : le lecteur fait partie du chemin vérifié.
    return lireFichierRessource(synthetiserCapsule(baseSousPrefectures(), sp, cale, serie));
}

// Valeurs propres à cette table, et non celles du village des autres tests :
// les empreintes n'ont à changer que si le moteur change.
EntreesMoteur entreesCommunes(const FichierRessource& f, int horizon) {
    using essais::axe;
    using essais::profil;
    EntreesMoteur e;
    e.horizon.annees = horizon;
    e.ressource = f.ressource;
    e.corrections = f.corrections;
    e.champ.pr = 0.78;
    e.champ.conventionPr = "hors_corrections";
    e.champ.degradationAnnuelle = 0.006;
    e.charge.postes = {
        {"ménages", 90, profil({{18, 3}, {19, 4}, {20, 4}, {21, 3}, {22, 2}, {6, 1}, {7, 1}, {23, 1}, {0, 0.5}})},
        {"moulins", 45, profil({{9, 2}, {10, 2}, {11, 2}, {12, 1}, {14, 2}, {15, 2}, {16, 1}})},
        {"éclairage public", 15, profil({{19, 1}, {20, 1}, {21, 1}, {22, 1}, {23, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}})},
    };
    e.charge.facteurParMois = {1.05, 1.05, 1.1, 1.1, 1.05, 1, 0.95, 0.9, 0.95, 1, 1, 1.05};
    for (int a = 0; a < horizon; ++a) e.charge.croissance.facteurParAnnee.push_back(a == 0 ? 1 : 1 + 0.015 * a);
    e.stockage = {0.95, 0.94, 0.85, 0.012, std::nullopt, std::nullopt};
    e.grille.champsKwc = axe(30, 15, 12);
    e.grille.stockagesKwh = axe(60, 60, 12);
    e.cible.lpsp = 0.05;
    e.selection = {900, 350, std::nullopt};
    return e;
}

// Calée, vingt ans, groupe, plan incliné, puissances bornées, cible de
// puissance, échelles dans le désordre avec un doublon.
EntreesMoteur etudeAvecGroupe(const FichierRessource& f, const SousPrefecture& sp) {
    EntreesMoteur e = entreesCommunes(f, 20);
    e.champ.inclinaisonDeg = 12;
    e.champ.plan = PlanPoa{sp.lat, 20, 0.35, 0.2};
    e.stockage.puissanceChargeMaxKw = 40;
    e.stockage.puissanceDechargeMaxKw = 24;
    e.groupe = GroupeEntrees{25, 0.3, 0.9};
    e.cible = {0.05, 0.04};
    e.selection.margeCransRecommandation = 1;
    e.echellesCharge = std::vector<double>{1.3, 0.7, 1, 0.7, 1.6};
    return e;
}

// Brute, un an, sans groupe ni plan, échelles par défaut, aucune marge.
EntreesMoteur etudeSansGroupe(const FichierRessource& f) {
    EntreesMoteur e = entreesCommunes(f, 1);
    e.selection.margeCransRecommandation = 0;
    return e;
}

pv::EntreeSimulationPvAutonome simulationAutonome() {
    pv::EntreeSimulationPvAutonome e;
    e.appareils = {{"Lampes", 10, 5, 6, "soir", std::nullopt},
                   {"Réfrigérateur", 90, 24, 1, "jour_nuit", std::nullopt},
                   {"Pompe", 400, 2, 1, "jour", std::nullopt}};
    e.puissanceChampKwc = 1.2;
    e.capaciteBatterieKwh = 5;
    e.batterie = *pv::presetBatterie("plomb");
    e.facteursPlan = {1.08, 1.06, 1.03, 1.0, 0.97, 0.95, 0.96, 0.99, 1.02, 1.05, 1.07, 1.09};
    return e;
}

ojson etudesDeLaMaille(const std::string& maille) {
    const SousPrefecture& sp = premiereSousPrefecture(maille);
    CacheSeriesHoraires series(baseSousPrefectures().mailles, lecteurHoraireEmbarque());
    const SerieHorairePartagee serie = series.chargerSerieHoraire(maille);
    const FichierRessource calee = capsuleLue(sp, true, serie);
    const FichierRessource brute = capsuleLue(sp, false, serie);
    const ResultatDimensionnement avecGroupe = dimensionnerMinireseau(etudeAvecGroupe(calee, sp));
    const ResultatDimensionnement sansGroupe = dimensionnerMinireseau(etudeSansGroupe(brute));
    // Les deux études doivent aller jusqu'au relevé détaillé, sans quoi la
    // table ne couvrirait pas la configuration recommandée.
    EXPECT_TRUE(avecGroupe.retenue) << maille;
    EXPECT_TRUE(sansGroupe.retenue) << maille;
    return ojson{{"maille", maille},
                 {"sousPrefecture", sp.pcode},
                 {"avecGroupe", versJson(avecGroupe)},
                 {"sansGroupe", versJson(sansGroupe)},
                 {"autonome", pv::versJson(pv::simulerPvAutonome(simulationAutonome(), calee))}};
}

class EtudesMailles : public ::testing::TestWithParam<std::string> {};

TEST_P(EtudesMailles, ResultatsInchanges) {
    const std::string maille = GetParam();
    const std::string texte = etudesDeLaMaille(maille).dump();
    const std::string empreinte =
        empreinteSha256(std::span(reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()));
    if (const char* dossier = std::getenv("MERIVO_SORTIE_ETUDES")) {
        std::string nom = maille;
        for (char& c : nom)
            if (c == ';') c = '_';
        std::ofstream(std::filesystem::path(dossier) / (nom + ".json")) << texte;
    }
    const auto attendue = empreintesAttendues.find(maille);
    ASSERT_NE(attendue, empreintesAttendues.end()) << "maille sans empreinte : {\"" << maille << "\", \"" << empreinte << "\"},";
    EXPECT_EQ(empreinte, attendue->second) << "{\"" << maille << "\", \"" << empreinte << "\"},";
}

std::vector<std::string> toutesLesMailles() {
    std::vector<std::string> cles;
    for (const auto& [cle, maille] : baseSousPrefectures().mailles) cles.push_back(cle);
    return cles;
}

std::string nomDeMaille(const ::testing::TestParamInfo<std::string>& info) {
    std::string nom;
    for (char c : info.param) nom += c == ';' ? '_' : c == '-' ? 'm' : c;
    return nom;
}

INSTANTIATE_TEST_SUITE_P(Incorporees, EtudesMailles, ::testing::ValuesIn(toutesLesMailles()), nomDeMaille);

// Les trente mailles incorporées ont chacune leur empreinte, et aucune
// empreinte ne désigne une maille disparue.
TEST(EtudesMailles, TableComplete) {
    EXPECT_EQ(toutesLesMailles().size(), 30u);
    for (const auto& [maille, empreinte] : empreintesAttendues)
        EXPECT_NE(baseSousPrefectures().mailles.find(maille), baseSousPrefectures().mailles.end()) << maille;
}

}  // namespace
