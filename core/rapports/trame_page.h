#pragma once
// Trame des pages d'aperçu : chaque page du PDF du compilateur, dessinée en
// image PNG.
//
// Une page vectorielle porte des milliers de glyphes que le processus web
// décodait comme autant de petits documents : plusieurs secondes et des
// centaines de Mo pour un rapport de quelques pages. Une image tramée une
// fois par le cœur ne coûte plus à la vue qu'un décodage PNG.
//
// Le PDF plutôt qu'un SVG par page : le compilateur l'écrit plus vite que le
// SVG de tout le document (sans découpe en pages ni fichier par page), poppler
// le trame environ trois fois plus vite que librsvg ne dessine les SVG
// (glyphes gardés en cache au lieu de chemins redessinés à chaque lettre), et
// l'aperçu montre alors exactement ce que montrera le PDF exporté, figures
// comprises.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merivo::rapports {

// Largeur, en pixels, d'une page tramée : celle de la colonne d'aperçu à son
// plus large (720 px), pour qu'une page n'y soit jamais agrandie.
constexpr int largeurPageTrameePx = 720;

// Les pixels d'une page : RVB, 3 octets par pixel, lignes jointives.
struct PageTramee {
    int largeur = 0;
    int hauteur = 0;
    std::vector<unsigned char> rvb;
};

// Un PDF ouvert pour en tramer les pages. Un document de poppler ne se
// partage pas entre fils : chaque fil de tramage ouvre le sien sur les mêmes
// octets, gardés en vie par le pointeur partagé.
class PdfATramer {
public:
    // Nul quand les octets ne sont pas un PDF lisible ou qu'il est chiffré.
    static std::unique_ptr<PdfATramer> ouvrir(std::shared_ptr<const std::string> pdf);
    ~PdfATramer();
    PdfATramer(const PdfATramer&) = delete;
    PdfATramer& operator=(const PdfATramer&) = delete;

    int pages() const;
    // La page `page` (depuis 0) à `largeurPx` pixels de large, fond blanc
    // opaque, la hauteur suivant ses proportions ; une page démesurément
    // haute est réduite pour rester sous 32 largeurs. Nul quand la page
    // n'existe pas ou ne se dessine pas.
    std::optional<PageTramee> tramer(int page, int largeurPx = largeurPageTrameePx) const;

private:
    struct Interne;
    explicit PdfATramer(std::unique_ptr<Interne> interne);
    std::unique_ptr<Interne> interne_;
};

// Le PNG d'une page tramée ; nul si la mémoire manque.
std::optional<std::string> encoderPng(const PageTramee& page);

// Ouvre, trame et encode en une fois : le PNG de la page `page` du PDF.
std::optional<std::string> tramerPagePdf(std::string_view pdf, int page, int largeurPx = largeurPageTrameePx);

}  // namespace merivo::rapports
