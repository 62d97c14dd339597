/*
 * Checks how hourly irradiance series go from raw bytes to shared, decoded data. A synthetic
 * series is serialised, its SHA-256 is stored in a cell description, and the bytes are handed over
 * plain or gzipped to the decoder, then through the cache. Refusals are compared by exact message,
 * so the wording and the order of the checks are part of what is tested. The cache test goes
 * further, using a reader it can make fail or block to count real reads across threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "commun/erreurs.h"
#include "outils_ressource.h"
#include "ressource/horaire.h"

namespace merivo {
namespace {

using essais::gzipLivre;
using essais::valeursBrutes;

// 2001 to 2025 is 25 × 365 + 6 leap days = 9131 days, times 24 = 219144 hours.
constexpr std::int64_t heuresSerie = 219144;

// Série complète de 25 ans : GHI = (k mod 1000) centièmes, pour relire les
// valeurs à leur place.
std::vector<std::uint8_t> contenuComplet(std::int64_t heures = heuresSerie) {
    std::vector<std::uint32_t> v(static_cast<std::size_t>(heures));
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<std::uint32_t>(k % 1000);
    // Breaks the k mod 1000 pattern with a value above 65535, so a reader that kept just 16 bits
    // of each value would be caught.
    v[0] = 112000;  // 1120 W/m²
    return valeursBrutes(v);
}

// The digest is taken over the uncompressed bytes, which is why one description serves for both
// the gzipped and the plain form of the same content.
MailleHoraire mailleDe(const std::vector<std::uint8_t>& contenu) {
    return {"gin_sp_koumandou", "horaire/9_-8.bin", "2001-01", "2025-12", heuresSerie, std::nullopt,
            empreinteSha256(contenu)};
}

// Runs f and turns its refusal into text. ErreurDomaine alone is caught; another exception escapes
// and fails the test. The error type and code are checked here in passing, so callers need only
// compare the message.
std::string messageDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const ErreurDomaine& e) {
        // Jamais ErreurMinireseau : une série endommagée ou absente est une
        // donnée à remplacer, une maille inconnue un simple refus.
        const bool absente = std::string_view(e.what()).starts_with("maille ");
        EXPECT_EQ(e.type(), absente ? "Error" : "ErreurDonnees") << e.what();
        if (!absente) {
            EXPECT_TRUE(e.code() == "DONNEES_ENDOMMAGEES" || e.code() == "FICHIER_ILLISIBLE") << e.code();
        }
        return e.what();
    }
    // Matches no expected message, so a call that wrongly succeeds shows up as a readable
    // difference.
    return "(aucune erreur)";
}

TEST(Horaire, EmpreinteSha256EnHexadecimalMinuscule) {
    const std::string abc = "abc";
    // Pointer and length are given explicitly, so three bytes are hashed, without the terminating
    // null.
    EXPECT_EQ(empreinteSha256({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Horaire, DecompressionGzipEtOctetsNonCompresses) {
    const std::vector<std::uint8_t> clair{1, 2, 3, 4, 5};
    EXPECT_EQ(decompresserSiGzip(gzipLivre(clair), 100), clair);
    EXPECT_EQ(decompresserSiGzip(clair, 100), clair);
    // A lone 0x1F is half of the two-byte gzip signature 1F 8B: it must pass through as plain
    // data, without a second byte being read.
    const std::vector<std::uint8_t> court{0x1F};
    EXPECT_EQ(decompresserSiGzip(court, 100), court);
}

TEST(Horaire, MembreGzipDefectueuxRefuse) {
    const std::vector<std::uint8_t> clair(1000, 7);
    const auto bon = gzipLivre(clair);
    struct Cas {
        const char* nom;
        std::vector<std::uint8_t> octets;
        const char* message;
    };
    auto avecNom = bon;
    avecNom[3] = 0x08;  // FNAME : les fichiers livrés n'en ont pas
    auto crcFaux = bon;
    // A gzip member ends with eight bytes: the CRC-32, then the length, both little-endian. Offset
    // size - 8 is therefore the lowest CRC byte.
    crcFaux[crcFaux.size() - 8] ^= 0xFF;
    auto tailleFausse = bon;
    // The last byte is the top byte of the declared length: flipping its low bit turns 1000 into
    // 16778216 while the CRC stays right.
    tailleFausse[tailleFausse.size() - 1] ^= 0x01;
    auto tronque = bon;
    // Removes the eight-byte trailer and the last four bytes before it.
    tronque.resize(tronque.size() - 12);
    auto suivi = bon;
    suivi.push_back(0);
    auto corrompu = bon;
    corrompu[10] = 0xFF;  // type de bloc réservé
    const std::vector<Cas> cas{
        {"en-tête", avecNom, "gzip : en-tête inattendu"},
        {"crc", crcFaux, "gzip : somme de contrôle CRC-32 différente"},
        {"longueur", tailleFausse, "gzip : longueur déclarée différente"},
        {"tronqué", tronque, "gzip : membre tronqué"},
        {"suivi", suivi, "gzip : données après le membre"},
        {"corrompu", corrompu, "gzip : invalid block type"},
    };
    // The 10000-byte cap is well above the 1000 bytes of content, so it cannot hide the defect
    // under test.
    for (const auto& c : cas) EXPECT_EQ(messageDe([&] { decompresserSiGzip(c.octets, 10000); }), c.message) << c.nom;
}

TEST(Horaire, DecompressionPlafonneeSansToutGonfler) {
    // 16 Mio de zéros tiennent dans quelques Ko compressés.
    const auto bombe = gzipLivre(std::vector<std::uint8_t>(16u << 20, 0));
    EXPECT_EQ(messageDe([&] { decompresserSiGzip(bombe, 1u << 20); }),
              "gzip : contenu décompressé au-delà de 1048576 octets");
}

TEST(Horaire, MoisEtHeuresUtcDuCalendrier) {
    const auto contenu = contenuComplet();
    const auto maille = mailleDe(contenu);
    for (const auto& octets : {gzipLivre(contenu), contenu}) {  // compressé ou non
        const auto s = decoderSerieHoraire(octets, maille);
        ASSERT_EQ(s.taille(), 219144u);
        ASSERT_EQ(s.mois.size(), 219144u);
        ASSERT_EQ(s.heures.size(), 219144u);
        EXPECT_EQ(s.mois[0], 1);
        EXPECT_EQ(s.heures[0], 0);
        EXPECT_EQ(s.ghi[0], 1120);
        // Exact equality holds because hundredths divided by 100 round to the same double as the
        // literal.
        EXPECT_EQ(s.ghi[1], 0.01);
        EXPECT_EQ(s.ghi[999], 9.99);
        // 2001-03-01 00:00 UTC, 59 jours après l'origine.
        EXPECT_EQ(s.mois[1415], 2);
        EXPECT_EQ(s.heures[1415], 23);
        EXPECT_EQ(s.mois[1416], 3);
        EXPECT_EQ(s.heures[1416], 0);
        // 29 février 2004 : jours 1154 à 1154 depuis 2001-01-01 (3 × 365 + 59).
        const std::size_t debut29 = (3 * 365 + 59) * 24;
        // Day 1154 starts at hour 27696. A calendar that ignored leap years would already say
        // March here.
        for (std::size_t h = 0; h < 24; ++h) {
            EXPECT_EQ(s.mois[debut29 + h], 2);
            EXPECT_EQ(s.heures[debut29 + h], static_cast<int>(h));
        }
        EXPECT_EQ(s.mois[debut29 + 24], 3);
        // Counting years of 365 days would put this last hour on 6 January instead of 31 December.
        EXPECT_EQ(s.mois[219143], 12);
        EXPECT_EQ(s.heures[219143], 23);
    }
}

TEST(Horaire, LongueurEtEmpreinteControlees) {
    auto contenu = contenuComplet();
    const auto maille = mailleDe(contenu);
    auto court = contenu;
    court.resize(court.size() - 4);
    // The shortened bytes are compressed afresh, so gzip accepts them. Their digest is wrong too,
    // yet the length is reported: it is checked first.
    EXPECT_EQ(messageDe([&] { decoderSerieHoraire(gzipLivre(court), maille); }),
              "horaire horaire/9_-8.bin : 219143 heures au lieu de 219144");
    auto long1 = contenu;
    long1.push_back(0);
    // One extra byte makes 876577 / 4 = 219144.25 hours; the fraction is kept in the message
    // instead of being rounded away.
    EXPECT_EQ(messageDe([&] { decoderSerieHoraire(gzipLivre(long1), maille); }),
              "horaire horaire/9_-8.bin : 219144.25 heures au lieu de 219144");
    auto altere = contenu;
    // One flipped bit keeps the length right, which leaves the digest as the check that must
    // refuse.
    altere[100] ^= 1;
    EXPECT_EQ(messageDe([&] { decoderSerieHoraire(gzipLivre(altere), maille); }),
              "horaire horaire/9_-8.bin : empreinte différente de celle de la base");
    auto majuscules = maille;
    // The digest comparison is case-sensitive: the same value in capitals is refused.
    for (auto& c : majuscules.empreinte) c = static_cast<char>(std::toupper(c));
    EXPECT_EQ(messageDe([&] { decoderSerieHoraire(contenu, majuscules); }),
              "horaire horaire/9_-8.bin : empreinte différente de celle de la base");
    // Un défaut de gzip nomme aussi le fichier.
    auto gz = gzipLivre(contenu);
    gz[gz.size() - 8] ^= 1;
    EXPECT_EQ(messageDe([&] { decoderSerieHoraire(gz, maille); }),
              "horaire horaire/9_-8.bin : gzip : somme de contrôle CRC-32 différente");
}

// Lecteur de test : compte les lectures, peut échouer ou retenir la lecture.
struct LecteurCompte {
    std::vector<std::uint8_t> bon;
    std::vector<std::uint8_t> mauvais;
    // Atomic, like the flags below, because the reader runs on loading threads while the test
    // thread changes or reads them.
    std::atomic<int> lectures{0};
    std::atomic<bool> echouer{false};
    std::atomic<bool> absent{false};
    std::atomic<bool> retenir{false};

    // The lambda keeps this, and the span it returns points into bon or mauvais, so this object
    // must outlive its use by the cache and the vectors must not change during a load.
    CacheSeriesHoraires::Lecteur lecteur() {
        return [this](std::string_view chemin) -> std::optional<std::span<const std::uint8_t>> {
            EXPECT_EQ(chemin, "/horaire/9_-8.bin");
            // Counted before the wait, so a blocked read is already visible in the total.
            ++lectures;
            while (retenir) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Tested before echouer, so absent wins when both flags are set, as happens in the
            // cache test.
            if (absent) return std::nullopt;
            const auto& o = echouer ? mauvais : bon;
            return std::span<const std::uint8_t>(o);
        };
    }
};

TEST(Horaire, CacheUnChargementPartageParMailleEtEchecRetire) {
    const auto contenu = contenuComplet();
    CacheSeriesHoraires::Mailles mailles{{"9;-8", mailleDe(contenu)}};
    LecteurCompte l;
    l.bon = gzipLivre(contenu);
    l.mauvais = gzipLivre(std::vector<std::uint8_t>(contenu.begin(), contenu.end() - 4));
    CacheSeriesHoraires cache(mailles, l.lecteur());

    // Maille inconnue : refus immédiat, sans lecture.
    EXPECT_EQ(messageDe([&] { cache.chargerSerieHoraire("6;-8"); }), "maille 6;-8 absente de la base");
    EXPECT_EQ(l.lectures, 0);

    // Échec : retiré du cache, l'appel suivant relit.
    l.echouer = true;
    EXPECT_EQ(messageDe([&] { cache.chargerSerieHoraire("9;-8"); }),
              "horaire horaire/9_-8.bin : 219143 heures au lieu de 219144");
    l.absent = true;
    EXPECT_EQ(messageDe([&] { cache.chargerSerieHoraire("9;-8"); }), "horaire horaire/9_-8.bin : 404");
    // One read per failed call: neither the bad length nor the missing file was remembered.
    EXPECT_EQ(l.lectures, 2);
    l.absent = false;
    l.echouer = false;

    // Appels simultanés pendant que la lecture est retenue : une seule lecture
    // et la même série pour tous.
    l.retenir = true;
    std::vector<SerieHorairePartagee> obtenues(8);
    std::vector<std::thread> fils;
    // The vector already has its final size and each thread writes its own slot, so no lock is
    // needed; i is captured by value because the loop changes it.
    for (std::size_t i = 0; i < obtenues.size(); ++i)
        fils.emplace_back([&, i] { obtenues[i] = cache.chargerSerieHoraire("9;-8"); });
    // Gives the threads time to pile up on the blocked read. The assertions don't depend on it: a
    // late thread would find the loaded series.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    l.retenir = false;
    for (auto& f : fils) f.join();
    // Two failed reads plus one shared by the eight threads.
    EXPECT_EQ(l.lectures, 3);
    for (const auto& s : obtenues) EXPECT_EQ(s, obtenues[0]);
    EXPECT_EQ(cache.chargerSerieHoraire("9;-8"), obtenues[0]);
    EXPECT_EQ(l.lectures, 3);
}

}  // namespace
}  // namespace merivo
