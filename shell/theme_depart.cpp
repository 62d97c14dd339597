#include "theme_depart.h"

#include <cctype>

#include "figures/jetons_figures.h"

namespace merivo {

namespace {

bool finitPar(std::string_view texte, std::string_view fin) { return texte.ends_with(fin); }

}  // namespace

bool systemeSombre(bool prefereSombre, const char* themeEnvironnement, const char* nomTheme) {
    if (prefereSombre) return true;
    // La variable de l'environnement l'emporte sur le réglage de GTK, comme
    // pour GTK lui-même.
    if (themeEnvironnement) {
        const std::string_view t = themeEnvironnement;
        return finitPar(t, "-dark") || finitPar(t, "-Dark") || finitPar(t, ":dark");
    }
    const std::string_view n = nomTheme ? nomTheme : "";
    return finitPar(n, "-dark") || finitPar(n, "-Dark");
}

ThemeDepart themeDepart(const std::optional<nlohmann::json>& preference, bool systemeEstSombre) {
    const std::string_view sombre = "dark", clair = "light";
    if (preference && preference->is_string()) {
        const auto& p = preference->get_ref<const std::string&>();
        if (p == "dark") return {sombre, sombre};
        if (p == "system") return {"system", systemeEstSombre ? sombre : clair};
    }
    return {clair, clair};
}

std::string fondTheme(std::string_view classe) {
    const std::string_view bloc = classe == "dark" ? ".dark {" : ":root {";
    const auto debut = feuilleDeStyle.find(bloc);
    if (debut == std::string_view::npos) return {};
    const auto corps = feuilleDeStyle.substr(debut, feuilleDeStyle.find('}', debut) - debut);
    constexpr std::string_view nom = "--background:";
    const auto p = corps.find(nom);
    if (p == std::string_view::npos) return {};
    auto valeur = corps.substr(p + nom.size(), corps.find(';', p) - p - nom.size());
    while (!valeur.empty() && valeur.front() == ' ') valeur.remove_prefix(1);
    return std::string(valeur);
}

std::string pageAvecTheme(std::string page, const ThemeDepart& theme) {
    // La première balise <html> (insensible à la casse), suivie d'une fin de
    // nom : « <htmlx » n'en est pas une.
    for (std::size_t i = page.find('<'); i != std::string::npos; i = page.find('<', i + 1)) {
        if (page.size() - i < 6) break;
        bool html = true;
        for (std::size_t k = 0; k < 4 && html; ++k)
            html = std::tolower(static_cast<unsigned char>(page[i + 1 + k])) == "html"[k];
        const char suite = page[i + 5];
        if (!html || !(suite == '>' || suite == '/' || std::isspace(static_cast<unsigned char>(suite)))) continue;
        // Posés en tête des attributs : s'il y en avait déjà, le premier l'emporte.
        page.insert(i + 5, std::string(" class=\"") + std::string(theme.classe) + "\" data-theme=\"" +
                               std::string(theme.preference) + "\"");
        return page;
    }
    return page;
}

}  // namespace merivo
