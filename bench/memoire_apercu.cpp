// Mémoire et durée de l'aperçu d'un rapport qui pose une image lourde sur
// de nombreuses pages, processus par processus : le compilateur en veille,
// le tramage, l'export PDF, la mesure des images et le cœur (ce
// programme-ci), chacun à sa plus grande mémoire résidente, et leur somme.
//   memoire_apercu photo76 | photo199 | pixels50 | pire [PAGES [DOSSIER]]
//     photo76  : photo bruitée de 7,6 Mo (1 590 × 1 590), 64 pages par défaut
//     photo199 : photo bruitée de 19,9 Mo (2 575 × 2 575), 16 pages
//     pixels50 : image unie de 50 millions de pixels (162 Ko), 64 pages
//     pire     : dix GIF de quelques octets à l'écran de 7 000 × 7 000 et
//                trois images unies de 50 millions de pixels, une par page :
//                le plus que des images admises une à une font décoder
// Avec DOSSIER, la première et la dernière page du dernier aperçu y sont
// écrites en PNG, pour les regarder.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "acces/confinement.h"
#include "images_essai.h"
#include "processus_essai.h"
#include "rapports/compilation.h"
#include "rapports/trame_page.h"

using namespace merivo;
using namespace merivo::rapports;
namespace fs = std::filesystem;
using essai::memoireMaxKo;
using essai::veillePour;

