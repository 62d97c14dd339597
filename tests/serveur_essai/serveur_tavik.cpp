#include "serveur_tavik.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace essai {

using json = nlohmann::json;

struct ServeurTavik::Etat {
    httplib::Server serveur;
    std::thread fil;
    int port = 0;
    mutable std::mutex verrou;
    std::map<std::string, Comportement> comportements;
    std::vector<RequeteRecue> recues;
    int totalSeries = 2500;
    bool couvertureAncienne = false;
    bool couvert = true;
    std::string capsule = "tavik-ressource-1\n{\"essai\":true}\n";
    std::optional<std::string> edition = "tavik-gin-20260912";
    std::map<std::string, std::string> contributions;
    std::once_flag arret;
};

namespace {

json serie(int i) {
    return {{"code", "serie_" + std::to_string(i)}, {"libelle", "Série " + std::to_string(i)},
            {"localite_code", "gin_boffa"}, {"localite_nom", "Boffa"}, {"grandeur_code", "ghi"},
            {"grandeur_label", "Rayonnement global"}, {"grandeur_unit", "W/m2"}, {"source_code", "nasa_power"},
            {"source_label", "NASA POWER"}, {"periode_debut", "2001-01"}, {"periode_fin", nullptr},
            {"methode_collecte", i % 2 ? json("satellite") : json(nullptr)}, {"actif", true}, {"en_plus", i}};
}

json saisons() {
    json s = json::array();
    const char* noms[] = {"janvier", "février", "mars", "avril", "mai", "juin",
                          "juillet", "août", "septembre", "octobre", "novembre", "décembre"};
    for (int m = 1; m <= 12; ++m) s.push_back({{"nom", noms[m - 1]}, {"mois", {m}}, {"biais", 0.01 * m}});
    return s;
}

double nombre(const httplib::Request& r, const char* nom) {
    return r.has_param(nom) ? std::stod(r.get_param_value(nom)) : 0.0;
}

void erreur(httplib::Response& res, int status, const std::string& code) {
    res.status = status;
    res.set_content(json{{"erreur", {{"code", code}, {"message", "refus d'essai"}}}}.dump(), "application/json");
}

}  // namespace

// Dépôt (sous toute base d'adresse) : POST …/v1/contributions/<uid> avec {module, format, fiche} ; retrait :
// POST /v1/contributions/<uid>/retrait, 404 CONTRIBUTION_INCONNUE quand rien
// n'est tenu pour cette étude. Sans clé : 401 ; forme fausse : 422.
void ServeurTavik::repondreContribution(Etat& e, const httplib::Request& req, httplib::Response& res) {
    if (req.method != "POST") return erreur(res, 405, "METHODE_NON_ADMISE");
    if (!req.get_header_value("Authorization").starts_with("Bearer ")) return erreur(res, 401, "AUTH_CLE_ABSENTE");
    constexpr std::string_view racine = "/v1/contributions/";
    std::string uid = req.path.substr(req.path.find(racine) + racine.size());
    constexpr std::string_view suffixe = "/retrait";
    const bool retrait = uid.ends_with(suffixe);
    if (retrait) uid.resize(uid.size() - suffixe.size());
    std::lock_guard v(e.verrou);
    if (retrait) {
        if (!e.contributions.erase(uid)) return erreur(res, 404, "CONTRIBUTION_INCONNUE");
        res.status = 200;
        res.set_content(json{{"uid", uid}, {"statut", "retiree"}}.dump(), "application/json");
        return;
    }
    const auto corps = json::parse(req.body, nullptr, false);
    if (req.get_header_value("Content-Type") != "application/json" || !corps.is_object() ||
        !corps.contains("module") || !corps["module"].is_string() || !corps.contains("format") ||
        !corps["format"].is_string() || !corps.contains("fiche") || !corps["fiche"].is_object())
        return erreur(res, 422, "CONTRIBUTION_INVALIDE");
    e.contributions[uid] = req.body;
    res.status = 201;
    res.set_content(json{{"uid", uid}, {"statut", "enregistree"}}.dump(), "application/json");
}

std::map<std::string, std::string> ServeurTavik::contributions() const {
    std::lock_guard v(etat_->verrou);
    return etat_->contributions;
}

