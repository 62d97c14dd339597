/*
 * Lists the studies of a folder for the home screen, rereading only files whose date or size has
 * changed. listerFormat filters the entries by name, has examinerEntreeEtude accept or refuse each
 * one, takes known lines from the cache and reads the others on a few threads. The mutex covers
 * only the cache lookup and its final replacement, not the reading. The mini-grid and PV lists
 * keep separate caches, and fusionnerListesEtudes joins their results.
 */
#include "etudes/dossier_etudes.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "etudes/fichiers_etude.h"

namespace merivo {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

// La plus récente d'abord : `modifieLe` comparé comme texte (la forme ISO
// qu'écrit le programme), tri stable.
void trierParDate(std::vector<LigneEtude>& etudes) {
    std::stable_sort(etudes.begin(), etudes.end(), [](const LigneEtude& a, const LigneEtude& b) { return a.modifieLe > b.modifieLe; });
}

}  // namespace

// Any failure of the reader becomes an empty result, which listerFormat counts as an unreadable
// file and also caches, so a broken file is not parsed again until it changes.
std::optional<LigneEtude> DossierEtudes::lire(const fs::path& chemin, const std::string& texteChemin,
                                              const std::string& nomFichier, ModuleEtude module) {
    try {
        LigneEtude l;
        l.chemin = texteChemin;
        l.nomFichier = nomFichier;
        l.type = module;
        if (module == ModuleEtude::minireseau) {
            // The list needs only a few header values, so the resource is not kept; avecRessource
            // still tells whether the study has one.
            const auto f = lireEtudeMinireseau(chemin, OptionsLecture{.garderRessource = false});
            l.nom = f.identite.nom;
            // This date comes from the study itself and orders the list; the file system's date
            // serves only the cache.
            l.modifieLe = f.modifieLe;
            l.latitudeDeg = f.surface.site.latitudeDeg;
            l.longitudeDeg = f.surface.site.longitudeDeg;
            if (f.avecRessource) l.mode = f.mode;
        } else {
            const auto f = lireEtudePv(chemin);
            // For PV, the type read from the content replaces the one deduced from the file name.
            l.type = f.module;
            l.nom = f.identite.nom;
            l.modifieLe = f.modifieLe;
            std::visit(
                [&](const auto& s) {
                    l.latitudeDeg = s.site.latitudeDeg;
                    l.longitudeDeg = s.site.longitudeDeg;
                    if (s.ressource) l.mode = s.ressource->mode;
                },
                f.saisie);
        }
        return l;
    } catch (const std::exception&) {
        // Catching here also protects the reading threads: an exception leaving a jthread's
        // function would end the program.
        return std::nullopt;
    }
}

// Checks go from the name to the link to the target, and the file's content is not opened. On
// success the path returned is the one to read, so a link comes back as its target.
std::variant<EntreeEtude, std::string> examinerEntreeEtude(const fs::path& dossier, const std::string& nom) {
    const auto cite = "« " + nom + " »";
    const auto module = moduleDeNomFichier(nom);
    // A slash would let the name reach into another folder.
    if (!module || nom.find('/') != std::string::npos)
        return cite + " n'est pas un fichier d'étude du dossier d'études.";
    const auto chemin = dossier / nom;
    std::error_code ec;
    // symlink_status does not follow the link, so a link whose target is gone still exists here
    // and gets its own message below.
    const auto lien = fs::symlink_status(chemin, ec);
    if (ec || !fs::exists(lien)) return cite + " est introuvable dans le dossier d'études.";
    fs::path fichier = chemin;
    if (fs::is_symlink(lien)) {
        // canonical follows the whole chain of links, so the parent compared next is that of the
        // final file. The comparison is between paths, hence the need for a canonical folder.
        fichier = fs::canonical(chemin, ec);
        if (ec) return cite + " est un lien vers un fichier introuvable.";
        if (fichier.parent_path() != dossier)
            return cite + " est un lien vers un fichier hors du dossier d'études : il ne s'ouvre pas d'ici.";
        // A target without a study suffix gives no module and so differs too.
        if (moduleDeNomFichier(fichier.filename().string()) != module)
            return cite + " est un lien vers un fichier qui n'est pas une étude de ce type.";
    }
    const auto etat = fs::status(fichier, ec);
    if (ec || !fs::is_regular_file(etat))
        return cite + " n'est pas un fichier ordinaire (dossier, tube ou périphérique) : il ne s'ouvre pas comme une étude.";
    return EntreeEtude{*module, std::move(fichier)};
}

ListeEtudes DossierEtudes::listerEtudesMinireseau(const fs::path& dossier) {
    return listerFormat(dossier, [](ModuleEtude m) { return m == ModuleEtude::minireseau; }, cacheMinireseau_);
}

ListeEtudes DossierEtudes::listerEtudesPv(const fs::path& dossier) {
    // Every module other than the mini-grid counts as PV. The cache is replaced after each
    // listing, so sharing one between formats would make each list discard the other's lines.
    return listerFormat(dossier, [](ModuleEtude m) { return m != ModuleEtude::minireseau; }, cachePv_);
}

