#include "application.h"

#include <gtk/gtk.h>
#include <sqlite3.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "connexion/adresse.h"
#include "programme.h"
#include "rendu.h"

namespace merivo {

namespace plateforme {
Programme* programme = nullptr;
}  // namespace plateforme

using namespace plateforme;

namespace {

// Sous l'interrupteur de test seulement : le harnais de bout en bout répond
// aux dialogues de fichiers à la place d'une personne, et relit la dernière
// demande pour vérifier ce qui a été proposé.
void enregistrerCommandesEssai(TableCommandes& table, std::shared_ptr<ReponsesPreparees> reponses) {
    using namespace champs;
    table.enregistrer("essai.repondreDialogue", Schema::objetStrict({requis("chemin", Schema::texteNonVide().ouNull())}),
                      [reponses](const ojson& args, Services&) {
                          const auto& chemin = args["chemin"];
                          reponses->preparer(chemin.is_null() ? ReponseDialogue()
                                                              : ReponseDialogue(chemin.get<std::string>()));
                          return ojson(nullptr);
                      });
    table.enregistrer("essai.dernierDialogue", sansArguments(), [reponses](const ojson&, Services&) {
        const auto d = reponses->derniereDemande();
        return d ? ojson{{"titre", d->titre}, {"nomPropose", d->nomPropose}} : ojson(nullptr);
    });
}

// Dialogues de fichiers : ceux de GTK, ou sous l'interrupteur de test les
// réponses que prépare le harnais.
void installerDialogues(Programme& p) {
    if (p.automatisation) {
        auto reponses = std::make_shared<ReponsesPreparees>();
        p.services->dialogues = reponses;
        enregistrerCommandesEssai(p.table, reponses);
        enregistrerCommandesEssaiFermeture(p.table);
        return;
    }
    p.services->afficherDansExplorateur = afficherDansExplorateur;
    p.dialogues = std::make_shared<DialoguesGtk>(
        [] { return programme && programme->fenetre ? GTK_WINDOW(programme->fenetre) : nullptr; });
    p.services->dialogues = p.dialogues;
}

// Installation des services natifs, dans leur ordre d'enregistrement.
void installerServices(const ConstructeurApplication& constructeur) {
    for (const auto& s : constructeur.services()) {
        if (s.nom == "sql") {
            // Présent mais sans base : aucune commande ne l'atteint.
            if (sqlite3_initialize() != SQLITE_OK) throw std::runtime_error("service SQL indisponible");
        }
    }
}

// Sous l'interrupteur de test seulement : le serveur de données et le service
// de calage d'essai que le harnais a lancés sur la boucle locale. Une adresse
// qui n'a pas la forme sûre est ignorée, le programme garde les siennes.
AdressesServeurs adressesServeursEssai() {
    AdressesServeurs adresses;
    const auto lire = [](const char* nom, std::string& cible) {
        const char* v = std::getenv(nom);
        if (!v || !*v) return;
        if (auto verification = verifierAdresseServeur(v); verification.echoue()) {
            std::cerr << nom << " ignorée : " << verification.message() << "\n";
            return;
        }
        cible = v;
    };
    lire("MERIVO_ESSAI_SOCLE", adresses.socleParDefaut);
    lire("MERIVO_ESSAI_CALAGE", adresses.calage);
    return adresses;
}

// Sous l'interrupteur de test seulement : les fichiers horaires incorporés
// lus comme absents, pour que le harnais voie échouer l'établissement de la
// ressource d'une sous-préfecture, qui ne demande rien aux serveurs.
CacheSeriesHoraires::Lecteur lecteurHoraireEssai() {
    const char* absents = std::getenv("MERIVO_ESSAI_HORAIRES_ABSENTS");
    if (!absents || std::string(absents) != "1") return lecteurHoraireEmbarque();
    return [](std::string_view) -> std::optional<std::span<const std::uint8_t>> { return std::nullopt; };
}

}  // namespace

int executerApplication(ContexteApplication contexte, ConstructeurApplication constructeur) {
    Programme p;
    programme = &p;
    p.contexte = std::move(contexte);
    p.constructeur = std::move(constructeur);
    // Interrupteur réservé aux tests de bout en bout : jamais actif par défaut,
    // car quiconque atteint le port de l'inspecteur piloterait le programme.
    const char* auto_ = std::getenv("MERIVO_AUTOMATISATION");
    p.automatisation = auto_ && std::string(auto_) == "1";
    // Avant le premier fil et la première vue : le processus web lit son
    // chemin de rendu dans l'environnement qu'il hérite.
    const auto environnement = [](const char* nom) { return std::getenv(nom); };
    const auto rendu = choisirRendu(environnement, "/dev/dri");
    appliquerChoixRendu(rendu);
    p.sansComposition = rendu.sansComposition;
    const auto scripts = choisirScripts(environnement);
    appliquerChoixScripts(scripts);
    appliquerReglagesAllocation(environnement);

    int argc = 0;
    if (!gtk_init_check(&argc, nullptr)) throw std::runtime_error("impossible d'ouvrir l'affichage GTK");

    // Contexte éphémère : la vue ne garde rien sur disque, tout l'état vit dans le cœur.
    p.contexteWeb = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(p.contexteWeb, schema, servirActif, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(p.contexteWeb),
                                                          schema);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        webkit_web_context_get_security_manager(p.contexteWeb), schema);
    p.contenus = webkit_user_content_manager_new();
    g_signal_connect(p.contenus, "script-message-with-reply-received::merivo", G_CALLBACK(recevoirMessage), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(p.contenus, nomGestionnaire, nullptr);

    // La fenêtre et sa page d'abord : les processus de WebKit démarrent
    // pendant que le cœur s'installe ci-dessous. Aucune requête de la vue
    // (actifs, pont) n'est servie avant la boucle d'événements, donc avant
    // que services et commandes soient en place.
    if (p.automatisation) {
        webkit_web_context_set_automation_allowed(p.contexteWeb, TRUE);
        g_signal_connect(p.contexteWeb, "automation-started", G_CALLBACK(surAutomatisation), nullptr);
    } else {
        creerFenetrePrincipale();
    }

    installerServices(p.constructeur);
    p.services = std::make_unique<Services>(dossierDonneesApplication(),
                                            p.automatisation ? adressesServeursEssai() : AdressesServeurs{},
                                            p.automatisation ? lecteurHoraireEssai() : lecteurHoraireEmbarque());
    p.services->deriverCleCoffre = adapterDerivation(p.constructeur.derivationCoffre);
    p.services->evenements.abonner(emettreVersLaVue);
    // Le chemin de rendu et les scripts choisis se lisent sur la sortie
    // d'erreur, pour qui lance le programme depuis un terminal : le journal
    // de la session ne tient que ce que l'utilisateur fait et ce qui échoue.
    std::cerr << messageRendu(rendu) << "\n" << messageScripts(scripts) << "\n";
    // Avant la boucle d'événements, donc avant que la fenêtre se peigne.
    poserFondFenetre();
    enregistrerToutesLesCommandes(p.table, *p.services);
    enregistrerCommandesFenetre(p.table);
    installerDialogues(p);
    p.pool = std::make_unique<PoolTravail>();
    gtk_main();
    // Une commande qui attend encore un dialogue doit pouvoir finir.
    if (p.dialogues) p.dialogues->abandonnerTout();
    p.pool.reset();
    programme = nullptr;
    return 0;
}

}  // namespace merivo
