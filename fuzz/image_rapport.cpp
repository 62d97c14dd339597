// Images insérées dans un rapport, ou gardées par un fichier d'étude : le
// premier octet choisit l'extension du nom, les quatre suivants une mesure
// (images/mesure.h), le reste est le contenu. Le contrôle décode tout ce qui
// lui arrive ; son verdict est une phrase qui cite le nom, et le même contenu
// sous un autre nom reçoit le même. Le remplaçant que l'aperçu tire d'une
// mesure se lit comme une image de ses pixels orientés, et un SVG admis le
// reste une fois posé à la taille mesurée.
#include <algorithm>

#include "images/decodage.h"
#include "images/mesure.h"
#include "images/remplacant.h"
#include "outils_fuzz.h"
#include "rapports/images.h"

namespace {

constexpr const char* extensions[] = {"png", "jpg", "jpeg", "gif", "webp", "svg"};

using merivo::images::FormatImage;
using merivo::images::Taille;

// Les dimensions qu'annonce une image, telles que nos décodeurs les lisent.
class Dimensions final : public merivo::images::Destination {
public:
    bool admettre(std::uint32_t largeur, std::uint32_t hauteur, merivo::images::PartieImage partie) override {
        if (partie != merivo::images::PartieImage::vueGif && taille.largeur == 0) taille = {largeur, hauteur};
        return true;
    }
    Taille taille;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille < 5) return 0;
    const std::string extension = extensions[donnees[0] % std::size(extensions)];
    const std::vector<std::uint8_t> octets(donnees + 5, donnees + taille);
    const auto nom = "image." + extension;
    const auto motif = merivo::rapports::motifImageIllisible(nom, octets);
    if (motif) {
        if (motif->rfind("« " + nom + " » ", 0) != 0 || motif->back() != '.')
            fuzz::echec("phrase de refus mal formée : " + *motif);
    }
    const auto autre = merivo::rapports::motifImageIllisible("autre." + extension, octets);
    if (autre.has_value() != motif.has_value()) fuzz::echec("verdict qui dépend du nom");

    // Une mesure de quelques pixels, dans une orientation, à une densité.
    merivo::images::MesureImage mesure;
    mesure.pixels = {1u + donnees[1] % 64, 1u + donnees[2] % 64};
    mesure.orientation = 1 + donnees[3] % 8;
    const auto orientes = merivo::images::pixelsOrientes(mesure);
    const double pointsParPixel = 0.05 + donnees[4] / 16.0;
    mesure.largeurPt = orientes.largeur * pointsParPixel;
    mesure.hauteurPt = orientes.hauteur * pointsParPixel;
    if (extension == "gif") mesure.largeurPt = orientes.largeur, mesure.hauteurPt = orientes.hauteur;
    const auto remplacant = merivo::rapports::remplacantApercu(nom, octets, mesure);
    if (!remplacant) fuzz::echec("mesure sans remplaçant");
    if (merivo::rapports::motifImageIllisible(nom, *remplacant)) fuzz::echec("remplaçant illisible");
    if (extension != "svg") {
        constexpr FormatImage formats[] = {FormatImage::png, FormatImage::jpeg, FormatImage::jpeg, FormatImage::gif,
                                           FormatImage::webp};
        Dimensions d;
        merivo::images::decoderImage(formats[donnees[0] % std::size(extensions)], *remplacant, d);
        if (d.taille.largeur != orientes.largeur || d.taille.hauteur != orientes.hauteur)
            fuzz::echec("remplaçant qui n'a pas les pixels orientés de la mesure");
    } else if (!motif) {
        const std::string_view svg(reinterpret_cast<const char*>(octets.data()), octets.size());
        const auto mesuree = merivo::images::svgALaMesure(svg, mesure);
        if (mesuree &&
            merivo::rapports::motifImageIllisible(nom, std::vector<std::uint8_t>(mesuree->begin(), mesuree->end())))
            fuzz::echec("SVG admis qui ne l'est plus à la taille mesurée");
    }
    return 0;
}
