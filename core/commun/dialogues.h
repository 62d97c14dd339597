#pragma once
// Dialogues de fichiers natifs (enregistrer, ouvrir, choisir un dossier),
// ouverts par le cœur et jamais par la vue : un chemin n'entre dans le
// programme que parce qu'une personne l'a choisi dans un de ces dialogues.
//
// Interface pour les autres pièces (dossier d'études, export du rapport…) :
//   - décrire la demande (`DemandeDialogue`) et appeler
//     `services.dialogues->demander(demande)` depuis une commande (fil de
//     travail) : l'appel attend la réponse de la personne ; rien = renoncé ;
//   - `completerExtension` donne au chemin choisi l'extension du filtre.
// La plateforme fournit l'implémentation (GTK) ; sous l'interrupteur de test
// seulement, `ReponsesPreparees` laisse le harnais de bout en bout répondre à
// la place d'une personne.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace merivo {

enum class NatureDialogue { Enregistrer, Ouvrir, Dossier };

struct FiltreDialogue {
    std::string nom;                      // « Image SVG »
    std::vector<std::string> extensions;  // sans point : "svg"
};

struct DemandeDialogue {
    NatureDialogue nature = NatureDialogue::Enregistrer;
    std::string titre;
    std::string nomPropose;  // enregistrer seulement
    std::vector<FiltreDialogue> filtres;
};

// Le chemin choisi, ou rien quand la personne a renoncé.
using ReponseDialogue = std::optional<std::filesystem::path>;

class Dialogues {
public:
    virtual ~Dialogues() = default;
    // Bloque le fil appelant jusqu'à la réponse ; jamais sur le fil principal.
    virtual ReponseDialogue demander(const DemandeDialogue& demande) = 0;
};

// Réponses données d'avance par le harnais de bout en bout, dans l'ordre. Une
// demande sans réponse préparée attend un moment, puis vaut un renoncement :
// un test oublieux échoue au lieu de bloquer.
class ReponsesPreparees : public Dialogues {
public:
    explicit ReponsesPreparees(std::chrono::milliseconds attente = std::chrono::seconds(10)) : attente_(attente) {}
    void preparer(ReponseDialogue reponse);
    ReponseDialogue demander(const DemandeDialogue& demande) override;
    // La dernière demande reçue (titre, nom proposé), pour que le test la vérifie.
    std::optional<DemandeDialogue> derniereDemande() const;

private:
    std::chrono::milliseconds attente_;
    mutable std::mutex verrou_;
    std::condition_variable signal_;
    std::deque<ReponseDialogue> reponses_;
    std::optional<DemandeDialogue> derniere_;
};

// Le chemin avec l'extension du premier filtre quand il n'a aucune des
// extensions des filtres (« figure » → « figure.svg »).
std::filesystem::path completerExtension(std::filesystem::path chemin, const std::vector<FiltreDialogue>& filtres);

}  // namespace merivo
