// Les refus du moteur tels que l'écran les dit : phrase, libellés, virgules.
#include <gtest/gtest.h>

#include "minireseau/phrase_refus.h"

namespace {

TEST(PhraseRefusMoteur, MajusculeLibelleVirguleEtPoint) {
    const std::pair<const char*, const char*> cas[] = {
        {"horizon de 500 années au-delà de la borne de 100 années",
         "Horizon de 500 années au-delà de la borne de 100 années."},
        {"rendements hors bornes : charge -1, décharge 0.96", "Rendements hors bornes : charge -1, décharge 0,96."},
        {"poste Ménages : énergie journalière invalide (-50)", "Poste Ménages : énergie journalière invalide (-50)."},
        {"échelles de charge : 3 valeurs", "Échelles de charge : 3 valeurs."},
        {"valeur non finie : stockage.puissanceChargeMaxKw (NaN)",
         "Valeur non finie : plafond de puissance de charge du stockage (NaN)."},
        {"puissanceDechargeMaxKw présent et non strictement positif (0)",
         "Plafond de puissance de décharge du stockage présent et non strictement positif (0)."},
        {"croissance : facteurParAnnee[0] doit valoir 1, reçu 2.5",
         "Croissance : le facteur de la première année doit valoir 1, reçu 2,5."},
        {"convention tout_compris avec des corrections fournies", "Convention « tout compris » avec des corrections fournies."},
        {"axe champsKwc : valeurs non croissantes", "Axe des puissances de champ : valeurs non croissantes."},
        // Un code n'est remplacé qu'entier ; une phrase déjà finie le reste.
        {"champ.prix inconnu", "Champ.prix inconnu."},
        {"Déjà une phrase.", "Déjà une phrase."},
        {"", ""},
    };
    for (const auto& [moteur, phrase] : cas) EXPECT_EQ(merivo::phraseRefusMoteur(moteur), phrase) << moteur;
}

}  // namespace
