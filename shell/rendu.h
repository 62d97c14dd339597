#pragma once
// Chemin de rendu de la vue, décidé une fois au démarrage. Sans processeur
// graphique, WebKit composite par un GL logiciel dont la compilation des
// nuanceurs occupe l'essentiel du démarrage ; son rendu par le processeur
// (Skia sur CPU) affiche la même page bien plus tôt.
#include <filesystem>
#include <functional>
#include <string>

namespace merivo {

inline constexpr const char* variableRenduProcesseur = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

struct ChoixRendu {
    bool processeur = false;  // vrai : rendu par le processeur
    bool impose = false;      // l'environnement l'avait déjà réglé
    std::string raison;       // en français, pour le journal
    // Vrai : la vue ne composite pas ses calques. Sans processeur graphique,
    // la composition passerait par un GL logiciel qui garde dans le processus
    // web une copie de chaque calque (≈ 70 Mo de plus une fois l'aperçu du
    // rapport ouvert) ; le dessin direct par le processeur n'en garde aucune.
    bool sansComposition = false;
};

// `environnement` rend la valeur d'une variable ou nullptr ; `dossierDri` est
// /dev/dri en vrai. Ne touche à rien.
ChoixRendu choisirRendu(const std::function<const char*(const char*)>& environnement,
                        const std::filesystem::path& dossierDri);

// Pose la variable que lisent les processus de WebKit. À appeler avant la
// création du premier fil et de la première vue (setenv n'est pas sûr entre
// fils, et le processus web hérite de l'environnement à son lancement).
void appliquerChoixRendu(const ChoixRendu& choix);

// La ligne du journal qui dit le choix.
std::string messageRendu(const ChoixRendu& choix);

// Le moteur de scripts du processus web, décidé au même moment. La vue est
// une couche mince (le calcul et les textes sont dans le cœur) : son
// interpréteur suffit à ses rendus, et sans compilateur à la volée le
// processus web garde ~25 Mo de moins (code compilé, profils, tampons du
// compilateur), sans page à la fois inscriptible et exécutable.
inline constexpr const char* variableCompilationScripts = "JSC_useJIT";

struct ChoixScripts {
    bool compilation = false;  // vrai : le compilateur à la volée reste actif
    bool impose = false;       // l'environnement l'avait déjà réglé
    std::string valeur;        // sa valeur, pour le journal
};

ChoixScripts choisirScripts(const std::function<const char*(const char*)>& environnement);
// Comme appliquerChoixRendu : avant le premier fil et la première vue.
void appliquerChoixScripts(const ChoixScripts& choix);
std::string messageScripts(const ChoixScripts& choix);

// Réglages de l'allocateur de la glibc pour les processus de WebKit, qui
// les héritent à leur lancement. Par défaut, le seuil au-delà duquel un bloc
// est alloué à part (mmap) monte après chaque grand bloc libéré : les images
// et textes de quelques centaines de Ko que la vue reçoit à chaque aperçu
// restent ensuite dans son tas, qui ne rend plus ses pages au système
// (≈ 9 Mo de plus, aperçu ouvert). Un seuil fixe les rend dès leur
// libération. Rien n'est changé quand l'environnement règle déjà
// l'allocateur.
inline constexpr const char* variableReglagesAllocation = "GLIBC_TUNABLES";
inline constexpr const char* reglagesAllocationVue = "glibc.malloc.mmap_threshold=262144:glibc.malloc.trim_threshold=262144";

// Comme appliquerChoixRendu : avant le premier fil et la première vue.
void appliquerReglagesAllocation(const std::function<const char*(const char*)>& environnement);

}  // namespace merivo