ListeEtudes DossierEtudes::listerFormat(const fs::path& dossier, bool (*retenir)(ModuleEtude), Cache& cache) {
    struct Trouve {
        fs::path chemin;
        std::string nom;
        ModuleEtude module;
        fs::file_time_type date;
        std::uintmax_t taille;
    };
    std::vector<Trouve> trouves;
    // Throws when the folder cannot be resolved, before any entry is examined.
    const auto canonique = fs::canonical(dossier);
    for (const auto& entree : fs::directory_iterator(dossier)) {
        const auto nom = entree.path().filename().string();
        // Le nom seul dit le format : une entrée de l'autre format n'est pas
        // examinée ici.
        const auto module = moduleDeNomFichier(nom);
        if (!module || !retenir(*module)) continue;
        auto examen = examinerEntreeEtude(canonique, nom);
        auto* accepte = std::get_if<EntreeEtude>(&examen);
        // A refused entry is left out altogether; only files that were accepted and then failed to
        // read count as invalid.
        if (!accepte) continue;
        std::error_code ec;
        // Date and size are taken before the content is read. If the file is rewritten in between,
        // the cache holds the older stamp and the next listing reads it again.
        const auto date = fs::last_write_time(accepte->fichier, ec);
        const auto taille = fs::file_size(accepte->fichier, ec);
        // The path is the link's target, while the name stays that of the entry, so the list shows
        // what the folder contains.
        trouves.push_back({accepte->fichier, nom, accepte->module, date, taille});
    }
    const auto texteDossier = dossier.string();
    // Les fichiers à lire (absents du cache ou changés) se lisent en
    // parallèle : chaque ligne contrôle tout son fichier, comme l'ouverture
    // le ferait, et une étude de 30 Mo y passe des dizaines de millisecondes.
    std::vector<std::string> chemins(trouves.size());
    std::vector<std::optional<Lu>> lus(trouves.size());
    std::vector<std::size_t> aLire;
    {
        std::lock_guard l(verrou_);
        for (std::size_t i = 0; i < trouves.size(); ++i) {
            chemins[i] = joindreChemin(texteDossier, trouves[i].nom);
            const auto it = cache.find(chemins[i]);
            if (it != cache.end() && it->second.date == trouves[i].date && it->second.taille == trouves[i].taille) lus[i] = it->second;
            else aLire.push_back(i);
        }
    }
    // La lecture se fait hors du verrou : une autre liste peut tourner. Peu
    // de fils : chacun tient un fichier entier et son analyse en mémoire.
    std::atomic<std::size_t> suivant{0};
    const auto lireSuivants = [&] {
        // fetch_add gives each index to one thread only, and each thread writes its own elements
        // of lus, so no lock is needed.
        for (std::size_t k; (k = suivant.fetch_add(1)) < aLire.size();) {
            const auto i = aLire[k];
            const auto& t = trouves[i];
            lus[i] = Lu{t.date, t.taille, lire(t.chemin, chemins[i], t.nom, t.module)};
        }
    };
    {
        // The calling thread is one of the four: ten files to read start three more threads, a
        // single file none.
        const auto nombreFils = std::min<std::size_t>(aLire.size(), 4);
        // Leaving this block joins the threads, so lus is complete before the loop below reads it.
        std::vector<std::jthread> fils;
        for (std::size_t f = 1; f < nombreFils; ++f) {
            try {
                fils.emplace_back(lireSuivants);
            } catch (const std::system_error&) {
                break;  // pas de fil de plus : le fil appelant lit le reste
            }
        }
        lireSuivants();
    }
    ListeEtudes r;
    Cache vus;
    for (std::size_t i = 0; i < trouves.size(); ++i) {
        // Every slot is filled by now, either from the cache or by a reading thread.
        auto& lu = *lus[i];
        if (lu.ligne)
            r.etudes.push_back(*lu.ligne);
        else
            r.invalides.push_back(trouves[i].nom);
        vus[chemins[i]] = std::move(lu);
    }
    trierParDate(r.etudes);
    {
        // Le cache ne garde que les fichiers du dernier dossier lu.
        std::lock_guard l(verrou_);
        // When two listings of the same format overlap, the last to finish sets the cache; each
        // still returns its own result.
        cache = std::move(vus);
    }
    return r;
}

ListeEtudes fusionnerListesEtudes(ListeEtudes minireseau, ListeEtudes pv) {
    ListeEtudes r = std::move(minireseau);
    r.etudes.insert(r.etudes.end(), std::make_move_iterator(pv.etudes.begin()), std::make_move_iterator(pv.etudes.end()));
    r.invalides.insert(r.invalides.end(), std::make_move_iterator(pv.invalides.begin()),
                       std::make_move_iterator(pv.invalides.end()));
    // The sort is stable, so on equal dates the mini-grid studies stay ahead of the PV ones.
    trierParDate(r.etudes);
    return r;
}

bool fichierDansDossier(const std::string& dossier, const std::string& chemin) {
    std::error_code ec;
    // An error while opening or advancing ends the loop and gives false. Paths are compared as
    // text without being resolved, so another spelling of the same file does not match.
    for (fs::directory_iterator it(dossier, ec), fin; !ec && it != fin; it.increment(ec))
        if (joindreChemin(dossier, it->path().filename().string()) == chemin) return true;
    return false;
}

ojson versJson(const LigneEtude& l) {
    // A missing value is written as null, so each line has the same members.
    const auto nombre = [](const std::optional<double>& x) { return x ? ojson(*x) : ojson(nullptr); };
    return {{"chemin", l.chemin},
            {"nomFichier", l.nomFichier},
            {"nom", l.nom},
            {"type", idModule(l.type)},
            {"modifieLe", l.modifieLe},
            {"latitudeDeg", nombre(l.latitudeDeg)},
            {"longitudeDeg", nombre(l.longitudeDeg)},
            {"mode", l.mode ? ojson(*l.mode) : ojson(nullptr)}};
}

}  // namespace merivo