ServeurTavik::ServeurTavik() : etat_(std::make_unique<Etat>()) {
    auto* e = etat_.get();
    auto repondre = [e](const httplib::Request& req, httplib::Response& res) {
        Comportement c;
        int totalSeries;
        bool ancienne;
        bool couvert;
        std::string capsule;
        std::optional<std::string> edition;
        {
            std::lock_guard v(e->verrou);
            // L'ordre des paramètres compte : on garde la cible telle qu'elle est arrivée.
            const auto q = req.target.find('?');
            const std::string requete = q == std::string::npos ? "" : req.target.substr(q + 1);
            e->recues.push_back(
                {req.method, req.path, requete, req.get_header_value("Authorization"), req.body, req.target});
            if (auto it = e->comportements.find(req.path); it != e->comportements.end()) {
                c = it->second;
                if (it->second.fois > 0 && --it->second.fois == 0) e->comportements.erase(it);
            }
            totalSeries = e->totalSeries;
            ancienne = e->couvertureAncienne;
            couvert = e->couvert;
            capsule = e->capsule;
            edition = e->edition;
        }
        if (c.delaiMs) std::this_thread::sleep_for(std::chrono::milliseconds(c.delaiMs));
        if (c.octetsParSeconde) {
            const auto debit = c.octetsParSeconde;
            // Un type de flux, que le serveur ne compresse pas : compressés, ces
            // quelques octets resteraient dans le tampon du compresseur et le
            // client ne recevrait rien, comme d'un serveur muet.
            res.set_chunked_content_provider("text/event-stream", [debit](std::size_t envoye, httplib::DataSink& sink) {
                // Une heure de filet : bien plus que tout délai d'essai.
                if (envoye >= debit * 3600) {
                    sink.done();
                    return true;
                }
                // Par dixièmes de seconde : un débit régulier, sans seconde
                // muette qu'un client prendrait pour un serveur qui se tait.
                const std::string morceau(std::max<std::size_t>(1, debit / 10), ' ');
                if (!sink.write(morceau.data(), morceau.size())) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return true;
            });
            return;
        }
        if (c.tailleCorps) {
            if (c.sansLongueur) {
                auto taille = c.tailleCorps;
                res.set_chunked_content_provider("application/json", [taille](std::size_t envoye, httplib::DataSink& sink) {
                    if (envoye >= taille) {
                        sink.done();
                        return true;
                    }
                    std::string morceau(std::min<std::size_t>(65536, taille - envoye), 'x');
                    return sink.write(morceau.data(), morceau.size());
                });
            } else {
                res.set_content(std::string(c.tailleCorps, 'x'), "application/json");
            }
            return;
        }
        if (c.status) res.status = c.status;
        if (c.redirection) res.set_header("Location", *c.redirection);
        if (c.code) {
            res.set_content(json{{"erreur", {{"code", *c.code}, {"message", "refus d'essai"}, {"details", {{"n", 1}}}}}}.dump(),
                            "application/json");
            return;
        }
        if (c.corps) {
            res.set_content(*c.corps, "application/json");
            return;
        }
        if (c.status) return;  // statut seul, corps vide

        const auto& p = req.path;
        json r;
        if (p.find("/v1/contributions/") != std::string::npos) {
            repondreContribution(*e, req, res);
            return;
        }
        if (p == "/v1/edition") {
            if (!edition) {
                res.status = 404;
                res.set_content(json{{"erreur", {{"code", "RESSOURCE_INTROUVABLE"}, {"message", "aucune édition"}}}}.dump(),
                                "application/json");
                return;
            }
            r = {{"edition_id", *edition}, {"date_publication", "2026-09-12"}, {"revision_source", "r42"},
                 {"inattendu", "abandonné"}};
        } else if (p == "/v1/health") {
            r = {{"statut", "ok"}, {"edition", edition ? json(*edition) : json(nullptr)}, {"version", "3.2.0"},
                 {"environnement", "essai"}};
        } else if (p == "/v1/localites/resolution") {
            const double lat = nombre(req, "lat"), lon = nombre(req, "lon");
            r = {{"point", {{"latitude_deg", lat}, {"longitude_deg", lon}}},
                 {"grandeur", "ghi"},
                 {"cellule", {{"lat_min", 10}, {"lat_max", 11}, {"lon_min", -15}, {"lon_max", -14}}},
                 {"localite", {{"code", "gin_boffa"}, {"nom", "Boffa"}, {"latitude_deg", 10.18}, {"longitude_deg", -14.04}}},
                 {"distance_km", 12.5},
                 {"meme_cellule", true},
                 {"serie_climatologie", "gin_boffa_ghi_nasa_power_1991_2020"}};
        } else if (p == "/v1/series") {
            const int limit = static_cast<int>(nombre(req, "limit")), offset = static_cast<int>(nombre(req, "offset"));
            json items = json::array();
            for (int i = offset; i < std::min(totalSeries, offset + limit); ++i) items.push_back(serie(i));
            r = {{"items", items}, {"total", totalSeries}, {"limit", limit}, {"offset", offset}};
        } else if (p == "/v1/etudes/capsule") {
            // Type non compressible : la bibliothèque compresserait sinon 8 Mo en
            // Brotli de qualité maximale à chaque réponse, ce qui ralentit les essais.
            res.set_content(capsule, "application/vnd.tavik.ressource");
            return;
        } else if (p == "/couverture") {
            const double lat = nombre(req, "lat"), lon = nombre(req, "lon");
            if (ancienne) {
                r = {{"point", {{"lat", lat}, {"lon", lon}}},
                     {"ghi", {{"ancre", "conakry"}, {"dclim", 0.2}, {"residu_median_pct", 3.1}, {"residu_p80_pct", 6.4},
                              {"saisons", saisons()}}},
                     {"dni", {{"ancre", "conakry"}, {"dclim", 0.3}, {"residu_median_pct", 5.0}, {"residu_p80_pct", 9.5}}},
                     {"couvert", couvert},
                     {"pixel_grille", {{"lat", 9.5}, {"lon", -13.5}, {"resolution_deg", 1}}},
                     {"version_calage", "calage-guinee-v3"}};
            } else {
                r = {{"point", {{"lat", lat}, {"lon", lon}}},
                     {"ancre", {{"code", "gin_conakry"}, {"libelle", "Conakry"}, {"pays", "Guinée"}, {"dphi_deg", 0.4},
                                {"serie_sol", "gin_conakry_ghi_esmap_wapp_2021_2023"},
                                {"station", {{"reseau", "ESMAP"}, {"tier", "1"}, {"debut_mesure", "2021-01"}, {"grandeurs", "ghi,dni"}}}}},
                     {"ghi", {{"ancre", "gin_conakry"}, {"dphi_deg", 0.4}, {"residu_median_pct", 3.1}, {"residu_p80_pct", 6.4},
                              {"saisons", saisons()}}},
                     {"dni", {{"ancre", "gin_conakry"}, {"dphi_deg", 0.4}, {"residu_median_pct", 5.0}, {"residu_p80_pct", 9.5}}},
                     {"couvert", couvert},
                     {"pixel_grille", {{"lat", 9.5}, {"lon", -13.5}, {"resolution_deg", 1}}},
                     {"version_calage", "calage-guinee-v3"}};
            }
        } else if (p == "/domaine") {
            r = {{"version_calage", "calage-guinee-v3"},
                 {"resolution_deg", 1},
                 {"cellules", {{{"latMin", 9}, {"lonMin", -14}, {"ancre", "gin_conakry"}, {"ancre_libelle", "Conakry"},
                                {"ancre_pays", "Guinée"}, {"residu_ghi_p80_pct", 6.4}, {"residu_dni_p80_pct", 9.5}},
                               {{"latMin", 10}, {"lonMin", -14}, {"ancre", "gin_boke"},
                                {"residu_ghi_p80_pct", 7}, {"residu_dni_p80_pct", 11}}}}};
        } else if (p == "/reserves") {
            r = {{"version_calage", "calage-guinee-v3"},
                 {"documentees", true},
                 {"seuils", {{"ghi_p80_pct", 8}, {"dni_p80_pct", 12}}},
                 {"reserves", {{{"cle", "saison-pluies"}, {"titre", "Saison des pluies"}, {"texte", "Résidus plus forts."}}}},
                 {"licence", "CC-BY-4.0"},
                 {"correction_dni_disponible", false}};
        } else {
            res.status = 404;
            res.set_content(json{{"erreur", {{"code", "RESSOURCE_INTROUVABLE"}, {"message", "inconnu"}}}}.dump(),
                            "application/json");
            return;
        }
        res.set_content(r.dump(), "application/json");
    };
    e->serveur.Get(R"(/.*)", repondre);
    e->serveur.Post(R"(/.*)", repondre);
    e->port = e->serveur.bind_to_any_port("127.0.0.1");
    if (e->port <= 0) throw std::runtime_error("serveur d'essai : aucun port libre");
    e->fil = std::thread([e] { e->serveur.listen_after_bind(); });
    while (!e->serveur.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ServeurTavik::~ServeurTavik() { arreter(); }

void ServeurTavik::arreter() {
    std::call_once(etat_->arret, [e = etat_.get()] {
        e->serveur.stop();
        if (e->fil.joinable()) e->fil.join();
    });
}

std::string ServeurTavik::url() const { return "http://127.0.0.1:" + std::to_string(etat_->port); }

void ServeurTavik::regler(const std::string& chemin, Comportement c) {
    std::lock_guard v(etat_->verrou);
    etat_->comportements[chemin] = std::move(c);
}

void ServeurTavik::toutRetablir() {
    std::lock_guard v(etat_->verrou);
    etat_->comportements.clear();
}

void ServeurTavik::definirTotalSeries(int total) {
    std::lock_guard v(etat_->verrou);
    etat_->totalSeries = total;
}

void ServeurTavik::definirCouvertureAncienne(bool ancienne) {
    std::lock_guard v(etat_->verrou);
    etat_->couvertureAncienne = ancienne;
}

void ServeurTavik::definirCouvert(bool couvert) {
    std::lock_guard v(etat_->verrou);
    etat_->couvert = couvert;
}

void ServeurTavik::definirCapsule(std::string texte) {
    std::lock_guard v(etat_->verrou);
    etat_->capsule = std::move(texte);
}

void ServeurTavik::definirEdition(std::optional<std::string> identifiant) {
    std::lock_guard v(etat_->verrou);
    etat_->edition = std::move(identifiant);
}

std::vector<RequeteRecue> ServeurTavik::requetes() const {
    std::lock_guard v(etat_->verrou);
    return etat_->recues;
}

void ServeurTavik::oublierRequetes() {
    std::lock_guard v(etat_->verrou);
    etat_->recues.clear();
}

}  // namespace essai
