/*
 * Turns system error codes into French sentences in two steps: a short cause chosen from the code
 * and the attempted act, then a full sentence naming the file. ErreurFichier builds its sentence
 * once, at construction, and keeps the original code. phraseErreurSysteme applies the same wording
 * to exceptions thrown elsewhere, going from the most specific type to the most general.
 */
#include "commun/erreur_fichier.h"

#include <cerrno>

namespace merivo {

namespace {

// Tells whether the act writes, which decides how a permission error is worded.
bool versLeDisque(ActeFichier acte) {
    return acte == ActeFichier::Ecrire || acte == ActeFichier::Remplacer;
}

// Seuls les codes errno ont une cause française ; une autre catégorie
// (libcurl, un flux) n'a rien à faire ici.
bool codeSysteme(const std::error_code& code) {
    // Both categories are accepted because errno values arrive under either one, depending on who
    // built the error_code.
    return code.category() == std::generic_category() || code.category() == std::system_category();
}

}  // namespace

std::string causeErreurFichier(const std::error_code& code, ActeFichier acte) {
    // The category is checked before the number, since the same number means something else
    // elsewhere: on Linux, 28 is ENOSPC here but would be an unrelated error in another library's
    // category.
    if (!codeSysteme(code)) return "erreur inattendue";
    switch (code.value()) {
        case ENAMETOOLONG: return "nom de fichier trop long";
        case ENOSPC: return "disque plein";
        case EDQUOT: return "quota de disque atteint";
        case EROFS: return "disque en lecture seule";
        // Un dossier sans droit d'écriture est le cas ordinaire d'EACCES quand
        // on enregistre ; en lecture, c'est le fichier qui est protégé.
        case EACCES:
        case EPERM: return versLeDisque(acte) ? "dossier en lecture seule (droits insuffisants)" : "accès refusé";
        // Reading or accessing blames the file itself. For Ecrire, Remplacer and Lister, the
        // missing item is reported as the directory.
        case ENOENT:
            return acte == ActeFichier::Lire || acte == ActeFichier::Acceder ? "fichier introuvable"
                                                                             : "dossier introuvable";
        case ENOTDIR: return "un élément du chemin n'est pas un dossier";
        case EISDIR: return "c'est un dossier, pas un fichier";
        case ELOOP: return "boucle de liens symboliques";
        case EEXIST: return "un fichier de ce nom existe déjà";
        case EIO: return "erreur matérielle du support";
        case EMFILE:
        case ENFILE: return "trop de fichiers ouverts";
        case EBUSY:
        case ETXTBSY: return "fichier occupé par un autre programme";
        case EINVAL: return "nom de fichier refusé par le système";
        case EFBIG: return "fichier trop gros pour ce support";
        case ENXIO:
        case ENODEV: return "ce n'est pas un fichier ordinaire";
        default: return "erreur du système (code " + std::to_string(code.value()) + ")";
    }
}

std::string phraseErreurFichier(ActeFichier acte, const std::filesystem::path& chemin, const std::string& cause) {
    const auto nom = "« " + chemin.string() + " »";
    switch (acte) {
        case ActeFichier::Lire: return "Le fichier " + nom + " n'a pas pu être lu : " + cause + ".";
        case ActeFichier::Ecrire: return "Le fichier " + nom + " n'a pas pu être écrit : " + cause + ".";
        case ActeFichier::Remplacer: return "Le fichier " + nom + " n'a pas pu être remplacé : " + cause + ".";
        case ActeFichier::Lister: return "Le dossier " + nom + " n'a pas pu être lu : " + cause + ".";
        // Leaves the switch for the general sentence below, which also serves as the return for a
        // value outside the enumeration.
        case ActeFichier::Acceder: break;
    }
    return "Le fichier " + nom + " n'est pas accessible : " + cause + ".";
}

// The path is copied, not moved, into the other constructor, which does the actual building.
ErreurFichier::ErreurFichier(std::error_code code, ActeFichier acte, std::filesystem::path chemin)
    : ErreurFichier(code, acte, chemin, causeErreurFichier(code, acte)) {}

// chemin_ is declared before phrase_ and so is initialised first. The sentence must read chemin_,
// as the parameter has already been moved from; swapping the two members would break this.
ErreurFichier::ErreurFichier(std::error_code code, ActeFichier acte, std::filesystem::path chemin,
                             const std::string& cause)
    : std::system_error(code), chemin_(std::move(chemin)), phrase_(phraseErreurFichier(acte, chemin_, cause)) {}

// The order of the tests matters: the first two types both derive from std::system_error, so
// testing that one first would lose the file name.
std::optional<std::string> phraseErreurSysteme(const std::exception& erreur) {
    if (const auto* f = dynamic_cast<const ErreurFichier*>(&erreur)) return std::string(f->what());
    if (const auto* f = dynamic_cast<const std::filesystem::filesystem_error*>(&erreur)) {
        // A filesystem_error can be built without a path; the sentence then names no file.
        if (f->path1().empty())
            return "L'opération a échoué : " + causeErreurFichier(f->code(), ActeFichier::Acceder) + ".";
        // This exception does not say what was attempted, so the act is Acceder and ENOENT reads
        // "fichier introuvable".
        return phraseErreurFichier(ActeFichier::Acceder, f->path1(), causeErreurFichier(f->code(), ActeFichier::Acceder));
    }
    // An error from another category falls through to the empty result, leaving the caller to word
    // it.
    if (const auto* s = dynamic_cast<const std::system_error*>(&erreur); s && codeSysteme(s->code()))
        return "L'opération a échoué : " + causeErreurFichier(s->code(), ActeFichier::Acceder) + ".";
    return std::nullopt;
}

}  // namespace merivo
