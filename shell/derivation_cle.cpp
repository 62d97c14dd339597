#include "derivation_cle.h"

#include <argon2.h>
#include <string.h>

namespace merivo {

namespace {
// Le sel fait partie du format du coffre : un coffre écrit avec un autre sel
// ne s'ouvre pas. C'est une constante du programme, pas un secret.
constexpr std::string_view selApplication = "pemrox_tiluva_ndx_v3";
constexpr std::uint32_t memoireKio = 15000;
constexpr std::uint32_t passes = 2;
constexpr std::uint32_t voies = 1;
}  // namespace

std::variant<CleCoffre, ErreurDerivation> derive_vault_key(std::string_view motDePasse) {
    CleCoffre cle{};
    argon2_context ctx{};
    ctx.out = cle.data();
    ctx.outlen = static_cast<std::uint32_t>(cle.size());
    ctx.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(motDePasse.data()));
    ctx.pwdlen = static_cast<std::uint32_t>(motDePasse.size());
    ctx.salt = reinterpret_cast<std::uint8_t*>(const_cast<char*>(selApplication.data()));
    ctx.saltlen = static_cast<std::uint32_t>(selApplication.size());
    ctx.t_cost = passes;
    ctx.m_cost = memoireKio;
    ctx.lanes = voies;
    ctx.threads = voies;
    ctx.version = ARGON2_VERSION_13;
    ctx.flags = ARGON2_DEFAULT_FLAGS;
    const int r = argon2id_ctx(&ctx);
    std::variant<CleCoffre, ErreurDerivation> resultat =
        r == ARGON2_OK ? std::variant<CleCoffre, ErreurDerivation>(cle)
                       : ErreurDerivation{std::string("échec de la dérivation argon2 : ") + argon2_error_message(r)};
    // La copie locale de la clé ne survit pas à l'appel.
    explicit_bzero(cle.data(), cle.size());
    return resultat;
}

}  // namespace merivo
