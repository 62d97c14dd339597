#include "rapports/compilation.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <regex>
#include <set>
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

// Assez pour tous les diagnostics d'un document ; au-delà, le reste est coupé.
constexpr std::size_t erreursMax = 64 * 1024;

struct Descripteur {
    int fd = -1;
    Descripteur() = default;
    explicit Descripteur(int d) : fd(d) {}
    Descripteur(const Descripteur&) = delete;
    Descripteur& operator=(const Descripteur&) = delete;
    ~Descripteur() { fermer(); }
    void fermer() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Ce qu'un aperçu interrompu ou une version précédente du programme a pu
// laisser dans le dossier de l'aperçu, hors des pages : les temporaires d'une
// compilation tuée en pleine écriture, et le PDF qu'y écrivait une version
// précédente.
bool estResteApercu(const std::string& nom) {
    static const std::regex motif("apercu\\.pdf|\\.apercu[-.].*\\.tmp");
    return std::regex_match(nom, motif);
}

// Ce que lit l'utilisateur quand le compilateur tombe, à l'aperçu (après
// « Aperçu impossible : ») comme à l'export (après « compilation Typst en
// echec : ») : binaries/typst dit la même chose de ses propres plantages.
constexpr std::string_view phrasePlantage =
    "le compilateur de rapports s'est arrêté sur une erreur interne, sans rien produire.";

// Un compilateur tombé plutôt qu'un refus ordinaire : tué par un signal
// (segmentation, abort, mémoire épuisée) autre que celui du délai, ou sorti
// du code qu'un shell donne à un programme ainsi tué (128 + signal), ou qui a
// laissé la trace de sa chute : bannière du moteur JavaScript, panique du
// module Rust, pile d'appels. Ces traces ne disent rien à l'utilisateur.
// Elles sont cherchées en tête de ligne : une ligne de source citée par un
// diagnostic commence par son numéro, si bien qu'un texte du rapport qui les
// imite ne fait pas d'une erreur ordinaire un plantage.
bool estPlantage(const IssueProgramme& issue) {
    if (issue.horsDelai || issue.code == 0) return false;
    if (issue.code < 0 || issue.code >= 128) return true;
    static constexpr std::string_view traces[] = {
        "thread '",                     // panique Rust : « thread 'main' panicked at … »
        "note: run with `RUST_BACKTRACE",
        "fatal runtime error:",         // abandon du runtime Rust
        "panic(",                       // bannière de Bun : « panic(main thread): … »
        "oh no: Bun has crashed",
        "FATAL ERROR:",                 // V8 : tas épuisé
        "# Fatal error",                // V8 : assertion interne
        "    at ",                      // pile d'appels JavaScript
    };
    std::string_view reste = issue.erreurs;
    while (!reste.empty()) {
        const auto fin = std::min(reste.find('\n'), reste.size());
        const auto ligne = reste.substr(0, fin);
        for (const auto t : traces)
            if (ligne.starts_with(t)) return true;
        reste.remove_prefix(std::min(fin + 1, reste.size()));
    }
    return false;
}

std::string messageDelai(std::chrono::milliseconds delai) {
    return "Compilation arrêtée : elle dépassait " + std::to_string(delai.count() / 1000) + " s.";
}

// L'empreinte d'une page publiée : son SVG et la largeur à laquelle elle est
// tramée. BLAKE2b plutôt que SHA-256 : deux fois plus rapide.
std::string empreinteDe(std::string_view svg, int largeurPx) {
    // 128 bits suffisent à ce que deux pages différentes ne se confondent pas.
    std::array<unsigned char, 16> h{};
    crypto_generichash_state etat;
    crypto_generichash_init(&etat, nullptr, 0, h.size());
    const std::int32_t largeur = largeurPx;
    crypto_generichash_update(&etat, reinterpret_cast<const unsigned char*>(&largeur), sizeof largeur);
    crypto_generichash_update(&etat, reinterpret_cast<const unsigned char*>(svg.data()), svg.size());
    crypto_generichash_final(&etat, h.data(), h.size());
    static constexpr char chiffres[] = "0123456789abcdef";
    std::string hex;
    for (const auto o : h) {
        hex += chiffres[o >> 4];
        hex += chiffres[o & 15];
    }
    return hex;
}

// L'empreinte de tout ce qu'un aperçu écrit avant de compiler : deux demandes
// de même empreinte donneraient les mêmes pages.
std::string empreinteFichiers(const RapportTypst& rapport, const std::vector<ImageRapport>& images) {
    std::array<unsigned char, 32> h{};
    crypto_generichash_state etat;
    crypto_generichash_init(&etat, nullptr, 0, h.size());
    // Chaque texte précédé de sa longueur : deux découpages différents des
    // mêmes octets ne se confondent pas.
    const auto ajouter = [&](std::string_view t) {
        const std::uint64_t n = t.size();
        crypto_generichash_update(&etat, reinterpret_cast<const unsigned char*>(&n), sizeof n);
        crypto_generichash_update(&etat, reinterpret_cast<const unsigned char*>(t.data()), t.size());
    };
    ajouter(rapport.typ);
    for (const auto& f : rapport.figures) {
        ajouter(f.nom);
        ajouter(f.contenu);
    }
    for (const auto& im : images) {
        ajouter(im.nom);
        ajouter(im.base64);
    }
    crypto_generichash_final(&etat, h.data(), h.size());
    return std::string(reinterpret_cast<const char*>(h.data()), h.size());
}

// Le numéro d'une page d'aperçu, lu dans son nom sans ses zéros de tête
// (« apercu-012.svg » donne « 12 »). Comparés par longueur puis chiffre à
// chiffre, les numéros se rangent comme des nombres, sans borne de taille.
std::string numeroPage(const std::string& nom) {
    auto n = nom.substr(7, nom.size() - 11);
    n.erase(0, std::min(n.find_first_not_of('0'), n.size() - 1));
    return n;
}

bool avantPage(const std::pair<std::string, fs::path>& a, const std::pair<std::string, fs::path>& b) {
    return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
}

// Ce qui change quand un fichier est écrit, en place ou par renommage
// (inode, date de modification à la ns, taille) ; nul sans fichier.
std::optional<std::array<std::int64_t, 5>> etatFichier(const fs::path& chemin) {
    struct stat s {};
    if (::stat(chemin.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return std::nullopt;
    return std::array<std::int64_t, 5>{static_cast<std::int64_t>(s.st_ino), s.st_mtim.tv_sec, s.st_mtim.tv_nsec,
                                       static_cast<std::int64_t>(s.st_size), static_cast<std::int64_t>(s.st_dev)};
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
                                 std::chrono::milliseconds delai, const EchangesProgramme& echanges) {
    const auto impossible = [&] { return ErreurSimple("COMPILATEUR_INDISPONIBLE", "Impossible de lancer " + echanges.nom + "."); };
    // Chaque canal : le bout du cœur et celui du programme, tous deux fermés
    // à l'exec d'un autre programme lancé par un autre fil.
    int tube[2];
    if (::pipe2(tube, O_CLOEXEC) != 0) throw impossible();
    Descripteur erreurs{tube[0]}, erreursEnfant{tube[1]};
    Descripteur sortie, sortieEnfant;
    if (echanges.sortieMax > 0) {
        if (::pipe2(tube, O_CLOEXEC) != 0) throw impossible();
        sortie.fd = tube[0];
        sortieEnfant.fd = tube[1];
    }
    // L'entrée passe par une paire de sockets plutôt qu'un tube : écrire dans
    // un tube que le programme a fermé tuerait le cœur (SIGPIPE), alors
    // qu'une socket accepte MSG_NOSIGNAL.
    Descripteur entree, entreeEnfant;
    if (!echanges.entree.empty()) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, tube) != 0) throw impossible();
        entree.fd = tube[0];
        entreeEnfant.fd = tube[1];
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (entreeEnfant.fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, entreeEnfant.fd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (sortieEnfant.fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, sortieEnfant.fd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, erreursEnfant.fd, STDERR_FILENO);

    std::vector<std::string> textes{programme.string()};
    textes.insert(textes.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& t : textes) argv.push_back(t.data());
    argv.push_back(nullptr);

    std::vector<char*> envp;
    for (char** v = environ; *v; ++v) {
        const std::string_view variable = *v;
        const auto remplacee = std::any_of(echanges.environnement.begin(), echanges.environnement.end(), [&](const std::string& e) {
            const auto nom = e.substr(0, e.find('=') + 1);
            return variable.starts_with(nom);
        });
        if (!remplacee) envp.push_back(*v);
    }
    for (const auto& e : echanges.environnement) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int echec = ::posix_spawn(&pid, programme.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (echec != 0)
        throw ErreurSimple("COMPILATEUR_INDISPONIBLE", "Impossible de lancer " + echanges.nom + " (" + programme.string() +
                           ") : " + std::strerror(echec) + ".");
    // Les bouts du programme fermés ici : la fin de ses sorties se voit
    // quand il les ferme lui-même.
    for (auto* d : {&erreursEnfant, &sortieEnfant, &entreeEnfant}) d->fermer();

    IssueProgramme issue;
    std::size_t morceau = 0, dejaEcrit = 0;
    const auto avancerEntree = [&] {
        while (morceau < echanges.entree.size() && dejaEcrit == echanges.entree[morceau].size()) {
            ++morceau;
            dejaEcrit = 0;
        }
        if (morceau == echanges.entree.size()) entree.fermer();
    };
    if (entree.fd >= 0) avancerEntree();
    bool tue = false;
    const auto fin = std::chrono::steady_clock::now() + delai;
    char tampon[65536];
    while (erreurs.fd >= 0 || sortie.fd >= 0) {
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
        if (reste.count() <= 0) {
            ::kill(pid, SIGKILL);
            tue = issue.horsDelai = true;
            break;
        }
        std::array<pollfd, 3> attente{};
        nfds_t n = 0;
        for (const auto& [d, evenement] : {std::pair{&erreurs, POLLIN}, {&sortie, POLLIN}, {&entree, POLLOUT}})
            if (d->fd >= 0) attente[n++] = pollfd{d->fd, static_cast<short>(evenement), 0};
        const int pret = ::poll(attente.data(), n, static_cast<int>(std::min<long long>(reste.count(), 1000)));
        if (pret <= 0) continue;
        for (std::size_t i = 0; i < n; ++i) {
            if (attente[i].revents == 0) continue;
            if (attente[i].fd == entree.fd) {
                const auto& t = echanges.entree[morceau];
                const auto ecrits = ::send(entree.fd, t.data() + dejaEcrit, t.size() - dejaEcrit, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (ecrits > 0) {
                    dejaEcrit += static_cast<std::size_t>(ecrits);
                    avancerEntree();
                } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    // Le programme ne lit plus : son code de sortie dira pourquoi.
                    entree.fermer();
                }
                continue;
            }
            auto& canal = attente[i].fd == sortie.fd ? sortie : erreurs;
            const auto lus = ::read(canal.fd, tampon, sizeof tampon);
            if (lus < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (lus <= 0) {
                canal.fermer();
            } else if (&canal == &erreurs) {
                if (issue.erreurs.size() < erreursMax)
                    issue.erreurs.append(tampon, std::min<std::size_t>(static_cast<std::size_t>(lus), erreursMax - issue.erreurs.size()));
            } else if (issue.sortie.size() + static_cast<std::size_t>(lus) > echanges.sortieMax) {
                ::kill(pid, SIGKILL);
                tue = true;
                issue.erreurs += "\nSortie démesurée : plus de " + std::to_string(echanges.sortieMax) + " octets.";
                erreurs.fermer();
                sortie.fermer();
                break;
            } else {
                issue.sortie.append(tampon, static_cast<std::size_t>(lus));
            }
        }
    }
    // L'entrée se ferme avant l'attente : un programme qui la lit encore
    // n'attend pas le cœur pendant que le cœur l'attend.
    entree.fermer();
    int statut = 0;
    rusage ressources{};
    while (::wait4(pid, &statut, 0, &ressources) < 0 && errno == EINTR) {
    }
    issue.memoireMaxKo = static_cast<std::uint64_t>(std::max(ressources.ru_maxrss, 0L));
    if (issue.horsDelai) issue.erreurs += "\n" + messageDelai(delai);
    issue.code = !tue && WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
    return issue;
}

IssueProgramme executerTypst(const fs::path& typst, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds delai) {
    // Nommé ici plutôt que lu comme parent par le compilateur : un programme
    // mort pendant son départ le laisserait à un parent d'adoption.
    EchangesProgramme echanges;
    echanges.environnement = {"MERIVO_TYPST_POUR=" + std::to_string(::getpid()), "RAYON_NUM_THREADS=1"};
    auto issue = executerProgramme(typst, arguments, delai, echanges);
    if (estPlantage(issue)) issue.erreurs = phrasePlantage;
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

std::vector<std::string> argumentsApercu(const fs::path& dossier) {
    return {"compile", "--format", "svg", (dossier / "apercu.typ").string(), (dossier / "apercu-{p}.svg").string()};
}

std::vector<std::string> argumentsExport(const fs::path& source, const fs::path& pdf) {
    return {"compile", source.string(), pdf.string()};
}

bool estPageApercu(std::string_view nom) {
    static const std::regex motif("apercu-[0-9]+\\.svg");
    return std::regex_match(nom.begin(), nom.end(), motif);
}

// ---------------------------------------------------------------------------
// Compilateur des rapports

CompilateurRapports::CompilateurRapports(fs::path typst, const Confinement& confinement, std::chrono::milliseconds delai,
                                         fs::path trame)
    : typst_(std::move(typst)), trame_(std::move(trame)), confinement_(confinement), delai_(delai),
      controleImages_(typst_) {}

std::shared_ptr<const std::string> CompilateurRapports::pageDejaPubliee(std::string_view id) const {
    for (const auto* pages : {&pagesCourantes_, &pagesPrecedentes_}) {
        const auto it = pages->find(id);
        if (it != pages->end()) return it->second;
    }
    return nullptr;
}

std::vector<PageApercu> CompilateurRapports::publier(const std::vector<std::shared_ptr<const std::string>>& pages,
                                                     int largeurPx,
                                                     const std::vector<std::shared_ptr<const ImageRemplacee>>& remplacees) {
    const auto n = pages.size();
    std::vector<PageApercu> publiees(n);
    std::vector<std::shared_ptr<const std::string>> contenus(n);
    // Une page déjà publiée à cette largeur (inchangée, ou revenue telle
    // qu'un aperçu d'avant) garde son image et son id : seules les autres se
    // trament, et la vue ne recharge qu'elles.
    std::vector<std::size_t> aTramer;
    {
        std::lock_guard l(verrouPages_);
        for (std::size_t i = 0; i < n; ++i) {
            publiees[i].empreinte = empreinteDe(*pages[i], largeurPx);
            publiees[i].id = publiees[i].empreinte + ".png";
            contenus[i] = pageDejaPubliee(publiees[i].id);
            if (!contenus[i]) aTramer.push_back(i);
        }
    }

    // Les pages à tramer partent ensemble au programme de tramage, qui les
    // trame en parallèle, avec les images dont elles portent les remplaçants.
    std::vector<std::string_view> svg;
    for (const auto i : aTramer) svg.push_back(*pages[i]);
    std::vector<ImageOrigine> portees;
    for (const auto& im : remplacees)
        if (std::any_of(svg.begin(), svg.end(), [&](std::string_view p) { return p.find(im->base64Remplacant) != p.npos; }))
            portees.push_back({im->empreinteRemplacant, *im->octets, im->orientation});
    auto pngs = tramerPages(svg, largeurPx, delai_, trame_, portees);
    for (std::size_t k = 0; k < aTramer.size(); ++k)
        if (pngs[k]) contenus[aTramer[k]] = std::make_shared<const std::string>(std::move(*pngs[k]));
    for (std::size_t i = 0; i < n; ++i)
        if (!contenus[i])
            throw ErreurSimple("APERCU_ILLISIBLE", "La page " + std::to_string(i + 1) + " de l'aperçu ne se dessine pas.");

    std::map<std::string, std::shared_ptr<const std::string>, std::less<>> nouvelles, retirees;
    for (std::size_t i = 0; i < n; ++i) nouvelles.emplace(publiees[i].id, contenus[i]);
    {
        std::lock_guard l(verrouPages_);
        retirees = std::move(pagesPrecedentes_);
        pagesPrecedentes_ = std::move(pagesCourantes_);
        pagesCourantes_ = std::move(nouvelles);
    }
    if (aTramer.empty()) return publiees;
    // Un aperçu fait passer par le cœur quelques Mo qui ne restent pas
    // (réponse du tramage, pages retirées, source et figures du rapport) :
    // rendus au système plutôt que gardés par l'allocateur, ils pèseraient
    // tant que l'atelier est ouvert. Sans librsvg dans le cœur, le tas reste
    // petit et le parcours ne prend qu'une ou deux ms.
    retirees.clear();
    ::malloc_trim(0);
    return publiees;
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
    // Les images arrivent préparées (ControleImages::preparer) : chacune se
    // décode et se dessine, une illisible a déjà cédé sa place à son cadre.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> octets;
    for (const auto& im : images) octets.emplace_back(im.nom, base64VersOctets(im.base64));

    fs::create_directories(confinement_.verifier(OperationFichier::CreerDossier, dossier));
    const auto ecrire = [&](const std::string& nom, std::string_view contenu) {
        const auto chemin = confinement_.verifier(OperationFichier::EcrireOctets, dossier / nom);
        if (siChange && contenuIdentique(chemin, contenu)) return;
        ecrireFichierAtomique(chemin, contenu);
    };
    for (const auto& f : rapport.figures) ecrire(f.nom, f.contenu);
    for (const auto& [nom, o] : octets)
        ecrire(nom, std::string_view(reinterpret_cast<const char*>(o.data()), o.size()));
    ecrire(nomSource, rapport.typ);
}

void CompilateurRapports::ecrireRemplacants(const fs::path& dossier,
                                            const std::vector<std::shared_ptr<const ImageRemplacee>>& remplacees) {
    std::error_code ec;
    if (remplacees.empty() && !fs::exists(dossier, ec)) return;
    fs::create_directories(confinement_.verifier(OperationFichier::CreerDossier, dossier));
    std::set<std::string> noms;
    for (const auto& im : remplacees) noms.insert(im->nom);
    // Le remplaçant d'une image retirée du rapport part : une brique qui la
    // citerait encore par son nom aurait l'image elle-même.
    for (const auto& e : fs::directory_iterator(dossier))
        if (!noms.count(e.path().filename().string()))
            fs::remove(confinement_.verifier(OperationFichier::Supprimer, e.path()));
    for (const auto& im : remplacees) {
        const auto chemin = confinement_.verifier(OperationFichier::EcrireOctets, dossier / im->nom);
        if (!contenuIdentique(chemin, im->remplacant)) ecrireFichierAtomique(chemin, im->remplacant);
    }
}

std::shared_ptr<const CompilateurRapports::Compilation> CompilateurRapports::compiler(
    const RapportTypst& rapport, const std::vector<ImageRapport>& images, const Mesures* mesures, bool& remplacee) {
    const auto empreinte = empreinteFichiers(rapport, images);
    std::unique_lock l(verrou_);
    const auto numero = ++derniereDemande_;
    signal_.notify_all();
    signal_.wait(l, [&] { return !apercuEnCours_ || numero != derniereDemande_; });
    if (numero != derniereDemande_) {
        remplacee = true;
        return nullptr;
    }
    if (derniere_ && empreinte == empreinteDerniere_) return derniere_;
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
    auto compilation = compilerFichiers(rapport, images, mesures);
    // Un échec n'est pas gardé : il peut tenir au moment (disque plein,
    // compilateur tué) et la demande suivante doit réessayer.
    if (!compilation->erreur) {
        std::lock_guard g(verrou_);
        derniere_ = compilation;
        empreinteDerniere_ = empreinte;
    }
    return compilation;
}

std::shared_ptr<const CompilateurRapports::Compilation> CompilateurRapports::compilerFichiers(
    const RapportTypst& rapport, const std::vector<ImageRapport>& images, const Mesures* mesures) {
    const fs::path dossier = confinement_.dossierRapports() / "apercu";
    fs::create_directories(confinement_.verifier(OperationFichier::CreerDossier, dossier));
    // Les pages d'avant partent d'abord : un échec qui n'en écrirait pas de
    // nouvelles ne montrerait pas les anciennes.
    for (const auto& e : fs::directory_iterator(dossier)) {
        const auto nom = e.path().filename().string();
        if (estPageApercu(nom) || estResteApercu(nom))
            fs::remove(confinement_.verifier(OperationFichier::Supprimer, e.path()));
    }
    ecrireFichiers(dossier, rapport, images, "apercu.typ", true);
    auto c = std::make_shared<Compilation>();
    c->remplacees = remplacants_.preparer(images, mesures ? *mesures : controleImages_.mesures(images));
    ecrireRemplacants(dossier / fs::path(dossierRemplacants), c->remplacees);

    const auto issue = executerTypst(typst_, argumentsApercu(dossier), delai_);
    if (issue.code != 0) {
        auto texte = std::string(rognerJs(issue.erreurs));
        c->erreur = texte.empty() ? "compilation Typst en echec" : texte;
        return c;
    }
    // Les pages dans l'ordre de leur numéro lu comme un nombre : la page 10
    // suit la page 9.
    std::vector<std::pair<std::string, fs::path>> pages;
    for (const auto& e : fs::directory_iterator(dossier)) {
        const auto nom = e.path().filename().string();
        if (estPageApercu(nom)) pages.emplace_back(numeroPage(nom), e.path());
    }
    std::sort(pages.begin(), pages.end(), avantPage);
    // Une compilation réussie a toujours au moins une page : un compilateur
    // qui dit avoir réussi sans en écrire aucune n'a pas réussi, et un
    // aperçu vide ne doit pas passer pour un rapport bien compilé.
    if (pages.empty()) {
        c->erreur = "le compilateur de rapports n'a écrit aucune page.";
        return c;
    }
    for (const auto& [numero, chemin] : pages) {
        auto svg = lireFichierTexte(confinement_.verifier(OperationFichier::LireOctets, chemin));
        if (!svg) throw ErreurSimple("APERCU_ILLISIBLE", "La page " + numero + " de l'aperçu a disparu.");
        c->pages.push_back(std::make_shared<const std::string>(std::move(*svg)));
    }
    return c;
}

void CompilateurRapports::preparerApercu() {
    std::lock_guard l(verrouPreparation_);
    if (preparationEnCours_) return;
    preparationEnCours_ = true;
    // Le fil d'une préparation finie est rejoint ici, aussitôt.
    filPreparation_ = std::jthread([this] {
        try {
            const fs::path dossier = confinement_.dossierRapports() / "apercu";
            fs::create_directories(confinement_.verifier(OperationFichier::CreerDossier, dossier));
            executerTypst(typst_, {"preparer", "--root", dossier.string()}, delai_);
        } catch (const std::exception&) {
        }
        std::lock_guard fin(verrouPreparation_);
        preparationEnCours_ = false;
    });
}

ResultatApercu CompilateurRapports::compilerApercu(const RapportTypst& rapport, const std::vector<ImageRapport>& images,
                                           int largeurPx) {
    return apercu(rapport, images, nullptr, largeurPx);
}

ResultatApercu CompilateurRapports::compilerApercuPrepare(const RapportTypst& rapport, const ImagesPreparees& pretes,
                                                          int largeurPx) {
    return apercu(rapport, pretes.images, &pretes.mesures, largeurPx);
}

ResultatApercu CompilateurRapports::apercu(const RapportTypst& rapport, const std::vector<ImageRapport>& images,
                                           const Mesures* mesures, int largeurPx) {
    ResultatApercu r;
    const auto compilation = compiler(rapport, images, mesures, r.remplacee);
    if (r.remplacee) return r;
    r.erreur = compilation->erreur;
    if (r.erreur) return r;
    r.pagesSvg = compilation->pages;
    r.publiees = publier(r.pagesSvg, largeurPx, compilation->remplacees);
    return r;
}

void CompilateurRapports::exporterRapportPdf(const RapportTypst& rapport, const std::vector<ImageRapport>& images,
                                   const std::string& slug, const fs::path& pdf) {
    std::lock_guard l(verrouExport_);
    const fs::path dossier = confinement_.dossierRapports();
    const std::string source = slug + ".typ";
    if (!estNomFichierSimple(source)) throw ErreurEntree("NOM_REFUSE", "Nom de rapport refusé : « " + source + " ».");
    ecrireFichiers(dossier, rapport, images, source, false);
    // Un code 0 sans PDF écrit au chemin choisi n'est pas un export : un PDF
    // d'avant, laissé tel quel, ne passe pas pour celui-ci.
    const auto avant = etatFichier(pdf);
    const auto issue = executerTypst(typst_, argumentsExport(dossier / source, pdf), delai_);
    if (issue.code != 0) throw ErreurSimple("COMPILATION_ECHOUEE", "compilation Typst en echec : " + issue.erreurs);
    const auto apres = etatFichier(pdf);
    if (!apres || apres == avant)
        throw ErreurSimple("COMPILATION_ECHOUEE",
                           "compilation Typst en echec : le compilateur de rapports n'a pas écrit le PDF.");
}

}  // namespace merivo::rapports
