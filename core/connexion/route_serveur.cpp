#include "connexion/route_serveur.h"

#include "commun/erreurs.h"
#include "commun/utf8.h"
#include "ressource/capsule.h"
#include "ressource/fichier_ressource.h"
#include "ressource/transposition.h"
#include "texte/nombre_js.h"

namespace merivo {

using json = nlohmann::json;

namespace {

// Le verdict d'un point suit la péremption ordinaire des requêtes (5 min).
constexpr auto fraicheurVerdict = std::chrono::minutes(5);

std::string clePoint(std::string_view prefixe, bool drapeau, double lat, double lon) {
    return std::string(prefixe) + "|" + (drapeau ? "true" : "false") + "|" + texteNombreJs(lat) + "|" + texteNombreJs(lon);
}

}  // namespace

json resolutionSite(const json& r) {
    return json{{"localiteCode", r["localite"]["code"]},       {"localiteNom", r["localite"]["nom"]},
                {"celluleLatMin", r["cellule"]["lat_min"]},    {"celluleLonMin", r["cellule"]["lon_min"]},
                {"serieClimatologie", r["serie_climatologie"]}, {"distanceKm", r["distance_km"]},
                {"memeCellule", r["meme_cellule"]}};
}

json couvertureDepuisReponses(const json& r, const json& c) {
    const auto& ancre = c["ancre"];
    return json{{"localiteNom", r["localite"]["nom"]},
                {"localiteCode", r["localite"]["code"]},
                {"serieClimatologie", r["serie_climatologie"]},
                {"serieSol", ancre["serie_sol"]},
                {"distanceKm", r["distance_km"]},
                {"celluleLatMin", r["cellule"]["lat_min"]},
                {"celluleLonMin", r["cellule"]["lon_min"]},
                {"memeCellule", r["meme_cellule"]},
                {"couvert", c["couvert"]},
                {"stationCalageCode", ancre["code"]},
                {"distanceStationKm", nullptr},
                {"ancreCalage", ancre["code"]},
                {"ancreLibelle", ancre["libelle"]},
                {"ancrePays", ancre["pays"]},
                {"versionCalage", c["version_calage"]},
                {"residuGhiMedianPct", c["ghi"]["residu_median_pct"]},
                {"residuGhiP80Pct", c["ghi"]["residu_p80_pct"]},
                {"residuDniMedianPct", c["dni"]["residu_median_pct"]},
                {"residuDniP80Pct", c["dni"]["residu_p80_pct"]},
                {"dphiGhi", c["ghi"]["dphi_deg"]},
                {"ancreDni", c["dni"]["ancre"]},
                {"dphiDni", c["dni"]["dphi_deg"]}};
}

bool jetonCalageNonBlanc(const std::optional<std::string>& jeton) {
    if (!jeton) return false;
    return !videUneFoisRogne(*jeton);
}

bool calageApplicable(bool modeCale, const json& couvert) { return modeCale && couvert.is_boolean() && couvert.get<bool>(); }

RouteServeur::RouteServeur(Connexion& connexion, LecteurModeCale modeCale, std::size_t textesGardes)
    : connexion_(connexion), modeCale_(std::move(modeCale)), textes_(textesGardes) {}

void RouteServeur::invalider() {
    std::vector<std::function<void()>> ecouteurs;
    {
        std::lock_guard v(verrou_);
        ++generation_;
        verdicts_.clear();
        resumes_.clear();
        textes_.oublier();
        domaine_.reset();
        reserves_.reset();
        ecouteurs = ecouteurs_;
    }
    for (auto& e : ecouteurs) e();
}

void RouteServeur::ecouterInvalidation(std::function<void()> ecouteur) {
    std::lock_guard v(verrou_);
    ecouteurs_.push_back(std::move(ecouteur));
}

json RouteServeur::verdictCouverture(double lat, double lon) {
    const bool cale = modeCale_ && modeCale_();
    const auto cle = clePoint("verdict", cale, lat, lon);
    std::uint64_t generation;
    {
        std::lock_guard v(verrou_);
        if (auto it = verdicts_.find(cle);
            it != verdicts_.end() && std::chrono::steady_clock::now() - it->second.le < fraicheurVerdict)
            return it->second.valeur;
        generation = generation_;
    }
    const auto client = connexion_.clientSocle();
    const json resolution = client->resoudreLocalite(lat, lon);
    json verdict{{"resolution", resolutionSite(resolution)},
                 {"couverture", nullptr},
                 {"saisonsCalage", json::array()},
                 {"cellulesCouvertes", json::array()},
                 {"justificationDomaine", nullptr}};
    if (cale) {
        const json couverture = connexion_.lireCouvertureCalage(lat, lon);
        verdict["couverture"] = couvertureDepuisReponses(resolution, couverture);
        verdict["saisonsCalage"] = couverture["ghi"]["saisons"];
    }
    std::lock_guard v(verrou_);
    if (generation == generation_) verdicts_[cle] = Verdict{verdict, std::chrono::steady_clock::now()};
    return verdict;
}

std::shared_ptr<const std::string> RouteServeur::telecharger(double lat, double lon, bool calage) {
    return std::make_shared<const std::string>(connexion_.clientSocle()->telechargerCapsule(lat, lon, calage));
}

CapsuleServie RouteServeur::capsulePoint(double lat, double lon) {
    const bool cale = modeCale_ && modeCale_();
    // En mode calé, la capsule attend le verdict : le calage n'est demandé
    // que pour un point couvert.
    const bool calage = cale && calageApplicable(true, verdictCouverture(lat, lon)["couverture"]["couvert"]);
    const auto poignee = clePoint("point", calage, lat, lon);
    std::uint64_t generation;
    {
        std::lock_guard v(verrou_);
        if (auto it = resumes_.find(poignee); it != resumes_.end()) return {poignee, it->second};
        generation = generation_;
    }
    auto texte = telecharger(lat, lon, calage);
    // Le texte servi doit se lire comme un fichier de ressource avant d'être gardé.
    auto resume = resumeCapsule(lireFichierRessource(*texte));
    resume["latitudeDeg"] = lat;
    resume["longitudeDeg"] = lon;
    resume["mode"] = calage ? "cale" : "brut";
    std::lock_guard v(verrou_);
    if (generation == generation_) {
        resumes_[poignee] = resume;
        textes_.garder(poignee, texte);
    }
    return {poignee, std::move(resume)};
}

std::optional<json> RouteServeur::resume(std::string_view poignee) {
    std::lock_guard v(verrou_);
    if (auto it = resumes_.find(poignee); it != resumes_.end()) return it->second;
    return std::nullopt;
}

std::shared_ptr<const std::string> RouteServeur::texte(std::string_view poignee) {
    if (auto t = textes_.trouver(poignee)) return t;
    // « point|<calage>|<lat>|<lon> »
    const std::string p(poignee);
    const auto a = p.find('|'), b = p.find('|', a + 1), c = p.find('|', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos || p.substr(0, a) != "point")
        throw capsuleInconnue(p);
    const auto drapeau = p.substr(a + 1, b - a - 1);
    double lat = 0, lon = 0;
    try {
        std::size_t fin = 0;
        lat = std::stod(p.substr(b + 1, c - b - 1), &fin);
        lon = std::stod(p.substr(c + 1), &fin);
    } catch (const std::exception&) {
        throw capsuleInconnue(p);
    }
    if ((drapeau != "true" && drapeau != "false") || clePoint("point", drapeau == "true", lat, lon) != p)
        throw capsuleInconnue(p);
    auto t = telecharger(lat, lon, drapeau == "true");
    lireFichierRessource(*t);
    textes_.garder(p, t);
    return t;
}

template <class Lire>
json RouteServeur::garderJusquAInvalidation(std::optional<json>& garde, Lire lire) {
    std::uint64_t generation;
    {
        std::lock_guard v(verrou_);
        if (garde) return *garde;
        generation = generation_;
    }
    auto valeur = lire();
    std::lock_guard v(verrou_);
    if (generation == generation_) garde = valeur;
    return valeur;
}

json RouteServeur::domaine() {
    return garderJusquAInvalidation(domaine_, [this] { return connexion_.lireDomaineCalage(); });
}

json RouteServeur::reserves() {
    return garderJusquAInvalidation(reserves_, [this] { return connexion_.lireReservesCalage(); });
}

}  // namespace merivo
