#include "ressource/base_lue.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "commun/erreurs.h"
#include "donnees/embarquees.h"

namespace merivo::base_lue {

namespace {

std::vector<double> nombres(const nlohmann::json& j) {
    std::vector<double> r;
    for (const auto& v : j) r.push_back(v.get<double>());
    return r;
}

}  // namespace

const SousPrefecture* Base::trouverSousPrefecture(std::string_view pcode) const {
    auto it = indexPcode.find(pcode);
    return it == indexPcode.end() ? nullptr : &sousPrefectures[it->second];
}

const MailleHoraire* Base::trouverMaille(std::string_view cle) const {
    auto it = mailles.find(cle);
    return it == mailles.end() ? nullptr : &it->second;
}

std::string Base::editionBase() const { return "base-sous-prefectures:" + versionCalage + ":" + dateDonnees; }

Base lireBase(std::string_view texteJson) {
    const auto j = nlohmann::json::parse(texteJson);
    Base b;
    b.versionCalage = j.at("versionCalage").get<std::string>();
    b.dateDonnees = j.at("dateDonnees").get<std::string>();
    for (const auto& [id, s] : j.at("stations").items())
        b.stations.emplace(id, Station{s.at("libelle").get<std::string>(), s.at("pays").get<std::string>()});
    for (const auto& [cle, m] : j.at("mailles").items()) {
        MailleHoraire mh;
        mh.cle = cle;
        mh.fournisseur = m.at("fournisseur").get<std::string>();
        mh.fichier = m.at("fichier").get<std::string>();
        mh.debut = m.at("debut").get<std::string>();
        mh.fin = m.at("fin").get<std::string>();
        mh.heures = m.at("heures").get<std::int64_t>();
        mh.empreinte = m.at("empreinte").get<std::string>();
        b.mailles.emplace(cle, std::move(mh));
    }
    for (const auto& s : j.at("sousPrefectures")) {
        SousPrefecture sp;
        sp.pcode = s.at("pcode").get<std::string>();
        sp.nom = s.at("nom").get<std::string>();
        sp.lat = s.at("lat").get<double>();
        sp.lon = s.at("lon").get<double>();
        sp.ghiBrut = nombres(s.at("ghiBrut"));
        sp.ghiCale = nombres(s.at("ghiCale"));
        sp.residuGhiP80Pct = s.at("residuGhiP80Pct").get<double>();
        sp.residuDniP80Pct = s.at("residuDniP80Pct").get<double>();
        sp.donneursGhi = s.at("donneursGhi").get<std::vector<std::string>>();
        sp.donneursDni = s.at("donneursDni").get<std::vector<std::string>>();
        sp.maille = s.at("maille").get<std::string>();
        sp.temperatures.froidC = s.at("temperatures").at("froidC").get<double>();
        sp.temperatures.chaudC = s.at("temperatures").at("chaudC").get<double>();
        b.indexPcode.emplace(sp.pcode, b.sousPrefectures.size());
        b.sousPrefectures.push_back(std::move(sp));
    }
    return b;
}

const Base& baseEmbarquee() {
    static const Base base = [] {
        const auto octets = donneeEmbarquee("/reference/base-sous-prefectures.json");
        if (!octets) throw ErreurSimple("base de référence absente des données incorporées");
        return lireBase(std::string_view(reinterpret_cast<const char*>(octets->data()), octets->size()));
    }();
    return base;
}

}  // namespace merivo::base_lue
