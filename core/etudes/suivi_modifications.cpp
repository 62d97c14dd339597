/*
 * Keeps, for each study module, a current and a saved fingerprint, and reports the module as
 * modified when they differ. It also writes JSON values as text that does not depend on member
 * order, so that two states can be compared. Changes to fingerprints or screen counters follow one
 * path: update the tables under verrou_, release it, then call prevenir, which locks again to pick
 * the listeners and runs them unlocked.
 */
#include "etudes/suivi_modifications.h"

#include <algorithm>
#include <cmath>

#include "texte/nombre_js.h"

namespace merivo {

namespace {

// Recursive writer that appends to one shared string. {"b":2.0,"a":[1]} gives {"a":[1],"b":2}:
// members sorted, floats in their JavaScript form, everything else through dump().
template <class Json>
void ecrireStable(const Json& v, std::string& sortie) {
    switch (v.type()) {
        case nlohmann::json::value_t::object: {
            // ordered_json garde l'ordre d'insertion : on trie ici pour que deux
            // documents écrits dans un ordre différent donnent le même texte.
            std::vector<const typename Json::object_t::value_type*> membres;
            for (const auto& m : v.template get_ref<const typename Json::object_t&>()) membres.push_back(&m);
            std::sort(membres.begin(), membres.end(), [](auto* a, auto* b) { return a->first < b->first; });
            sortie += '{';
            bool premier = true;
            for (auto* m : membres) {
                // Tested before the comma is written, so a skipped member leaves no stray
                // separator.
                if (m->second.is_discarded()) continue;
                if (!premier) sortie += ',';
                premier = false;
                // Going through a JSON string gives the key its quotes and escapes; dump() throws
                // on a key that is not valid UTF-8.
                sortie += Json(m->first).dump();
                sortie += ':';
                ecrireStable(m->second, sortie);
            }
            sortie += '}';
            break;
        }
        case nlohmann::json::value_t::array: {
            sortie += '[';
            bool premier = true;
            for (const auto& e : v) {
                if (!premier) sortie += ',';
                premier = false;
                ecrireStable(e, sortie);
            }
            sortie += ']';
            break;
        }
        case nlohmann::json::value_t::number_float: {
            const double x = v.template get<double>();
            sortie += std::isfinite(x) ? texteNombreJs(x) : "null";
            break;
        }
        default:
            sortie += v.dump();
    }
}

}  // namespace

std::string serialiserStable(const nlohmann::json& valeur) {
    std::string s;
    ecrireStable(valeur, s);
    return s;
}

std::string serialiserStable(const nlohmann::ordered_json& valeur) {
    std::string s;
    ecrireStable(valeur, s);
    return s;
}

// While a base is awaited the module counts as unmodified, whatever the two fingerprints hold.
// Otherwise the optionals are compared: two empty ones are equal, an empty one differs from any
// text.
bool SuiviModifications::modifie(std::size_t i) const {
    return !baseEnAttente_[i] && empreintesCourantes_[i] != empreintesEnregistrees_[i];
}

void SuiviModifications::noterEmpreinte(ModuleEtude module, std::string empreinte) {
    {
        // The inner block must end before prevenir: verrou_ is not recursive, so notifying while
        // holding it would deadlock.
        std::lock_guard l(verrou_);
        const auto i = indexModule(module);
        empreintesCourantes_[i] = std::move(empreinte);
        if (baseEnAttente_[i]) {
            empreintesEnregistrees_[i] = empreintesCourantes_[i];
            baseEnAttente_[i] = false;
        }
    }
    prevenir(Genre::empreintes);
}

void SuiviModifications::marquerNouvelleBase(ModuleEtude module) {
    {
        std::lock_guard l(verrou_);
        baseEnAttente_[indexModule(module)] = true;
    }
    prevenir(Genre::empreintes);
}

void SuiviModifications::definirBase(ModuleEtude module, std::string empreinte) {
    {
        std::lock_guard l(verrou_);
        const auto i = indexModule(module);
        // Copy first, move second: the other order would store a moved-from string as the current
        // fingerprint.
        empreintesCourantes_[i] = empreinte;
        empreintesEnregistrees_[i] = std::move(empreinte);
        baseEnAttente_[i] = false;
    }
    prevenir(Genre::empreintes);
}

void SuiviModifications::marquerEnregistre(ModuleEtude module) {
    {
        std::lock_guard l(verrou_);
        const auto i = indexModule(module);
        empreintesEnregistrees_[i] = empreintesCourantes_[i];
        baseEnAttente_[i] = false;
    }
    prevenir(Genre::empreintes);
}

// Example: A is being written when B is noted. The base becomes A, the current one stays B, and
// the module remains modified; the overload without a fingerprint would take B as saved.
void SuiviModifications::marquerEnregistre(ModuleEtude module, std::string empreinteEcrite) {
    {
        std::lock_guard l(verrou_);
        const auto i = indexModule(module);
        empreintesEnregistrees_[i] = std::move(empreinteEcrite);
        baseEnAttente_[i] = false;
    }
    prevenir(Genre::empreintes);
}

bool SuiviModifications::estModifie(ModuleEtude module) const {
    std::lock_guard l(verrou_);
    return modifie(indexModule(module));
}

std::vector<ModuleEtude> SuiviModifications::modulesModifies() const {
    std::lock_guard l(verrou_);
    std::vector<ModuleEtude> r;
    // One lock covers the whole loop, so the list describes a single moment. It calls modifie
    // because estModifie would lock again.
    for (auto m : modulesEtude)
        if (modifie(indexModule(m))) r.push_back(m);
    return r;
}

void SuiviModifications::recommencerEcran(ModuleEtude module) {
    {
        std::lock_guard l(verrou_);
        ++compteursEcran_[indexModule(module)];
    }
    prevenir(Genre::compteurs);
}

std::uint64_t SuiviModifications::compteurEcran(ModuleEtude module) const {
    std::lock_guard l(verrou_);
    return compteursEcran_[indexModule(module)];
}

std::optional<std::string> SuiviModifications::cheminEtude(ModuleEtude module) const {
    std::lock_guard l(verrou_);
    return cheminsEtude_[indexModule(module)];
}

void SuiviModifications::definirCheminEtude(ModuleEtude module, std::optional<std::string> chemin) {
    std::lock_guard l(verrou_);
    cheminsEtude_[indexModule(module)] = std::move(chemin);
}

// All five values are copied under one lock, so they belong together; separate getters could
// straddle a change.
EntreeModule SuiviModifications::entree(ModuleEtude module) const {
    std::lock_guard l(verrou_);
    const auto i = indexModule(module);
    return {empreintesCourantes_[i], empreintesEnregistrees_[i], baseEnAttente_[i], compteursEcran_[i], cheminsEtude_[i]};
}

std::uint64_t SuiviModifications::ecouterEmpreintes(Ecouteur ecouteur) {
    std::lock_guard l(verrou_);
    abonnes_.push_back({prochainId_, Genre::empreintes, std::make_shared<Ecouteur>(std::move(ecouteur))});
    // The identifier returned is the one just stored, since the increment comes after the read
    // under the same lock.
    return prochainId_++;
}

std::uint64_t SuiviModifications::ecouterCompteurs(Ecouteur ecouteur) {
    std::lock_guard l(verrou_);
    abonnes_.push_back({prochainId_, Genre::compteurs, std::make_shared<Ecouteur>(std::move(ecouteur))});
    return prochainId_++;
}

// An unknown identifier removes nothing. A listener that prevenir has already copied can still run
// once after this returns, so what it captures must outlive that call.
void SuiviModifications::desabonner(std::uint64_t abonnement) {
    std::lock_guard l(verrou_);
    std::erase_if(abonnes_, [&](const Abonne& a) { return a.id == abonnement; });
}

void SuiviModifications::prevenir(Genre genre) const {
    std::vector<std::shared_ptr<Ecouteur>> aAppeler;
    {
        std::lock_guard l(verrou_);
        for (const auto& a : abonnes_)
            if (a.genre == genre) aAppeler.push_back(a.ecouteur);
    }
    // The shared pointers keep each listener alive even if it unsubscribes itself while running.
    // An exception from one stops the rest, with the tables already updated.
    for (const auto& e : aAppeler) (*e)();
}

}  // namespace merivo
