#pragma once
// Les trois modules d'étude, leur route, leur libellé et l'ordre où le cadre
// les présente (garde de fermeture, menu, liste des études).
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace merivo {

enum class ModuleEtude { minireseau, pvAutonome, pvChamp };

inline constexpr std::size_t indexModule(ModuleEtude module) { return static_cast<std::size_t>(module); }

// Ordre du registre.
inline constexpr std::array<ModuleEtude, 3> modulesEtude = {ModuleEtude::minireseau, ModuleEtude::pvAutonome,
                                                            ModuleEtude::pvChamp};

// Identifiant écrit dans les fichiers et les commandes : "minireseau",
// "pv-autonome", "pv-champ".
std::string_view idModule(ModuleEtude module);
std::optional<ModuleEtude> moduleDepuisId(std::string_view id);

// Route de chaque module, indexée par indexModule, dans l'ordre du registre.
inline constexpr std::array<std::string_view, 3> routesModules = {"/parcours", "/pv-particulier",
                                                                  "/pv-bureau-etudes"};

// Clé du libellé dans l'espace "common" ("modules.minireseau", …).
std::string_view cleLibelleModule(ModuleEtude module);

}  // namespace merivo
