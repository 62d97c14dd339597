#pragma once
// Les échecs du disque, dits en français. La personne qui enregistre une
// étude doit lire quel fichier n'a pas pu être écrit et pourquoi (« nom de
// fichier trop long », « disque plein »), jamais le texte anglais du
// système (« File name too long ») qu'elle ne saurait pas relier à un geste.
//
// ErreurFichier reste une std::system_error : qui veut le code errno l'a
// toujours, et tout what() montré (notification, journal, pont) est déjà la
// phrase française.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace merivo {

// Ce qu'on tentait de faire : la phrase et la cause en dépendent (un ENOENT
// en écriture est un dossier disparu, en lecture un fichier absent).
enum class ActeFichier { Lire, Ecrire, Remplacer, Lister, Acceder };

// La cause en quelques mots, sans majuscule ni point final.
std::string causeErreurFichier(const std::error_code& code, ActeFichier acte);

// « Le fichier « /d/x.json » n'a pas pu être écrit : disque plein. »
std::string phraseErreurFichier(ActeFichier acte, const std::filesystem::path& chemin, const std::string& cause);

class ErreurFichier : public std::system_error {
public:
    ErreurFichier(std::error_code code, ActeFichier acte, std::filesystem::path chemin);
    // Une cause que errno ne dit pas (un tube nommé comme un fichier).
    ErreurFichier(std::error_code code, ActeFichier acte, std::filesystem::path chemin, const std::string& cause);
    const char* what() const noexcept override { return phrase_.c_str(); }
    const std::filesystem::path& chemin() const noexcept { return chemin_; }

private:
    std::filesystem::path chemin_;
    std::string phrase_;
};

// La phrase française de n'importe quelle erreur du disque : une
// ErreurFichier telle quelle, une std::filesystem::filesystem_error par son
// premier chemin, une autre std::system_error de catégorie système par sa
// cause. Rien pour une erreur d'une autre nature.
std::optional<std::string> phraseErreurSysteme(const std::exception& erreur);

}  // namespace merivo
