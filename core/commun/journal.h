#pragma once
// Journal de la session : ce qui s'est passé pendant l'exécution (enregistrements,
// exports, partage, échecs). Il vit dans le cœur parce que ses auteurs sont des
// opérations du cœur ; la vue en reçoit la liste à chaque changement. Rien
// n'est écrit sur disque.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace merivo {

enum class NiveauJournal { info, succes, avertissement, erreur };

std::string_view texteNiveau(NiveauJournal niveau);
std::optional<NiveauJournal> niveauDepuisTexte(std::string_view texte);

struct EntreeJournal {
    std::uint64_t id = 0;
    std::chrono::system_clock::time_point instant;
    NiveauJournal niveau = NiveauJournal::info;
    std::string source;   // "Application", "Partage", "Étude" ou "Rapport"
    std::string message;  // en français
    std::optional<std::string> detail;
};

// {id, instant, niveau, source, message, detail?} ; l'instant en texte ISO 8601
// UTC à la milliseconde. Sans détail, le membre est absent (pas null) : le
// panneau du journal n'affiche alors aucune ligne de détail.
nlohmann::json versJson(const EntreeJournal& entree);

// Sûr entre fils : les commandes s'exécutent sur un groupe de travail.
class Journal {
public:
    static constexpr std::size_t tailleMaxJournal = 300;
    using Ecouteur = std::function<void()>;

    // Ajoute une entrée en tête ; au-delà de 300, les plus anciennes tombent.
    EntreeJournal ajouter(NiveauJournal niveau, std::string source, std::string message,
                          std::optional<std::string> detail = std::nullopt);
    // Les entrées, la plus récente d'abord.
    std::vector<EntreeJournal> lire() const;
    // Vide la liste ; le compteur d'identifiants continue (un identifiant n'est
    // jamais réutilisé pendant l'exécution).
    void vider();

    // L'écouteur est appelé après chaque changement, hors du verrou, de sorte
    // qu'il peut relire le journal ; les appels ne se chevauchent pas.
    std::uint64_t abonner(Ecouteur ecouteur);
    void desabonner(std::uint64_t abonnement);

private:
    void prevenir() const;

    mutable std::mutex verrou_;
    // Les écouteurs relisent le journal puis l'annoncent : sans cet ordre, un
    // auteur retardé entre sa lecture et son annonce ferait passer une liste
    // ancienne après la récente. Récursif : un écouteur peut écrire à son tour.
    mutable std::recursive_mutex ordreAnnonces_;
    std::vector<EntreeJournal> entrees_;  // la plus récente d'abord
    std::uint64_t dernierId_ = 0;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Ecouteur>>> ecouteurs_;
    std::uint64_t prochainAbonnement_ = 1;
};

}  // namespace merivo
