#include "etudes/provenance_minireseau.h"

#include <cmath>

#include "etudes/ressource_site.h"
#include "commun/json_nombres.h"
#include "figures/axes.h"
#include "reference/base.h"
#include "reference/libelles.h"
#include "texte/format_fr.h"
#include "texte/nombre_js.h"
#include "texte/traduction.h"

namespace merivo {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

const Traducteur& t() { return figures::textesEtudes(); }

ojson ligne(std::string libelle, std::string valeur, std::optional<std::string> source = std::nullopt) {
    return {{"libelle", std::move(libelle)}, {"valeur", std::move(valeur)},
            {"source", source ? ojson(std::move(*source)) : ojson(nullptr)}};
}

ojson blocTexte(std::string texte, bool discret = false) {
    return {{"type", "texte"}, {"texte", std::move(texte)}, {"discret", discret}};
}

ojson blocTableau(ojson lignes) { return {{"type", "tableau"}, {"lignes", std::move(lignes)}}; }

ojson intertitre(std::string texte, std::optional<std::string> detail = std::nullopt) {
    return {{"type", "intertitre"}, {"texte", std::move(texte)}, {"detail", detail ? ojson(std::move(*detail)) : ojson(nullptr)}};
}

ojson section(std::string_view cle, std::string titre, bool large, ojson blocs, const EntreeProvenance& e,
              std::optional<std::string> aide = std::nullopt) {
    ojson messages = ojson::array();
    for (const auto& v : e.vides)
        if (v.onglet == cle) messages.push_back(t()(v.message));
    return {{"cle", cle},
            {"titre", std::move(titre)},
            {"aide", aide ? ojson(std::move(*aide)) : ojson(nullptr)},
            {"large", large},
            {"blocs", std::move(blocs)},
            {"messages", std::move(messages)}};
}

std::string distance(double km) { return t()("parcours.resolution_distance", json{{"km", formaterNombre(km, 1)}}); }

ojson sectionFichier(const EntreeProvenance& e) {
    std::string etat;
    switch (e.etat) {
        case EtatEmission::emission: etat = t()("parcours.fichier_emission"); break;
        case EtatEmission::echec: etat = t()("parcours.fichier_emission_echec", json{{"cause", e.causeEchec}}); break;
        case EtatEmission::emise:
            etat = t()(e.mode == "cale" ? "parcours.fichier_emise" : "parcours.fichier_emise_brut");
            break;
    }
    return section("fichier", t()("parcours.fichier_titre"), true, ojson::array({blocTexte(std::move(etat))}), e,
                   t()("parcours.fichier_aide"));
}

ojson sectionSelection(const EntreeProvenance& e) {
    const auto& r = e.etude->ressource;
    const bool base = e.sousPrefecture != nullptr;
    // Un identifiant absent se dit par son message de manque, le même que
    // sous les champs vides de l'onglet.
    auto manque = [](std::string_view cle) {
        return t()(cle == "ressource.editionId" ? "parcours.ressource_manque_socle" : "parcours.ressource_manque_site");
    };
    auto rang = [&](const char* libelle, const std::optional<std::string>& id, std::string valeur, const char* sourcePoint,
                    std::string sourceBase, const char* cleRegistre, bool sansObjet) {
        std::optional<std::string> source;
        if (sansObjet) source = t()("parcours.serie_sol_sans_objet_brut");
        else if (id) source = base ? std::move(sourceBase) : t()(sourcePoint);
        else source = manque(cleRegistre);
        return ligne(t()(libelle), id ? std::move(valeur) : std::string("-"), std::move(source));
    };
    ojson lignes = ojson::array();
    lignes.push_back(rang("parcours.part_editionId", r.editionId, r.editionId ? libelleEdition(*r.editionId) : "",
                          "parcours.source_edition", t()("sous_prefecture.source_edition"), "ressource.editionId", false));
    // La climatologie d'une sous-préfecture se dit par le texte de source de
    // la base elle-même : des valeurs modélisées, jamais des relevés mesurés
    // que l'écran ne peut pas garantir.
    lignes.push_back(rang("parcours.part_serieClimatologie", r.serieClimatologie, r.serieClimatologie.value_or(""),
                          "parcours.source_resolution", baseSousPrefectures().source, "ressource.serieClimatologie",
                          false));
    lignes.push_back(rang("parcours.part_serieSol", r.serieSol, r.serieSol.value_or(""), "parcours.source_calage",
                          t()("sous_prefecture.source_calage"), "ressource.serieSol", e.mode == "brut"));
    return section("selection", t()("parcours.onglet_selection"), false, ojson::array({blocTableau(std::move(lignes))}), e);
}

ojson sectionResolution(const EntreeProvenance& e) {
    ojson blocs = ojson::array();
    const auto& res = e.resolution;
    if (!res.is_object()) {
        blocs.push_back(blocTexte(e.sousPrefecture ? t()("sous_prefecture.provenance_resolution",
                                                          json{{"nom", e.sousPrefecture->nom}})
                                                    : t()("parcours.site_point_a_poser"),
                                  true));
    } else {
        ojson lignes = ojson::array();
        const auto km = membreNombre(res, "distanceKm");
        lignes.push_back(ligne(t()("parcours.resolution_localite"), membreTexte(res, "localiteNom").value_or("-"),
                               km ? std::optional(distance(*km)) : std::nullopt));
        const auto lat = membreNombre(res, "celluleLatMin"), lon = membreNombre(res, "celluleLonMin");
        const bool meme = res.contains("memeCellule") && res["memeCellule"].is_boolean() && res["memeCellule"].get<bool>();
        lignes.push_back(ligne(t()("parcours.resolution_cellule"),
                               lat && lon ? texteNombreJs(*lat) + " / " + texteNombreJs(*lon) : std::string("-"),
                               t()(meme ? "parcours.resolution_meme_cellule" : "parcours.resolution_autre_cellule")));
        if (e.couverture.is_object()) {
            const auto dStation = membreNombre(e.couverture, "distanceStationKm");
            lignes.push_back(ligne(t()("parcours.resolution_station"),
                                   membreTexte(e.couverture, "stationCalageCode").value_or("-"),
                                   dStation ? distance(*dStation) : t()("parcours.resolution_station_absente")));
        }
        blocs.push_back(blocTableau(std::move(lignes)));
    }
    return section("resolution", t()("parcours.resolution_titre"), false, std::move(blocs), e);
}

ojson sectionClimatologie(const EntreeProvenance& e) {
    const auto* f = e.fichier;
    ojson mois = ojson::array();
    const auto& lettres = figures::lettresMois();
    for (std::size_t m = 0; m < 12; ++m) {
        const double* v = f && m < f->ressource.climatologieHep.size() ? &f->ressource.climatologieHep[m] : nullptr;
        mois.push_back({{"lettre", lettres[m]}, {"valeur", v && std::isfinite(*v) ? formaterNombre(*v, 2) : "-"}});
    }
    ojson blocs = ojson::array();
    blocs.push_back({{"type", "mois"},
                     {"intitule", t()("parcours.climatologie_intitule")},
                     {"unite", t()("parcours.climatologie_unite")},
                     {"mois", std::move(mois)}});
    blocs.push_back(intertitre(t()("parcours.calage_intitule")));
    if (f && f->ressource.calage) {
        ojson saisons = ojson::array();
        for (const auto& s : f->ressource.calage->saisons) {
            json moisSaison = json::array();
            for (double m : s.mois) moisSaison.push_back(m);
            saisons.push_back({{"libelle", libelleSaison(s.nom)},
                               {"mois", lettresSaison(moisSaison)},
                               {"biais", (s.biais >= 0 ? "+" : "") + formaterPourcent(s.biais, 1)}});
        }
        blocs.push_back({{"type", "saisons"}, {"saisons", std::move(saisons)}});
    } else {
        blocs.push_back(blocTexte(t()(e.mode == "brut" ? "parcours.calage_sans_objet_brut" : "parcours.calage_absent"), true));
    }
    return section("climatologie-calage", t()("parcours.onglet_climatologie-calage"), false, std::move(blocs), e);
}

ojson lignesEnregistrement(const EnregistrementHoraire& r) {
    const double heures = r.sequence ? static_cast<double>(r.sequence->taille()) : 0;
    const auto source = t()("parcours.source_calage");
    return ojson::array(
        {ligne(t()("parcours.enregistrement_periode"),
               t()("parcours.enregistrement_periode_valeur", json{{"debut", r.periode.debut}, {"fin", r.periode.fin}}), source),
         ligne(t()("parcours.enregistrement_volume"),
               t()("parcours.enregistrement_heures", json{{"heures", formaterNombre(heures, 0)}}), source)});
}

// Minuscule de la première lettre d'un intitulé (ASCII : les intitulés du
// catalogue commencent par « E »).
std::string enMinuscule(std::string s) {
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
}

ojson sectionEnregistrements(const EntreeProvenance& e) {
    ojson blocs = ojson::array();
    const auto* f = e.fichier;
    const auto titreType = t()("parcours.enregistrement_type_intitule");
    const auto titreContraignant = t()("parcours.enregistrement_contraignant_intitule");
    auto heures = [](const EnregistrementHoraire& r) { return r.sequence ? r.sequence->taille() : 0; };
    if (f && f->ressource.enregistrementType.periode == f->ressource.enregistrementContraignant.periode &&
        heures(f->ressource.enregistrementType) == heures(f->ressource.enregistrementContraignant)) {
        blocs.push_back(intertitre(titreType + " et " + enMinuscule(titreContraignant), t()("parcours.enregistrement_roles_communs")));
        blocs.push_back(blocTableau(lignesEnregistrement(f->ressource.enregistrementType)));
    } else {
        const std::pair<const std::string*, const char*> roles[] = {
            {&titreType, "parcours.enregistrement_type_aide"}, {&titreContraignant, "parcours.enregistrement_contraignant_aide"}};
        for (int i = 0; i < 2; ++i) {
            const auto [titre, aide] = roles[i];
            if (f) {
                blocs.push_back(intertitre(*titre, t()(aide)));
                blocs.push_back(blocTableau(lignesEnregistrement(i == 0 ? f->ressource.enregistrementType
                                                                        : f->ressource.enregistrementContraignant)));
            } else {
                blocs.push_back(intertitre(*titre, t()(e.manqueEnregistrement)));
            }
        }
    }
    blocs.push_back(blocTexte(t()("parcours.enregistrement_sans_selection"), true));
    return section("enregistrements", t()("parcours.onglet_enregistrements"), false, std::move(blocs), e);
}

ojson sectionCorrections(const EntreeProvenance& e) {
    const bool toutCompris = e.etude->champ.conventionPr == "tout_compris";
    ojson blocs = ojson::array({toutCompris ? intertitre(t()("parcours.corrections_sans_objet"),
                                                         t()("parcours.corrections_sans_objet_detail"))
                                            : intertitre(t()("parcours.corrections_appliquees"),
                                                         t()("parcours.corrections_appliquees_detail"))});
    return section("corrections", t()("parcours.onglet_corrections"), true, std::move(blocs), e);
}

ojson sectionCalage(const EntreeProvenance& e) {
    const auto& c = e.couverture;
    const auto ancre = membreTexte(c, "ancreCalage");
    const auto version = membreTexte(c, "versionCalage");
    const auto gm = membreNombre(c, "residuGhiMedianPct"), g80 = membreNombre(c, "residuGhiP80Pct");
    const auto dm = membreNombre(c, "residuDniMedianPct"), d80 = membreNombre(c, "residuDniP80Pct");
    ojson blocs = ojson::array();
    if (ancre && version && gm && g80 && dm && d80) {
        auto residu = [](double median, double p80) {
            return t()("parcours.calage_residu_valeur", json{{"median", formaterNombre(median, 1)}, {"p80", formaterNombre(p80, 1)}});
        };
        blocs.push_back(blocTableau(ojson::array(
            {ligne(t()("parcours.calage_ancre"), libelleAncre(*ancre), t()("parcours.calage_version") + " " + *version),
             ligne(t()("parcours.calage_residu_ghi"), residu(*gm, *g80)),
             ligne(t()("parcours.calage_residu_dni"), residu(*dm, *d80))})));
    } else {
        blocs.push_back(blocTexte(t()("parcours.calage_absent"), true));
    }
    return section("calage", t()("parcours.calage_identite"), true, std::move(blocs), e);
}

}  // namespace

ojson provenanceMinireseau(const EntreeProvenance& e) {
    if (!e.pointPose)
        return {{"vide", {{"titre", t()("parcours.ressource_sans_site_titre")}, {"detail", t()("parcours.ressource_sans_site_detail")}}}};
    return {{"sections", ojson::array({sectionFichier(e), sectionSelection(e), sectionResolution(e), sectionClimatologie(e),
                                       sectionEnregistrements(e), sectionCorrections(e), sectionCalage(e)})}};
}

}  // namespace merivo
