#include "rapports/trame_page.h"

#include <unistd.h>

#include <array>
#include <cstdlib>

#include "commun/erreurs.h"
#include "commun/utf8.h"
#include "rapports/compilation.h"
#include "rapports/trame_protocole.h"

namespace merivo::rapports {

namespace {

// Bien au-delà des PNG d'un rapport (quelques centaines de Ko par page) : un
// programme qui écrirait sans fin est arrêté avant d'épuiser la mémoire du
// cœur.
constexpr std::size_t sortieMax = std::size_t{1} << 31;

ErreurSimple echec(const std::string& cause) {
    return ErreurSimple("TRAMAGE_ECHOUE", "Le tramage de l'aperçu a échoué" + (cause.empty() ? "" : " : " + cause) + ".");
}

}  // namespace

std::filesystem::path cheminTrameLivre() { return MERIVO_TRAME; }

std::vector<std::optional<std::string>> tramerPages(const std::vector<std::string_view>& pages, int largeurPx,
                                                    std::chrono::milliseconds delai, const std::filesystem::path& programme,
                                                    const std::vector<ImageOrigine>& origines) {
    if (pages.empty()) return {};
    // Chaque image et chaque page précédée de sa longueur, sans rien copier.
    std::vector<std::array<unsigned char, trame::octetsLongueur>> longueurs;
    longueurs.reserve(1 + 2 * origines.size() + pages.size());
    EchangesProgramme echanges{"le tramage de l'aperçu", {}, sortieMax, {}};
    const auto vue = [](const auto& octets) { return std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()); };
    echanges.entree.push_back(vue(longueurs.emplace_back(trame::ecrireLongueur(origines.size()))));
    for (const auto& o : origines) {
        echanges.entree.push_back(vue(o.empreinteRemplacant));
        echanges.entree.push_back(vue(longueurs.emplace_back(trame::ecrireLongueur(static_cast<std::uint64_t>(o.orientation)))));
        echanges.entree.push_back(vue(longueurs.emplace_back(trame::ecrireLongueur(o.octets.size()))));
        echanges.entree.push_back(o.octets);
    }
    for (const auto& page : pages) {
        longueurs.push_back(trame::ecrireLongueur(page.size()));
        echanges.entree.emplace_back(reinterpret_cast<const char*>(longueurs.back().data()), longueurs.back().size());
        echanges.entree.push_back(page);
    }
    // Le tramage touche des dizaines de Mo neufs dans un processus neuf : en
    // pages de 4 Kio, des milliers de fautes de page, un quart de son temps.
    // Le tas réservé par 16 Mo et de grandes pages mémoire le raccourcissent
    // d'autant (mesuré : 200 → 150 ms pour les sept pages d'un rapport).
    std::string reglages = "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=16777216";
    if (const char* herites = std::getenv("GLIBC_TUNABLES"); herites && *herites) reglages = herites + (":" + reglages);
    echanges.environnement.push_back("GLIBC_TUNABLES=" + reglages);
    echanges.environnement.push_back(std::string(trame::variableProgramme) + "=" + std::to_string(::getpid()));
    const auto issue = executerProgramme(programme, {std::to_string(largeurPx)}, delai, echanges);
    if (issue.horsDelai)
        throw ErreurSimple("TRAMAGE_ECHOUE",
                           "Tramage de l'aperçu arrêté : il dépassait " + std::to_string(delai.count() / 1000) + " s.");
    if (issue.code != 0) {
        auto cause = std::string(rognerJs(issue.erreurs));
        if (!cause.empty() && cause.back() == '.') cause.pop_back();
        throw echec(cause);
    }

    // Exactement une image par page, et rien après : une réponse coupée ne
    // donne pas une page manquante prise pour une page blanche.
    std::vector<std::optional<std::string>> pngs;
    std::string_view reste = issue.sortie;
    while (!reste.empty()) {
        if (reste.size() < trame::octetsLongueur || pngs.size() == pages.size()) throw echec("sa réponse est incohérente");
        const auto n = trame::lireLongueur(reinterpret_cast<const unsigned char*>(reste.data()));
        reste.remove_prefix(trame::octetsLongueur);
        if (n > reste.size()) throw echec("sa réponse est incohérente");
        if (n == 0)
            pngs.emplace_back();
        else
            pngs.emplace_back(std::string(reste.substr(0, n)));
        reste.remove_prefix(n);
    }
    if (pngs.size() != pages.size()) throw echec("sa réponse est incohérente");
    return pngs;
}

}  // namespace merivo::rapports
