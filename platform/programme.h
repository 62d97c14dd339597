#pragma once
// L'état de l'hôte natif partagé par ses trois parties : schéma des actifs,
// transport du pont et fenêtre. Seul le fil principal de GTK y touche, sauf
// la table et les services, que les fils de travail atteignent par le pont.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "commun/pool_travail.h"
#include "demarrage.h"
#include "dialogues_gtk.h"
#include "etudes/garde_fermeture.h"
#include "theme_depart.h"

namespace merivo::plateforme {

inline constexpr const char* schema = "merivo";
// La page "index.html" est servie à la racine, que le routeur lit comme l'accueil.
inline constexpr const char* pageDepart = "merivo://app/";
inline constexpr const char* nomGestionnaire = "merivo";

struct Programme {
    ContexteApplication contexte;
    ConstructeurApplication constructeur;
    std::unique_ptr<Services> services;
    TableCommandes table;
    std::unique_ptr<PoolTravail> pool;
    WebKitWebContext* contexteWeb = nullptr;
    WebKitUserContentManager* contenus = nullptr;
    GtkWidget* fenetre = nullptr;
    WebKitWebView* vue = nullptr;
    bool automatisation = false;
    // Pas de composition des calques dans la vue (voir ChoixRendu).
    bool sansComposition = false;
    // La vue a répondu à la demande de fermeture (ou ne peut plus répondre) :
    // la prochaine fermeture n'est plus retenue.
    bool fermetureAccordee = false;
    // Les décisions de la garde de fermeture, et sa question native tant
    // qu'elle est posée (voir fermeture.cpp).
    GardeFermetureFenetre garde;
    GtkWidget* question = nullptr;
    bool questionDessinee = false;
    std::shared_ptr<DialoguesGtk> dialogues;  // hors essais seulement
};

// Le programme en cours, posé par executerApplication pour la durée de la boucle.
extern Programme* programme;

// Schéma des actifs : sert les fichiers de l'interface incorporés.
void servirActif(WebKitURISchemeRequest* requete, gpointer);

// Le thème de départ de la personne (préférence du cœur, réglage de GTK pour
// « system ») : la page servie et le fond de la fenêtre le portent.
ThemeDepart themeDepartCourant();
// Le système demande-t-il un thème sombre (réglage de GTK, GTK_THEME) ?
bool systemeGtkSombre();

// Le fond de la fenêtre principale, celui de la page dans le thème de départ :
// c'est lui qui s'affiche tant que la vue n'a rien peint.
void poserFondFenetre();

// Transport du pont : requêtes de la vue vers la table, réponses et
// événements vers la vue.
gboolean recevoirMessage(WebKitUserContentManager*, JSCValue* valeur, WebKitScriptMessageReply* reponse, gpointer);
void emettreVersLaVue(const std::string& nom, const nlohmann::json& donnees);

// Fenêtre principale et automatisation des essais.
WebKitWebView* creerFenetrePrincipale();
void surAutomatisation(WebKitWebContext*, WebKitAutomationSession* session, gpointer);

// Garde de fermeture : la demande de fermeture de la fenêtre (« delete-event »),
// les commandes de la fenêtre, et sous l'interrupteur de test seulement la
// lecture de la question native et la réponse à sa place.
gboolean demandeFermeture(GtkWidget*, GdkEvent*, gpointer);
void enregistrerCommandesFenetre(TableCommandes& table);
void enregistrerCommandesEssaiFermeture(TableCommandes& table);

// Montre des chemins dans le gestionnaire de fichiers du bureau ; lève
// ErreurSimple quand rien n'a pu s'ouvrir.
void afficherDansExplorateur(const std::vector<std::string>& chemins);

}  // namespace merivo::plateforme
