/*
 * Turns the packed hourly bytes of one grid cell into a `SerieHoraire` and shares the result
 * between threads. A request finds its cell under the lock, and the first caller reads and decodes
 * the file outside it while the others wait on a shared future. Decoding inflates the gzip member,
 * checks length, then digest, then start month, and only afterwards fills the three parallel
 * vectors. Any failure travels as an exception to the loader and to those waiting.
 */
#include "ressource/horaire.h"

#include <sodium.h>
#include <zlib.h>

#include <array>
#include <charconv>
#include <cstring>

#include "commun/erreurs.h"
#include "donnees/embarquees.h"
#include "texte/nombre_js.h"

namespace merivo {

namespace {

// En-tête des fichiers livrés : deflate, sans drapeau, date 0, XFL 2, OS 255.
constexpr std::array<std::uint8_t, 10> enteteGzip{0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF};

// Assembles the value byte by byte, so neither host byte order nor alignment matters; bytes 10 27
// 00 00 give 10000. The caller guarantees four readable bytes.
std::uint32_t lireU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Jours depuis le 1970-01-01 (calendrier grégorien proleptique).
std::int64_t joursDepuisCivil(std::int64_t a, unsigned m, unsigned j) {
    // January and February count with the previous year, which puts the leap day at the very end
    // of the shifted year.
    a -= m <= 2;
    // Division truncates toward zero, so negative years are moved down first: -1 becomes -400 /
    // 400 = -1 rather than 0.
    const std::int64_t ere = (a >= 0 ? a : a - 399) / 400;
    const auto ade = static_cast<unsigned>(a - ere * 400);
    // March is month 0 and February month 11; for April, (153 * 1 + 2) / 5 gives the 31 days of
    // March.
    const unsigned jda = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + j - 1;
    const unsigned jde = ade * 365 + ade / 4 - ade / 100 + jda;
    // Check with 1970-01-01: the year becomes 1969, era 4, day 135080 of the era, and 584388 +
    // 135080 - 719468 = 0.
    return ere * 146097 + static_cast<std::int64_t>(jde) - 719468;
}

// Inverse of `joursDepuisCivil`, reduced to the month. Day 0 gives day 306 of the March-based
// year, mp = 10, hence month 1.
unsigned moisDepuisJours(std::int64_t z) {
    z += 719468;
    const std::int64_t ere = (z >= 0 ? z : z - 146096) / 146097;
    const auto jde = static_cast<unsigned>(z - ere * 146097);
    const unsigned ade = (jde - jde / 1460 + jde / 36524 - jde / 146096) / 365;
    const unsigned jda = jde - (365 * ade + ade / 4 - ade / 100);
    const unsigned mp = (5 * jda + 2) / 153;
    return mp < 10 ? mp + 3 : mp - 9;
}

// Un membre gzip illisible est une donnée endommagée : le message reste celui
// du décompresseur, préfixé de « gzip : ».
ErreurDonnees membreCorrompu(const std::string& raison) { return ErreurDonnees("DONNEES_ENDOMMAGEES", "gzip : " + raison); }

}  // namespace

// Input without the gzip signature is copied as is and ignores the ceiling, so the caller still
// has to check the size.
std::vector<std::uint8_t> decompresserSiGzip(std::span<const std::uint8_t> octets, std::size_t plafondOctets) {
    if (octets.size() < 2 || octets[0] != 0x1F || octets[1] != 0x8B)
        return std::vector<std::uint8_t>(octets.begin(), octets.end());
    const std::size_t vus = std::min(octets.size(), enteteGzip.size());
    // Only the bytes present are compared, so a short but correct start is reported as truncated
    // by the next test, not as a wrong header.
    if (!std::equal(enteteGzip.begin(), enteteGzip.begin() + static_cast<std::ptrdiff_t>(vus), octets.begin()))
        throw membreCorrompu("en-tête inattendu");
    if (octets.size() < enteteGzip.size() + 8) throw membreCorrompu("membre tronqué");

    z_stream flux{};
    // A negative window size selects raw deflate: the header has been skipped by hand, and the
    // trailer is checked by hand below.
    if (inflateInit2(&flux, -MAX_WBITS) != Z_OK) throw ErreurInterne("Le décompresseur gzip n'a pas pu démarrer.");
    std::vector<std::uint8_t> sortie;
    sortie.reserve(std::min<std::size_t>(plafondOctets, 1u << 20));
    const std::size_t corps = octets.size() - enteteGzip.size();
    flux.next_in = const_cast<Bytef*>(octets.data() + enteteGzip.size());
    flux.avail_in = static_cast<uInt>(corps);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // Tested before each growth, so the output can pass the ceiling by at most one block
        // before the loop gives up.
        if (sortie.size() > plafondOctets) break;
        const std::size_t deja = sortie.size();
        const std::size_t bloc = std::max<std::size_t>(sortie.capacity() - deja, 64 * 1024);
        sortie.resize(deja + bloc);
        flux.next_out = sortie.data() + deja;
        flux.avail_out = static_cast<uInt>(bloc);
        rc = inflate(&flux, Z_NO_FLUSH);
        // Cuts the buffer back to what was really produced, so `size()` is the true decompressed
        // length at every test.
        sortie.resize(deja + (bloc - flux.avail_out));
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK) {
            const std::string raison =
                rc == Z_BUF_ERROR ? "membre tronqué" : flux.msg ? flux.msg : "données corrompues";
            inflateEnd(&flux);
            throw membreCorrompu(raison);
        }
        // Input used up while output space remains means the final deflate block has not arrived.
        if (flux.avail_in == 0 && flux.avail_out != 0) {
            inflateEnd(&flux);
            throw membreCorrompu("membre tronqué");
        }
    }
    const std::size_t consommes = corps - flux.avail_in;
    inflateEnd(&flux);
    // Covers both the early exit of the loop and a stream that ended normally inside a block
    // crossing the ceiling.
    if (rc != Z_STREAM_END || sortie.size() > plafondOctets)
        throw membreCorrompu("contenu décompressé au-delà de " + std::to_string(plafondOctets) + " octets");
    // Fin du membre : CRC-32 puis longueur modulo 2^32, et rien après.
    const std::uint8_t* fin = octets.data() + enteteGzip.size() + consommes;
    const std::size_t reste = corps - consommes;
    if (reste < 8) throw membreCorrompu("membre tronqué");
    if (reste > 8) throw membreCorrompu("données après le membre");
    const auto crc = static_cast<std::uint32_t>(crc32(0L, sortie.data(), static_cast<uInt>(sortie.size())));
    if (lireU32(fin) != crc) throw membreCorrompu("somme de contrôle CRC-32 différente");
    if (lireU32(fin + 4) != static_cast<std::uint32_t>(sortie.size()))
        throw membreCorrompu("longueur déclarée différente");
    return sortie;
}

