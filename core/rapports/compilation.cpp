#include "rapports/compilation.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <thread>
#include <utility>

#include "acces/confinement.h"
#include "commun/erreurs.h"
#include "commun/fichiers.h"
#include "commun/utf8.h"
#include "rapports/images.h"
#include "rapports/operations.h"
#include "rapports/trame_page.h"

extern char** environ;

namespace merivo::rapports {

namespace fs = std::filesystem;

namespace {

// Le temps laissé à la vue pour recevoir les pages d'un aperçu avant que le
// cœur rende au système la mémoire du tramage.
constexpr auto delaiRangement = std::chrono::seconds(1);

// Assez pour tous les diagnostics d'un document ; au-delà, le reste est coupé.
constexpr std::size_t erreursMax = 64 * 1024;

struct Descripteur {
    int fd = -1;
    ~Descripteur() {
        if (fd >= 0) ::close(fd);
    }
};

// Ce que la veille laisse dans le dossier de l'aperçu : le PDF, ses
// temporaires (une veille tuée en pleine écriture), et les pages SVG qu'y
// écrivait une version précédente du programme.
bool estSortieApercu(const std::string& nom) {
    static const std::regex motif("apercu(-[0-9]+\\.svg|\\.pdf)|\\.apercu[-.].*\\.tmp");
    return std::regex_match(nom, motif);
}

// Garde la fin d'un texte borné : les derniers messages d'un programme qui
// meurt sont ceux qui expliquent sa mort.
void ajouterBorne(std::string& texte, const char* octets, std::size_t n) {
    texte.append(octets, n);
    if (texte.size() > erreursMax) texte.erase(0, texte.size() - erreursMax);
}

std::string messageDelai(std::chrono::milliseconds delai) {
    return "Compilation arrêtée : elle dépassait " + std::to_string(delai.count() / 1000) + " s.";
}

// L'empreinte d'une page tramée : ses dimensions et ses pixels. BLAKE2b
// plutôt que SHA-256 : deux fois plus rapide sur les 2 Mo d'une page.
std::string empreinteDe(const PageTramee& page) {
    // 128 bits suffisent à ce que deux pages différentes ne se confondent pas.
    std::array<unsigned char, 16> h{};
    crypto_generichash_state etat;
    crypto_generichash_init(&etat, nullptr, 0, h.size());
    const std::array<std::int32_t, 2> dimensions{page.largeur, page.hauteur};
    crypto_generichash_update(&etat, reinterpret_cast<const unsigned char*>(dimensions.data()), sizeof dimensions);
    crypto_generichash_update(&etat, page.rvb.data(), page.rvb.size());
    crypto_generichash_final(&etat, h.data(), h.size());
    static constexpr char chiffres[] = "0123456789abcdef";
    std::string hex;
    for (const auto o : h) {
        hex += chiffres[o >> 4];
        hex += chiffres[o & 15];
    }
    return hex;
}

bool contenuIdentique(const fs::path& chemin, std::string_view contenu) {
    std::error_code ec;
    const auto taille = fs::file_size(chemin, ec);
    if (ec || taille != contenu.size()) return false;
    const auto lu = lireFichierTexte(chemin);
    return lu && *lu == contenu;
}

}  // namespace

IssueProgramme executerProgramme(const fs::path& programme, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds delai) {
    int tube[2];
    if (::pipe2(tube, O_CLOEXEC) != 0) throw ErreurSimple("COMPILATEUR_INDISPONIBLE", "Impossible de lancer le compilateur de rapports.");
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
        throw ErreurSimple("COMPILATEUR_INDISPONIBLE", "Impossible de lancer le compilateur de rapports (" + programme.string() +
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
        issue.erreurs += "\n" + messageDelai(delai);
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
    if (slug.size() > longueurMax) slug.resize(longueurMax);
    // Jamais de tiret au bord : « İstanbul » ne donne pas « -stanbul », un
    // nom fait de ponctuation ou d'un autre alphabet pas « --rapport.pdf »,
    // et le nom de la source ne se lit jamais comme une option du compilateur.
    const auto debut = slug.find_first_not_of('-');
    if (debut == std::string::npos) return "etude";
    return slug.substr(debut, slug.find_last_not_of('-') - debut + 1);
}

std::vector<std::string> argumentsVeille(const fs::path& dossier) { return {"veille", "--root", dossier.string()}; }

std::string demandeApercu(const fs::path& dossier) {
    return nlohmann::json{{"entree", (dossier / "apercu.typ").string()},
                          {"sortie", (dossier / "apercu.pdf").string()},
                          {"format", "pdf"}}
        .dump();
}

// ---------------------------------------------------------------------------
// Programme en veille

ProgrammeEnVeille::ProgrammeEnVeille(fs::path programme, std::vector<std::string> arguments)
    : programme_(std::move(programme)), arguments_(std::move(arguments)) {}

ProgrammeEnVeille::~ProgrammeEnVeille() {
    std::lock_guard l(verrou_);
    if (pid_ <= 0) return;
    // La fin de son entrée l'arrête proprement ; il n'a qu'un instant pour le faire.
    ::close(canal_);
    canal_ = -1;
    for (int i = 0; i < 50; ++i) {
        int statut = 0;
        if (::waitpid(pid_, &statut, WNOHANG) == pid_) {
            pid_ = 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    arreterSansVerrou();
}

int ProgrammeEnVeille::processus() const {
    std::lock_guard l(verrou_);
    return pid_;
}

void ProgrammeEnVeille::demarrer() {
    // Une demande en cours a déjà un programme vivant : rien à attendre.
    std::unique_lock l(verrou_, std::try_to_lock);
    if (l && !vivanteSansVerrou()) demarrerSansVerrou();
}

bool ProgrammeEnVeille::vivanteSansVerrou() {
    if (pid_ <= 0) return false;
    int statut = 0;
    if (::waitpid(pid_, &statut, WNOHANG) == 0) return true;
    pid_ = 0;  // récolté : il ne reste que les descripteurs à fermer
    arreterSansVerrou();
    return false;
}

void ProgrammeEnVeille::arreterSansVerrou() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = 0;
    if (canal_ >= 0) ::close(canal_);
    if (erreurs_ >= 0) ::close(erreurs_);
    canal_ = erreurs_ = -1;
    lu_.clear();
}

void ProgrammeEnVeille::demarrerSansVerrou() {
    // Une socket plutôt qu'un tube pour l'entrée : écrire à un programme mort
    // y rend une erreur (MSG_NOSIGNAL) au lieu du signal qui tuerait le nôtre.
    int canal[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, canal) != 0)
        throw ErreurSimple("COMPILATEUR_INDISPONIBLE", "Impossible de lancer le compilateur de rapports.");
    Descripteur local{canal[0]}, distant{canal[1]};
    int tube[2];
    if (::pipe2(tube, O_CLOEXEC | O_NONBLOCK) != 0) throw ErreurSimple("COMPILATEUR_INDISPONIBLE", "Impossible de lancer le compilateur de rapports.");
    Descripteur lecture{tube[0]}, ecriture{tube[1]};
    // Le programme écrit sa sortie d'erreur en bloquant, comme tout programme.
    ::fcntl(ecriture.fd, F_SETFL, ::fcntl(ecriture.fd, F_GETFL) & ~O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, distant.fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, distant.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ecriture.fd, STDERR_FILENO);
    std::vector<std::string> textes{programme_.string()};
    textes.insert(textes.end(), arguments_.begin(), arguments_.end());
    std::vector<char*> argv;
    for (auto& t : textes) argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int echec = ::posix_spawn(&pid, programme_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (echec != 0)
        throw ErreurSimple("COMPILATEUR_INDISPONIBLE", "Impossible de lancer le compilateur de rapports (" + programme_.string() + ") : " +
                           std::strerror(echec) + ".");
    pid_ = pid;
    canal_ = std::exchange(local.fd, -1);
    erreurs_ = std::exchange(lecture.fd, -1);
    lu_.clear();
}

IssueProgramme ProgrammeEnVeille::demander(const std::string& demande, std::chrono::milliseconds delai) {
    std::lock_guard l(verrou_);
    const std::string ligne = demande + "\n";
    // Un programme parti depuis la demande précédente (de lui-même, au repos,
    // ou tué) ne se voit qu'à l'envoi ou à la fin de sa sortie sans réponse :
    // on le relance une fois, la demande n'ayant pas été lue.
    for (int essai = 0;; ++essai) {
        if (!vivanteSansVerrou()) demarrerSansVerrou();
        std::size_t envoye = 0;
        while (envoye < ligne.size()) {
            const auto n = ::send(canal_, ligne.data() + envoye, ligne.size() - envoye, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            envoye += static_cast<std::size_t>(n);
        }
        if (envoye != ligne.size()) {
            arreterSansVerrou();
            if (essai > 0) throw ErreurSimple("COMPILATEUR_INDISPONIBLE", "Le compilateur de rapports ne répond pas.");
            continue;
        }
        bool partiAuRepos = false;
        auto issue = attendreReponse(delai, partiAuRepos);
        if (partiAuRepos && essai == 0) continue;
        return issue;
    }
}

IssueProgramme ProgrammeEnVeille::attendreReponse(std::chrono::milliseconds delai, bool& partiAuRepos) {
    std::string erreurs;
    const auto fin = std::chrono::steady_clock::now() + delai;
    char tampon[4096];
    for (;;) {
        const auto saut = lu_.find('\n');
        if (saut != std::string::npos) {
            const auto reponse = lu_.substr(0, saut);
            lu_.erase(0, saut + 1);
            IssueProgramme issue;
            try {
                const auto j = nlohmann::json::parse(reponse);
                issue.code = j.at("code").get<int>();
                issue.erreurs = j.at("erreurs").get<std::string>();
            } catch (const std::exception&) {
                // Une réponse illisible : le programme n'est plus fiable.
                arreterSansVerrou();
                return {-1, "Réponse illisible du compilateur de rapports : " + reponse.substr(0, 200)};
            }
            if (issue.erreurs.size() > erreursMax) issue.erreurs.resize(erreursMax);
            return issue;
        }
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
        if (reste.count() <= 0) {
            arreterSansVerrou();
            return {-1, erreurs + (erreurs.empty() ? "" : "\n") + messageDelai(delai)};
        }
        pollfd p[2] = {{canal_, POLLIN, 0}, {erreurs_, POLLIN, 0}};
        const int pret = ::poll(p, erreurs_ >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(reste.count(), 1000)));
        if (pret < 0 && errno == EINTR) continue;
        if (pret <= 0) continue;
        if (p[1].revents != 0 && erreurs_ >= 0) {
            const auto n = ::read(erreurs_, tampon, sizeof tampon);
            if (n > 0) ajouterBorne(erreurs, tampon, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                ::close(erreurs_);
                erreurs_ = -1;
            }
        }
        if (p[0].revents == 0) continue;
        const auto n = ::read(canal_, tampon, sizeof tampon);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            if (lu_.size() < 4 * erreursMax) lu_.append(tampon, static_cast<std::size_t>(n));
            continue;
        }
        // Sa sortie est fermée sans réponse : ses derniers mots disent pourquoi.
        if (erreurs_ >= 0)
            for (ssize_t k; (k = ::read(erreurs_, tampon, sizeof tampon)) > 0;)
                ajouterBorne(erreurs, tampon, static_cast<std::size_t>(k));
        int statut = 0;
        bool recolte = false;
        for (int i = 0; i < 100 && !recolte; ++i) {
            recolte = ::waitpid(pid_, &statut, WNOHANG) == pid_;
            if (!recolte) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (recolte) pid_ = 0;
        arreterSansVerrou();
        // Sortie normale : il est parti de lui-même au repos, sans lire la demande.
        partiAuRepos = recolte && WIFEXITED(statut) && WEXITSTATUS(statut) == 0;
        const auto texte = std::string(rognerJs(erreurs));
        return {-1, (texte.empty() ? "" : texte + "\n") + "Le compilateur de rapports s'est arrêté."};
    }
}

std::vector<std::string> argumentsExport(const fs::path& dossier, const fs::path& source, const fs::path& pdf) {
    return {"compile", "--root", dossier.string(), source.string(), pdf.string()};
}

// ---------------------------------------------------------------------------
// Compilateur des rapports

CompilateurRapports::CompilateurRapports(fs::path typst, const Confinement& confinement, std::chrono::milliseconds delai)
    : typst_(std::move(typst)), confinement_(confinement), delai_(delai) {}

ProgrammeEnVeille& CompilateurRapports::veille() {
    std::lock_guard l(verrouVeille_);
    // Rien n'est créé ici : ouvrir l'atelier n'écrit rien, le dossier de
    // l'aperçu naît avec le premier aperçu.
    if (!veille_) veille_ = std::make_unique<ProgrammeEnVeille>(typst_, argumentsVeille(confinement_.dossierRapports() / "apercu"));
    return *veille_;
}

void CompilateurRapports::prechauffer() {
    try {
        veille().demarrer();
    } catch (const std::exception&) {
        // Le premier aperçu relancera et dira pourquoi.
    }
}

std::shared_ptr<const std::string> CompilateurRapports::pageDejaPubliee(std::string_view id) const {
    for (const auto* pages : {&pagesCourantes_, &pagesPrecedentes_}) {
        const auto it = pages->find(id);
        if (it != pages->end()) return it->second;
    }
    return nullptr;
}

std::vector<PageApercu> CompilateurRapports::publier(std::shared_ptr<const std::string> pdf, int largeurPx) {
    const auto document = PdfATramer::ouvrir(pdf);
    if (!document) throw ErreurSimple("APERCU_ILLISIBLE", "Le compilateur de rapports a rendu un PDF illisible.");
    const auto n = static_cast<std::size_t>(document->pages());
    std::vector<PageApercu> publiees(n);
    std::vector<std::shared_ptr<const std::string>> contenus(n);
    std::vector<char> echouees(n, 0);

    // Les pages, indépendantes, se trament en parallèle, chaque fil sur son
    // propre document. Une page inchangée à l'œil (ou revenue telle qu'un
    // aperçu d'avant) garde son image et son id : seules les autres
    // s'encodent, et la vue ne recharge qu'elles.
    std::atomic<std::size_t> suivante{0};
    const auto tramer = [&](const PdfATramer& doc) {
        for (std::size_t i; (i = suivante.fetch_add(1)) < n;) {
            try {
                const auto page = doc.tramer(static_cast<int>(i), largeurPx);
                if (!page) {
                    echouees[i] = 1;
                    continue;
                }
                publiees[i].empreinte = empreinteDe(*page);
                publiees[i].id = publiees[i].empreinte + ".png";
                {
                    std::lock_guard l(verrouPages_);
                    contenus[i] = pageDejaPubliee(publiees[i].id);
                }
                if (contenus[i]) continue;
                auto png = encoderPng(*page);
                if (png) contenus[i] = std::make_shared<const std::string>(std::move(*png));
                else echouees[i] = 1;
            } catch (const std::exception&) {
                // La mémoire manque : la page échoue, pas le programme.
                echouees[i] = 1;
            }
        }
    };
    // Quatre fils au plus : le programme n'a que deux arènes d'allocation ;
    // au-delà, ils s'attendent. Le fil de la commande en est un.
    const auto fils = std::min<std::size_t>({n, std::max(1u, std::thread::hardware_concurrency()), 4});
    {
        std::vector<std::jthread> aides;
        for (std::size_t k = 1; k < fils; ++k)
            aides.emplace_back([&] {
                // Un fil qui ne peut pas ouvrir son document laisse ses pages
                // aux autres.
                try {
                    if (const auto sien = PdfATramer::ouvrir(pdf)) tramer(*sien);
                } catch (const std::exception&) {
                }
            });
        tramer(*document);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (echouees[i] || !contenus[i])
            throw ErreurSimple("APERCU_ILLISIBLE", "La page " + std::to_string(i + 1) + " de l'aperçu ne se dessine pas.");

    std::map<std::string, std::shared_ptr<const std::string>, std::less<>> nouvelles;
    for (std::size_t i = 0; i < n; ++i) nouvelles.emplace(publiees[i].id, contenus[i]);
    {
        std::lock_guard l(verrouPages_);
        pagesPrecedentes_ = std::move(pagesCourantes_);
        pagesCourantes_ = std::move(nouvelles);
    }

    // Le tramage a tenu des dizaines de Mo (pages, polices) : rendus au
    // système plutôt que gardés par l'allocateur. Mais parcourir les arènes
    // prend 100 à 300 ms sous charge en les verrouillant : fait dans la
    // réponse, il la retardait d'autant ; fait aussitôt à côté, il bloquait
    // le fil GTK qui sert les pages à la vue. Il attend donc que la vue ait
    // reçu les pages, et cède la place à un aperçu suivant.
    rangement_ = std::jthread([this](std::stop_token arret) {
        std::mutex m;
        std::condition_variable_any attente;
        std::unique_lock l(m);
        // Le délai repart à chaque édition : on ne range qu'au calme.
        for (auto depuis = std::chrono::steady_clock::now();;) {
            attente.wait_until(l, arret, depuis + delaiRangement, [] { return false; });
            if (arret.stop_requested()) return;
            const std::chrono::steady_clock::time_point edition{
                std::chrono::steady_clock::duration{derniereEdition_.load()}};
            if (edition <= depuis) break;
            depuis = edition;
        }
        ::malloc_trim(0);
    });
    return publiees;
}

void CompilateurRapports::signalerEdition() {
    derniereEdition_.store(std::chrono::steady_clock::now().time_since_epoch().count());
}

std::shared_ptr<const std::string> CompilateurRapports::pageApercu(std::string_view id) const {
    std::lock_guard l(verrouPages_);
    return pageDejaPubliee(id);
}

void CompilateurRapports::ecrireFichiers(const fs::path& dossier, const RapportTypst& rapport,
                                         const std::vector<ImageRapport>& images, const std::string& nomSource,
                                         bool siChange) {
    // Les noms deviennent des chemins : tous contrôlés avant la première
    // écriture, pour qu'un nom refusé ne laisse rien derrière lui.
    for (const auto& f : rapport.figures)
        if (!estNomFichierSimple(f.nom)) throw ErreurEntree("NOM_REFUSE", "Nom de figure refusé : « " + f.nom + " ».");
    for (const auto& im : images)
        if (!estNomFichierSimple(im.nom))
            throw ErreurEntree("NOM_REFUSE", "Nom d'image refusé : « " + im.nom +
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
    const auto ecrire = [&](const std::string& nom, std::string_view contenu) {
        const auto chemin = confinement_.verifier(OperationFichier::EcrireOctets, dossier / nom);
        if (siChange && contenuIdentique(chemin, contenu)) return;
        ecrireFichierAtomique(chemin, contenu);
    };
    for (const auto& f : rapport.figures) ecrire(f.nom, f.contenu);
    for (const auto& [nom, o] : octets)
        ecrire(nom, std::string_view(reinterpret_cast<const char*>(o.data()), o.size()));
    ecrire(nomSource, typ);
}

ResultatApercu CompilateurRapports::apercu(const RapportTypst& rapport, const std::vector<ImageRapport>& images,
                                           int largeurPx) {
    std::unique_lock l(verrou_);
    const auto numero = ++derniereDemande_;
    signal_.notify_all();
    signal_.wait(l, [&] { return !apercuEnCours_ || numero != derniereDemande_; });
    if (numero != derniereDemande_) {
        ResultatApercu remplacee;
        remplacee.remplacee = true;
        return remplacee;
    }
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
    // Le PDF d'avant part d'abord : s'il restait, un échec de la veille
    // qui n'en écrirait pas de nouveau montrerait l'ancien.
    for (const auto& e : fs::directory_iterator(dossier))
        if (estSortieApercu(e.path().filename().string()))
            fs::remove(confinement_.verifier(OperationFichier::Supprimer, e.path()));
    ecrireFichiers(dossier, rapport, images, "apercu.typ", true);

    const auto issue = veille().demander(demandeApercu(dossier), delai_);
    if (issue.code != 0) {
        auto texte = std::string(rognerJs(issue.erreurs));
        ResultatApercu echec;
        echec.erreur = texte.empty() ? "compilation Typst en echec" : texte;
        return echec;
    }
    const auto pdf = lireFichierTexte(confinement_.verifier(OperationFichier::LireOctets, dossier / "apercu.pdf"));
    ResultatApercu r;
    if (!pdf) {
        r.erreur = "Le compilateur de rapports n'a pas écrit l'aperçu.";
        return r;
    }
    r.pdf = std::make_shared<const std::string>(std::move(*pdf));
    r.publiees = publier(r.pdf, largeurPx);
    return r;
}

void CompilateurRapports::exporter(const RapportTypst& rapport, const std::vector<ImageRapport>& images,
                                   const std::string& slug, const fs::path& pdf) {
    std::lock_guard l(verrouExport_);
    const fs::path dossier = confinement_.dossierRapports();
    const std::string source = slug + ".typ";
    if (!estNomFichierSimple(source)) throw ErreurEntree("NOM_REFUSE", "Nom de rapport refusé : « " + source + " ».");
    ecrireFichiers(dossier, rapport, images, source, false);
    const auto issue = executerProgramme(typst_, argumentsExport(dossier, dossier / source, pdf), delai_);
    if (issue.code != 0) throw ErreurSimple("COMPILATION_ECHOUEE", "compilation Typst en echec : " + issue.erreurs);
}

}  // namespace merivo::rapports
