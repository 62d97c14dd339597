#pragma once
// Écritures atomiques : un fichier est soit l'ancien, soit le nouveau, jamais
// un mélange, même si le programme s'arrête au milieu.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace merivo {

// Écrit le contenu dans un fichier sans nom du même dossier (O_TMPFILE), le
// force sur disque, ne lui donne un nom temporaire qu'une fois complet, puis
// le renomme sur `chemin` et synchronise le dossier. Un arrêt brutal pendant
// l'écriture ne laisse donc rien ; seul un arrêt entre le nommage et le
// renommage laisse un temporaire, que effacerTemporairesPerimes retire au
// démarrage suivant. Sans O_TMPFILE ou sans /proc (système qui l'ignore), le
// temporaire est nommé dès le début.
// Lève std::system_error en cas d'échec ; le fichier d'origine est intact.
// `mode` est filtré par l'umask de l'utilisateur, comme pour tout fichier
// qu'il crée : 0666 pour ses fichiers ordinaires, 0600 pour un fichier
// secret, jamais lisible par d'autres, même un instant.
void ecrireFichierAtomique(const std::filesystem::path& chemin, std::span<const std::uint8_t> octets,
                           unsigned mode = 0666);
void ecrireFichierAtomique(const std::filesystem::path& chemin, std::string_view texte, unsigned mode = 0666);

// Ce que le nom d'un temporaire ajoute, au plus, au nom du fichier qu'il
// remplace : « . » devant, puis « .tmp- », 16 chiffres hexadécimaux, « - » et
// le pid (10 chiffres au plus). Qui nomme un fichier écrit par ici garde ce
// surplus sous les 255 octets d'un nom, sinon l'écriture échoue.
inline constexpr std::size_t surplusMaxNomTemporaire = 1 + 5 + 16 + 1 + 10;

// La même écriture pour un fichier produit par morceaux : un fichier d'étude
// de 30 Mo passe du document au disque sans exister entier en mémoire.
// `produire` est appelé une seule fois et reçoit la fonction qui ajoute un
// morceau au fichier ; une exception de sa part laisse le fichier d'origine
// intact, sans temporaire, et remonte telle quelle.
using ProducteurTexte = std::function<void(const std::function<void(std::string_view)>& ecrire)>;
void ecrireFichierAtomiqueParFlux(const std::filesystem::path& chemin, const ProducteurTexte& produire,
                                  unsigned mode = 0666);

// Retire de `dossier` les temporaires de nos écritures dont le processus
// auteur n'existe plus (programme tué pendant un enregistrement). Rend leur
// nombre ; n'échoue jamais (un dossier absent n'en contient aucun).
std::size_t effacerTemporairesPerimes(const std::filesystem::path& dossier);
// Retire tous les temporaires de `chemin`, ceux de ce processus compris :
// l'appelant garantit qu'aucune écriture de ce fichier n'est en cours (il
// tient le verrou de ses écritures).
std::size_t effacerTemporairesDe(const std::filesystem::path& chemin);

// Lit tout le fichier ; std::nullopt s'il n'existe pas. Toute autre erreur de
// lecture lève une exception : un fichier illisible n'est jamais pris pour un
// fichier vide que l'enregistrement suivant écraserait.
// Le texte rendu garde au moins `margeLectureTexte` octets de capacité après
// sa fin : l'analyseur JSON rapide lit par blocs au-delà du dernier octet.
inline constexpr std::size_t margeLectureTexte = 64;
std::optional<std::string> lireFichierTexte(const std::filesystem::path& chemin);

}  // namespace merivo
