/*
 * Writes a file piece by piece into a hidden temporary beside the target, then renames it over the
 * target. The steps must stay in order: fill, fsync, close, rename, then fsync the directory. A
 * guard object owns the descriptor and the temporary's name, so an exception at any step before
 * the rename cleans up both.
 */
#include "commun/ecriture_flux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

namespace merivo {

namespace {

[[noreturn]] void echec(int code, const std::string& quoi) {
    throw std::system_error(code, std::generic_category(), quoi);
}

// Ferme et supprime le temporaire tant que le renommage n'a pas eu lieu.
struct Temporaire {
    int fd = -1;
    std::filesystem::path chemin;
    bool garde = false;
    ~Temporaire() {
        if (fd >= 0) ::close(fd);
        if (!garde && !chemin.empty()) ::unlink(chemin.c_str());
    }
};

}  // namespace

void ecrireFichierAtomiqueParFlux(const std::filesystem::path& chemin, const ProducteurTexte& produire, unsigned mode) {
    const auto dossier = chemin.has_parent_path() ? chemin.parent_path() : std::filesystem::path(".");
    std::random_device alea;
    Temporaire t;
    // Same directory as the target, because rename cannot cross file systems.
    t.chemin = dossier / ("." + chemin.filename().string() + ".tmp-" + std::to_string(alea()) + std::to_string(::getpid()));
    // O_EXCL makes the open fail if the name already exists, rather than write into another file.
    t.fd = ::open(t.chemin.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (t.fd < 0) {
        const int e = errno;
        t.chemin.clear();  // rien à supprimer : la création a échoué
        echec(e, "écriture dans " + dossier.string());
    }
    ::fchmod(t.fd, static_cast<mode_t>(mode));  // indépendant du masque umask
    produire([&](std::string_view morceau) {
        // write may accept only part of the piece, so the loop drops what was taken and continues
        // with the rest. A signal interruption is simply retried.
        while (!morceau.empty()) {
            const auto n = ::write(t.fd, morceau.data(), morceau.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                echec(errno, "écriture de " + chemin.string());
            }
            morceau.remove_prefix(static_cast<std::size_t>(n));
        }
    });
    if (::fsync(t.fd) != 0) echec(errno, "écriture de " + chemin.string());
    const int fd = t.fd;
    // Cleared before close, so the guard does not close the same descriptor a second time if close
    // reports an error.
    t.fd = -1;
    if (::close(fd) != 0) echec(errno, "écriture de " + chemin.string());
    if (::rename(t.chemin.c_str(), chemin.c_str()) != 0) echec(errno, "remplacement de " + chemin.string());
    // The temporary's name now belongs to the finished file's past; from here the guard must not
    // unlink anything.
    t.garde = true;
    // Le renommage n'est durable qu'une fois le dossier lui-même synchronisé.
    const int fdDossier = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDossier >= 0) {
        ::fsync(fdDossier);
        ::close(fdDossier);
    }
}

}  // namespace merivo
