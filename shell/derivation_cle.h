#pragma once
// Dérivation de la clé du coffre à partir du mot de passe de l'utilisateur.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace merivo {

using CleCoffre = std::array<std::uint8_t, 32>;

struct ErreurDerivation {
    std::string message;
};

// Argon2id (RFC 9106), version 0x13, 15000 Kio, 2 passes, 1 voie, sel fixe de
// l'application, sortie brute de 32 octets. Le mot de passe est haché tel
// quel (octets UTF-8, sans normalisation ni rognage). Une erreur du hachage
// (mémoire insuffisante…) est rendue à l'appelant : jamais de clé partielle.
// Nom imposé par le contrat du coffre, d'où l'anglais.
std::variant<CleCoffre, ErreurDerivation> derive_vault_key(std::string_view motDePasse);

}  // namespace merivo
