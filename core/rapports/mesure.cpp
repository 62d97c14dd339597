#include "rapports/mesure.h"

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>

#include "commun/erreurs.h"
#include "rapports/compilation.h"

namespace merivo::rapports {

namespace {

namespace fs = std::filesystem;

// Un lot ne fait pas décoder au compilateur plus de pixels qu'un rapport
// n'en montre (pixelsRapportMax) : mesurer une étude ne coûte pas plus de
// mémoire que l'aperçu qui suit. Et au plus 64 images, pour que la ligne de
// commande du programme de mesure reste courte.
constexpr std::uint64_t pixelsLotMax = 60'000'000;
constexpr std::size_t imagesLotMax = 64;

// La sortie du programme de mesure, une courte ligne par image.
constexpr std::size_t sortieMesureMax = 64 * 1024;

std::string causeRefus() { return "ne se dessine pas : le compilateur des rapports la refuse."; }

std::string causeDelai(std::chrono::milliseconds delai) {
    return "demande plus de " + std::to_string(delai.count() / 1000) +
           " secondes au compilateur des rapports pour se dessiner.";
}

std::string causeLueAutrement() {
    return "ne se lit pas de la même façon par le compilateur des rapports et par l'aperçu.";
}

// Le dossier jetable d'une mesure, retiré avec tout ce qu'il contient.
struct DossierJetable {
    fs::path chemin;
    DossierJetable() {
        std::string modele = (fs::temp_directory_path() / "merivo-mesure-XXXXXX").string();
        if (!::mkdtemp(modele.data()))
            throw ErreurSimple("ESSAI_IMPOSSIBLE", "Impossible de préparer la mesure des images.");
        chemin = modele;
    }
    DossierJetable(const DossierJetable&) = delete;
    DossierJetable& operator=(const DossierJetable&) = delete;
    ~DossierJetable() {
        std::error_code ec;
        fs::remove_all(chemin, ec);
    }
};

// L'issue d'un lancement : la mesure de chaque image du lot, ou l'échec du
// lot entier (et s'il tient au délai).
struct IssueLot {
    std::optional<std::vector<IssueMesure>> mesures;
    bool horsDelai = false;
};

std::optional<double> lireNombre(std::string_view& t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    double v = 0;
    const auto [fin, erreur] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (erreur != std::errc() || !std::isfinite(v)) return std::nullopt;
    t.remove_prefix(static_cast<std::size_t>(fin - t.data()));
    return v;
}

IssueLot mesurerLot(const fs::path& typst, const fs::path& mesureur, const std::vector<const ImageAMesurer*>& lot,
                    std::chrono::milliseconds delai) {
    DossierJetable dossier;
    std::string source = "#set page(width: auto, height: auto, margin: 0pt)\n";
    std::vector<std::string> arguments{(dossier.chemin / "mesure.pdf").string()};
    for (std::size_t k = 0; k < lot.size(); ++k) {
        const auto nom = "image-" + std::to_string(k + 1) + "." + lot[k]->extension;
        std::ofstream f(dossier.chemin / nom, std::ios::binary);
        f.write(reinterpret_cast<const char*>(lot[k]->octets.data()), static_cast<std::streamsize>(lot[k]->octets.size()));
        f.close();
        // Un disque plein ferait échouer la mesure sans que l'image y soit
        // pour rien : pas de verdict.
        if (!f) throw ErreurSimple("ESSAI_IMPOSSIBLE", "Impossible de préparer la mesure des images.");
        source += "#page(image(\"" + nom + "\"))\n";
        arguments.push_back((dossier.chemin / nom).string());
    }
    {
        std::ofstream f(dossier.chemin / "mesure.typ");
        f << source;
        f.close();
        if (!f) throw ErreurSimple("ESSAI_IMPOSSIBLE", "Impossible de préparer la mesure des images.");
    }
    const auto compilation = executerTypst(
        typst, {"compile", "--root", dossier.chemin.string(), (dossier.chemin / "mesure.typ").string(), arguments.front()},
        delai);
    if (compilation.code != 0) return {std::nullopt, compilation.horsDelai};
    EchangesProgramme echanges{"la mesure des images", {}, sortieMesureMax, {}};
    const auto lecture = executerProgramme(mesureur, arguments, delai, echanges);
    if (lecture.code != 0) return {std::nullopt, lecture.horsDelai};

    std::vector<IssueMesure> mesures;
    std::string_view reste = lecture.sortie;
    for (const auto* image : lot) {
        const auto finLigne = reste.find('\n');
        if (finLigne == std::string_view::npos) return {};
        auto ligne = reste.substr(0, finLigne);
        reste.remove_prefix(finLigne + 1);
        const auto largeur = lireNombre(ligne), hauteur = lireNombre(ligne), orientation = lireNombre(ligne);
        if (!largeur || !hauteur || !orientation || !ligne.empty() || !(*largeur > 0) || !(*hauteur > 0)) return {};
        const int o = static_cast<int>(*orientation);
        if (o < 0 || o > 8 || o != *orientation) return {};
        if (o == 0) {
            mesures.emplace_back(causeLueAutrement());
            continue;
        }
        mesures.emplace_back(images::MesureImage{*largeur, *hauteur, image->pixels, o});
    }
    if (!reste.empty()) return {};
    return {std::move(mesures), false};
}

IssueMesure mesurerSeule(const fs::path& typst, const fs::path& mesureur, const ImageAMesurer& image,
                         std::chrono::milliseconds delai) {
    // Un dépassement du délai se confirme par un second essai avant d'être
    // un refus.
    for (int essai = 0; essai < 2; ++essai) {
        auto issue = mesurerLot(typst, mesureur, {&image}, delai);
        if (issue.mesures) return std::move(issue.mesures->front());
        if (!issue.horsDelai) return causeRefus();
    }
    return causeDelai(delai);
}

}  // namespace

fs::path cheminMesureLivre() { return MERIVO_MESURE; }

std::vector<IssueMesure> mesurerImages(const fs::path& typst, const fs::path& mesureur,
                                       const std::vector<ImageAMesurer>& images, std::chrono::milliseconds delai) {
    std::vector<IssueMesure> r(images.size());
    // Les lots se forment dans l'ordre, tant qu'ils tiennent dans leurs
    // bornes ; une image plus lourde que la borne fait un lot à elle seule.
    std::vector<std::vector<std::size_t>> lots;
    std::uint64_t pixelsLot = 0;
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (lots.empty() || lots.back().size() >= imagesLotMax || images[i].pixelsDecodes > pixelsLotMax - pixelsLot) {
            lots.emplace_back();
            pixelsLot = 0;
        }
        lots.back().push_back(i);
        pixelsLot += std::min(images[i].pixelsDecodes, pixelsLotMax);
    }
    for (const auto& lot : lots) {
        if (lot.size() > 1) {
            std::vector<const ImageAMesurer*> aMesurer;
            for (const auto i : lot) aMesurer.push_back(&images[i]);
            auto issue = mesurerLot(typst, mesureur, aMesurer, delai);
            if (issue.mesures) {
                for (std::size_t k = 0; k < lot.size(); ++k) r[lot[k]] = std::move((*issue.mesures)[k]);
                continue;
            }
        }
        for (const auto i : lot) r[i] = mesurerSeule(typst, mesureur, images[i], delai);
    }
    return r;
}

}  // namespace merivo::rapports
