/*
 * Writes JSON in one canonical text and hashes it with SHA-256. The recursive valeur sends every
 * piece through brut, which buffers it before passing it to the output function. jsonCanonique
 * collects that text in a string, while empreinteCanonique feeds it to the hash chunk by chunk. In
 * both, the writer must be destroyed before the result is used, because its destructor sends the
 * last buffered piece.
 */
#include "etudes/canonique.h"

#include <sodium.h>

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "texte/nombre_js.h"

namespace merivo {

void EcrivainCanonique::nombre(double x) {
    if (!std::isfinite(x)) {
        brut("null");
        return;
    }
    // Les entiers exacts (mois, heures, éclairements ronds) s'écrivent sans
    // passer par la recherche de la plus courte forme.
    if (x == std::floor(x) && std::abs(x) < 1e15) {
        // Below 1e15 the cast is exact, and -0.0 comes out as 0.
        entier(static_cast<std::int64_t>(x));
        return;
    }
    brut(texteNombreJs(x));
}

void EcrivainCanonique::entier(std::int64_t n) {
    // The longest int64 takes 20 characters with its sign, so to_chars cannot run out of room.
    std::array<char, 24> t{};
    const auto r = std::to_chars(t.data(), t.data() + t.size(), n);
    brut(std::string_view(t.data(), static_cast<std::size_t>(r.ptr - t.data())));
}

void EcrivainCanonique::texte(std::string_view t) { brut(nlohmann::json(std::string(t)).dump()); }

void EcrivainCanonique::valeur(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::object: {
            brut("{");
            bool premier = true;
            for (auto it = v.begin(); it != v.end(); ++it) {  // `json` trie déjà ses membres
                if (it.value().is_discarded()) continue;
                if (!premier) brut(",");
                premier = false;
                texte(it.key());
                brut(":");
                valeur(it.value());
            }
            brut("}");
            break;
        }
        case nlohmann::json::value_t::array: {
            brut("[");
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i) brut(",");
                valeur(v[i]);
            }
            brut("]");
            break;
        }
        case nlohmann::json::value_t::number_float:
        case nlohmann::json::value_t::number_integer:
        // Integers go through double too, so 3 and 3.0 write the same text and share one
        // fingerprint.
        case nlohmann::json::value_t::number_unsigned: nombre(v.get<double>()); break;
        // Strings, booleans and null end here; invalid UTF-8 in a string is replaced instead of
        // throwing.
        default: brut(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)); break;
    }
}

std::string jsonCanonique(const nlohmann::json& valeur) {
    std::string s;
    {
        EcrivainCanonique e([&s](std::string_view t) { s += t; });
        e.valeur(valeur);
    }
    return s;
}

std::string empreinteCanonique(const std::function<void(EcrivainCanonique&)>& ecrire) {
    // A return of 1 means already initialised, so only a negative value is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium indisponible");
    crypto_hash_sha256_state etat;
    crypto_hash_sha256_init(&etat);
    {
        EcrivainCanonique e([&etat](std::string_view t) {
            crypto_hash_sha256_update(&etat, reinterpret_cast<const unsigned char*>(t.data()), t.size());
        });
        ecrire(e);
    }
    std::array<unsigned char, crypto_hash_sha256_BYTES> c{};
    crypto_hash_sha256_final(&etat, c.data());
    static constexpr char chiffres[] = "0123456789abcdef";
    std::string hex;
    for (auto o : c) {
        // High half first: the byte 0xa7 gives "a7".
        hex += chiffres[o >> 4];
        hex += chiffres[o & 0x0f];
    }
    return hex;
}

}  // namespace merivo
