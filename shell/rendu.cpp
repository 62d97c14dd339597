#include "rendu.h"

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace merivo {

namespace {

// Le premier nœud de rendu (renderD128…) : c'est lui qu'ouvre le GL matériel ;
// un nœud « card » seul ne sert qu'à l'affichage.
std::string noeudRendu(const std::filesystem::path& dossierDri) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dossierDri, ec), fin; !ec && it != fin; it.increment(ec)) {
        const auto nom = it->path().filename().string();
        if (std::string_view(nom).starts_with("renderD")) return it->path().string();
    }
    return {};
}

bool vrai(const char* v) { return v && *v && std::string_view(v) != "0"; }

}  // namespace

ChoixRendu choisirRendu(const std::function<const char*(const char*)>& environnement,
                        const std::filesystem::path& dossierDri) {
    const bool glLogiciel = vrai(environnement("LIBGL_ALWAYS_SOFTWARE"));
    const auto noeud = noeudRendu(dossierDri);
    if (const char* v = environnement(variableRenduProcesseur)) {
        // Le choix de l'utilisateur passe avant le nôtre, dans les deux sens ;
        // la composition n'est coupée que s'il dessine par le processeur et
        // qu'elle passerait de toute façon par un GL logiciel.
        return {vrai(v), true, std::string("réglé par l'environnement (") + variableRenduProcesseur + "=" + v + ")",
                vrai(v) && (glLogiciel || noeud.empty())};
    }
    if (glLogiciel) return {true, false, "GL logiciel demandé par l'environnement (LIBGL_ALWAYS_SOFTWARE)", true};
    if (noeud.empty())
        return {true, false, "aucun processeur graphique (pas de nœud de rendu dans " + dossierDri.string() + ")", true};
    return {false, false, "processeur graphique trouvé (" + noeud + ")", false};
}

void appliquerChoixRendu(const ChoixRendu& choix) {
    if (choix.processeur && !choix.impose) ::setenv(variableRenduProcesseur, "1", 1);
}

std::string messageRendu(const ChoixRendu& choix) {
    return std::string(choix.processeur ? "Affichage rendu par le processeur" : "Affichage rendu par le processeur graphique") +
           " : " + choix.raison + (choix.sansComposition ? ", sans composition des calques" : "") + ".";
}

ChoixScripts choisirScripts(const std::function<const char*(const char*)>& environnement) {
    // Le réglage de l'utilisateur passe avant le nôtre (mesure, diagnostic).
    // Lu comme le moteur le lit : « 0 », « false », « no » coupent ; une
    // valeur qu'il ne comprend pas laisse sa valeur par défaut, active.
    if (const char* v = environnement(variableCompilationScripts)) {
        std::string s(v);
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return {!(s == "0" || s == "false" || s == "no"), true, v};
    }
    return {false, false, {}};
}

void appliquerChoixScripts(const ChoixScripts& choix) {
    if (!choix.impose && !choix.compilation) ::setenv(variableCompilationScripts, "0", 1);
}

std::string messageScripts(const ChoixScripts& choix) {
    return std::string("Scripts de la vue ") + (choix.compilation ? "compilés à la volée" : "interprétés") +
           (choix.impose ? std::string(" : réglé par l'environnement (") + variableCompilationScripts + "=" + choix.valeur + ")"
                                 : "") +
           ".";
}

void appliquerReglagesAllocation(const std::function<const char*(const char*)>& environnement) {
    if (const char* v = environnement(variableReglagesAllocation); v && *v) return;
    ::setenv(variableReglagesAllocation, reglagesAllocationVue, 1);
}

}  // namespace merivo
