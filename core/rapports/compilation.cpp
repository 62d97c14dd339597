#include "rapports/compilation.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <regex>

#include "acces/confinement.h"
#include "commun/erreurs.h"
#include "commun/fichiers.h"
#include "commun/utf8.h"
#include "rapports/images.h"
#include "rapports/operations.h"

extern char** environ;

namespace merivo::rapports {

namespace fs = std::filesystem;

namespace {

// Assez pour tous les diagnostics d'un document ; au-delà, le reste est coupé.
constexpr std::size_t erreursMax = 64 * 1024;

struct Descripteur {
    int fd = -1;
    ~Descripteur() {
        if (fd >= 0) ::close(fd);
    }
};

bool estPageApercu(const std::string& nom, unsigned long* numero = nullptr) {
    static const std::regex motif("apercu-([0-9]+)\\.svg");
    std::smatch m;
    if (!std::regex_match(nom, m, motif)) return false;
    if (numero) {
        const auto chiffres = m[1].str();
        // Au-delà de 18 chiffres, le numéro plafonne : la page reste lue, en dernier.
        *numero = chiffres.size() > 18 ? ~0UL : std::stoul(chiffres);
    }
    return true;
}

}  // namespace

IssueProgramme executerProgramme(const fs::path& programme, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds delai) {
    int tube[2];
    if (::pipe2(tube, O_CLOEXEC) != 0) throw ErreurSimple("Impossible de lancer le compilateur de rapports.");
    Descripteur lecture{tube[0]}, ecriture{tube[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ecriture.fd, STDERR_FILENO);

    std::vector<std::string> textes{programme.string()};
    textes.insert(textes.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& t : textes) argv.push_back(t.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int echec = ::posix_spawn(&pid, programme.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (echec != 0)
        throw ErreurSimple("Impossible de lancer le compilateur de rapports (" + programme.string() +
                           ") : " + std::strerror(echec) + ".");
    ::close(ecriture.fd);
    ecriture.fd = -1;

    IssueProgramme issue;
    bool tue = false;
    const auto fin = std::chrono::steady_clock::now() + delai;
    char tampon[4096];
    for (;;) {
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
        if (reste.count() <= 0) {
            ::kill(pid, SIGKILL);
            tue = true;
            break;
        }
        pollfd p{lecture.fd, POLLIN, 0};
        const int pret = ::poll(&p, 1, static_cast<int>(std::min<long long>(reste.count(), 1000)));
        if (pret < 0 && errno == EINTR) continue;
        if (pret <= 0) continue;
        const auto lus = ::read(lecture.fd, tampon, sizeof tampon);
        if (lus < 0 && errno == EINTR) continue;
        if (lus <= 0) break;
        if (issue.erreurs.size() < erreursMax)
            issue.erreurs.append(tampon, std::min<std::size_t>(static_cast<std::size_t>(lus), erreursMax - issue.erreurs.size()));
    }
    int statut = 0;
    while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
    if (tue) {
        issue.code = -1;
        issue.erreurs += "\nCompilation arrêtée : elle dépassait " + std::to_string(delai.count() / 1000) + " s.";
    } else {
        issue.code = WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
    }
    return issue;
}

fs::path cheminTypstLivre() {
    std::error_code ec;
    const auto exe = fs::read_symlink("/proc/self/exe", ec);
    fs::path dossier = ec ? fs::current_path() : exe.parent_path();
    for (int niveau = 0; niveau < 6 && !dossier.empty(); ++niveau) {
        const auto candidat = dossier / "binaries" / "typst";
        if (fs::exists(candidat, ec)) return candidat;
        if (dossier == dossier.parent_path()) break;
        dossier = dossier.parent_path();
    }
    return (ec ? fs::current_path() : exe.parent_path()) / "binaries" / "typst";
}

std::string slugRapport(std::string_view nom) {
    const std::string_view t = rognerJs(nom);
    std::string slug;
    bool dansSuite = false;
    for (unsigned char c : t) {
        if ((c < 128 && std::isalnum(c)) || c == '-') {
            slug += static_cast<char>(std::tolower(c));
            dansSuite = false;
        } else if (!dansSuite) {
            slug += '-';
            dansSuite = true;
        }
    }
    // Un nom de site très long donnerait un nom de fichier que le système
    // refuse, et plus aucun export : le début suffit à reconnaître l'étude.
    constexpr std::size_t longueurMax = 120;
    if (slug.size() > longueurMax) {
        slug.resize(longueurMax);
        while (slug.size() > 1 && slug.back() == '-') slug.pop_back();
    }
    return slug.empty() ? "etude" : slug;
}

std::vector<std::string> argumentsApercu(const fs::path& dossier) {
    return {"compile", "--root", dossier.string(), "--format", "svg", (dossier / "apercu.typ").string(),
            (dossier / "apercu-{p}.svg").string()};
}

std::vector<std::string> argumentsExport(const fs::path& dossier, const fs::path& source, const fs::path& pdf) {
    return {"compile", "--root", dossier.string(), source.string(), pdf.string()};
}

CompilateurRapports::CompilateurRapports(fs::path typst, const Confinement& confinement, std::chrono::milliseconds delai)
    : typst_(std::move(typst)), confinement_(confinement), delai_(delai) {}

void CompilateurRapports::ecrireFichiers(const fs::path& dossier, const RapportTypst& rapport,
                                         const std::vector<ImageRapport>& images, const std::string& nomSource) {
    // Les noms deviennent des chemins : tous contrôlés avant la première
    // écriture, pour qu'un nom refusé ne laisse rien derrière lui.
    for (const auto& f : rapport.figures)
        if (!estNomFichierSimple(f.nom)) throw ErreurSimple("Nom de figure refusé : « " + f.nom + " ».");
    for (const auto& im : images)
        if (!estNomFichierSimple(im.nom))
            throw ErreurSimple("Nom d'image refusé : « " + im.nom +
                               " ». Un nom d'image n'a que des lettres sans accent, des chiffres, « . », « _ » et « - ».");
    // Une image qui ne se décode pas (venue d'un fichier d'étude, ou d'avant
    // le contrôle de l'insertion) ferait échouer toute la compilation : elle
    // cède sa place à un cadre « Image illisible », et la source la cherche
    // sous ce nom-là.
    std::string typ = rapport.typ;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> octets;
    for (const auto& im : images) {
        std::optional<std::vector<std::uint8_t>> lus;
        try {
            lus = base64VersOctets(im.base64);
        } catch (const ErreurSimple&) {
        }
        if (lus && !motifImageIllisible(im.nom, *lus)) {
            octets.emplace_back(im.nom, std::move(*lus));
            continue;
        }
        const auto remplacante = im.nom + ".illisible.svg";
        const auto svg = svgImageIllisible(im.nom);
        octets.emplace_back(remplacante, std::vector<std::uint8_t>(svg.begin(), svg.end()));
        const auto cite = "\"" + im.nom + "\"";
        for (auto p = typ.find(cite); p != std::string::npos; p = typ.find(cite, p + remplacante.size() + 2))
            typ.replace(p, cite.size(), "\"" + remplacante + "\"");
    }

    fs::create_directories(confinement_.verifier(OperationFichier::CreerDossier, dossier));
    for (const auto& f : rapport.figures)
        ecrireFichierAtomique(confinement_.verifier(OperationFichier::EcrireOctets, dossier / f.nom), f.contenu);
    for (const auto& [nom, o] : octets)
        ecrireFichierAtomique(confinement_.verifier(OperationFichier::EcrireOctets, dossier / nom), o);
    ecrireFichierAtomique(confinement_.verifier(OperationFichier::EcrireOctets, dossier / nomSource), typ);
}

ResultatApercu CompilateurRapports::apercu(const RapportTypst& rapport, const std::vector<ImageRapport>& images) {
    std::unique_lock l(verrou_);
    const auto numero = ++derniereDemande_;
    signal_.notify_all();
    signal_.wait(l, [&] { return !apercuEnCours_ || numero != derniereDemande_; });
    if (numero != derniereDemande_) return {{}, std::nullopt, true};
    apercuEnCours_ = true;
    l.unlock();
    struct Fin {
        CompilateurRapports* c;
        ~Fin() {
            std::lock_guard g(c->verrou_);
            c->apercuEnCours_ = false;
            c->signal_.notify_all();
        }
    } fin{this};

    const fs::path dossier = confinement_.dossierRapports() / "apercu";
    fs::create_directories(confinement_.verifier(OperationFichier::CreerDossier, dossier));
    for (const auto& e : fs::directory_iterator(dossier))
        if (estPageApercu(e.path().filename().string()))
            fs::remove(confinement_.verifier(OperationFichier::Supprimer, e.path()));
    ecrireFichiers(dossier, rapport, images, "apercu.typ");

    const auto issue = executerProgramme(typst_, argumentsApercu(dossier), delai_);
    if (issue.code != 0) {
        auto texte = std::string(rognerJs(issue.erreurs));
        return {{}, texte.empty() ? "compilation Typst en echec" : texte, false};
    }
    std::vector<std::pair<unsigned long, fs::path>> pages;
    for (const auto& e : fs::directory_iterator(dossier)) {
        unsigned long n = 0;
        if (estPageApercu(e.path().filename().string(), &n)) pages.emplace_back(n, e.path());
    }
    std::sort(pages.begin(), pages.end());
    ResultatApercu r;
    for (const auto& [n, chemin] : pages) r.pages.push_back(lireFichierTexte(chemin).value_or(""));
    return r;
}

void CompilateurRapports::exporter(const RapportTypst& rapport, const std::vector<ImageRapport>& images,
                                   const std::string& slug, const fs::path& pdf) {
    std::lock_guard l(verrouExport_);
    const fs::path dossier = confinement_.dossierRapports();
    const std::string source = slug + ".typ";
    if (!estNomFichierSimple(source)) throw ErreurSimple("Nom de rapport refusé : « " + source + " ».");
    ecrireFichiers(dossier, rapport, images, source);
    const auto issue = executerProgramme(typst_, argumentsExport(dossier, dossier / source, pdf), delai_);
    if (issue.code != 0) throw ErreurSimple("compilation Typst en echec : " + issue.erreurs);
}

}  // namespace merivo::rapports
