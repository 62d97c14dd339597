/*
 * Converts image bytes to and from the text of data: URIs, where a null result means malformed
 * text while empty data gives an empty vector.
 */
#include "images/donnees.h"

#include <sodium.h>

#include <cctype>
#include <charconv>

namespace merivo::images {

std::string versBase64(std::span<const std::uint8_t> octets) {
    std::string r(sodium_base64_ENCODED_LEN(octets.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(r.data(), r.size(), octets.data(), octets.size(), sodium_base64_VARIANT_ORIGINAL);
    r.pop_back();  // le zéro final que libsodium écrit
    return r;
}

std::optional<std::vector<std::uint8_t>> depuisBase64(std::string_view texte, const char* ignores) {
    // An upper bound on the decoded size: 7 characters give room for 6 bytes, though they encode
    // at most 5.
    std::vector<std::uint8_t> octets(texte.size() / 4 * 3 + 3);
    std::size_t lus = 0;
    const char* fin = nullptr;
    // Given an end pointer, libsodium stops at the first invalid character without failing, so
    // comparing fin with the end of the text rejects trailing garbage.
    if (sodium_base642bin(octets.data(), octets.size(), texte.data(), texte.size(), ignores, &lus, &fin,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        fin != texte.data() + texte.size())
        return std::nullopt;
    octets.resize(lus);
    return octets;
}

std::string enMinuscules(std::string_view t) {
    std::string r(t);
    // tolower is undefined for negative char values, hence the unsigned cast.
    for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::optional<std::vector<std::uint8_t>> decoderDonnees(std::string_view entete, std::string_view donnees) {
    // The search is case-sensitive, so the header must already be lowercase.
    if (entete.find(";base64") != std::string_view::npos) return depuisBase64(donnees, " \t\n\r");
    std::vector<std::uint8_t> octets;
    for (std::size_t i = 0; i < donnees.size(); ++i) {
        if (donnees[i] != '%') {
            octets.push_back(static_cast<std::uint8_t>(donnees[i]));
            continue;
        }
        std::uint8_t o = 0;
        // Both hex digits must be present and consumed: "%4" at the end and "%4G" give null, "%41"
        // gives byte 0x41.
        if (i + 2 >= donnees.size() ||
            std::from_chars(donnees.data() + i + 1, donnees.data() + i + 3, o, 16).ptr != donnees.data() + i + 3)
            return std::nullopt;
        octets.push_back(o);
        i += 2;
    }
    return octets;
}

}  // namespace merivo::images
