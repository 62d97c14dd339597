#pragma once
// La garde de fermeture du côté de la fenêtre : ce que devient chaque demande
// de fermeture (croix, Alt+F4, « Quitter »), la réponse de la vue qui a
// validé ses saisies, son silence passé le délai, et le choix fait à la
// question native. La plateforme applique les décisions (GTK, événements
// vers la vue) ; cette mécanique n'en sait rien et s'essaie seule.
//
// Avant de juger sur l'état du cœur, la vue valide le champ encore actif (la
// croix et Alt+F4 ne lui ôtent pas le focus) et attend ses saisies parties.
// Une vue occupée au-delà du délai n'a pas encore envoyé la valeur tapée :
// juger quand même dirait « rien de modifié », et la fenêtre partirait sans
// question, la saisie perdue. Sans réponse à temps, la question se pose donc
// sans la vue ; et une vue bloquée n'empêche jamais de fermer (« Ne pas
// enregistrer » y reste offert).
#include <array>
#include <string>
#include <vector>

#include "etudes/modules.h"

namespace merivo {

// Délai laissé à la vue pour valider ses saisies avant la question native.
inline constexpr unsigned delaiSaisiesFermetureMs = 2000;

enum class ChoixFermeture { annuler, nePasEnregistrer, enregistrer };

class GardeFermetureFenetre {
public:
    enum class Decision {
        // Rien à faire : une fermeture demandée reste retenue (une question
        // déjà posée se remontre).
        rien,
        // Retenir, demander à la vue de valider ses saisies et armer le délai
        // sous le numéro `numeroAttente()`.
        viderSaisies,
        // La vue a validé : sans étude modifiée la fenêtre part, sinon la vue
        // pose sa question.
        juger,
        // Comme `juger`, mais la personne a déjà choisi « Enregistrer » à la
        // question native : la vue enregistre sans la reposer.
        jugerEtEnregistrer,
        // La vue n'a pas répondu à temps : la question native.
        poserQuestion,
        // La fenêtre part, modifications abandonnées.
        detruire,
    };

    Decision demandeFermeture();
    Decision saisiesVidees();
    // Le délai armé sous `numero` est écoulé ; un délai d'une attente passée
    // ne décide plus rien.
    Decision delaiEcoule(unsigned numero);
    Decision choix(ChoixFermeture choix);

    unsigned numeroAttente() const { return numero_; }
    bool questionPosee() const { return etat_ == Etat::question; }

private:
    enum class Etat { repos, attenteVue, question, enregistrementPromis };
    Etat etat_ = Etat::repos;
    unsigned numero_ = 0;
    bool vueARepondu_ = false;  // pendant la question : la vue a validé entre-temps
};

struct EtudeAEnregistrer {
    ModuleEtude module;
    std::string nom;  // nom tenu par le module, déjà rogné ; vide : sans nom
};

// Les textes de la question native : ceux de la question de la vue, pour les
// études que le cœur sait modifiées, puis ce que le silence de la vue laisse
// incertain. Boutons dans l'ordre « Annuler », « Ne pas enregistrer »,
// « Enregistrer ».
struct QuestionFermeture {
    std::string titre;
    std::string texte;
    std::array<std::string, 3> boutons;
};
QuestionFermeture questionFermeture(const std::vector<EtudeAEnregistrer>& etudes);

}  // namespace merivo
