// La garde de fermeture de la fenêtre : chaque suite d'événements (demande,
// réponse de la vue, délai écoulé, choix à la question native) et ce qu'elle
// fait faire. Une vue lente au-delà du délai fermait la fenêtre sans question
// sur une saisie encore en route ; une vue bloquée la rendait infermable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "etudes/garde_fermeture.h"

namespace {

using merivo::ChoixFermeture;
using merivo::ModuleEtude;
using Decision = merivo::GardeFermetureFenetre::Decision;

// Un événement par lettre : D demande de fermeture, V la vue a validé ses
// saisies, T le délai de l'attente en cours écoulé, t celui d'une attente
// passée, A « Annuler », N « Ne pas enregistrer », E « Enregistrer ».
std::vector<Decision> jouer(const std::string& evenements) {
    merivo::GardeFermetureFenetre garde;
    std::vector<Decision> decisions;
    for (char e : evenements) {
        switch (e) {
            case 'D': decisions.push_back(garde.demandeFermeture()); break;
            case 'V': decisions.push_back(garde.saisiesVidees()); break;
            case 'T': decisions.push_back(garde.delaiEcoule(garde.numeroAttente())); break;
            case 't': decisions.push_back(garde.delaiEcoule(garde.numeroAttente() - 1)); break;
            case 'A': decisions.push_back(garde.choix(ChoixFermeture::annuler)); break;
            case 'N': decisions.push_back(garde.choix(ChoixFermeture::nePasEnregistrer)); break;
            case 'E': decisions.push_back(garde.choix(ChoixFermeture::enregistrer)); break;
            default: ADD_FAILURE() << "événement inconnu " << e;
        }
    }
    return decisions;
}

TEST(GardeFermetureFenetre, Decisions) {
    constexpr auto vider = Decision::viderSaisies, juger = Decision::juger, question = Decision::poserQuestion,
                   rien = Decision::rien, detruire = Decision::detruire,
                   jugerEnregistrer = Decision::jugerEtEnregistrer;
    const struct {
        const char* nom;
        const char* evenements;
        std::vector<Decision> attendu;
    } cas[] = {
        {"la vue valide à temps : le cœur juge", "DV", {vider, juger}},
        {"vue lente : la question se pose, la réponse tardive ne la retire pas, « Enregistrer » juge sur l'état validé",
         "DTVE",
         {vider, question, rien, jugerEnregistrer}},
        {"vue bloquée : « Ne pas enregistrer » ferme quand même", "DTN", {vider, question, detruire}},
        {"« Enregistrer » avant la réponse de la vue l'attend", "DTEV", {vider, question, rien, jugerEnregistrer}},
        {"« Annuler » garde la fenêtre ; la réponse tardive ne ferme rien", "DTAV", {vider, question, rien, rien}},
        {"la croix répétée pendant l'attente ne repousse pas la question", "DDT", {vider, rien, question}},
        {"la croix pendant la question ne la repose pas", "DTDT", {vider, question, rien, rien}},
        {"le délai d'une attente passée ne décide rien", "DVDtT", {vider, juger, vider, rien, question}},
        {"vue toujours muette après « Enregistrer » : redemander repose la question",
         "DTEDTN",
         {vider, question, rien, vider, question, detruire}},
        {"un choix sans question posée ne fait rien", "NEAV", {rien, rien, rien, rien}},
    };
    for (const auto& c : cas) EXPECT_EQ(jouer(c.evenements), c.attendu) << c.nom;
}

TEST(GardeFermetureFenetre, TextesDeLaQuestionNative) {
    const std::string incertain =
        "L'interface ne répond pas pour l'instant : la dernière valeur saisie n'est peut-être pas encore prise en "
        "compte. «\u00a0Enregistrer\u00a0» enregistre dès qu'elle répond.";
    const struct {
        std::vector<merivo::EtudeAEnregistrer> etudes;
        std::string texte;
    } cas[] = {
        {{}, incertain},
        {{{ModuleEtude::minireseau, "Kindia"}},
         "L'étude «\u00a0Kindia\u00a0» (Mini-réseau) a des modifications non enregistrées.\n\n" + incertain},
        {{{ModuleEtude::pvChamp, ""}},
         "L'étude sans nom (Conception de champ PV) a des modifications non enregistrées.\n\n" + incertain},
        {{{ModuleEtude::minireseau, "Kindia"}, {ModuleEtude::pvAutonome, ""}},
         "Ces études ont des modifications non enregistrées :\n• «\u00a0Kindia\u00a0» (Mini-réseau)\n• Étude sans nom "
         "(Photovoltaïque autonome)\n\n" +
             incertain},
    };
    for (const auto& c : cas) {
        const auto q = merivo::questionFermeture(c.etudes);
        EXPECT_EQ(q.titre, "Enregistrer avant de quitter ?");
        EXPECT_EQ(q.texte, c.texte);
        EXPECT_EQ(q.boutons, (std::array<std::string, 3>{"Annuler", "Ne pas enregistrer", "Enregistrer"}));
    }
}

}  // namespace
