#pragma once
// Premier affichage : les scripts de la page attendent que la fenêtre ait
// dessiné sa première image. Le paquet principal (plus de 600 Ko à analyser
// et exécuter) était demandé juste derrière la page ; son exécution occupait
// le processus web avant que la première image parte vers la fenêtre, et le
// premier écran, déjà prêt dans la page, attendait l'application. Retenus,
// les scripts partent dès cette image, ou au délai de secours si la fenêtre
// ne dessine rien ; ensuite plus rien n'est retenu (rechargements compris).
// Sans GTK : le serveur d'actifs fournit le type de requête.
#include <utility>
#include <vector>

namespace merivo {

// Délai de secours : une fenêtre cachée ne dessine pas, l'application doit
// démarrer quand même.
inline constexpr unsigned delaiSecoursScriptsMs = 500;

template <class Requete>
class ScriptsRetenus {
public:
    // La page est partie : ses scripts attendront sa première image. Vrai à
    // la première page seulement, quand le délai de secours doit partir.
    bool pageServie() {
        if (etat_ != Etat::avantPage) return false;
        etat_ = Etat::attente;
        return true;
    }

    // Vrai si la requête est gardée : le serveur y répondra quand elle
    // ressortira de relacher.
    bool retenir(Requete requete, bool estScript) {
        if (etat_ != Etat::attente || !estScript) return false;
        retenues_.push_back(std::move(requete));
        return true;
    }

    // La fenêtre a dessiné, ou le délai de secours est passé : les requêtes
    // gardées, dans leur ordre d'arrivée. Avant la page, rien ne part : une
    // image dessinée alors n'est que la fenêtre encore vide.
    std::vector<Requete> relacher() {
        if (etat_ != Etat::attente) return {};
        etat_ = Etat::libre;
        return std::exchange(retenues_, {});
    }

    bool enAttente() const { return etat_ == Etat::attente; }

private:
    enum class Etat { avantPage, attente, libre };
    Etat etat_ = Etat::avantPage;
    std::vector<Requete> retenues_;
};

}  // namespace merivo
