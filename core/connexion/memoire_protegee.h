#pragma once
// Mémoire gardée pour les secrets du coffre : pages verrouillées (jamais
// écrites dans l'échange), zones de garde et canari autour, effacement à la
// libération.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace merivo {

// Efface une zone d'une façon que le compilateur ne peut pas supprimer.
void effacerMemoire(void* zone, std::size_t taille) noexcept;

// Copie ordinaire d'un secret lu dans le coffre (clé, jeton), effacée dès
// qu'elle sort de portée.
struct CopieSecrete {
    std::optional<std::string> valeur;
    CopieSecrete(std::optional<std::string> v) : valeur(std::move(v)) {}
    CopieSecrete(const CopieSecrete&) = delete;
    CopieSecrete& operator=(const CopieSecrete&) = delete;
    ~CopieSecrete() {
        if (valeur) effacerMemoire(valeur->data(), valeur->size());
    }
};

class TamponProtege {
public:
    TamponProtege() = default;
    explicit TamponProtege(std::size_t taille);  // lève std::bad_alloc
    explicit TamponProtege(std::string_view contenu);
    ~TamponProtege();
    TamponProtege(TamponProtege&& autre) noexcept;
    TamponProtege& operator=(TamponProtege&& autre) noexcept;
    TamponProtege(const TamponProtege&) = delete;
    TamponProtege& operator=(const TamponProtege&) = delete;

    std::uint8_t* donnees() noexcept { return donnees_; }
    const std::uint8_t* donnees() const noexcept { return donnees_; }
    std::size_t taille() const noexcept { return taille_; }
    bool vide() const noexcept { return taille_ == 0; }
    std::span<const std::uint8_t> octets() const noexcept { return {donnees_, taille_}; }
    std::string_view texte() const noexcept { return {reinterpret_cast<const char*>(donnees_), taille_}; }

    // Interdit tout accès à la zone tant qu'elle n'est pas rouverte (la clé du
    // coffre n'est lisible que le temps d'un chiffrement).
    void fermer() const noexcept;
    void ouvrirLecture() const noexcept;

private:
    void liberer() noexcept;
    std::uint8_t* donnees_ = nullptr;
    std::size_t taille_ = 0;
};

}  // namespace merivo
