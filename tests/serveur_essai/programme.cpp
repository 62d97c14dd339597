// Programme d'essai pour les tests de bout en bout : un serveur de données et
// un service de calage sur deux ports libres de la boucle locale, réglés par
// le test au travers d'un troisième port de pilotage.
//
// Au démarrage, une seule ligne JSON sur la sortie standard :
//   {"socle": "http://127.0.0.1:p1", "calage": "http://127.0.0.1:p2", "pilotage": "http://127.0.0.1:p3"}
// Pilotage (corps JSON ; « serveur » vaut "socle" ou "calage", "socle" par défaut) :
//   POST /regler    {serveur, chemin, status?, code?, corps?, delaiMs?, tailleCorps?, sansLongueur?, redirection?, fois?}
//   POST /retablir  {serveur}            oublie les réglages de pannes
//   POST /donnees   {serveur, totalSeries?, edition? (texte ou null), couvertureAncienne?, couvert?, capsule?,
//                    capsuleSousPrefecture?}  (la capsule brute d'une sous-préfecture de
//                    la base incorporée, synthétisée comme le programme le fait : un point
//                    libre reçoit alors une vraie ressource horaire)
//   POST /arreter   {serveur}            ferme le port de ce serveur
//   GET  /requetes?serveur=…             requêtes reçues, dans l'ordre
//   GET  /contributions                  fiches déposées et non retirées, par étude
//   POST /oublier   {serveur}            oublie les requêtes reçues
// Le programme s'arrête quand son entrée standard se ferme : il ne survit
// jamais au test qui l'a lancé, même si celui-ci meurt sans rien dire.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <functional>
#include <iostream>
#include <thread>

#include <unistd.h>

#include "ressource/capsule.h"
#include "ressource/horaire.h"
#include "reference/base.h"
#include "serveur_tavik.h"

namespace {

using json = nlohmann::json;

struct Serveurs {
    essai::ServeurTavik socle;
    essai::ServeurTavik calage;

    essai::ServeurTavik& choisir(const json& corps) {
        const auto nom = corps.value("serveur", std::string("socle"));
        if (nom == "socle") return socle;
        if (nom == "calage") return calage;
        throw std::invalid_argument("serveur inconnu : " + nom);
    }
};

essai::Comportement comportement(const json& c) {
    essai::Comportement r;
    r.status = c.value("status", 0);
    if (c.contains("code")) r.code = c["code"].get<std::string>();
    if (c.contains("corps")) r.corps = c["corps"].get<std::string>();
    r.delaiMs = c.value("delaiMs", 0);
    r.tailleCorps = c.value("tailleCorps", std::size_t{0});
    r.sansLongueur = c.value("sansLongueur", false);
    if (c.contains("redirection")) r.redirection = c["redirection"].get<std::string>();
    r.fois = c.value("fois", std::size_t{0});
    return r;
}

void donnees(essai::ServeurTavik& s, const json& d) {
    if (d.contains("totalSeries")) s.definirTotalSeries(d["totalSeries"].get<int>());
    if (d.contains("edition"))
        s.definirEdition(d["edition"].is_null() ? std::nullopt : std::optional(d["edition"].get<std::string>()));
    if (d.contains("couvertureAncienne")) s.definirCouvertureAncienne(d["couvertureAncienne"].get<bool>());
    if (d.contains("couvert")) s.definirCouvert(d["couvert"].get<bool>());
    if (d.contains("capsule")) s.definirCapsule(d["capsule"].get<std::string>());
    if (d.contains("capsuleSousPrefecture")) {
        const auto& base = merivo::baseSousPrefectures();
        merivo::CacheSeriesHoraires series(base.mailles, merivo::lecteurHoraireEmbarque());
        merivo::CacheCapsules capsules(base, series);
        const auto pcode = d["capsuleSousPrefecture"].get<std::string>();
        s.definirCapsule(*capsules.texte(capsules.capsuleSousPrefecture(pcode, false).poignee));
    }
}

json requetes(const essai::ServeurTavik& s) {
    json liste = json::array();
    for (const auto& r : s.requetes())
        liste.push_back({{"methode", r.methode}, {"chemin", r.chemin}, {"requete", r.requete},
                         {"autorisation", r.autorisation}, {"corps", r.corps}, {"cible", r.cible}});
    return liste;
}

// Chaque ordre répond {"ok": true} ou, mal formé, 400 et son motif : un test
// mal écrit se voit aussitôt au lieu de régler un serveur à moitié.
template <class Action>
void servir(const httplib::Request& req, httplib::Response& res, Action action) {
    try {
        const json corps = req.body.empty() ? json::object() : json::parse(req.body);
        json r = action(corps);
        res.set_content(r.dump(), "application/json");
    } catch (const std::exception& e) {
        res.status = 400;
        res.set_content(json{{"erreur", e.what()}}.dump(), "application/json");
    }
}

const httplib::Request& req0() {
    static const httplib::Request vide;
    return vide;
}

}  // namespace

int main() {
    // Une écriture vers un test déjà parti ne doit pas tuer le programme avant son arrêt propre.
    std::signal(SIGPIPE, SIG_IGN);
    Serveurs serveurs;
    httplib::Server pilotage;

    // Chaque ordre vise un serveur et répond {"ok": true}.
    const std::pair<const char*, std::function<void(essai::ServeurTavik&, const json&)>> ordres[] = {
        {"/regler", [](auto& s, const json& c) { s.regler(c.at("chemin").get<std::string>(), comportement(c)); }},
        {"/retablir", [](auto& s, const json&) { s.toutRetablir(); }},
        {"/donnees", [](auto& s, const json& c) { donnees(s, c); }},
        {"/arreter", [](auto& s, const json&) { s.arreter(); }},
        {"/oublier", [](auto& s, const json&) { s.oublierRequetes(); }},
    };
    for (const auto& [chemin, ordre] : ordres)
        pilotage.Post(chemin, [&serveurs, ordre](const httplib::Request& req, httplib::Response& res) {
            servir(req, res, [&](const json& c) {
                ordre(serveurs.choisir(c), c);
                return json{{"ok", true}};
            });
        });
    pilotage.Get("/requetes", [&](const httplib::Request& req, httplib::Response& res) {
        servir(req, res, [&](const json&) {
            return requetes(serveurs.choisir(json{{"serveur", req.has_param("serveur") ? req.get_param_value("serveur") : "socle"}}));
        });
    });

    pilotage.Get("/contributions", [&](const httplib::Request&, httplib::Response& res) {
        servir(req0(), res, [&](const json&) {
            json r = json::object();
            for (const auto& [uid, corps] : serveurs.socle.contributions()) r[uid] = json::parse(corps);
            return r;
        });
    });

    const int port = pilotage.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::cerr << "serveur d'essai : aucun port libre pour le pilotage\n";
        return 1;
    }
    std::thread fil([&] { pilotage.listen_after_bind(); });
    std::cout << json{{"socle", serveurs.socle.url()},
                      {"calage", serveurs.calage.url()},
                      {"pilotage", "http://127.0.0.1:" + std::to_string(port)}}
                     .dump()
              << std::endl;

    // Attend la fermeture de l'entrée standard (ou un signal qui l'interrompt).
    char tampon[256];
    while (::read(STDIN_FILENO, tampon, sizeof tampon) > 0) {
    }
    pilotage.stop();
    fil.join();
    return 0;
}
