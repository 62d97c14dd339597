#include "commun/fichiers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <random>
#include <system_error>

#include "commun/erreur_fichier.h"

namespace merivo {

namespace fs = std::filesystem;

namespace {

// Le message nomme toujours le fichier que l'utilisateur connaît (la cible),
// jamais le temporaire dont il ignore l'existence.
[[noreturn]] void echec(ActeFichier acte, const fs::path& chemin) {
    throw ErreurFichier(std::error_code(errno, std::generic_category()), acte, chemin);
}

// Nom des temporaires : « .<fichier>.tmp-<aléa>-<pid> ». Le pid dit si
// l'écriture qui l'a laissé peut encore être en cours.
constexpr std::string_view marqueTemporaire = ".tmp-";
static_assert(surplusMaxNomTemporaire == 1 + marqueTemporaire.size() + 16 + 1 + 10);

fs::path nomTemporaire(const fs::path& chemin) {
    static thread_local std::mt19937_64 alea{std::random_device{}()};
    char hex[17];
    const auto fin = std::to_chars(hex, hex + 16, alea(), 16).ptr;
    return chemin.parent_path() / ("." + chemin.filename().string() + std::string(marqueTemporaire) +
                                   std::string(hex, fin) + "-" + std::to_string(::getpid()));
}

struct Temporaire {
    std::string fichier;  // nom du fichier qu'il devait remplacer
    pid_t auteur;
};

// Le nom est relu exactement comme nomTemporaire l'écrit (aléa de 1 à 16
// chiffres hexadécimaux minuscules, pid décimal) : le nettoyage passe dans le
// dossier d'études de l'utilisateur, où un fichier à lui qui n'en aurait que
// l'allure (« .budget.tmp-sauvegarde-12 ») ne doit jamais partir.
std::optional<Temporaire> lireNomTemporaire(const std::string& nom) {
    if (nom.size() < 2 || nom[0] != '.') return std::nullopt;
    const auto marque = nom.rfind(marqueTemporaire);
    const auto tiret = nom.rfind('-');
    if (marque == std::string::npos || marque <= 1 || tiret == std::string::npos) return std::nullopt;
    const auto debutAlea = marque + marqueTemporaire.size();
    if (tiret <= debutAlea || tiret - debutAlea > 16) return std::nullopt;
    for (auto i = debutAlea; i < tiret; ++i)
        if (!((nom[i] >= '0' && nom[i] <= '9') || (nom[i] >= 'a' && nom[i] <= 'f'))) return std::nullopt;
    pid_t pid = 0;
    const auto [fin, ec] = std::from_chars(nom.data() + tiret + 1, nom.data() + nom.size(), pid);
    if (ec != std::errc() || fin != nom.data() + nom.size() || pid <= 0) return std::nullopt;
    return Temporaire{nom.substr(1, marque - 1), pid};
}

bool processusVivant(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

template <class Perime>
std::size_t effacerSi(const fs::path& dossier, Perime perime) {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dossier, ec), fin; !ec && it != fin; it.increment(ec)) {
        const auto t = lireNomTemporaire(it->path().filename().string());
        std::error_code ecFichier;
        // Sans suivre les liens : nos temporaires sont des fichiers ordinaires ;
        // un lien qui en porte le nom a été posé par quelqu'un d'autre.
        if (t && fs::is_regular_file(it->symlink_status(ecFichier)) && perime(*t) && fs::remove(it->path(), ecFichier)) ++n;
    }
    return n;
}

// Remplit le fichier ouvert par le producteur, puis le force sur disque.
void remplir(int fd, const ProducteurTexte& produire, const fs::path& pour) {
    produire([&](std::string_view morceau) {
        while (!morceau.empty()) {
            const auto n = ::write(fd, morceau.data(), morceau.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                echec(ActeFichier::Ecrire, pour);
            }
            morceau.remove_prefix(static_cast<std::size_t>(n));
        }
    });
    if (::fsync(fd) != 0) echec(ActeFichier::Ecrire, pour);
}

// Le fichier sans nom se nomme par /proc/self/fd. Sans /proc, il ne pourrait
// l'être qu'après avoir été rempli, et le producteur devrait tout refaire
// dans un temporaire nommé : on le sait avant d'écrire.
bool procDisponible() {
    static const bool disponible = ::access("/proc/self/fd", X_OK) == 0;
    return disponible;
}

// Fichier sans nom, nommé une fois complet ; rien si le système ne sait pas
// faire (l'appelant passe alors par un temporaire nommé).
std::optional<fs::path> ecrireAnonyme(const fs::path& dossier, const fs::path& chemin, const ProducteurTexte& produire,
                                      unsigned mode) {
    if (!procDisponible()) return std::nullopt;
    const int fd = ::open(dossier.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
        echec(ActeFichier::Ecrire, chemin);
    }
    try {
        remplir(fd, produire, chemin);
    } catch (...) {
        ::close(fd);  // le fichier sans nom disparaît avec son descripteur
        throw;
    }
    // linkat ne remplace pas un fichier existant : le nom temporaire sert de
    // relais jusqu'au renommage.
    const auto temporaire = nomTemporaire(chemin);
    const std::string parFd = "/proc/self/fd/" + std::to_string(fd);
    const bool nomme = ::linkat(AT_FDCWD, parFd.c_str(), AT_FDCWD, temporaire.c_str(), AT_SYMLINK_FOLLOW) == 0;
    const int e = errno;
    ::close(fd);
    if (!nomme) {
        errno = e;
        echec(ActeFichier::Ecrire, chemin);
    }
    return temporaire;
}

fs::path ecrireNomme(const fs::path& chemin, const ProducteurTexte& produire, unsigned mode) {
    const auto temporaire = nomTemporaire(chemin);
    const int fd = ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) echec(ActeFichier::Ecrire, chemin);
    try {
        remplir(fd, produire, chemin);
    } catch (...) {
        ::close(fd);
        ::unlink(temporaire.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(temporaire.c_str());
        errno = e;
        echec(ActeFichier::Ecrire, chemin);
    }
    return temporaire;
}

}  // namespace

