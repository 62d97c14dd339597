/*
 * Checks a JSON value against a tree of immutable nodes and filters it in place. The static
 * factories of Schema each build one Noeud and wrap it through AccesSchema; liste, objet and selon
 * attach the nodes of the schemas they receive, so a tree grows from its leaves up. valider and
 * controler hand the root node to AccesSchema::controler, which walks node and value together,
 * lengthens the path as it descends and throws JsonNonConforme at the first mismatch. Nodes are
 * shared and const, so one schema can serve several parents.
 */
#include "commun/schema.h"

#include <cmath>

namespace merivo {

// The base class is initialised first and copies both strings, so the moves into the members come
// after their last use. An empty path reads "racine" in what() while chemin() stays empty: ("",
// "nombre attendu") gives "racine : nombre attendu".
JsonNonConforme::JsonNonConforme(std::string chemin, std::string attendu)
    : std::runtime_error((chemin.empty() ? std::string("racine") : chemin) + " : " + attendu),
      chemin_(std::move(chemin)),
      attendu_(std::move(attendu)) {}

// The root has no parent, hence no leading dot: ("", "plan") gives "plan" and ("args", "plan")
// gives "args.plan".
std::string cheminMembre(const std::string& parent, std::string_view nom) {
    return parent.empty() ? std::string(nom) : parent + "." + std::string(nom);
}

std::string cheminElement(const std::string& parent, std::size_t indice) {
    return parent + "[" + std::to_string(indice) + "]";
}

// One flat record serves all kinds: genre decides which of the fields below are read, and the
// others keep their defaults. nullable applies whatever the kind.
struct Schema::Noeud {
    Genre genre = Genre::ValeurLibre;
    bool nullable = false;
    bool strict = false;                    // Objet : membres inconnus refusés
    bool nonVide = false;                   // Texte
    std::int64_t minimum = 0, maximum = 0;  // Entier
    std::vector<std::string> valeurs;       // Enumeration
    std::vector<Champ> champs;              // Objet
    std::shared_ptr<const Noeud> element;   // Liste
    std::string membre;                     // Selon : le membre qui choisit
    std::vector<std::pair<std::string, std::shared_ptr<const Noeud>>> formes;  // Selon
};

// Friend of Schema, which lets the templates stay in this source file and still reach the private
// constructor and noeud_.
struct AccesSchema {
    using Noeud = Schema::Noeud;
    using Genre = Schema::Genre;

    static Schema de(Noeud n) { return Schema(std::make_shared<const Noeud>(std::move(n))); }
    static Noeud noeud(Genre g) {
        Noeud n;
        n.genre = g;
        return n;
    }

    template <class Liste>
    static std::string valeurParmi(const Liste& valeurs) {
        std::string liste;
        // The first value opens with a bare quote and the following ones with a comma: a and b
        // give "a", "b" with no trailing separator to remove.
        for (const auto& v : valeurs) liste += (liste.empty() ? "\"" : ", \"") + v + "\"";
        return "une valeur parmi " + liste + " attendue";
    }

    static std::string attendu(const Noeud& n) {
        switch (n.genre) {
            case Genre::Texte: return n.nonVide ? "texte non vide attendu" : "texte attendu";
            case Genre::Nombre: return "nombre attendu";
            case Genre::Entier:
                return "entier de " + std::to_string(n.minimum) + " à " + std::to_string(n.maximum) + " attendu";
            case Genre::Booleen: return "booléen attendu";
            case Genre::Enumeration: return valeurParmi(n.valeurs);
            case Genre::Selon:
            case Genre::Objet:
            case Genre::ObjetLibre: return "objet attendu";
            case Genre::Liste: return "liste attendue";
            case Genre::ValeurLibre: return "valeur attendue";
        }
        return "valeur inattendue";
    }

