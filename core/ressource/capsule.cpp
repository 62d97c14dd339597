#include "ressource/capsule.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "commun/erreurs.h"
#include "commun/json_nombres.h"
#include "ressource/fichier_ressource.h"
#include "ressource/transposition.h"

namespace merivo {

namespace {

ojson provenance(std::string_view periode, std::string_view confiance, std::string_view code) {
    return ojson{{"source", "nasa_power"},
                       {"methode", "modele_satellitaire"},
                       {"periode", periode},
                       {"confiance", confiance},
                       {"code", code}};
}

const MailleHoraire& mailleDe(const BaseSousPrefectures& base, const SousPrefecture& sp) {
    const auto it = base.mailles.find(sp.maille);
    const MailleHoraire* c = it == base.mailles.end() ? nullptr : &it->second;
    if (!c) throw ErreurDonnees("DONNEES_ENDOMMAGEES", "maille " + sp.maille + " absente de la base");
    return *c;
}

int entier(std::string_view texte) {
    int v = 0;
    std::from_chars(texte.data(), texte.data() + texte.size(), v);
    return v;
}

// Pour la vue, un non-fini s'écrit null ; jsonNombres (le fichier) garde les
// valeurs telles quelles : deux noms pour ne pas confondre les deux écritures.
nlohmann::json jsonMensuel(const std::vector<double>& valeurs) { return listeNombresJson<nlohmann::json>(valeurs); }

}  // namespace

CalageSaisonnier calageDeSousPrefecture(const SousPrefecture& sp) {
    CalageSaisonnier c;
    for (std::size_t m = 1; m <= 12; ++m) {
        const double biais = sp.ghiBrut[m - 1] / sp.ghiCale[m - 1] - 1;
        c.saisons.push_back({std::string(nomsMois[m - 1]), {static_cast<double>(m)}, biais});
    }
    return c;
}

std::vector<double> climatologieDeSerie(const SerieHoraire& serie) {
    std::array<double, 12> sommes{};
    std::array<std::size_t, 12> comptes{};
    for (std::size_t i = 0; i < serie.ghi.size(); ++i) {
        const auto m = serie.mois[i];
        if (m < 1 || m > 12) continue;
        sommes[static_cast<std::size_t>(m - 1)] += serie.ghi[i];
        ++comptes[static_cast<std::size_t>(m - 1)];
    }
    std::vector<double> r;
    for (std::size_t m = 0; m < 12; ++m) r.push_back(sommes[m] / static_cast<double>(comptes[m]) * 24 / 1000);
    return r;
}

MoyennesMoisHeure moyennesMoisHeure(const SerieHoraire& serie) {
    std::array<std::array<double, 24>, 12> sommes{};
    std::array<std::array<std::size_t, 24>, 12> comptes{};
    for (std::size_t i = 0; i < serie.ghi.size(); ++i) {
        const auto m = serie.mois[i], h = serie.heures[i];
        if (m < 1 || m > 12 || h < 0 || h > 23 || !std::isfinite(serie.ghi[i])) continue;
        sommes[static_cast<std::size_t>(m - 1)][static_cast<std::size_t>(h)] += serie.ghi[i];
        ++comptes[static_cast<std::size_t>(m - 1)][static_cast<std::size_t>(h)];
    }
    MoyennesMoisHeure r;
    for (std::size_t m = 0; m < 12; ++m)
        for (std::size_t h = 0; h < 24; ++h)
            if (comptes[m][h] > 0) {
                const double moyenne = sommes[m][h] / static_cast<double>(comptes[m][h]);
                r.moyennes[m][h] = moyenne;
                r.maximum = std::max(r.maximum, moyenne);
            }
    return r;
}

std::string editionBase(const BaseSousPrefectures& base) {
    return "base-sous-prefectures:" + base.versionCalage + ":" + base.dateDonnees;
}

FichierRessource fichierCapsule(const BaseSousPrefectures& base, const SousPrefecture& sp, bool cale,
                                SerieHorairePartagee serie) {
    const auto& c = mailleDe(base, sp);
    const std::string periode = c.debut + "/" + c.fin;
    const auto serieSource = provenance(periode, "brut", c.fournisseur + "_ghi_nasa_power_2001_2025");

    FichierRessource f;
    f.metadonnees = ojson{
        {"identite", ojson{{"nom", sp.nom}, {"latitudeDeg", sp.lat}, {"longitudeDeg", sp.lon}}},
        {"edition", ojson{{"id", editionBase(base)}, {"revisionSource", c.fournisseur + ":" + c.empreinte}}},
        {"provenance",
         ojson{{"climatologieAuPoint", provenance("1991-01/2020-12", cale ? base.versionCalage : "brut",
                                                        sp.pcode + "_ghi_normale_1991_2020")},
                     {"climatologieSource", serieSource},
                     {"sequenceType", serieSource},
                     {"sequenceContraignant", serieSource}}}};

    auto& r = f.ressource;
    r.climatologieHep.assign(sp.ghiBrut.begin(), sp.ghiBrut.end());
    r.climatologieSourceHep = climatologieDeSerie(*serie);
    if (cale) r.calage = calageDeSousPrefecture(sp);
    const Periode p{c.debut, c.fin};
    r.enregistrementType = {p, serie};
    r.enregistrementContraignant = {p, serie};
    r.temperaturesConception = TemperaturesConceptionRessource{sp.temperatures.froidC, sp.temperatures.chaudC, p};
    r.hepAnnuelleReconstituee = hepAnnuelle(climatologieCalee(r.climatologieHep, r.calage ? &*r.calage : nullptr));
    r.domaineValidite = p;
    return f;
}

std::string synthetiserCapsule(const BaseSousPrefectures& base, const SousPrefecture& sp, bool cale,
                               SerieHorairePartagee serie) {
    return ecrireFichierRessource(fichierCapsule(base, sp, cale, std::move(serie)));
}

nlohmann::json resumeCapsule(const FichierRessource& f) {
    const auto& r = f.ressource;
    const auto t = transposerRessource(r);
    nlohmann::json resume = nlohmann::json::object();
    resume["metadonnees"] = nlohmann::json::parse(f.metadonnees.dump());
    resume["climatologieHep"] = jsonMensuel(r.climatologieHep);
    resume["climatologieSourceHep"] = jsonMensuel(r.climatologieSourceHep);
    resume["climatologieCaleeHep"] = jsonMensuel(t.climatologieCaleeHep);
    resume["facteursParMois"] = jsonMensuel(t.facteursParMois);
    resume["hepAnnuelleReconstituee"] = nombreJson<nlohmann::json>(r.hepAnnuelleReconstituee);
    resume["saisons"] = r.calage ? nlohmann::json::parse(versJson(*r.calage).dump())["saisons"] : nlohmann::json::array();
    const auto periode = [](const Periode& p) { return nlohmann::json{{"debut", p.debut}, {"fin", p.fin}}; };
    resume["periodes"] = {{"type", periode(r.enregistrementType.periode)},
                          {"contraignant", periode(r.enregistrementContraignant.periode)},
                          {"domaineValidite", periode(r.domaineValidite)}};
    const auto& type = r.enregistrementType.sequence;
    const auto& contraignant = r.enregistrementContraignant.sequence;
    resume["heures"] = {{"type", type ? type->taille() : 0}, {"contraignant", contraignant ? contraignant->taille() : 0}};
    resume["temperaturesConception"] =
        r.temperaturesConception
            ? nlohmann::json{{"froidC", nombreJson<nlohmann::json>(r.temperaturesConception->froidC)},
                             {"chaudC", nombreJson<nlohmann::json>(r.temperaturesConception->chaudC)},
                             {"fenetre", periode(r.temperaturesConception->fenetre)}}
            : nlohmann::json(nullptr);
    if (type) {
        const auto mh = moyennesMoisHeure(*type);
        auto grille = nlohmann::json::array();
        for (const auto& ligne : mh.moyennes) {
            auto l = nlohmann::json::array();
            for (const auto& v : ligne) l.push_back(v ? nlohmann::json(*v) : nlohmann::json(nullptr));
            grille.push_back(std::move(l));
        }
        resume["moyennesMoisHeure"] = {{"moyennes", std::move(grille)}, {"maximum", mh.maximum}};
    } else {
        resume["moyennesMoisHeure"] = nullptr;
    }
    return resume;
}

nlohmann::json construireVerdictSousPrefecture(const BaseSousPrefectures& base, const SousPrefecture& sp) {
    const auto pointVirgule = sp.maille.find(';');
    const std::string_view cle(sp.maille);
    nlohmann::json v = nlohmann::json::object();
    v["localiteNom"] = sp.nom;
    v["distanceKm"] = 0;
    v["celluleLatMin"] = entier(cle.substr(0, pointVirgule));
    v["celluleLonMin"] = pointVirgule == std::string::npos ? 0 : entier(cle.substr(pointVirgule + 1));
    v["memeCellule"] = true;
    v["couvert"] = true;
    const std::string ancre = sp.donneursGhi.empty() ? std::string() : sp.donneursGhi.front();
    v["stationCalageCode"] = ancre;
    v["distanceStationKm"] = nullptr;
    if (!sp.donneursGhi.empty()) v["ancreCalage"] = ancre;
    const auto station = base.stations.find(ancre);
    v["ancreLibelle"] = station == base.stations.end() ? nlohmann::json(nullptr) : nlohmann::json(station->second.libelle);
    v["ancrePays"] = station == base.stations.end() ? nlohmann::json(nullptr) : nlohmann::json(station->second.pays);
    v["versionCalage"] = base.versionCalage;
    v["residuGhiMedianPct"] = nullptr;
    v["residuGhiP80Pct"] = sp.residuGhiP80Pct;
    v["residuDniMedianPct"] = nullptr;
    v["residuDniP80Pct"] = sp.residuDniP80Pct;
    v["dphiGhi"] = nullptr;
    v["ancreDni"] = sp.donneursDni.empty() ? nlohmann::json(nullptr) : nlohmann::json(sp.donneursDni.front());
    v["dphiDni"] = nullptr;
    auto saisons = nlohmann::json::array();
    for (const auto& s : calageDeSousPrefecture(sp).saisons)
        saisons.push_back({{"nom", s.nom}, {"mois", s.mois}, {"biais", s.biais}});
    v["saisons"] = std::move(saisons);
    v["reserves"] = nullptr;
    return v;
}

CacheCapsules::CacheCapsules(const BaseSousPrefectures& base, CacheSeriesHoraires& series, std::size_t textesGardes)
    : base_(base), edition_(editionBase(base)), series_(series), textes_(textesGardes) {
    for (const auto& sp : base_.sousPrefectures) parPcode_.emplace(sp.pcode, &sp);
}

const SousPrefecture* CacheCapsules::trouver(std::string_view pcode) const {
    const auto it = parPcode_.find(pcode);
    return it == parPcode_.end() ? nullptr : it->second;
}

std::string CacheCapsules::poignee(const SousPrefecture& sp, bool cale) const {
    // L'édition de la base fait partie de la poignée : une capsule reste liée
    // à la version de la base qui l'a produite.
    return edition_ + "|" + sp.pcode + "|" + (cale ? "cale" : "brut");
}

CacheCapsules::Cle CacheCapsules::decoderPoignee(std::string_view p) const {
    const auto a = p.find('|');
    const auto b = a == std::string_view::npos ? a : p.find('|', a + 1);
    const SousPrefecture* sp = nullptr;
    if (b != std::string_view::npos && p.substr(0, a) == edition_) sp = trouver(p.substr(a + 1, b - a - 1));
    const auto mode = b == std::string_view::npos ? std::string_view() : p.substr(b + 1);
    if (!sp || (mode != "cale" && mode != "brut")) throw capsuleInconnue(p);
    return {sp, mode == "cale"};
}

CapsuleServie CacheCapsules::capsuleSousPrefecture(std::string_view pcode, bool cale) {
    const auto* sp = trouver(pcode);
    if (!sp) throw ErreurEntree("SOUS_PREFECTURE_INCONNUE", "sous-préfecture absente");
    const std::string p = poignee(*sp, cale);
    {
        std::lock_guard verrou(verrou_);
        if (auto it = resumes_.find(p); it != resumes_.end()) return {p, it->second};
    }
    mailleDe(base_, *sp);
    nlohmann::json resume = resumeCapsule(fichierCapsule(base_, *sp, cale, series_.chargerSerieHoraire(sp->maille)));
    resume["pcode"] = sp->pcode;
    resume["mode"] = cale ? "cale" : "brut";

    std::lock_guard verrou(verrou_);
    resumes_.emplace(p, resume);
    return {p, std::move(resume)};
}

nlohmann::json CacheCapsules::resume(std::string_view p) {
    const auto cle = decoderPoignee(p);
    return capsuleSousPrefecture(cle.sp->pcode, cle.cale).resume;
}

std::shared_ptr<const std::string> CacheCapsules::texte(std::string_view p) {
    const auto cle = decoderPoignee(p);
    if (auto t = textes_.trouver(p)) return t;
    auto t = std::make_shared<const std::string>(
        synthetiserCapsule(base_, *cle.sp, cle.cale, series_.chargerSerieHoraire(cle.sp->maille)));
    textes_.garder(std::string(p), t);
    return t;
}

FichierRessource CacheCapsules::fichier(std::string_view p) {
    const auto cle = decoderPoignee(p);
    return fichierCapsule(base_, *cle.sp, cle.cale, series_.chargerSerieHoraire(cle.sp->maille));
}

std::shared_ptr<const nlohmann::json> CacheCapsules::verdictSousPrefecture(std::string_view pcode) {
    std::lock_guard verrou(verrou_);
    if (auto it = cacheVerdicts_.find(pcode); it != cacheVerdicts_.end()) return it->second;
    const auto* sp = trouver(pcode);
    if (!sp) throw ErreurEntree("SOUS_PREFECTURE_INCONNUE", "sous-préfecture absente");
    auto v = std::make_shared<const nlohmann::json>(construireVerdictSousPrefecture(base_, *sp));
    cacheVerdicts_.emplace(std::string(pcode), v);
    return v;
}

}  // namespace merivo
