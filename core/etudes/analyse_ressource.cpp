#include "etudes/analyse_ressource.h"

#include <list>
#include <map>
#include <mutex>

#include "etudes/canonique.h"
#include "reference/base.h"
#include "ressource/capsule.h"
#include "ressource/fichier_ressource.h"

namespace merivo {

namespace {

void ecrirePeriode(EcrivainCanonique& e, const Periode& p) {
    e.brut("{\"debut\":");
    e.texte(p.debut);
    e.brut(",\"fin\":");
    e.texte(p.fin);
    e.brut("}");
}

void ecrireEnregistrement(EcrivainCanonique& e, const EnregistrementHoraire& r) {
    e.brut("{\"periode\":");
    ecrirePeriode(e, r.periode);
    e.brut(",\"sequence\":");
    if (!r.sequence) {
        e.brut("null}");
        return;
    }
    e.brut("{\"ghi\":");
    e.liste(std::span<const double>(r.sequence->ghi));
    e.brut(",\"heures\":");
    e.liste(std::span<const std::int32_t>(r.sequence->heures));
    e.brut(",\"mois\":");
    e.liste(std::span<const std::int32_t>(r.sequence->mois));
    e.brut("}}");
}

void ecrireCorrection(EcrivainCanonique& e, const CorrectionMensuelle& c) {
    e.brut("{\"facteurs\":");
    e.liste(std::span<const double>(c.facteurs));
    e.brut("}");
}

}  // namespace

std::string empreinteRessource(const RessourceFichier& r, const CorrectionsRessource& c) {
    // Membres dans l'ordre des octets de leur nom, comme le JSON canonique.
    return empreinteCanonique([&](EcrivainCanonique& e) {
        e.brut("{\"corrections\":{");
        bool premier = true;
        if (c.salissure) {
            e.brut("\"salissure\":");
            ecrireCorrection(e, *c.salissure);
            premier = false;
        }
        if (c.thermique) {
            e.brut(premier ? "\"thermique\":" : ",\"thermique\":");
            ecrireCorrection(e, *c.thermique);
        }
        e.brut("},\"ressource\":{");
        if (r.calage || r.calageNul) {
            e.brut("\"calage\":");
            if (r.calage) {
                e.brut("{\"saisons\":[");
                for (std::size_t i = 0; i < r.calage->saisons.size(); ++i) {
                    const auto& s = r.calage->saisons[i];
                    if (i) e.brut(",");
                    e.brut("{\"biais\":");
                    e.nombre(s.biais);
                    e.brut(",\"mois\":");
                    e.liste(std::span<const double>(s.mois));
                    e.brut(",\"nom\":");
                    e.texte(s.nom);
                    e.brut("}");
                }
                e.brut("]}");
            } else {
                e.brut("null");
            }
            e.brut(",");
        }
        e.brut("\"climatologieHep\":");
        e.liste(std::span<const double>(r.climatologieHep));
        e.brut(",\"climatologieSourceHep\":");
        e.liste(std::span<const double>(r.climatologieSourceHep));
        e.brut(",\"domaineValidite\":");
        ecrirePeriode(e, r.domaineValidite);
        e.brut(",\"enregistrementContraignant\":");
        ecrireEnregistrement(e, r.enregistrementContraignant);
        e.brut(",\"enregistrementType\":");
        ecrireEnregistrement(e, r.enregistrementType);
        e.brut(",\"hepAnnuelleReconstituee\":");
        e.nombre(r.hepAnnuelleReconstituee);
        if (r.selectionContraignante) {
            e.brut(",\"selectionContraignante\":");
            e.valeur(nlohmann::json(*r.selectionContraignante));
        }
        if (r.temperaturesConception) {
            const auto& t = *r.temperaturesConception;
            e.brut(",\"temperaturesConception\":{\"chaudC\":");
            e.nombre(t.chaudC);
            e.brut(",\"fenetre\":");
            ecrirePeriode(e, t.fenetre);
            e.brut(",\"froidC\":");
            e.nombre(t.froidC);
            e.brut("}");
        }
        e.brut("}}");
    });
}

std::optional<CleSite> identiteDuFichier(const FichierRessource& f) {
    const auto& m = f.metadonnees;
    const auto texteEn = [&](std::initializer_list<const char*> chemin) -> std::optional<std::string> {
        const ojson* v = &m;
        for (const char* c : chemin) {
            if (!v->is_object() || !v->contains(c)) return std::nullopt;
            v = &(*v)[c];
        }
        return v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
    };
    static const std::string suffixe = "_ghi_normale_1991_2020";
    const auto code = texteEn({"provenance", "climatologieAuPoint", "code"});
    if (code && code->size() > suffixe.size() && code->ends_with(suffixe) &&
        texteEn({"edition", "id"}) == editionBase(baseSousPrefectures())) {
        const auto pcode = code->substr(0, code->size() - suffixe.size());
        if (trouverSousPrefecture(pcode)) return CleSite{pcode, f.ressource.calage.has_value(), 0, 0};
    }
    const auto* id = m.is_object() && m.contains("identite") ? &m["identite"] : nullptr;
    if (!id || !id->is_object() || !id->contains("latitudeDeg") || !id->contains("longitudeDeg") ||
        !(*id)["latitudeDeg"].is_number() || !(*id)["longitudeDeg"].is_number())
        return std::nullopt;
    return CleSite{std::nullopt, false, (*id)["latitudeDeg"].get<double>(), (*id)["longitudeDeg"].get<double>()};
}

namespace {

// Analyses des derniers textes vus, par poignée : deux études qui tiennent le
// même texte partagent la même analyse. Rien n'est gardé en vie ici.
struct CacheAnalyses {
    std::mutex verrou;
    std::list<std::pair<std::weak_ptr<const std::string>, std::weak_ptr<const AnalyseRessource>>> entrees;