    template <class J>
    static bool entierDansBornes(const J& v, std::int64_t minimum, std::int64_t maximum) {
        // Unsigned values must be tested first, because is_number_integer is true for them too and
        // reading a large one as int64 would change its value.
        if (v.is_number_unsigned()) {
            const auto u = v.template get<std::uint64_t>();
            // A negative maximum is ruled out before its cast, which would turn -1 into 2^64-1.
            // Once u is known not to exceed maximum, the cast back to int64 loses nothing.
            return maximum >= 0 && u <= static_cast<std::uint64_t>(maximum) && static_cast<std::int64_t>(u) >= minimum;
        }
        if (v.is_number_integer()) {
            const auto x = v.template get<std::int64_t>();
            return x >= minimum && x <= maximum;
        }
        if (!v.is_number_float()) return false;
        const double x = v.template get<double>();
        // 8.0 passes as an integer, 8.5 is refused because floor gives 8, and infinities and NaN
        // stop at isfinite.
        return std::isfinite(x) && std::floor(x) == x && x >= static_cast<double>(minimum) &&
               x <= static_cast<double>(maximum);
    }

    // Contrôle et filtre sur place : une valeur de plusieurs mégaoctets (texte
    // d'une capsule) n'est jamais recopiée.
    template <class J>
    static void controler(const Noeud& n, J& v, const std::string& chemin) {
        // Null is settled before the kind is looked at. Without nullable it reaches the switch,
        // where ValeurLibre alone accepts it.
        if (v.is_null() && n.nullable) return;
        // A lambda, so that the message is composed only when a refusal is thrown and not for each
        // value that passes.
        auto refus = [&] { return JsonNonConforme(chemin, attendu(n)); };
        switch (n.genre) {
            case Genre::Texte:
                if (!v.is_string() || (n.nonVide && v.template get_ref<const std::string&>().empty())) throw refus();
                return;
            case Genre::Nombre:
                if (!v.is_number()) throw refus();
                return;
            case Genre::Entier:
                if (!entierDansBornes(v, n.minimum, n.maximum)) throw refus();
                return;
            case Genre::Booleen:
                if (!v.is_boolean()) throw refus();
                return;
            case Genre::Enumeration:
                if (v.is_string())
                    for (const auto& admis : n.valeurs)
                        if (v.template get_ref<const std::string&>() == admis) return;
                throw refus();
            case Genre::ObjetLibre:
                if (!v.is_object()) throw refus();
                return;
            case Genre::ValeurLibre: return;
            case Genre::Selon: {
                if (!v.is_object()) throw refus();
                const auto sous = cheminMembre(chemin, n.membre);
                const auto it = v.find(n.membre);
                // A missing or unlisted choice is reported on the choosing member, for instance
                // "args.type", not on the object that holds it.
                if (it == v.end()) throw JsonNonConforme(sous, "membre manquant");
                // The chosen form checks the whole object under the same path, so its fields are
                // filtered as if it had been the schema from the start. If two forms carry the
                // same value, the first one wins.
                if (it->is_string())
                    for (const auto& [valeur, forme] : n.formes)
                        if (it->template get_ref<const std::string&>() == valeur) return controler(*forme, v, chemin);
                std::vector<std::string> admises;
                for (const auto& f : n.formes) admises.push_back(f.first);
                throw JsonNonConforme(sous, valeurParmi(admises));
            }
            case Genre::Liste:
                if (!v.is_array()) throw refus();
                // v[i] is passed by reference, so whatever is filtered inside an element is
                // changed in the list itself. The first bad element ends the walk.
                for (std::size_t i = 0; i < v.size(); ++i) controler(*n.element, v[i], cheminElement(chemin, i));
                return;
            case Genre::Objet: {
                if (!v.is_object()) throw refus();
                // Unknown names are noted here and erased later, since erasing during the loop
                // would invalidate its iterator. A strict object throws at the first one instead.
                std::vector<std::string> inconnus;
                for (auto it = v.begin(); it != v.end(); ++it) {
                    bool connu = false;
                    for (const auto& c : n.champs) connu = connu || c.nom == it.key();
                    if (connu) continue;
                    if (n.strict) throw JsonNonConforme(cheminMembre(chemin, it.key()), "membre inconnu");
                    inconnus.push_back(it.key());
                }
                for (const auto& c : n.champs) {
                    const auto sous = cheminMembre(chemin, c.nom);
                    auto it = v.find(c.nom);
                    if (it == v.end()) {
                        if (c.absence == Schema::Champ::Absence::Interdite) throw JsonNonConforme(sous, "membre manquant");
                        // The null is inserted without going through the field's schema, so a
                        // reader may find null here even when c.schema would refuse an explicit
                        // one.
                        if (c.absence == Schema::Champ::Absence::VautNull) v[c.nom] = nullptr;
                        continue;
                    }
                    controler(*c.schema.noeud_, *it, sous);
                }
                // Reached only when all declared fields have passed. After a refusal this object
                // still has its unknown members, but nested objects checked earlier may already be
                // filtered.
                for (const auto& cle : inconnus) v.erase(cle);
                return;
            }
        }
        throw refus();
    }
};

Schema Schema::texte() { return AccesSchema::de(AccesSchema::noeud(Genre::Texte)); }

Schema Schema::texteNonVide() {
    Noeud n = AccesSchema::noeud(Genre::Texte);
    n.nonVide = true;
    return AccesSchema::de(std::move(n));
}

Schema Schema::nombre() { return AccesSchema::de(AccesSchema::noeud(Genre::Nombre)); }

Schema Schema::entier(std::int64_t minimum, std::int64_t maximum) {
    Noeud n = AccesSchema::noeud(Genre::Entier);
    n.minimum = minimum;
    n.maximum = maximum;
    return AccesSchema::de(std::move(n));
}

Schema Schema::booleen() { return AccesSchema::de(AccesSchema::noeud(Genre::Booleen)); }

Schema Schema::enumeration(std::initializer_list<const char*> valeurs) {
    Noeud n = AccesSchema::noeud(Genre::Enumeration);
    for (const char* v : valeurs) n.valeurs.emplace_back(v);
    return AccesSchema::de(std::move(n));
}

Schema Schema::objetLibre() { return AccesSchema::de(AccesSchema::noeud(Genre::ObjetLibre)); }

Schema Schema::valeurLibre() { return AccesSchema::de(AccesSchema::noeud(Genre::ValeurLibre)); }

Schema Schema::liste(Schema element) {
    Noeud n = AccesSchema::noeud(Genre::Liste);
    n.element = std::move(element.noeud_);
    return AccesSchema::de(std::move(n));
}

Schema Schema::objet(std::vector<Champ> champs) {
    Noeud n = AccesSchema::noeud(Genre::Objet);
    n.champs = std::move(champs);
    return AccesSchema::de(std::move(n));
}

Schema Schema::objetStrict(std::vector<Champ> champs) {
    Noeud n = AccesSchema::noeud(Genre::Objet);
    n.champs = std::move(champs);
    n.strict = true;
    return AccesSchema::de(std::move(n));
}

Schema Schema::selon(std::string membre, std::vector<std::pair<std::string, Schema>> formes) {
    Noeud n = AccesSchema::noeud(Genre::Selon);
    n.membre = std::move(membre);
    for (auto& [valeur, forme] : formes) n.formes.emplace_back(std::move(valeur), std::move(forme.noeud_));
    return AccesSchema::de(std::move(n));
}

// Works on a copy of the node because the original may be shared by other schemas; child nodes are
// still shared, not duplicated.
Schema Schema::ouNull() const {
    Noeud n = *noeud_;
    n.nullable = true;
    return AccesSchema::de(std::move(n));
}

// The parameter is the working copy: a refusal destroys it with the exception, so a caller who
// moved the value in cannot get it back. The controler overload serves those who need it.
nlohmann::json Schema::valider(nlohmann::json valeur, const std::string& racine) const {
    AccesSchema::controler(*noeud_, valeur, racine);
    return valeur;
}

nlohmann::ordered_json Schema::valider(nlohmann::ordered_json valeur, const std::string& racine) const {
    AccesSchema::controler(*noeud_, valeur, racine);
    return valeur;
}

void Schema::controler(nlohmann::ordered_json& valeur, const std::string& racine) const {
    AccesSchema::controler(*noeud_, valeur, racine);
}

}  // namespace merivo
