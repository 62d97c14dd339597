#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/journal.h"
#include "essai/dossier_essai.h"

namespace {

using merivo::ojson;
using merivo::NiveauJournal;

TEST(Journal, GardeLesTroisCentsPlusRecentesEtNeReutiliseAucunId) {
    merivo::Journal journal;
    for (int i = 1; i <= 301; ++i) journal.ajouter(NiveauJournal::info, "Application", "n" + std::to_string(i));
    auto entrees = journal.lire();
    ASSERT_EQ(entrees.size(), 300u);
    EXPECT_EQ(entrees.front().id, 301u);
    EXPECT_EQ(entrees.front().message, "n301");
    EXPECT_EQ(entrees.back().id, 2u);

    journal.vider();
    EXPECT_TRUE(journal.lire().empty());
    EXPECT_EQ(journal.ajouter(NiveauJournal::erreur, "Étude", "après").id, 302u);
}

TEST(Journal, EntreeSansDetailNaPasDeMembreDetail) {
    merivo::Journal journal;
    auto sans = merivo::versJson(journal.ajouter(NiveauJournal::succes, "Rapport", "ok"));
    auto avec = merivo::versJson(journal.ajouter(NiveauJournal::erreur, "Rapport", "échec", std::string("raison")));
    EXPECT_FALSE(sans.contains("detail"));
    EXPECT_EQ(avec["detail"], "raison");
    EXPECT_EQ(sans["niveau"], "succes");
    EXPECT_TRUE(std::regex_match(sans["instant"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
}

TEST(Journal, IdsUniquesEntreFils) {
    merivo::Journal journal;
    std::vector<std::thread> fils;
    for (int f = 0; f < 4; ++f)
        fils.emplace_back([&] {
            for (int i = 0; i < 50; ++i) journal.ajouter(NiveauJournal::info, "Partage", "x");
        });
    for (auto& f : fils) f.join();
    auto entrees = journal.lire();
    ASSERT_EQ(entrees.size(), 200u);
    for (std::size_t i = 1; i < entrees.size(); ++i) EXPECT_GT(entrees[i - 1].id, entrees[i].id);
}

TEST(Journal, LaDerniereListeAnnonceeEstLaPlusRecenteEntreFils) {
    // Comme l'écouteur du pont : il relit le journal, puis annonce la liste.
    // Le premier auteur est retardé entre sa lecture et son annonce.
    merivo::Journal journal;
    std::mutex verrou;
    std::vector<std::size_t> annonces;
    std::promise<void> premierLu;
    std::atomic<int> appels{0};
    std::atomic<bool> secondFini{false};
    journal.abonner([&] {
        const auto taille = journal.lire().size();
        if (appels++ == 0) {
            premierLu.set_value();
            for (int i = 0; i < 20 && !secondFini; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard v(verrou);
        annonces.push_back(taille);
    });
    std::thread a([&] { journal.ajouter(NiveauJournal::info, "Application", "a"); });
    premierLu.get_future().wait();
    std::thread b([&] {
        journal.ajouter(NiveauJournal::info, "Application", "b");
        secondFini = true;
    });
    a.join();
    b.join();
    ASSERT_EQ(annonces.size(), 2u);
    EXPECT_EQ(annonces.back(), 2u);
}

TEST(Journal, UnEcouteurPeutEcrireAuJournal) {
    merivo::Journal journal;
    int appels = 0;
    journal.abonner([&] {
        if (appels++ == 0) journal.ajouter(NiveauJournal::erreur, "Application", "suite");
    });
    journal.ajouter(NiveauJournal::info, "Application", "début");
    EXPECT_EQ(journal.lire().size(), 2u);
    EXPECT_EQ(appels, 2);
}

class JournalPont : public ::testing::Test {
protected:
    JournalPont() : services(dossier.chemin()) {
        services.evenements.abonner([this](const std::string& nom, const ojson& d) { evenements.emplace_back(nom, d); });
        merivo::enregistrerToutesLesCommandes(table, services);
    }
    ojson appeler(const std::string& commande, ojson args = ojson::object()) {
        return table.appeler(ojson{{"commande", commande}, {"args", std::move(args)}}.dump(),
                             {"main", merivo::origineApplication}, services);
    }
    essai::DossierEssai dossier;
    merivo::Services services;
    merivo::TableCommandes table;
    std::vector<std::pair<std::string, ojson>> evenements;
};

TEST_F(JournalPont, AjoutDepuisLaVuePousseLaListe) {
    auto r = appeler("journal.ajouter", {{"niveau", "erreur"},
                                         {"source", "Application"},
                                         {"message", "La fenêtre n'a pas pu se fermer."},
                                         {"detail", "refus"}});
    ASSERT_TRUE(r.contains("ok")) << r;
    EXPECT_EQ(r["ok"]["id"], 1);
    ASSERT_EQ(evenements.size(), 1u);
    EXPECT_EQ(evenements[0].first, "journal.changement");
    EXPECT_EQ(evenements[0].second["entrees"][0]["detail"], "refus");

    services.journal.ajouter(NiveauJournal::succes, "Étude", "Étude enregistrée.");
    auto liste = appeler("journal.lire")["ok"];
    ASSERT_EQ(liste.size(), 2u);
    EXPECT_EQ(liste[0]["source"], "Étude");
    EXPECT_EQ(evenements.size(), 2u);

    EXPECT_EQ(appeler("journal.vider"), ojson::parse(R"({"ok":null})"));
    EXPECT_EQ(evenements.back().second["entrees"], ojson::array());
}

TEST_F(JournalPont, RefuseUneEntreeMalFormee) {
    const ojson cas[] = {
        {{"niveau", "grave"}, {"source", "Application"}, {"message", "x"}},
        {{"niveau", "info"}, {"source", "Inconnue"}, {"message", "x"}},
        {{"niveau", "info"}, {"source", "Application"}, {"message", ""}},
        {{"niveau", "info"}, {"source", "Application"}, {"message", 3}},
        {{"niveau", "info"}, {"source", "Application"}, {"message", "x"}, {"detail", 5}},
    };
    for (const auto& args : cas) {
        auto r = appeler("journal.ajouter", args);
        EXPECT_TRUE(r.contains("erreur")) << args;
    }
    EXPECT_TRUE(services.journal.lire().empty());
    EXPECT_TRUE(evenements.empty());
}

}  // namespace
