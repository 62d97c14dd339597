#pragma once
// Outils des tests de figures : lecture XML stricte (libxml2), extraction
// d'attributs, et un résultat de mini-réseau calculé une fois pour tous les
// tests (village avec groupe, grille réduite pour rester rapide).
#include <libxml/parser.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fixture_moteur.h"
#include "minireseau/calcul.h"
#include "minireseau/dimensionnement.h"

namespace merivo::essais {

// Vrai quand le texte est un document XML bien formé.
inline bool xmlBienForme(const std::string& texte) {
    xmlDocPtr doc = xmlReadMemory(texte.data(), static_cast<int>(texte.size()), "figure.svg", "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return false;
    xmlFreeDoc(doc);
    return true;
}

// Valeurs d'un attribut dans l'ordre du texte (éléments `balise` seulement).
inline std::vector<std::string> attributs(const std::string& svg, const std::string& balise, const std::string& nom) {
    std::vector<std::string> r;
    const std::regex motif("<" + balise + "\\b[^>]*?\\s" + nom + "=\"([^\"]*)\"");
    for (std::sregex_iterator it(svg.begin(), svg.end(), motif), fin; it != fin; ++it) r.push_back((*it)[1]);
    return r;
}

inline std::size_t compter(const std::string& texte, const std::string& motif) {
    std::size_t n = 0;
    for (auto p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1)) ++n;
    return n;
}

// Textes des éléments <text>, dans l'ordre.
inline std::vector<std::string> textes(const std::string& svg) {
    std::vector<std::string> r;
    const std::regex motif("<text[^>]*>([^<]*)</text>");
    for (std::sregex_iterator it(svg.begin(), svg.end(), motif), fin; it != fin; ++it) r.push_back((*it)[1]);
    return r;
}

// Un village sur 25 ans avec stockage et groupe, assez contraint pour avoir
// des coupures, une semaine critique et une pire année.
inline const ResultatRange& resultatVillage() {
    static const ResultatRange range = [] {
        EntreesMoteur e = entreesVillage(enregistrementVingtCinqAns(), 20);
        e.grille.champsKwc = axe(80, 20, 8);
        e.grille.stockagesKwh = axe(100, 100, 8);
        e.groupe = GroupeEntrees{40, 0.3, 0.9};
        e.cible.lpsp = 0.02;
        ResultatRange r;
        r.resultat = dimensionnerMinireseau(e);
        r.cible = e.cible;
        r.grille = e.grille;
        return r;
    }();
    return range;
}

}  // namespace merivo::essais
