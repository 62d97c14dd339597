#include "etudes/dossier_etudes.h"

#include <algorithm>

#include "etudes/fichiers_etude.h"

namespace merivo {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

std::optional<LigneEtude> DossierEtudes::lire(const fs::path& chemin, const std::string& texteChemin,
                                              const std::string& nomFichier, ModuleEtude module) {
    try {
        LigneEtude l;
        l.chemin = texteChemin;
        l.nomFichier = nomFichier;
        l.type = module;
        if (module == ModuleEtude::minireseau) {
            const auto f = lireEtudeMinireseau(chemin, OptionsLecture{.garderRessource = false});
            l.nom = f.identite.nom;
            l.modifieLe = f.modifieLe;
            l.latitudeDeg = f.surface.site.latitudeDeg;
            l.longitudeDeg = f.surface.site.longitudeDeg;
            if (f.avecRessource) l.mode = f.mode;
        } else {
            const auto f = lireEtudePv(chemin);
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
        return std::nullopt;
    }
}

ListeEtudes DossierEtudes::lister(const fs::path& dossier) {
    struct Trouve {
        fs::path chemin;
        std::string nom;
        ModuleEtude module;
        fs::file_time_type date;
        std::uintmax_t taille;
    };
    std::vector<Trouve> minireseau, pv;
    for (const auto& entree : fs::directory_iterator(dossier)) {
        std::error_code ec;
        if (!entree.is_regular_file(ec)) continue;
        const auto nom = entree.path().filename().string();
        const auto module = moduleDeNomFichier(nom);
        if (!module) continue;
        Trouve t{entree.path(), nom, *module, entree.last_write_time(ec), entree.file_size(ec)};
        (*module == ModuleEtude::minireseau ? minireseau : pv).push_back(std::move(t));
    }
    const auto texteDossier = dossier.string();
    ListeEtudes r;
    std::map<std::string, Lu> vus;
    for (const auto* groupe : {&minireseau, &pv}) {
        for (const auto& t : *groupe) {
            const auto chemin = joindreChemin(texteDossier, t.nom);
            std::optional<Lu> lu;
            {
                std::lock_guard l(verrou_);
                const auto it = cache_.find(chemin);
                if (it != cache_.end() && it->second.date == t.date && it->second.taille == t.taille) lu = it->second;
            }
            // La lecture se fait hors du verrou : une autre liste peut tourner.
            if (!lu) lu = Lu{t.date, t.taille, lire(t.chemin, chemin, t.nom, t.module)};
            if (lu->ligne)
                r.etudes.push_back(*lu->ligne);
            else
                r.invalides.push_back(t.nom);
            vus[chemin] = std::move(*lu);
        }
    }
    std::stable_sort(r.etudes.begin(), r.etudes.end(),
                     [](const LigneEtude& a, const LigneEtude& b) { return a.modifieLe > b.modifieLe; });
    {
        // Le cache ne garde que les fichiers du dernier dossier lu.
        std::lock_guard l(verrou_);
        cache_ = std::move(vus);
    }
    return r;
}

bool fichierDansDossier(const std::string& dossier, const std::string& chemin) {
    std::error_code ec;
    for (fs::directory_iterator it(dossier, ec), fin; !ec && it != fin; it.increment(ec))
        if (joindreChemin(dossier, it->path().filename().string()) == chemin) return true;
    return false;
}

ojson versJson(const LigneEtude& l) {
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
