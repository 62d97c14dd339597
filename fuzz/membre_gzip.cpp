// Membre gzip d'un fichier horaire : la décompression reste dans son plafond,
// et un membre accepté est exactement ce que ses huit octets de fin décrivent.
#include <zlib.h>

#include "commun/erreurs.h"
#include "outils_fuzz.h"
#include "ressource/horaire.h"

namespace {
// Assez pour que le fuzzing atteigne le plafond sans y passer son temps.
constexpr std::size_t plafond = 1u << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    const std::span<const std::uint8_t> octets(donnees, taille);
    std::vector<std::uint8_t> sortie;
    try {
        sortie = merivo::decompresserSiGzip(octets, plafond);
    } catch (const merivo::ErreurDomaine&) {
        return 0;
    }
    const bool gzip = taille >= 2 && donnees[0] == 0x1F && donnees[1] == 0x8B;
    if (!gzip) {
        if (!std::equal(sortie.begin(), sortie.end(), octets.begin(), octets.end()))
            fuzz::echec("des octets hors gzip ont été modifiés");
        return 0;
    }
    if (sortie.size() > plafond) fuzz::echec("sortie au-delà du plafond");
    if (taille < 8) fuzz::echec("membre accepté sans fin");
    const std::uint8_t* fin = donnees + taille - 8;
    const auto lu = [](const std::uint8_t* p) {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    };
    if (lu(fin) != static_cast<std::uint32_t>(crc32(0L, sortie.data(), static_cast<uInt>(sortie.size()))) ||
        lu(fin + 4) != static_cast<std::uint32_t>(sortie.size()))
        fuzz::echec("membre accepté dont la fin ne décrit pas le contenu");
    return 0;
}
