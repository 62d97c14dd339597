#pragma once
// Images insérées dans un rapport. Le compilateur des rapports dessine une
// image à chaque aperçu et à chaque export : une image qu'il ne sait pas
// dessiner fait échouer tout le rapport, et une image qui lui coûte des
// secondes et des Go ralentit tout le rapport tant qu'elle reste dans son
// état. Une image n'entre donc dans le rapport que si elle se dessinera, de
// chaque côté :
//
// - motifImageIllisible décode entièrement les octets selon l'extension du nom
//   (PNG, JPEG, GIF et WebP par images/decodage.h, SVG par libxml2), après
//   avoir lu les dimensions et avant d'allouer quoi que ce soit à leur
//   mesure, et rend la phrase qui dit pourquoi l'image est refusée, ou rien :
//   le tramage de l'aperçu, qui décode avec les mêmes décodeurs, la dessinera.
//   Un SVG n'a ni DOCTYPE ni entité, a pour racine <svg> dans l'espace de noms
//   SVG et ne renvoie à rien hors de lui-même (ses images embarquées en data:
//   sont contrôlées comme des images).
// - ControleImages y ajoute, pour toute image, sa mesure par le compilateur
//   lui-même (mesure.h), bornée en temps : ce qu'il ne sait pas décoder (un
//   JPEG à codage arithmétique, un GIF sans table de couleurs), une boucle de
//   <use> ou un filtre démesuré ne se voient qu'en le lui faisant dessiner.
//   La mesure dit aussi la place et l'orientation qu'il donne à l'image, dont
//   l'aperçu tire ses remplaçants.
//
// L'atelier refuse une telle image à l'insertion ; à la compilation, une
// image venue d'un fichier d'étude qui échoue au même contrôle, ou dont le
// nom n'est pas un nom de fichier simple, cède sa place au cadre « Image
// illisible » : une image ne bloque jamais le rapport.
//
// Le rapport entier a aussi sa borne, pixelsRapportMax, comptée comme le
// compilateur décode (l'écran d'un GIF) : l'atelier refuse une image qui la
// ferait passer aux images que le rapport montre, et à la compilation, une
// image qui la passerait (venue d'un fichier d'étude, ou d'un bloc remis en
// place) cède sa place au cadre « Image écartée ».
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "images/allegement.h"
#include "images/decodage.h"
#include "images/mesure.h"
#include "rapports/mesure.h"
#include "rapports/rapport.h"

namespace merivo::rapports {

// Bornes d'une image de rapport, que le tramage de l'aperçu tient aussi
// (images/decodage.h).
using images::octetsImageMax;
using images::pixelsImageMax;

// Borne des pixels de toutes les images d'un rapport ensemble : le
// compilateur garde décodée chaque image qu'il dessine (cinq images de
// 50 millions de pixels tenaient 800 Mo), celui de l'aperçu et celui de
// l'export chacun la sienne. Deux images de 50 millions de pixels avec
// transparence menaient l'export à 1,6 Go pour tout le programme (vue
// comprise) ; à 60 millions, aperçu et export ensemble restent sous 1,5 Go.
inline constexpr std::uint64_t pixelsRapportMax = 60'000'000;

std::optional<std::string> motifImageIllisible(std::string_view nom, const std::vector<std::uint8_t>& octets);

// La phrase de refus d'un fichier de plus de octetsImageMax octets, dite
// avant de le lire.
std::string motifImageTropLourde(std::string_view nom);

// Les pixels que compte une image lisible, tels que le compilateur les tient
// décodés : ceux de son écran pour un GIF, des images qu'il embarque pour un
// SVG ; 0 pour une image illisible.
std::uint64_t pixelsImage(std::string_view nom, const std::vector<std::uint8_t>& octets);

// La phrase de refus d'une image de `pixels` pixels qu'on ajoute à un
// rapport qui en montre déjà `pixelsDejaMontres`, quand l'ensemble passerait
// pixelsRapportMax ; rien sinon.
std::optional<std::string> motifRapportTropLourd(std::string_view nom, std::uint64_t pixels, std::uint64_t pixelsDejaMontres);

// Les SVG qui tiennent la place d'une image illisible, ou écartée parce que
// le rapport compterait trop de pixels avec elle, nommés d'après elle.
std::string svgImageIllisible(std::string_view nom);
std::string svgImageEcartee(std::string_view nom);

// Les images prêtes à être écrites à côté de la source : chacune se dessine,
// sous un nom simple ; la source cite les cadres à la place des illisibles.
// Chaque image admise garde sa mesure (nulle pour un cadre), que l'aperçu
// reprend sans relire l'image.
struct ImagesPreparees {
    std::string typ;
    std::vector<ImageRapport> images;
    std::vector<std::optional<images::MesureImage>> mesures;
};

// Une image d'un aperçu et son remplaçant de quelques Ko, qui lui donne la
// même place (images/remplacant.h) : le compilateur de l'aperçu lit le
// remplaçant à la place de l'image, et le tramage dessine l'image à la place
// du remplaçant, dans l'orientation que le compilateur lui a donnée.
struct ImageRemplacee {
    std::string nom;
    std::string remplacant;        // ses octets
    std::string base64Remplacant;  // tel que les pages SVG le portent
    images::EmpreinteContenu empreinteRemplacant;
    // L'image telle que le tramage la dessine : ses octets (un SVG à la
    // taille mesurée, images::svgALaMesure) et son orientation.
    std::shared_ptr<const std::string> octets;
    int orientation = 1;
};

// Le remplaçant qu'un aperçu donne au compilateur pour l'image `nom` que
// `mesure` décrit ; nul quand l'image va telle quelle au compilateur.
std::optional<std::vector<std::uint8_t>> remplacantApercu(std::string_view nom, const std::vector<std::uint8_t>& octets,
                                                          const images::MesureImage& mesure);

// Les remplaçants des images du dernier aperçu, gardés pour le suivant : une
// image qui reste dans le rapport ne se relit pas à chaque aperçu.
class RemplacantsApercu {
public:
    // Les images qui ont un remplaçant : toutes celles que le compilateur a
    // mesurées (`mesures`, une par image, nulle pour une image sans mesure :
    // un cadre, une image illisible), les autres allant telles quelles au
    // compilateur.
    std::vector<std::shared_ptr<const ImageRemplacee>> preparer(
        const std::vector<ImageRapport>& images, const std::vector<std::optional<images::MesureImage>>& mesures);

private:
    std::mutex verrou_;
    std::map<std::string, std::shared_ptr<const ImageRemplacee>> gardees_;
};

class ControleImages {
public:
    // `typst` : le compilateur livré ; `mesureur` : le programme qui lit ses
    // pages de mesure (mesure.h) ; `delai` : le temps laissé à chaque
    // mesure. Une image de 50 millions de pixels demande au compilateur
    // quelques secondes, davantage sur une machine chargée.
    explicit ControleImages(std::filesystem::path typst, std::chrono::milliseconds delai = std::chrono::seconds(60),
                            std::filesystem::path mesureur = cheminMesureLivre());

