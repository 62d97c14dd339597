/*
 * Decides which paths the core may touch on behalf of the interface, and performs the approved
 * writes. A requested path is first reduced to an absolute form with its links followed, then
 * compared component by component with the data folder, the studies folder or the files picked in
 * a dialogue, depending on the operation. Folders and picked files go through the same reduction
 * when they are registered, so both sides of a comparison are spelled alike. The mutex covers the
 * studies folder and the picked files, which may change while another thread is checking.
 */
#include "acces/confinement.h"

#include <cstdlib>

#include "commun/erreurs.h"
#include "commun/fichiers.h"
#include "config/identite.h"

namespace fs = std::filesystem;

namespace merivo {

namespace {

// Au-delà, une chaîne de liens est une boucle (la limite du noyau est 40).
constexpr int sautsMaxLiens = 40;

fs::path normaliserTexte(const fs::path& chemin) {
    std::error_code ec;
    auto r = fs::weakly_canonical(chemin, ec);
    // On failure, such as a loop of links, the raw path is kept and the walk in normaliserChemin
    // deals with the links itself.
    if (ec) r = chemin;
    r = r.lexically_normal();
    // « a/b/ » et « a/b » désignent le même chemin.
    if (!r.has_filename() && r.has_parent_path() && r != r.root_path()) r = r.parent_path();
    return r;
}

}  // namespace

std::optional<fs::path> normaliserChemin(const fs::path& chemin) {
    if (chemin.empty() || !chemin.is_absolute()) return std::nullopt;
    // Un octet NUL coupe le chemin pour le système : l'appelant écrirait
    // ailleurs que là où le contrôle a regardé.
    if (chemin.native().find('\0') != std::string::npos) return std::nullopt;
    fs::path courant = chemin;
    // Each pass follows at most one link, so forty links in a row still resolve on the last pass
    // and a forty-first gives nullopt.
    for (int saut = 0; saut <= sautsMaxLiens; ++saut) {
        const fs::path r = normaliserTexte(courant);
        // Les liens existants sont résolus ; il ne reste que des liens
        // pendants, dont la cible n'existe pas encore. Écrire au travers en
        // créerait la cible, peut-être hors du dossier : elle est résolue ici
        // et c'est elle qui est contrôlée.
        fs::path prefixe;
        bool lienPendant = false;
        for (auto it = r.begin(); it != r.end(); ++it) {
            prefixe /= *it;
            std::error_code ec;
            const auto etat = fs::symlink_status(prefixe, ec);
            if (ec || !fs::exists(etat)) break;  // rien n'existe plus loin
            if (!fs::is_symlink(etat)) continue;
            const fs::path cible = fs::read_symlink(prefixe, ec);
            if (ec) return std::nullopt;
            // A relative target starts from the folder holding the link: with /d/l pointing to
            // ../e, asking for /d/l/f gives /d/../e/f, which the next pass reduces to /e/f.
            fs::path suite = cible.is_absolute() ? cible : prefixe.parent_path() / cible;
            for (++it; it != r.end(); ++it) suite /= *it;
            courant = suite;
            lienPendant = true;
            // The inner loop has already brought the iterator to the end, so the outer loop must
            // not advance it again.
            break;
        }
        if (!lienPendant) return r;
    }
    return std::nullopt;
}

// Compares text only, so both paths must be normalised beforehand: /a/b/../c would count as being
// under /a/b.
bool estSous(const fs::path& chemin, const fs::path& dossier) {
    auto c = chemin.begin();
    for (auto d = dossier.begin(); d != dossier.end(); ++d, ++c) {
        if (d->empty()) continue;
        if (c == chemin.end() || *c != *d) return false;
    }
    return true;
}

Confinement::Confinement(fs::path dossierDonnees) {
    auto n = normaliserChemin(dossierDonnees);
    dossierDonnees_ = n ? *n : dossierDonnees;
}

void Confinement::definirDossierEtudes(std::optional<fs::path> dossier) {
    std::optional<fs::path> normalise;
    // Disk access happens before the lock is taken. A folder that cannot be normalised clears the
    // previous one.
    if (dossier) normalise = normaliserChemin(*dossier);
    std::lock_guard l(verrou_);
    dossierEtudes_ = std::move(normalise);
}

void Confinement::autoriserFichierChoisi(OperationFichier operation, const fs::path& fichier) {
    if (auto n = normaliserChemin(fichier)) {
        std::lock_guard l(verrou_);
        choisis_.emplace_back(operation, *n);
    }
}

bool Confinement::autorise(OperationFichier operation, const fs::path& brut) const {
    auto n = normaliserChemin(brut);
    if (!n) return false;
    const fs::path& chemin = *n;
    const auto rapports = dossierRapports();
    // Read without the lock because the data folder never changes after construction.
    const bool dansDonnees = estSous(chemin, dossierDonnees_);
    std::lock_guard l(verrou_);
    const bool dansEtudes = dossierEtudes_ && estSous(chemin, *dossierEtudes_);
    // Tested before the folder rules, since a picked file may lie outside both folders; the
    // operation must match as well as the path.
    for (auto& [op, f] : choisis_)
        if (op == operation && f == chemin) return true;
    switch (operation) {
        case OperationFichier::Existe:
        case OperationFichier::CreerDossier:
            return dansDonnees;
        case OperationFichier::LireTexte:
        case OperationFichier::LireOctets:
        case OperationFichier::Lister:
        case OperationFichier::EcrireTexte:
            return dansDonnees || dansEtudes;
        case OperationFichier::EcrireOctets:
            return estSous(chemin, rapports);
        case OperationFichier::Supprimer:
            // The reports folder itself cannot be deleted, only what lies below it.
            return chemin == dossierDonnees_ / "vault.hold" || (estSous(chemin, rapports) && chemin != rapports);
    }
    return false;
}

fs::path Confinement::verifier(OperationFichier operation, const fs::path& chemin) const {
    if (!autorise(operation, chemin))
        throw ErreurAcces("CHEMIN_REFUSE", "Accès refusé : le chemin « " + chemin.string() +
                                               " » est hors de la portée permise pour cette opération.");
    return *normaliserChemin(chemin);
}

fs::path Confinement::ecrire(OperationFichier operation, const fs::path& chemin, std::span<const std::uint8_t> octets,
                             unsigned mode) const {
    // Without this test, LireOctets would open the whole data folder to writing, where
    // EcrireOctets is limited to reports.
    if (operation != OperationFichier::EcrireTexte && operation != OperationFichier::EcrireOctets)
        throw ErreurAcces("CHEMIN_REFUSE", "Accès refusé : opération d'écriture attendue.");
    const auto approuve = verifier(operation, chemin);
    ecrireFichierAtomique(approuve, octets, mode);
    return approuve;
}

bool Confinement::programmeAutorise(std::string_view nom) { return nom == "binaries/typst"; }

bool Confinement::urlAutorisee(std::string_view url) {
    return url.starts_with("mailto:") || url.starts_with("tel:") || url.starts_with("http://") ||
           url.starts_with("https://");
}

fs::path dossierDonneesApplication() {
    fs::path base;
    // An empty or relative XDG_DATA_HOME is ignored and HOME is tried next.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".local" / "share";
    else
        base = "/tmp";
    return base / identite::identifiant;
}

}  // namespace merivo
