#pragma once
// Suivi des modifications non enregistrées, par module d'étude : empreinte
// courante de l'étude, empreinte de référence (dernier enregistrement,
// ouverture ou création), chemin du fichier et compteur d'écran. La garde de
// fermeture, le fil d'Ariane et les commandes nouvelle étude / ouvrir s'y
// fient : une étude modifiée qu'il dirait enregistrée serait perdue.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "etudes/modules.h"

namespace merivo {

// Texte JSON d'une valeur où les membres de chaque objet sont écrits dans
// l'ordre de leurs clés (ordre des octets UTF-8, stable d'une exécution à
// l'autre) et les tableaux dans leur ordre. Les nombres s'écrivent comme
// String(nombre) ; un nombre non fini s'écrit null, comme JSON.stringify.
// Sert à comparer deux états d'une étude ; jamais stocké.
std::string serialiserStable(const nlohmann::json& valeur);
std::string serialiserStable(const nlohmann::ordered_json& valeur);

// Les valeurs du suivi pour un module, telles qu'entree() les rend.
struct EntreeModule {
    std::optional<std::string> empreinteCourante;
    std::optional<std::string> empreinteEnregistree;
    bool baseEnAttente = true;
    std::uint64_t compteurEcran = 0;
    std::optional<std::string> cheminEtude;
};

// Un état partagé pour l'exécution, sûr entre fils. Les écouteurs sont appelés
// dans l'ordre d'abonnement, après chaque changement, hors du verrou (un
// écouteur peut relire le suivi).
class SuiviModifications {
public:
    using Ecouteur = std::function<void()>;

    // Empreinte de l'étude du module dans son état présent. Tant qu'une base
    // est attendue (départ, marquerNouvelleBase), elle devient aussi la base.
    void noterEmpreinte(ModuleEtude module, std::string empreinte);

    // La prochaine empreinte reçue deviendra la base.
    void marquerNouvelleBase(ModuleEtude module);

    // Base explicite, à la création ou à l'ouverture d'une étude : courante et
    // enregistrée valent l'empreinte du document posé. À préférer à
    // marquerNouvelleBase, qui prendrait pour base une première modification
    // arrivée avant l'écriture normalisée du document.
    void definirBase(ModuleEtude module, std::string empreinte);

    // Enregistrement réussi : la base devient l'empreinte courante.
    void marquerEnregistre(ModuleEtude module);

    // Enregistrement réussi du document d'empreinte `empreinteEcrite` : une
    // modification notée pendant l'écriture reste ainsi signalée.
    void marquerEnregistre(ModuleEtude module, std::string empreinteEcrite);

    bool estModifie(ModuleEtude module) const;
    // Modules modifiés, dans l'ordre du registre.
    std::vector<ModuleEtude> modulesModifies() const;

    void recommencerEcran(ModuleEtude module);
    std::uint64_t compteurEcran(ModuleEtude module) const;

    std::optional<std::string> cheminEtude(ModuleEtude module) const;
    // Ne prévient personne.
    void definirCheminEtude(ModuleEtude module, std::optional<std::string> chemin);

    EntreeModule entree(ModuleEtude module) const;

    // Abonnements : empreintes (modifié ou non) et compteurs d'écran.
    std::uint64_t ecouterEmpreintes(Ecouteur ecouteur);
    std::uint64_t ecouterCompteurs(Ecouteur ecouteur);
    void desabonner(std::uint64_t abonnement);

private:
    enum class Genre { empreintes, compteurs };
    void prevenir(Genre genre) const;
    // Sous le verrou.
    bool modifie(std::size_t i) const;

    // Une table par valeur, indexée par indexModule, créée au départ pour
    // chaque module : la valeur d'un module ne disparaît jamais avec sa page.
    template <class T>
    using ParModule = std::array<T, modulesEtude.size()>;

    mutable std::mutex verrou_;
    ParModule<std::optional<std::string>> empreintesCourantes_{};
    ParModule<std::optional<std::string>> empreintesEnregistrees_{};
    // Au départ, la première empreinte de chaque module devient sa base.
    ParModule<bool> baseEnAttente_ = [] {
        ParModule<bool> b{};
        b.fill(true);
        return b;
    }();
    ParModule<std::uint64_t> compteursEcran_{};
    ParModule<std::optional<std::string>> cheminsEtude_{};
    struct Abonne {
        std::uint64_t id;
        Genre genre;
        std::shared_ptr<Ecouteur> ecouteur;
    };
    std::vector<Abonne> abonnes_;
    std::uint64_t prochainId_ = 1;
};

}  // namespace merivo