    // motifImageIllisible, puis la mesure. Le verdict est gardé d'après
    // l'empreinte du contenu : une image déjà jugée ne se décode ni ne se
    // mesure plus.
    std::optional<std::string> motif(std::string_view nom, const std::vector<std::uint8_t>& octets);

    // La mesure de chaque image, dans l'ordre : nulle pour une image
    // illisible, et pour un cadre que preparer a mis à la place d'une image.
    // Les images encore inconnues se mesurent ensemble.
    std::vector<std::optional<images::MesureImage>> mesures(const std::vector<ImageRapport>& images);

    // Les pixels des images lisibles que la source `typ` cite dans un appel
    // image(…) : ce que le rapport montre déjà.
    std::uint64_t pixelsCites(const std::string& typ, const std::vector<ImageRapport>& images);

    // Remplace chaque image illisible (nom qui n'est pas simple, Base64
    // invalide, contenu refusé par nos décodeurs ou par le compilateur), et
    // chaque image qui ferait passer le rapport au-delà de pixelsRapportMax,
    // par son cadre, sous un nom simple, que les appels image(…) de la source
    // citent à sa place ; le reste de la source (un texte tapé qui cite le
    // nom) ne change pas.
    ImagesPreparees preparer(const std::string& typ, const std::vector<ImageRapport>& images);

private:
    // Le verdict sur un contenu : la cause de son refus (sans le nom), ou sa
    // mesure et les pixels que le compilateur en décode. Un cadre n'a ni
    // l'une ni l'autre.
    struct Verdict {
        std::optional<std::string> cause;
        std::optional<images::MesureImage> mesure;
        std::uint64_t pixels = 0;
    };
    // Le verdict de chaque image (nom, octets), les inconnues mesurées
    // ensemble.
    std::vector<Verdict> juger(const std::vector<std::pair<std::string_view, const std::vector<std::uint8_t>*>>& contenus);
    // Le verdict de chaque image d'un rapport ; nul quand son nom n'est pas
    // simple ou que son Base64 ne se lit pas.
    std::vector<std::optional<Verdict>> jugerImages(const std::vector<ImageRapport>& images);

    std::filesystem::path typst_, mesureur_;
    std::chrono::milliseconds delai_;
    // Une mesure à la fois : un aperçu qui attend trouve le verdict de celle
    // qui tournait au lieu d'en relancer une.
    std::mutex verrou_;
    std::map<std::string, Verdict> verdicts_;
};

}  // namespace merivo::rapports
