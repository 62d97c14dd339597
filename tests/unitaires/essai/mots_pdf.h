#pragma once
// Un PDF compilé relu mot à mot, avec la police et la place de chaque mot,
// et ce qui rendrait une page illisible : deux mots l'un sur l'autre, un mot
// qui sort du cadre du texte, une unité coupée à sa barre en fin de ligne.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace essai {

struct MotPdf {
    std::string texte;
    std::string police;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // en points, depuis le coin haut gauche
};

struct PagePdf {
    double largeur = 0, hauteur = 0;
    std::vector<MotPdf> mots;
};

inline std::vector<PagePdf> motsPdf(const std::filesystem::path& pdf) {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf.string()));
    std::vector<PagePdf> pages;
    if (!doc) return pages;
    for (int p = 0; p < doc->pages(); ++p) {
        std::unique_ptr<poppler::page> page(doc->create_page(p));
        PagePdf lue;
        const auto cadre = page->page_rect();
        lue.largeur = cadre.width();
        lue.hauteur = cadre.height();
        for (const auto& boite : page->text_list(poppler::page::text_list_include_font)) {
            const auto octets = boite.text().to_utf8();
            const auto r = boite.bbox();
            lue.mots.push_back({std::string(octets.begin(), octets.end()), boite.get_font_name(), r.left(), r.top(),
                                r.right(), r.bottom()});
        }
        pages.push_back(std::move(lue));
    }
    return pages;
}

// Les défauts de lecture d'un PDF, un par ligne (« page 3 : … ») ; vide quand
// chaque mot se lit. `margeX` : la marge gauche et droite des pages, que
// rien ne doit mordre, hors la ponctuation de fin de ligne que Typst y laisse
// pendre à dessein (2,2 pt pour une virgule en 10 pt). Une barre seule (« 1 / 4 ») ou une suite de barres
// tapée telle quelle n'est pas une unité coupée.
inline std::vector<std::string> defautsDeLecture(const std::vector<PagePdf>& pages, double margeX) {
    constexpr double tolerance = 0.5;  // pt : deux mots voisins se touchent sans se couvrir
    constexpr double pendante = 4;     // pt : ponctuation pendante dans la marge
    std::vector<std::string> defauts;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const auto& page = pages[p];
        const auto ici = "page " + std::to_string(p + 1) + " : ";
        for (std::size_t i = 0; i < page.mots.size(); ++i) {
            const auto& a = page.mots[i];
            if (a.x0 < margeX - pendante || a.x1 > page.largeur - margeX + pendante || a.y0 < 0 || a.y1 > page.hauteur)
                defauts.push_back(ici + "« " + a.texte + " » sort du cadre (x " + std::to_string(a.x0) + " à " +
                                  std::to_string(a.x1) + ")");
            if (a.texte.size() > 1 && a.texte.back() == '/' &&
                a.texte.find_first_not_of('/') != std::string::npos)
                defauts.push_back(ici + "« " + a.texte + " » coupé à sa barre");
            for (std::size_t j = i + 1; j < page.mots.size(); ++j) {
                const auto& b = page.mots[j];
                const double dx = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
                const double dy = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
                if (dx > tolerance && dy > tolerance)
                    defauts.push_back(ici + "« " + a.texte + " » et « " + b.texte + " » l'un sur l'autre");
            }
        }
    }
    return defauts;
}

}  // namespace essai
