#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripts_retenus.h"

namespace {

using Retenue = merivo::ScriptsRetenus<std::string>;

// Une suite d'événements du serveur d'actifs et de la fenêtre, et ce qui doit
// partir à chaque pas : « r:x » demande l'actif x (script si son nom finit
// par .js) et attend qu'il soit gardé (G) ou servi tout de suite (S) ;
// « page » sert la page ; « image » et « secours » relâchent ; « attente? »
// dit si une image doit encore relâcher quelque chose.
struct Pas {
    std::string evenement;
    std::string attendu;
};

std::string jouer(Retenue& r, const std::string& evenement) {
    if (evenement == "page") return r.pageServie() ? "secours armé" : "";
    if (evenement == "attente?") return r.enAttente() ? "oui" : "non";
    if (evenement == "image" || evenement == "secours") {
        std::string parti;
        for (const auto& s : r.relacher()) parti += (parti.empty() ? "" : ",") + s;
        return parti;
    }
    const auto nom = evenement.substr(2);
    return r.retenir(nom, nom.ends_with(".js")) ? "G" : "S";
}

TEST(ScriptsRetenus, PremiereImage) {
    struct Cas {
        const char* nom;
        std::vector<Pas> pas;
    };
    const Cas cas[] = {
        {"scripts gardés jusqu'à l'image, puis servis dans l'ordre",
         {{"attente?", "non"}, {"page", "secours armé"}, {"attente?", "oui"}, {"r:a.js", "G"}, {"r:b.js", "G"}, {"image", "a.js,b.js"}, {"attente?", "non"}, {"r:c.js", "S"}}},
        {"seuls les scripts attendent",
         {{"page", "secours armé"}, {"r:a.css", "S"}, {"r:m.jpg", "S"}, {"r:a.js", "G"}, {"secours", "a.js"}}},
        {"une image avant la page (fenêtre vide) ne relâche rien",
         {{"image", ""}, {"page", "secours armé"}, {"r:a.js", "G"}, {"image", "a.js"}}},
        {"rien n'est gardé avant la page", {{"r:a.js", "S"}, {"page", "secours armé"}, {"r:b.js", "G"}, {"image", "b.js"}}},
        {"le secours relâche une seule fois, l'image suivante ne sert rien de plus",
         {{"page", "secours armé"}, {"r:a.js", "G"}, {"secours", "a.js"}, {"image", ""}, {"r:b.js", "S"}}},
        {"une page rechargée ne garde plus rien et ne réarme pas le secours",
         {{"page", "secours armé"}, {"image", ""}, {"page", ""}, {"r:a.js", "S"}, {"secours", ""}}},
    };
    for (const auto& c : cas) {
        Retenue r;
        for (std::size_t i = 0; i < c.pas.size(); ++i)
            EXPECT_EQ(jouer(r, c.pas[i].evenement), c.pas[i].attendu) << c.nom << ", pas " << i + 1 << " (" << c.pas[i].evenement << ")";
    }
}

}  // namespace