void ecrireFichierAtomiqueParFlux(const fs::path& chemin, const ProducteurTexte& produire, unsigned mode) {
    const auto dossier = chemin.has_parent_path() ? chemin.parent_path() : fs::path(".");
    const fs::path cible = chemin.has_parent_path() ? chemin : fs::path(".") / chemin;
    auto temporaire = ecrireAnonyme(dossier, cible, produire, mode);
    if (!temporaire) temporaire = ecrireNomme(cible, produire, mode);
    if (::rename(temporaire->c_str(), cible.c_str()) != 0) {
        const int e = errno;
        ::unlink(temporaire->c_str());
        errno = e;
        echec(ActeFichier::Remplacer, cible);
    }
    // Le renommage n'est durable qu'une fois le dossier lui-même synchronisé.
    const int fdDossier = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDossier >= 0) {
        ::fsync(fdDossier);
        ::close(fdDossier);
    }
}

void ecrireFichierAtomique(const fs::path& chemin, std::span<const std::uint8_t> octets, unsigned mode) {
    ecrireFichierAtomiqueParFlux(
        chemin, [&](const auto& ecrire) { ecrire({reinterpret_cast<const char*>(octets.data()), octets.size()}); }, mode);
}

void ecrireFichierAtomique(const fs::path& chemin, std::string_view texte, unsigned mode) {
    ecrireFichierAtomiqueParFlux(chemin, [&](const auto& ecrire) { ecrire(texte); }, mode);
}

std::size_t effacerTemporairesPerimes(const fs::path& dossier) {
    const pid_t moi = ::getpid();
    return effacerSi(dossier, [moi](const Temporaire& t) { return t.auteur != moi && !processusVivant(t.auteur); });
}

std::size_t effacerTemporairesDe(const fs::path& chemin) {
    const pid_t moi = ::getpid();
    const auto nom = chemin.filename().string();
    return effacerSi(chemin.has_parent_path() ? chemin.parent_path() : fs::path("."), [&](const Temporaire& t) {
        return t.fichier == nom && (t.auteur == moi || !processusVivant(t.auteur));
    });
}

std::optional<std::string> lireFichierTexte(const fs::path& chemin) {
    // O_NONBLOCK : un tube nommé comme le fichier attendu bloquerait l'ouverture
    // jusqu'à ce qu'un écrivain se présente, et la commande avec elle. Le type
    // est jugé sur le descripteur ouvert, pas sur un examen préalable que le
    // fichier aurait pu démentir entre-temps.
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Comme std::filesystem::exists : un élément du chemin qui n'est pas
        // un dossier vaut une absence.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        echec(ActeFichier::Lire, chemin);
    }
    struct Fermeture {
        int fd;
        ~Fermeture() { ::close(fd); }
    } fermeture{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) echec(ActeFichier::Lire, chemin);
    if (S_ISDIR(st.st_mode)) throw ErreurFichier(std::make_error_code(std::errc::is_a_directory), ActeFichier::Lire, chemin);
    if (!S_ISREG(st.st_mode))
        throw ErreurFichier(std::make_error_code(std::errc::no_such_device_or_address), ActeFichier::Lire, chemin,
                            "ce n'est pas un fichier ordinaire");
    // Fichier ordinaire : la lecture ne bloque pas, mais sans O_NONBLOCK un
    // EAGAIN d'un système de fichiers réseau n'a pas à être traité à part.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Une seule lecture de la taille annoncée ; la boucle ne sert qu'aux
    // lectures partielles et aux fichiers qui n'annoncent pas leur taille ou
    // grandissent pendant la lecture. La marge de fin laisse l'analyseur
    // rapide lire le texte sur place, sans le recopier.
    const auto annonce = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : std::size_t{0};
    std::string contenu;
    contenu.reserve(annonce + margeLectureTexte);
    // Un octet de plus que l'annonce : la lecture qui rend 0 dit la fin.
    contenu.resize(annonce + 1);
    std::size_t lu = 0;
    for (;;) {
        if (lu == contenu.size()) contenu.resize(contenu.size() + std::max<std::size_t>(contenu.size() / 2, 4096));
        const auto n = ::read(fd, contenu.data() + lu, contenu.size() - lu);
        if (n < 0) {
            if (errno == EINTR) continue;
            echec(ActeFichier::Lire, chemin);
        }
        if (n == 0) break;
        lu += static_cast<std::size_t>(n);
    }
    contenu.resize(lu);
    if (contenu.capacity() < lu + margeLectureTexte) contenu.reserve(lu + margeLectureTexte);
    return contenu;
}

}  // namespace merivo
