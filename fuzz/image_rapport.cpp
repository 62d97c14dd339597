// Images insérées dans un rapport, ou gardées par un fichier d'étude : le
// premier octet choisit l'extension du nom, le reste est le contenu. Le
// contrôle décode tout ce qui lui arrive ; son verdict est une phrase qui cite
// le nom, et le même contenu sous un autre nom reçoit le même. Le remplaçant
// que l'aperçu en tire se lit comme l'image, et une image admise a un
// remplaçant admis.
#include "images/orientation.h"
#include "outils_fuzz.h"
#include "rapports/images.h"

namespace {

constexpr const char* extensions[] = {"png", "jpg", "jpeg", "gif", "webp", "svg"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille == 0) return 0;
    const std::string extension = extensions[donnees[0] % std::size(extensions)];
    const std::vector<std::uint8_t> octets(donnees + 1, donnees + taille);
    const auto motif = merivo::rapports::motifImageIllisible("image." + extension, octets);
    if (motif) {
        if (motif->rfind("« image." + extension + " » ", 0) != 0 || motif->back() != '.')
            fuzz::echec("phrase de refus mal formée : " + *motif);
    }
    const auto autre = merivo::rapports::motifImageIllisible("autre." + extension, octets);
    if (autre.has_value() != motif.has_value()) fuzz::echec("verdict qui dépend du nom");
    const auto remplacant = merivo::rapports::remplacantApercu("image." + extension, octets);
    if (remplacant && !motif && merivo::rapports::motifImageIllisible("image." + extension, *remplacant))
        fuzz::echec("remplaçant illisible d'une image admise");
    using merivo::images::FormatImage;
    constexpr FormatImage formats[] = {FormatImage::png, FormatImage::jpeg, FormatImage::gif, FormatImage::webp};
    const auto orientation = merivo::images::orientationExif(formats[donnees[0] % 4], octets);
    if (orientation < 1 || orientation > 8) fuzz::echec("orientation hors de 1 à 8");
    return 0;
}