std::string empreinteSha256(std::span<const std::uint8_t> octets) {
    // A local static is initialised once even under concurrent first calls, and before any
    // hashing.
    static const int initialise = sodium_init();
    (void)initialise;
    std::array<unsigned char, crypto_hash_sha256_BYTES> condense{};
    crypto_hash_sha256(condense.data(), octets.data(), octets.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string r(condense.size() * 2, '0');
    for (std::size_t i = 0; i < condense.size(); ++i) {
        r[2 * i] = hex[condense[i] >> 4];
        r[2 * i + 1] = hex[condense[i] & 0xF];
    }
    return r;
}

// Every refusal carries the file name as prefix. For 24 hours, 96 bytes are expected and inflation
// is capped at 196.
SerieHoraire decoderSerieHoraire(std::span<const std::uint8_t> octets, const MailleHoraire& maille) {
    const std::string prefixe = "horaire " + maille.fichier + " : ";
    const auto attendu = static_cast<std::size_t>(maille.heures) * 4;
    // Au-delà du double de la longueur attendue, le contenu n'est pas gonflé
    // plus loin : il est de toute façon refusé.
    std::vector<std::uint8_t> contenu;
    try {
        contenu = decompresserSiGzip(octets, 2 * attendu + 4);
    } catch (const ErreurDonnees& e) {
        throw ErreurDonnees(e.code(), prefixe + e.what());
    }
    // The division is done in floating point so that a partial value shows: 10 bytes are reported
    // as 2.5 hours. This check also keeps the reads of the final loop within bounds.
    if (contenu.size() != attendu)
        throw ErreurDonnees("DONNEES_ENDOMMAGEES", prefixe + texteNombreJs(static_cast<double>(contenu.size()) / 4) +
                                                       " heures au lieu de " + std::to_string(maille.heures));
    if (empreinteSha256(contenu) != maille.empreinte)
        throw ErreurDonnees("DONNEES_ENDOMMAGEES", prefixe + "empreinte différente de celle de la base");

    // Origine : le premier jour du mois `debut` à 00:00 UTC.
    int annee = 0;
    unsigned moisDebut = 0;
    const auto& d = maille.debut;
    // The length test comes first because it protects the indexing; each number must then use up
    // its whole slice, so "2005-1x" is refused.
    const bool formeOk = d.size() == 7 && d[4] == '-' &&
                         std::from_chars(d.data(), d.data() + 4, annee).ptr == d.data() + 4 &&
                         std::from_chars(d.data() + 5, d.data() + 7, moisDebut).ptr == d.data() + 7 &&
                         moisDebut >= 1 && moisDebut <= 12;
    if (!formeOk) throw ErreurDonnees("DONNEES_ENDOMMAGEES", prefixe + "début de série invalide : " + d);

    SerieHoraire s;
    const auto n = static_cast<std::size_t>(maille.heures);
    s.mois.resize(n);
    s.heures.resize(n);
    s.ghi.resize(n);
    std::int64_t jour = joursDepuisCivil(annee, moisDebut, 1);
    auto moisDuJour = static_cast<std::int32_t>(moisDepuisJours(jour));
    int heure = 0;
    for (std::size_t k = 0; k < n; ++k) {
        s.mois[k] = moisDuJour;
        s.heures[k] = heure;
        // Stored values are hundredths: 12345 becomes 123.45.
        s.ghi[k] = static_cast<double>(lireU32(contenu.data() + 4 * k)) / 100;
        // The month can only change at midnight, so it is recomputed once per day. For a series
        // starting in January, index 744 (31 × 24) is hour 0 of February.
        if (++heure == 24) {
            heure = 0;
            moisDuJour = static_cast<std::int32_t>(moisDepuisJours(++jour));
        }
    }
    return s;
}

// The map is kept by reference and must outlive the cache.
CacheSeriesHoraires::CacheSeriesHoraires(const Mailles& mailles, Lecteur lecteur)
    : mailles_(mailles), lecteur_(std::move(lecteur)) {}

// Runs without the lock, so the reader may be called by several threads at once for different
// cells.
SerieHorairePartagee CacheSeriesHoraires::charger(const MailleHoraire& maille) const {
    const auto octets = lecteur_("/" + maille.fichier);
    // Un fichier incorporé absent répond comme une requête d'actif introuvable.
    if (!octets) throw ErreurDonnees("FICHIER_ILLISIBLE", "horaire " + maille.fichier + " : 404");
    return std::make_shared<const SerieHoraire>(decoderSerieHoraire(*octets, maille));
}

SerieHorairePartagee CacheSeriesHoraires::chargerSerieHoraire(const std::string& cle) {
    std::shared_future<SerieHorairePartagee> attente;
    std::promise<SerieHorairePartagee> promesse;
    const MailleHoraire* maille = nullptr;
    {
        std::lock_guard verrou(verrou_);
        auto it = mailles_.find(cle);
        // Thrown before any entry is created, so an unknown key leaves no trace in the cache.
        if (it == mailles_.end()) throw ErreurSimple("MAILLE_INCONNUE", "maille " + cle + " absente de la base");
        if (auto e = entrees_.find(cle); e != entrees_.end()) {
            attente = e->second;
        } else {
            // A non-null pointer marks this thread as the loader. It stays usable after unlocking
            // because map nodes do not move.
            maille = &it->second;
            attente = promesse.get_future().share();
            // The future is published before the lock is released; otherwise a second caller could
            // start the same load.
            entrees_.emplace(cle, attente);
        }
    }
    if (maille) {
        // Ce fil fait le chargement ; les autres attendent le même résultat.
        try {
            promesse.set_value(charger(*maille));
        } catch (...) {
            {
                std::lock_guard verrou(verrou_);
                // Removed before the exception is published, so a waiter that wakes up and retries
                // finds no failed entry. Those already waiting receive this same exception.
                entrees_.erase(cle);
            }
            promesse.set_exception(std::current_exception());
        }
    }
    return attente.get();
}

CacheSeriesHoraires::Lecteur lecteurHoraireEmbarque() {
    return [](std::string_view chemin) { return donneeEmbarquee(chemin); };
}

}  // namespace merivo
