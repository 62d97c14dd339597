#pragma once
// Un seul point de contrôle pour tout accès du cœur aux fichiers, aux
// programmes et aux adresses demandé au nom de l'interface : un chemin venu
// d'un document ou de l'utilisateur ne sort jamais de son dossier.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace merivo {

enum class OperationFichier {
    Existe,        // tester l'existence
    LireTexte,     // lire un fichier texte
    LireOctets,    // lire un fichier brut
    Lister,        // lister un dossier
    EcrireTexte,   // écrire un fichier texte (études, préférences, coffre)
    EcrireOctets,  // écrire des octets (images et figures des rapports, PDF)
    CreerDossier,
    Supprimer,
};

class Confinement {
public:
    explicit Confinement(std::filesystem::path dossierDonnees);

    // Le dossier d'études choisi par l'utilisateur (préférence "dossierEtudes").
    void definirDossierEtudes(std::optional<std::filesystem::path> dossier);
    // Un fichier choisi par l'utilisateur dans un dialogue natif que le cœur a
    // ouvert lui-même (PDF exporté, étude ouverte) : autorisé pour cette
    // opération seulement.
    void autoriserFichierChoisi(OperationFichier operation, const std::filesystem::path& fichier);

    bool autorise(OperationFichier operation, const std::filesystem::path& chemin) const;
    // Lève ErreurAcces avec un message français si l'opération est refusée ;
    // rend le chemin normalisé à utiliser.
    std::filesystem::path verifier(OperationFichier operation, const std::filesystem::path& chemin) const;
    // Toute écriture demandée au nom de l'interface passe par ici : contrôle,
    // puis écriture atomique sur le chemin approuvé (jamais sur la chaîne de
    // l'appelant). Rend ce chemin ; lève ErreurAcces ou std::system_error.
    std::filesystem::path ecrire(OperationFichier operation, const std::filesystem::path& chemin,
                                 std::span<const std::uint8_t> octets, unsigned mode = 0666) const;

    const std::filesystem::path& dossierDonnees() const { return dossierDonnees_; }
    std::filesystem::path dossierRapports() const { return dossierDonnees_ / "rapports"; }

    // Seul le compilateur de rapports peut être lancé.
    static bool programmeAutorise(std::string_view nom);
    // Le système n'ouvre que les adresses mailto:, tel:, http:// et https://.
    static bool urlAutorisee(std::string_view url);

private:
    // Les commandes tournent sur plusieurs fils : le dossier d'études peut
    // changer pendant qu'une autre commande vérifie un chemin.
    mutable std::mutex verrou_;
    std::filesystem::path dossierDonnees_;
    std::optional<std::filesystem::path> dossierEtudes_;
    std::vector<std::pair<OperationFichier, std::filesystem::path>> choisis_;
};

// Chemin absolu, normalisé, liens symboliques résolus, y compris un lien
// pendant (sa cible) ; std::nullopt pour un chemin relatif, vide, porteur d'un
// octet NUL ou pris dans une boucle de liens.
std::optional<std::filesystem::path> normaliserChemin(const std::filesystem::path& chemin);
// Vrai si `chemin` est `dossier` ou se trouve dessous (comparaison par
// composants, jamais par préfixe de texte : "/a/bc" n'est pas sous "/a/b").
bool estSous(const std::filesystem::path& chemin, const std::filesystem::path& dossier);

// Dossier de données de l'application : $XDG_DATA_HOME/com.tavik.quenal, par
// défaut ~/.local/share/com.tavik.quenal. Rien n'y est créé ici.
std::filesystem::path dossierDonneesApplication();

}  // namespace merivo
