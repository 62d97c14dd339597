/*
 * Draws random version 4 UUIDs from libsodium and checks the textual form of existing ones.
 */
#include "commun/uuid.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace merivo {

std::string nouvelUuid() {
    // sodium_init returns 1 when already initialised, so calling it each time is fine and only a
    // negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium indisponible");
    std::array<std::uint8_t, 16> o{};
    randombytes_buf(o.data(), o.size());
    // The high digit of byte 6 becomes 4 and the top two bits of byte 8 become 10: 0xff turns into
    // 0x4f and 0xbf.
    o[6] = static_cast<std::uint8_t>((o[6] & 0x0f) | 0x40);
    o[8] = static_cast<std::uint8_t>((o[8] & 0x3f) | 0x80);
    static constexpr char chiffres[] = "0123456789abcdef";
    std::string t;
    t.reserve(36);
    for (std::size_t i = 0; i < o.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) t += '-';
        t += chiffres[o[i] >> 4];
        t += chiffres[o[i] & 0x0f];
    }
    return t;
}

namespace {

bool chiffreHexa(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool estUuid(const std::string& t) {
    if (t.size() != 36) return false;
    bool zeros = true, effes = true;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (t[i] != '-') return false;
            continue;
        }
        if (!chiffreHexa(t[i])) return false;
        zeros = zeros && t[i] == '0';
        effes = effes && (t[i] == 'f' || t[i] == 'F');
    }
    // Must precede the version test, which would refuse both: their version digit is 0 or f.
    if (zeros || effes) return true;
    const char version = t[14], variante = t[19];
    return version >= '1' && version <= '8' &&
           (variante == '8' || variante == '9' || variante == 'a' || variante == 'b' || variante == 'A' ||
            variante == 'B');
}

}  // namespace merivo
