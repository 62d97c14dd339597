// Capsule d'une sous-préfecture : synthèse complète (lecture du fichier
// incorporé, gzip, SHA-256, décodage, écriture), relecture et écriture seule.
// Chaque mesure a sa référence directe dans la même exécution : flux
// standard pour lire, printf pour écrire, gzip de zlib sans contrôle.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>

#include "donnees/embarquees.h"
#include "ressource/capsule.h"
#include "ressource/fichier_ressource.h"

namespace {

using namespace merivo;

const SousPrefecture& boffa() { return *trouverSousPrefecture("GN00100101"); }
const MailleHoraire& maille() { return *trouverMaille("10;-15"); }
std::span<const std::uint8_t> octetsMaille() { return *donneeEmbarquee("/" + maille().fichier); }

// Écriture directe : en-tête par la sérialisation de la bibliothèque JSON,
// lignes par snprintf("%.17g").
std::string ecrireReference(const FichierRessource& f) {
    FichierRessource sansSeries = f;
    sansSeries.ressource.enregistrementType.sequence = nullptr;
    sansSeries.ressource.enregistrementContraignant.sequence = nullptr;
    const auto enTete = ecrireFichierRessource(sansSeries);
    std::string texte = ojson::parse(enTete.substr(0, enTete.find("\n===DONNEES==="))).dump(2);
    texte += "\n===DONNEES===\nenregistrement,mois,heure,ghi_wm2";
    char ligne[96];
    for (const auto* e : {&f.ressource.enregistrementType, &f.ressource.enregistrementContraignant}) {
        const char* nom = e == &f.ressource.enregistrementType ? "type" : "contraignant";
        const auto& s = *e->sequence;
        for (std::size_t i = 0; i < s.taille(); ++i) {
            const int n = std::snprintf(ligne, sizeof ligne, "\n%s,%d,%d,%.17g", nom, s.mois[i], s.heures[i], s.ghi[i]);
            texte.append(ligne, static_cast<std::size_t>(n));
        }
    }
    return texte;
}

// Lecture directe : getline sur un flux, std::stod par cellule.
std::size_t lireReference(const std::string& texte) {
    std::istringstream flux(texte);
    std::string ligne, entete;
    while (std::getline(flux, ligne) && ligne != "===DONNEES===") entete += ligne + "\n";
    auto j = ojson::parse(entete);
    std::getline(flux, ligne);
    SerieHoraire type, contraignant;
    while (std::getline(flux, ligne)) {
        if (ligne.empty()) continue;
        std::istringstream cellules(ligne);
        std::string genre, mois, heure, ghi;
        std::getline(cellules, genre, ',');
        std::getline(cellules, mois, ',');
        std::getline(cellules, heure, ',');
        std::getline(cellules, ghi, ',');
        auto& s = genre == "type" ? type : contraignant;
        s.mois.push_back(std::stoi(mois));
        s.heures.push_back(std::stoi(heure));
        s.ghi.push_back(std::stod(ghi));
    }
    return j.size() + type.taille() + contraignant.taille();
}

// Décodage direct : gzip de zlib (inflateInit2 automatique) sans contrôle
// d'en-tête, de longueur ni d'empreinte.
SerieHorairePartagee decoderReference(std::span<const std::uint8_t> octets) {
    std::vector<std::uint8_t> sortie(static_cast<std::size_t>(maille().heures) * 4);
    z_stream z{};
    inflateInit2(&z, 16 + MAX_WBITS);
    z.next_in = const_cast<Bytef*>(octets.data());
    z.avail_in = static_cast<uInt>(octets.size());
    z.next_out = sortie.data();
    z.avail_out = static_cast<uInt>(sortie.size());
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
    SerieHoraire s;
    for (std::size_t k = 0; k < sortie.size() / 4; ++k) {
        std::uint32_t v;
        std::memcpy(&v, sortie.data() + 4 * k, 4);
        std::time_t t = 978307200 + static_cast<std::time_t>(k) * 3600;  // 2001-01-01T00:00Z
        std::tm tm{};
        gmtime_r(&t, &tm);
        s.mois.push_back(tm.tm_mon + 1);
        s.heures.push_back(tm.tm_hour);
        s.ghi.push_back(v / 100.0);
    }
    return std::make_shared<const SerieHoraire>(std::move(s));
}

void BM_SyntheseCapsule(benchmark::State& etat) {
    const auto octets = octetsMaille();
    for (auto _ : etat) {
        auto serie = std::make_shared<const SerieHoraire>(decoderSerieHoraire(octets, maille()));
        auto texte = synthetiserCapsule(baseSousPrefectures(), boffa(), true, std::move(serie));
        benchmark::DoNotOptimize(texte.data());
    }
}
BENCHMARK(BM_SyntheseCapsule)->Unit(benchmark::kMillisecond);

void BM_SyntheseCapsuleReference(benchmark::State& etat) {
    const auto octets = octetsMaille();
    for (auto _ : etat) {
        auto serie = decoderReference(octets);
        auto texte = ecrireReference(fichierCapsule(baseSousPrefectures(), boffa(), true, std::move(serie)));
        benchmark::DoNotOptimize(texte.data());
    }
}
BENCHMARK(BM_SyntheseCapsuleReference)->Unit(benchmark::kMillisecond);

const std::string& texteCapsule() {
    static const std::string t = synthetiserCapsule(
        baseSousPrefectures(), boffa(), true,
        std::make_shared<const SerieHoraire>(decoderSerieHoraire(octetsMaille(), maille())));
    return t;
}

void BM_LectureCapsule(benchmark::State& etat) {
    const auto& texte = texteCapsule();
    for (auto _ : etat) benchmark::DoNotOptimize(lireFichierRessource(texte));
    etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * texte.size()));
}
BENCHMARK(BM_LectureCapsule)->Unit(benchmark::kMillisecond);

void BM_LectureCapsuleReference(benchmark::State& etat) {
    const auto& texte = texteCapsule();
    for (auto _ : etat) benchmark::DoNotOptimize(lireReference(texte));
    etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * texte.size()));
}
BENCHMARK(BM_LectureCapsuleReference)->Unit(benchmark::kMillisecond);

void BM_EcritureCapsule(benchmark::State& etat) {
    const auto f = lireFichierRessource(texteCapsule());
    for (auto _ : etat) {
        auto texte = ecrireFichierRessource(f);
        benchmark::DoNotOptimize(texte.data());
    }
}
BENCHMARK(BM_EcritureCapsule)->Unit(benchmark::kMillisecond);

void BM_EcritureCapsuleReference(benchmark::State& etat) {
    const auto f = lireFichierRessource(texteCapsule());
    for (auto _ : etat) {
        auto texte = ecrireReference(f);
        benchmark::DoNotOptimize(texte.data());
    }
}
BENCHMARK(BM_EcritureCapsuleReference)->Unit(benchmark::kMillisecond);

}  // namespace
