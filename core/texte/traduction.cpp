#include "texte/traduction.h"

#include <cmath>
#include <stdexcept>

#include "commun/erreurs.h"
#include "donnees/embarquees.h"
#include "texte/nombre_js.h"

namespace merivo {

namespace {

CatalogueTextes chargerCatalogue() {
    CatalogueTextes c;
    for (auto espace : espacesCatalogue) {
        const std::string chemin = "/textes/fr/" + std::string(espace) + ".json";
        auto octets = donneeEmbarquee(chemin);
        if (!octets) throw ErreurDonnees("DONNEES_ENDOMMAGEES", "Catalogue de textes incomplet : " + chemin + " manque.");
        auto arbre = nlohmann::json::parse(octets->begin(), octets->end());
        if (!arbre.is_object())
            throw ErreurDonnees("DONNEES_ENDOMMAGEES", "Catalogue de textes illisible : " + chemin + " n'est pas un objet.");
        c.emplace(std::string(espace), std::move(arbre));
    }
    return c;
}

// Feuille texte au bout du chemin pointé, ou nullptr (null, objet ou absence
// comptent tous comme un texte manquant).
const std::string* chercher(const CatalogueTextes& catalogue, std::string_view espace, std::string_view cle) {
    auto it = catalogue.find(espace);
    if (it == catalogue.end()) return nullptr;
    const nlohmann::json* noeud = &it->second;
    std::size_t debut = 0;
    while (true) {
        const auto point = cle.find('.', debut);
        const std::string nom(cle.substr(debut, point == std::string_view::npos ? std::string_view::npos : point - debut));
        if (!noeud->is_object()) return nullptr;
        auto f = noeud->find(nom);
        if (f == noeud->end()) return nullptr;
        noeud = &*f;
        if (point == std::string_view::npos) break;
        debut = point + 1;
    }
    return noeud->is_string() ? noeud->get_ptr<const std::string*>() : nullptr;
}

std::string texteValeur(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_float()) return texteNombreJs(v.get<double>());
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_null()) return "null";
    return v.dump();
}

}  // namespace

const CatalogueTextes& catalogueFr() {
    static const CatalogueTextes c = chargerCatalogue();
    return c;
}

bool formeUn(double count) {
    if (!std::isfinite(count)) return false;
    const double i = std::trunc(std::fabs(count));
    return i == 0 || i == 1;
}

std::string interpoler(std::string_view texte, const nlohmann::json& valeurs) {
    std::string r;
    r.reserve(texte.size());
    std::size_t i = 0;
    while (i < texte.size()) {
        const auto ouvre = texte.find("{{", i);
        if (ouvre == std::string_view::npos) break;
        const auto ferme = texte.find("}}", ouvre + 2);
        if (ferme == std::string_view::npos) break;
        const std::string nom(texte.substr(ouvre + 2, ferme - ouvre - 2));
        r.append(texte.substr(i, ouvre - i));
        auto v = valeurs.is_object() ? valeurs.find(nom) : valeurs.end();
        if (v != valeurs.end())
            r += texteValeur(*v);
        else
            r.append(texte.substr(ouvre, ferme + 2 - ouvre));  // une faute visible plutôt qu'un vide
        i = ferme + 2;
    }
    r.append(texte.substr(i));
    return r;
}

Traducteur::Traducteur(const CatalogueTextes& catalogue, std::string espace)
    : catalogue_(&catalogue), espace_(std::move(espace)) {}

std::string Traducteur::operator()(std::string_view cle, const nlohmann::json& options) const {
    std::string espace = espace_;
    if (auto ns = options.find("ns"); ns != options.end() && ns->is_string()) espace = ns->get<std::string>();
    const std::string* texte = nullptr;
    if (auto c = options.find("count"); c != options.end() && c->is_number()) {
        const std::string suffixe = formeUn(c->get<double>()) ? "_one" : "_other";
        texte = chercher(*catalogue_, espace, std::string(cle) + suffixe);
    }
    // Une clé sans paire de pluriel se lit aussi avec un count.
    if (!texte) texte = chercher(*catalogue_, espace, cle);
    if (!texte) {
        if (auto d = options.find("defaultValue"); d != options.end() && d->is_string())
            return interpoler(d->get<std::string>(), options);
        return std::string(cle);
    }
    return interpoler(*texte, options);
}

}  // namespace merivo
