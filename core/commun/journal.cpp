#include "commun/journal.h"

#include <array>
#include <ctime>

namespace merivo {

namespace {
constexpr std::array<std::string_view, 4> nomsNiveaux = {"info", "succes", "avertissement", "erreur"};

// Écrit à la main plutôt qu'avec strftime/printf : le format est fixe et ne
// doit dépendre d'aucune locale.
std::string texteInstant(std::chrono::system_clock::time_point instant) {
    using namespace std::chrono;
    const auto ms = time_point_cast<milliseconds>(instant);
    const auto jours = floor<days>(ms);
    const year_month_day date{jours};
    const hh_mm_ss heure{ms - jours};
    auto deux = [](long v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); };
    const long millis = static_cast<long>(heure.subseconds().count());
    std::string annee = std::to_string(static_cast<int>(date.year()));
    while (annee.size() < 4) annee.insert(annee.begin(), '0');
    return annee + "-" + deux(static_cast<unsigned>(date.month())) + "-" + deux(static_cast<unsigned>(date.day())) +
           "T" + deux(heure.hours().count()) + ":" + deux(heure.minutes().count()) + ":" +
           deux(heure.seconds().count()) + "." + char('0' + millis / 100) + deux(millis % 100) + "Z";
}
}  // namespace

std::string_view texteNiveau(NiveauJournal niveau) { return nomsNiveaux[static_cast<std::size_t>(niveau)]; }

std::optional<NiveauJournal> niveauDepuisTexte(std::string_view texte) {
    for (std::size_t i = 0; i < nomsNiveaux.size(); ++i)
        if (nomsNiveaux[i] == texte) return static_cast<NiveauJournal>(i);
    return std::nullopt;
}

nlohmann::json versJson(const EntreeJournal& e) {
    nlohmann::json j{{"id", e.id},
                     {"instant", texteInstant(e.instant)},
                     {"niveau", texteNiveau(e.niveau)},
                     {"source", e.source},
                     {"message", e.message}};
    if (e.detail) j["detail"] = *e.detail;
    return j;
}

EntreeJournal Journal::ajouter(NiveauJournal niveau, std::string source, std::string message,
                               std::optional<std::string> detail) {
    EntreeJournal entree;
    {
        std::lock_guard verrou(verrou_);
        entree = EntreeJournal{++dernierId_, std::chrono::system_clock::now(), niveau, std::move(source),
                               std::move(message), std::move(detail)};
        entrees_.insert(entrees_.begin(), entree);
        if (entrees_.size() > tailleMaxJournal) entrees_.resize(tailleMaxJournal);
    }
    prevenir();
    return entree;
}

std::vector<EntreeJournal> Journal::lire() const {
    std::lock_guard verrou(verrou_);
    return entrees_;
}

void Journal::vider() {
    {
        std::lock_guard verrou(verrou_);
        entrees_.clear();
    }
    prevenir();
}

std::uint64_t Journal::abonner(Ecouteur ecouteur) {
    std::lock_guard verrou(verrou_);
    const auto id = prochainAbonnement_++;
    ecouteurs_.emplace_back(id, std::make_shared<Ecouteur>(std::move(ecouteur)));
    return id;
}

void Journal::desabonner(std::uint64_t abonnement) {
    std::lock_guard verrou(verrou_);
    std::erase_if(ecouteurs_, [&](const auto& e) { return e.first == abonnement; });
}

void Journal::prevenir() const {
    std::lock_guard ordre(ordreAnnonces_);
    std::vector<std::shared_ptr<Ecouteur>> copie;
    {
        std::lock_guard verrou(verrou_);
        for (const auto& [id, e] : ecouteurs_) copie.push_back(e);
    }
    for (const auto& e : copie) (*e)();
}

}  // namespace merivo
