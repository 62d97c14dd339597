#pragma once
// JSON canonique : sans blanc, membres triés dans l'ordre des octets de leur
// nom, membres absents omis, nombres sous leur plus courte forme qui se relit
// à l'identique, nombre non fini écrit null. Sert à l'empreinte d'une entrée
// du moteur ; jamais comparé à la sérialisation du suivi des modifications,
// qui trie autrement.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace merivo {

std::string jsonCanonique(const nlohmann::json& valeur);

// Écrivain au fil de l'eau pour les grands enregistrements : le texte part
// par morceaux vers `sortie` au lieu de s'accumuler.
class EcrivainCanonique {
public:
    using Sortie = std::function<void(std::string_view)>;
    explicit EcrivainCanonique(Sortie sortie) : sortie_(std::move(sortie)) { tampon_.reserve(taille_ + 64); }
    ~EcrivainCanonique() { vider(); }

    void brut(std::string_view t) {
        tampon_ += t;
        if (tampon_.size() >= taille_) vider();
    }
    void nombre(double x);
    void entier(std::int64_t n);
    void texte(std::string_view t);
    void valeur(const nlohmann::json& v);
    template <class T>
    void liste(std::span<const T> valeurs) {
        brut("[");
        for (std::size_t i = 0; i < valeurs.size(); ++i) {
            if (i) brut(",");
            if constexpr (std::is_floating_point_v<T>)
                nombre(static_cast<double>(valeurs[i]));
            else
                entier(static_cast<std::int64_t>(valeurs[i]));
        }
        brut("]");
    }
    void vider() {
        if (!tampon_.empty()) sortie_(tampon_);
        tampon_.clear();
    }

private:
    static constexpr std::size_t taille_ = 1 << 16;
    Sortie sortie_;
    std::string tampon_;
};

// SHA-256 hexadécimal de ce qu'un écrivain produit.
std::string empreinteCanonique(const std::function<void(EcrivainCanonique&)>& ecrire);

}  // namespace merivo
