#pragma once
// Les réglages de l'utilisateur : le fichier "preferences.json" du dossier de
// données. Rien n'est écrit tant que l'utilisateur n'a rien changé.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commun/resultat.h"

namespace merivo {

// Clés connues du fichier ; toute autre clé est refusée par le pont.
inline constexpr const char* clePreferenceUrlSocle = "socle.url";
inline constexpr const char* clePreferenceDossierEtudes = "dossierEtudes";
inline constexpr const char* clePreferenceTheme = "theme";

class Preferences {
public:
    using Ecouteur = std::function<void(const std::string& cle, const nlohmann::json& valeur)>;

    explicit Preferences(std::filesystem::path dossierDonnees);

    // La valeur enregistrée, ou rien quand la clé est absente, vaut null, ou
    // quand le fichier n'a pas pu être lu (la vue garde alors ses défauts).
    std::optional<nlohmann::json> lire(const std::string& cle);

    // Prévient d'abord les écouteurs (l'interface montre le choix sans
    // attendre le disque), puis réécrit le fichier de façon atomique. Lève une
    // ErreurSimple si la valeur est refusée ou si l'écriture échoue ; un
    // fichier illisible n'est jamais remplacé par un fichier presque vide.
    void definir(const std::string& cle, const nlohmann::json& valeur);

    void ecouter(Ecouteur ecouteur);

    const std::filesystem::path& chemin() const { return chemin_; }

    // Contrôle d'une valeur avant enregistrement.
    static Verification verifier(const std::string& cle, const nlohmann::json& valeur);

private:
    void charger();  // sous verrou

    std::filesystem::path chemin_;
    std::mutex verrou_;
    bool charge_ = false;
    Verification chargement_;  // un fichier illisible n'est jamais réécrit
    nlohmann::ordered_json contenu_ = nlohmann::ordered_json::object();
    std::vector<Ecouteur> ecouteurs_;
};

}  // namespace merivo