    std::shared_ptr<const AnalyseRessource> trouver(const std::shared_ptr<const std::string>& texte) {
        std::lock_guard l(verrou);
        for (auto it = entrees.begin(); it != entrees.end();) {
            auto t = it->first.lock();
            auto a = it->second.lock();
            if (!t || !a) {
                it = entrees.erase(it);
                continue;
            }
            if (t == texte) return a;
            ++it;
        }
        return nullptr;
    }
    void garder(const std::shared_ptr<const std::string>& texte, const std::shared_ptr<const AnalyseRessource>& a) {
        std::lock_guard l(verrou);
        entrees.emplace_front(texte, a);
    }
};

CacheAnalyses& cacheAnalyses() {
    static CacheAnalyses c;
    return c;
}

std::shared_ptr<const AnalyseRessource> analyse(FichierRessource fichier) {
    auto a = std::make_shared<AnalyseRessource>();
    a->empreinteRessource = empreinteRessource(fichier.ressource, fichier.corrections);
    a->identite = identiteDuFichier(fichier);
    a->fichier = std::make_shared<const FichierRessource>(std::move(fichier));
    return a;
}

}  // namespace

std::shared_ptr<const AnalyseRessource> analyserTexte(const std::shared_ptr<const std::string>& texte) {
    if (!texte) return nullptr;
    if (auto a = cacheAnalyses().trouver(texte)) return a;
    std::shared_ptr<const AnalyseRessource> a;
    try {
        a = analyse(lireFichierRessource(*texte));
    } catch (const std::exception& e) {
        auto echec = std::make_shared<AnalyseRessource>();
        echec->erreur = e.what();
        a = std::move(echec);
    }
    cacheAnalyses().garder(texte, a);
    return a;
}

std::shared_ptr<const AnalyseRessource> analyserCapsule(CacheCapsules& capsules, std::string_view poignee) {
    // Par poignée, sans rien garder en vie : une résolution répétée du même
    // site rend l'analyse que l'étude tient déjà, et l'étude reste la même.
    static std::mutex verrou;
    static std::map<std::string, std::weak_ptr<const AnalyseRessource>, std::less<>> parPoignee;
    {
        std::lock_guard l(verrou);
        std::erase_if(parPoignee, [](const auto& x) { return x.second.expired(); });
        if (const auto it = parPoignee.find(poignee); it != parPoignee.end())
            if (auto a = it->second.lock()) return a;
    }
    auto a = analyse(capsules.fichier(poignee));
    std::lock_guard l(verrou);
    // Une autre résolution a pu finir entre-temps : la première analyse gardée sert à toutes.
    auto& gardee = parPoignee[std::string(poignee)];
    if (auto deja = gardee.lock()) return deja;
    gardee = a;
    return a;
}

FichierTavik fichierTavik(std::shared_ptr<const std::string> texte, std::optional<CleSite> servi) {
    FichierTavik f;
    f.analyse = analyserTexte(texte);
    f.texteLu = std::move(texte);
    f.servi = servi ? servi : f.analyse ? f.analyse->identite : std::nullopt;
    return f;
}

std::shared_ptr<const std::string> FichierTavik::texte() const {
    if (texteLu || !analyse || !analyse->fichier) return texteLu;
    return std::make_shared<const std::string>(ecrireFichierRessource(*analyse->fichier));
}

}  // namespace merivo