namespace {

// Chaque image sur sa page, comme l'atelier l'insère ; une seule image va
// sur chacune des `pages` pages.
RapportTypst rapportImages(const std::vector<ImageRapport>& images, int pages, int tour) {
    const auto legende = "Legende " + std::to_string(tour);
    if (images.size() == 1) return {essai::typPagesImage(pages, legende), {}};
    std::string typ = "#set page(paper: \"a4\", margin: 2cm)\n";
    for (std::size_t i = 0; i < images.size(); ++i)
        typ += std::string(i ? "#pagebreak()\n" : "") + "#figure(\n  image(\"" + images[i].nom + "\", width: 70%),\n  caption: [" +
               legende + "],\n)\n";
    return {typ, {}};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cas = argc > 1 ? argv[1] : "photo76";
    std::vector<ImageRapport> images;
    const auto ajouter = [&](const std::string& nom, const essai::Octets& o) { images.push_back({nom, octetsVersBase64(o)}); };
    int pages = 64;
    if (cas == "photo76") {
        ajouter("image-1.png", essai::pngGrand(1590, 1590, true));
    } else if (cas == "photo199") {
        ajouter("image-1.png", essai::pngGrand(2575, 2575, true));
        pages = 16;
    } else if (cas == "pixels50") {
        ajouter("image-1.png", essai::pngGrand(7071, 7071, false));
    } else if (cas == "pire") {
        for (int i = 1; i <= 10; ++i) {
            const auto teinte = static_cast<std::uint8_t>(20 * i);
            ajouter("image-" + std::to_string(i) + ".gif",
                    essai::gifPeint(7000, 7000, 0, 0, 1, 1, [=](int, int) { return essai::Rgba{teinte, 0, 0, 255}; }));
        }
        for (int i = 11; i <= 13; ++i)
            ajouter("image-" + std::to_string(i) + ".png",
                    essai::pngGrand(7071, 7071, false, {static_cast<std::uint8_t>(10 * i), 120, 200, 255}));
        pages = 1;
    } else {
        std::fprintf(stderr, "cas inconnu : %s\n", cas.c_str());
        return 2;
    }
    if (argc > 2) pages = std::stoi(argv[2]);
    std::size_t taille = 0;
    for (const auto& im : images) taille += im.base64.size() / 4 * 3;

    const auto racine = fs::temp_directory_path() / ("merivo-memoire-apercu-" + std::to_string(::getpid()));
    fs::create_directories(racine);
    int code = 0;
    {
        Confinement confinement(racine);
        const auto delai = std::chrono::minutes(5);
        // Le tramage de l'aperçu lancé par /usr/bin/time (voir executerMesure), qui
        // écrit sa plus grande mémoire à chaque aperçu.
        const auto memoireTramage = racine / "tramage.txt";
        const auto trame = racine / "trame";
        std::ofstream(trame) << "#!/bin/sh\nexec /usr/bin/time -a -f %M -o '" << memoireTramage.string() << "' '"
                             << cheminTrameLivre().string() << "' \"$@\"\n";
        fs::permissions(trame, fs::perms::owner_all);
        // Les compilations de mesure des images de même : chacune écrit sa
        // plus grande mémoire.
        const auto memoireMesure = racine / "mesure.txt";
        const auto typst = racine / "typst";
        std::ofstream(typst) << "#!/bin/sh\nif [ \"$2\" = --root ]; then exec /usr/bin/time -a -f %M -o '" << memoireMesure.string()
                             << "' '" << cheminTypstLivre().string() << "' \"$@\"; fi\nexec '" << cheminTypstLivre().string()
                             << "' \"$@\"\n";
        fs::permissions(typst, fs::perms::owner_all);
        CompilateurRapports compilateur(typst, confinement, delai, trame);
        // Un premier aperçu sans image lance la veille : le suivant ne mesure
        // que son travail.
        (void)compilateur.compilerApercu({"#set page(paper: \"a4\")\nDépart", {}}, {});
        // Le pic du cœur compté à partir d'ici (l'image d'essai écrite).
        std::ofstream("/proc/self/clear_refs") << "5";
        std::vector<double> durees;
        ResultatApercu r;
        for (int tour = 1; tour <= 3; ++tour) {
            const auto t0 = std::chrono::steady_clock::now();
            // Comme l'atelier : les images passent d'abord par leur contrôle.
            auto rapport = rapportImages(images, pages, tour);
            auto pretes = compilateur.controleImages().preparer(rapport.typ, images);
            rapport.typ = std::move(pretes.typ);
            r = compilateur.compilerApercuPrepare(rapport, pretes);
            durees.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            if (r.erreur) {
                std::printf("aperçu en échec : %s\n", r.erreur->c_str());
                code = 1;
                break;
            }
        }
        const auto coeur = memoireMaxKo(::getpid());
        if (argc > 3 && !r.publiees.empty()) {
            for (const auto i : {std::size_t{0}, r.publiees.size() - 1}) {
                const auto png = compilateur.pageApercu(r.publiees[i].id);
                std::ofstream(fs::path(argv[3]) / (cas + "-page-" + std::to_string(i + 1) + ".png"), std::ios::binary)
                    << *png;
            }
        }
        const auto veille = veillePour(confinement.dossierRapports() / "apercu");
        const auto pic = veille ? memoireMaxKo(*veille) : 0;
        std::uint64_t octetsPages = 0;
        for (const auto& p : r.pagesSvg) octetsPages += p->size();
        const auto picDe = [](const fs::path& fichier) {
            std::uint64_t ko = 0;
            std::ifstream f(fichier);
            for (std::string ligne; std::getline(f, ligne);)
                if (!ligne.empty()) ko = std::max<std::uint64_t>(ko, std::stoull(ligne));
            return ko;
        };
        IssueProgramme tramage;
        tramage.code = 0;
        tramage.memoireMaxKo = picDe(memoireTramage);
        const auto mesureKo = picDe(memoireMesure);
        const auto pdf = racine / "rapport.pdf";
        auto rapport = rapportImages(images, pages, 0);
        auto pretes = compilateur.controleImages().preparer(rapport.typ, images);
        rapport.typ = std::move(pretes.typ);
        compilateur.exporterRapportPdf(rapport, pretes.images, "rapport", pdf);
        const auto t0 = std::chrono::steady_clock::now();
        const auto export_ =
            essai::executerTypstMesure(cheminTypstLivre(), argumentsExport(confinement.dossierRapports() / "rapport.typ", pdf), delai);
        const auto dureeExport = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const auto mo = [](std::uint64_t ko) { return static_cast<double>(ko) / 1024; };
        std::printf("%s (%.1f Mo) sur %d pages : pages SVG %.1f Mo\n", cas.c_str(), static_cast<double>(taille) / 1e6, pages,
                    static_cast<double>(octetsPages) / 1e6);
        std::printf("  aperçu : %.2f s, %.2f s, %.2f s\n", durees.size() > 0 ? durees[0] : 0, durees.size() > 1 ? durees[1] : 0,
                    durees.size() > 2 ? durees[2] : 0);
        std::printf("  pics : veille %.0f Mo, tramage %.0f Mo, cœur %.0f Mo ; export %.0f Mo (%.2f s, code %d)\n",
                    mo(pic), mo(tramage.memoireMaxKo), mo(coeur), mo(export_.memoireMaxKo), dureeExport,
                    export_.code);
        std::printf("  somme aperçu (veille + tramage + cœur) %.0f Mo ; avec l'export %.0f Mo\n",
                    mo(pic + tramage.memoireMaxKo + coeur), mo(pic + tramage.memoireMaxKo + coeur + export_.memoireMaxKo));
        std::printf("  mesure des images : pic d'une compilation %.0f Mo ; avec tout le reste %.0f Mo\n", mo(mesureKo),
                    mo(mesureKo + pic + tramage.memoireMaxKo + coeur + export_.memoireMaxKo));
    }
    std::error_code ec;
    fs::remove_all(racine, ec);
    return code;
}
