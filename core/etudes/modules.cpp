#include "etudes/modules.h"

namespace merivo {

namespace {

struct FicheModule {
    std::string_view id, cleLibelle;
};

// Indexé par ModuleEtude, dans l'ordre du registre.
constexpr FicheModule fiches[] = {
    {"minireseau", "modules.minireseau"},
    {"pv-autonome", "modules.pv_particulier"},
    {"pv-champ", "modules.pv_bureau_etudes"},
};

}  // namespace

std::string_view idModule(ModuleEtude module) { return fiches[indexModule(module)].id; }
std::string_view cleLibelleModule(ModuleEtude module) { return fiches[indexModule(module)].cleLibelle; }

std::optional<ModuleEtude> moduleDepuisId(std::string_view id) {
    for (auto m : modulesEtude)
        if (idModule(m) == id) return m;
    return std::nullopt;
}

}  // namespace merivo
