#include "reference/base.h"

#include <nlohmann/json.hpp>

#include "commun/erreurs.h"
#include "donnees/embarquees.h"

namespace merivo {

namespace {

using json = nlohmann::json;

template <std::size_t N>
std::array<double, N> lireTableau(const json& j, const char* cle) {
    const auto& v = j.at(cle);
    if (!v.is_array() || v.size() != N) throw ErreurDonnees("DONNEES_ENDOMMAGEES", std::string("Base des sous-préfectures illisible : ") + cle +
                                                              " doit avoir 12 valeurs.");
    std::array<double, N> sortie{};
    for (std::size_t i = 0; i < N; ++i) sortie[i] = v[i].get<double>();
    return sortie;
}

SousPrefecture lireSousPrefecture(const json& j) {
    SousPrefecture sp;
    sp.pcode = j.at("pcode").get<std::string>();
    sp.nom = j.at("nom").get<std::string>();
    sp.prefecture = j.at("prefecture").get<std::string>();
    sp.region = j.at("region").get<std::string>();
    sp.lat = j.at("lat").get<double>();
    sp.lon = j.at("lon").get<double>();
    sp.ghiBrut = lireTableau<12>(j, "ghiBrut");
    sp.ghiCale = lireTableau<12>(j, "ghiCale");
    sp.dniCale = lireTableau<12>(j, "dniCale");
    sp.fractionDiffuse = j.at("fractionDiffuse").get<double>();
    sp.residuGhiP80Pct = j.at("residuGhiP80Pct").get<double>();
    sp.residuDniP80Pct = j.at("residuDniP80Pct").get<double>();
    sp.confianceGhi = j.at("confianceGhi").get<std::string>();
    sp.confianceDni = j.at("confianceDni").get<std::string>();
    sp.donneursGhi = j.at("donneursGhi").get<std::vector<std::string>>();
    sp.donneursDni = j.at("donneursDni").get<std::vector<std::string>>();
    sp.ghiP50An = j.at("ghiP50An").get<double>();
    sp.ghiP90An = j.at("ghiP90An").get<double>();
    sp.ghiMinAn = j.at("ghiMinAn").get<double>();
    sp.ghiMaxAn = j.at("ghiMaxAn").get<double>();
    sp.maille = j.at("maille").get<std::string>();
    const auto& t = j.at("temperatures");
    sp.temperatures = {t.at("froidC").get<double>(), t.at("chaudC").get<double>()};
    return sp;
}

}  // namespace

BaseSousPrefectures lireBaseSousPrefectures(std::string_view texte) {
    try {
        const json j = json::parse(texte);
        BaseSousPrefectures b;
        b.versionCalage = j.at("versionCalage").get<std::string>();
        b.dateDonnees = j.at("dateDonnees").get<std::string>();
        b.licence = j.at("licence").get<std::string>();
        b.limites = j.at("limites").get<std::string>();
        b.source = j.at("source").get<std::string>();
        b.sourceHoraire = j.at("sourceHoraire").get<std::string>();
        for (const auto& [id, s] : j.at("stations").items())
            b.stations.emplace(id, StationCalage{s.at("libelle").get<std::string>(), s.at("pays").get<std::string>()});
        for (const auto& [cle, m] : j.at("mailles").items()) {
            MailleHoraire mh;
            mh.fournisseur = m.at("fournisseur").get<std::string>();
            mh.fichier = m.at("fichier").get<std::string>();
            mh.debut = m.at("debut").get<std::string>();
            mh.fin = m.at("fin").get<std::string>();
            mh.heures = m.at("heures").get<long>();
            if (!m.at("orlenne").is_null()) mh.orlenne = m.at("orlenne").get<std::string>();
            mh.empreinte = m.at("empreinte").get<std::string>();
            b.mailles.emplace(cle, std::move(mh));
        }
        for (const auto& sp : j.at("sousPrefectures")) b.sousPrefectures.push_back(lireSousPrefecture(sp));
        return b;
    } catch (const json::exception& e) {
        // La base est incorporée : une erreur ici est une faute de construction,
        // jamais une donnée de l'utilisateur.
        throw ErreurDonnees("DONNEES_ENDOMMAGEES", std::string("Base des sous-préfectures illisible : ") + e.what());
    }
}

const BaseSousPrefectures& baseSousPrefectures() {
    static const BaseSousPrefectures base = [] {
        const auto octets = donneeEmbarquee("/reference/base-sous-prefectures.json");
        if (!octets)
            throw ErreurDonnees("DONNEES_ENDOMMAGEES", "La base des sous-préfectures manque aux données incorporées.");
        return lireBaseSousPrefectures(
            std::string_view(reinterpret_cast<const char*>(octets->data()), octets->size()));
    }();
    return base;
}

const std::unordered_map<std::string_view, const SousPrefecture*>& sousPrefecturesParPcode() {
    static const auto index = [] {
        std::unordered_map<std::string_view, const SousPrefecture*> m;
        const auto& base = baseSousPrefectures();
        m.reserve(base.sousPrefectures.size());
        for (const auto& sp : base.sousPrefectures) m.emplace(sp.pcode, &sp);
        return m;
    }();
    return index;
}

const SousPrefecture* trouverSousPrefecture(std::string_view pcode) {
    const auto& index = sousPrefecturesParPcode();
    const auto it = index.find(pcode);
    return it == index.end() ? nullptr : it->second;
}

const StationCalage* trouverStation(std::string_view id) {
    const auto& s = baseSousPrefectures().stations;
    const auto it = s.find(id);
    return it == s.end() ? nullptr : &it->second;
}

const MailleHoraire* trouverMaille(std::string_view cle) {
    const auto& m = baseSousPrefectures().mailles;
    const auto it = m.find(cle);
    return it == m.end() ? nullptr : &it->second;
}

double moyenneAnnuelle(std::span<const double> valeurs) {
    double somme = 0;
    for (std::size_t i = 0; i < valeurs.size(); ++i) somme += valeurs[i] * (i < joursParMois.size() ? joursParMois[i] : 30);
    return somme / 365.0;
}

}  // namespace merivo
