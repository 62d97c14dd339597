#include "commun/fichiers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

namespace merivo {

namespace {

[[noreturn]] void echec(const std::string& quoi) { throw std::system_error(errno, std::generic_category(), quoi); }

}  // namespace

void ecrireFichierAtomique(const std::filesystem::path& chemin, std::span<const std::uint8_t> octets, unsigned mode) {
    const auto dossier = chemin.has_parent_path() ? chemin.parent_path() : std::filesystem::path(".");
    std::random_device alea;
    const auto temporaire =
        dossier / ("." + chemin.filename().string() + ".tmp-" + std::to_string(alea()) + std::to_string(::getpid()));
    int fd = ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) ::fchmod(fd, static_cast<mode_t>(mode));  // indépendant du masque umask
    if (fd < 0) echec("création de " + temporaire.string());
    std::size_t ecrit = 0;
    while (ecrit < octets.size()) {
        auto n = ::write(fd, octets.data() + ecrit, octets.size() - ecrit);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            ::unlink(temporaire.c_str());
            errno = e;
            echec("écriture de " + temporaire.string());
        }
        ecrit += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int e = errno;
        ::unlink(temporaire.c_str());
        errno = e;
        echec("écriture de " + temporaire.string());
    }
    if (::rename(temporaire.c_str(), chemin.c_str()) != 0) {
        int e = errno;
        ::unlink(temporaire.c_str());
        errno = e;
        echec("remplacement de " + chemin.string());
    }
    // Le renommage n'est durable qu'une fois le dossier lui-même synchronisé.
    int fdDossier = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDossier >= 0) {
        ::fsync(fdDossier);
        ::close(fdDossier);
    }
}

void ecrireFichierAtomique(const std::filesystem::path& chemin, std::string_view texte, unsigned mode) {
    ecrireFichierAtomique(chemin,
                          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()),
                          mode);
}

std::optional<std::string> lireFichierTexte(const std::filesystem::path& chemin) {
    std::error_code ec;
    if (!std::filesystem::exists(chemin, ec)) {
        if (ec) throw std::system_error(ec, "accès à " + chemin.string());
        return std::nullopt;
    }
    std::ifstream f(chemin, std::ios::binary);
    if (!f) throw std::system_error(errno, std::generic_category(), "lecture de " + chemin.string());
    std::string contenu((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) throw std::system_error(errno, std::generic_category(), "lecture de " + chemin.string());
    return contenu;
}

}  // namespace merivo
