// Ce que coûte le contrôle d'une image à l'insertion : décodage complet d'une
// photo à la borne des pixels, mesure d'un SVG et d'une image de 50 millions
// de pixels par le compilateur livré (le délai de la mesure en dépend).
// Chaque tour change un octet que les décodeurs ignorent (après la fin de
// l'image, dans un commentaire), sans quoi le verdict gardé répondrait à sa
// place.
#include <benchmark/benchmark.h>

#include "images_essai.h"
#include "rapports/images.h"

namespace {

using namespace merivo::rapports;

void mesurerMatricielle(benchmark::State& etat, const std::string& nom, essai::Octets image) {
    const auto taille = image.size();
    std::uint32_t tour = 0;
    for (auto _ : etat) {
        image.resize(taille);
        for (int d = 0; d < 32; d += 8) image.push_back(static_cast<std::uint8_t>(++tour >> d));
        benchmark::DoNotOptimize(motifImageIllisible(nom, image));
    }
}

// 8 000 × 6 000 : 48 millions de pixels, juste sous la borne.
void BM_Image_Png48Mpx(benchmark::State& etat) { mesurerMatricielle(etat, "photo.png", essai::pngEnTete(8000, 6000)); }
BENCHMARK(BM_Image_Png48Mpx)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Image_Jpeg48Mpx(benchmark::State& etat) { mesurerMatricielle(etat, "photo.jpg", essai::jpeg(8000, 6000)); }
BENCHMARK(BM_Image_Jpeg48Mpx)->Unit(benchmark::kMillisecond)->Iterations(3);

// Un logo ordinaire, mesuré par le compilateur livré.
void BM_Image_MesureSvg(benchmark::State& etat) {
    ControleImages controle(std::filesystem::path(MERIVO_SOURCE_DIR) / "binaries" / "typst");
    int tour = 0;
    for (auto _ : etat) {
        const auto svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"60\"><!-- " + std::to_string(++tour) +
                         " --><rect width=\"120\" height=\"60\" fill=\"#2c5c8f\"/><circle cx=\"60\" cy=\"30\" r=\"20\" "
                         "fill=\"#f8fafc\"/></svg>";
        benchmark::DoNotOptimize(controle.motif("logo.svg", essai::octetsDe(svg)));
    }
}
BENCHMARK(BM_Image_MesureSvg)->Unit(benchmark::kMillisecond)->Iterations(5);

// La plus grande image qu'un rapport admette : 7 071 × 7 071 pixels, que le
// compilateur décode en entier et écrit dans le PDF de mesure.
void BM_Image_MesurePng50Mpx(benchmark::State& etat) {
    ControleImages controle(std::filesystem::path(MERIVO_SOURCE_DIR) / "binaries" / "typst");
    auto image = essai::pngGrand(7071, 7071, false);
    const auto taille = image.size();
    std::uint32_t tour = 0;
    for (auto _ : etat) {
        image.resize(taille);
        for (int d = 0; d < 32; d += 8) image.push_back(static_cast<std::uint8_t>(++tour >> d));
        benchmark::DoNotOptimize(controle.motif("photo.png", image));
    }
}
BENCHMARK(BM_Image_MesurePng50Mpx)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
